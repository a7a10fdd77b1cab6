// XPButton's property setters: what each one marks for saving, what it redraws and derives,
// and the design-mode coupling of the hover colours.
#include "xptestsupport.h"

#include <QCursor>
#include <QPalette>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

using xptest::ChangeLog;
using xptest::Host;

// One setter call, or a short sequence, run on a fresh button, and the storage keys it must
// report, in order. An empty list means that the call must report nothing.
struct NotifyCase {
    const char* name;
    std::function<void(XPButton&)> set;
    QStringList keys;
};

// Lets GoogleTest print a failing case by its name, since std::function has no readable output. It
// has to be in the namespace of NotifyCase to be found.
std::ostream& operator<<(std::ostream& os, const NotifyCase& c)
{
    return os << c.name;
}

class SetterNotification : public ::testing::TestWithParam<NotifyCase> {};

TEST_P(SetterNotification, ReportsItsStorageKeys)
{
    Host host;
    // Attached after the Host has set the button up, so only reports made by the setter under test
    // are collected.
    ChangeLog log(*host.button);
    GetParam().set(*host.button);
    EXPECT_EQ(log.keys, GetParam().keys);
}

// Shared by the cases below and by later tests. The lambdas read it only when a test runs, by
// which time static initialisation is over.
const xp::Picture kPicture = xptest::FramedPicture(8, 8, 0xFFFFFF, 0x000000);

// Not every setter reports. The single font attributes change the font without naming a key,
// though they are saved with it under FONT. PictureOver, UseMaskColor, UseGreyscale and Value
// report only in the state where they matter: hovered, with a picture, or in check-box mode. Those
// have a case for each side here, except the hovered PictureOver, which needs mouse events and has
// its own test below.
INSTANTIATE_TEST_SUITE_P(
    Setters, SetterNotification,
    ::testing::Values(
        NotifyCase{"BackColor", [](XPButton& b) { b.setBackColor(1); }, {"BCOL"}},
        NotifyCase{"BackOver", [](XPButton& b) { b.setBackOver(1); }, {"BCOLO"}},
        NotifyCase{"ForeColor", [](XPButton& b) { b.setForeColor(1); }, {"FCOL"}},
        NotifyCase{"ForeOver", [](XPButton& b) { b.setForeOver(1); }, {"FCOLO"}},
        NotifyCase{"MaskColor", [](XPButton& b) { b.setMaskColor(1); }, {"MCOL"}},
        NotifyCase{"ButtonType", [](XPButton& b) { b.setButtonType(7); }, {"BTYPE"}},
        NotifyCase{"Caption", [](XPButton& b) { b.setCaption("x"); }, {"TX"}},
        NotifyCase{"Enabled", [](XPButton& b) { b.setEnabled(false); }, {"ENAB"}},
        NotifyCase{"Font", [](XPButton& b) { b.setFont(QFont("DejaVu Sans", 12)); }, {"FONT"}},
        NotifyCase{"FontBold", [](XPButton& b) { b.setFontBold(true); }, {}},
        NotifyCase{"FontItalic", [](XPButton& b) { b.setFontItalic(true); }, {}},
        NotifyCase{"FontUnderline", [](XPButton& b) { b.setFontUnderline(true); }, {}},
        NotifyCase{"FontSize", [](XPButton& b) { b.setFontSize(14); }, {}},
        NotifyCase{"FontName", [](XPButton& b) { b.setFontName("DejaVu Sans"); }, {}},
        NotifyCase{"ColorScheme", [](XPButton& b) { b.setColorScheme(3); }, {"COLTYPE"}},
        NotifyCase{"ShowFocusRect", [](XPButton& b) { b.setShowFocusRect(false); }, {"FOCUSR"}},
        NotifyCase{"MousePointer", [](XPButton& b) { b.setMousePointer(11); }, {"MPTR"}},
        NotifyCase{"MouseIcon", [](XPButton& b) { b.setMouseIcon(kPicture); }, {"MICON"}},
        NotifyCase{"SoftBevel", [](XPButton& b) { b.setSoftBevel(true); }, {"SOFT"}},
        NotifyCase{"PictureNormal", [](XPButton& b) { b.setPictureNormal(kPicture); }, {"PICN"}},
        NotifyCase{"PictureOver not hovered", [](XPButton& b) { b.setPictureOver(kPicture); }, {}},
        NotifyCase{"PicturePosition", [](XPButton& b) { b.setPicturePosition(2); }, {"PICPOS"}},
        NotifyCase{"UseMaskColor without picture", [](XPButton& b) { b.setUseMaskColor(false); }, {}},
        NotifyCase{"UseMaskColor with picture",
                   [](XPButton& b) {
                       // The picture must come first, because UMCOL is reported only while there
                       // is one. The log is already running, so PICN is expected as well.
                       b.setPictureNormal(kPicture);
                       b.setUseMaskColor(false);
                   },
                   {"PICN", "UMCOL"}},
        NotifyCase{"UseGreyscale without picture", [](XPButton& b) { b.setUseGreyscale(true); }, {}},
        NotifyCase{"UseGreyscale with picture",
                   [](XPButton& b) {
                       b.setPictureNormal(kPicture);
                       b.setUseGreyscale(true);
                   },
                   {"PICN", "NGREY"}},
        NotifyCase{"SpecialEffect", [](XPButton& b) { b.setSpecialEffect(1); }, {"FX"}},
        NotifyCase{"CheckBoxBehaviour", [](XPButton& b) { b.setCheckBoxBehaviour(true); }, {"CHECK"}},
        NotifyCase{"Value without check box", [](XPButton& b) { b.setValue(true); }, {}},
        NotifyCase{"Value with check box",
                   [](XPButton& b) {
                       // In the other order setValue would report nothing, as the case before this
                       // one shows.
                       b.setCheckBoxBehaviour(true);
                       b.setValue(true);
                   },
                   {"CHECK", "VALUE"}},
        NotifyCase{"ImageIndex", [](XPButton& b) { b.setImageIndex(4); }, {"ImageIndex"}}),
    [](const ::testing::TestParamInfo<NotifyCase>& info) {
        // GoogleTest allows only letters, digits and underscores in parameter names, so "Value
        // with check box" becomes Value_with_check_box. Names that differ only in punctuation
        // would collide, and test names must be unique.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(SetterNotification, PictureOverWhileHoveredRedrawsAndReports)
{
    Host host;
    host.pointer.under = host.button;
    xptest::MoveMouse(host.button, QPoint(5, 5));
    ASSERT_TRUE(host.button->State().PointerOver);
    // The log starts once the button is hovered, so it holds only what setPictureOver reports.
    // Without the hover the same call reports nothing.
    ChangeLog log(*host.button);
    host.button->setPictureOver(kPicture);
    EXPECT_EQ(log.keys, QStringList{"PICH"});
}

TEST(DesignModeCoupling, HoverColoursFollowOnlyInDesignMode)
{
    for (bool design : {true, false}) {
        // A fresh host for each mode, so that no colour carries over from one pass to the next.
        Host host;
        host.container.userMode = !design;
        XPButton& b = *host.button;
        // The hover colours are set first and to values of their own, so that the setters for the
        // normal colours, called next, visibly overwrite them in design mode: BackOver goes from
        // 0x111111 to 0x333333. At run time it keeps 0x111111.
        b.setBackOver(0x111111);
        b.setForeOver(0x222222);
        b.setBackColor(0x333333);
        b.setForeColor(0x444444);
        EXPECT_EQ(b.BackOver(), design ? 0x333333u : 0x111111u) << "design " << design;
        EXPECT_EQ(b.ForeOver(), design ? 0x444444u : 0x222222u) << "design " << design;
        // The other direction is never coupled.
        b.setBackOver(0x555555);
        EXPECT_EQ(b.BackColor(), 0x333333u);
    }
}

TEST(ValueSetter, PressesTheFaceOnlyWithCheckBoxBehaviour)
{
    Host host;
    XPButton& b = *host.button;
    // A separate copy of the pixels, for comparison after the button has been redrawn.
    const QImage up = b.State().Surface.copy();
    // The value is stored even though nothing shows it yet. That is why turning on check-box
    // behaviour below presses the face without another call to setValue.
    b.setValue(true);
    EXPECT_EQ(b.State().LastState, 0);
    EXPECT_EQ(b.State().Surface, up);

    b.setCheckBoxBehaviour(true);
    EXPECT_EQ(b.State().LastState, 2);
    EXPECT_NE(b.State().Surface, up);

    b.setValue(false);
    EXPECT_EQ(b.State().LastState, 0);
    // The raised face must come back pixel for pixel, not merely with the right state number.
    EXPECT_EQ(b.State().Surface, up);
}

TEST(FontAttributes, ChangeTheWindowFontAndAreSavedWithIt)
{
    Host host;
    XPButton& b = *host.button;
    b.setFontSize(17);
    b.setFontBold(true);
    b.setFontItalic(true);
    b.setFontUnderline(true);
    // Set last, to show that a new family keeps the size and styles chosen before it.
    b.setFontName("DejaVu Sans");
    EXPECT_EQ(b.FontSize(), 17);
    EXPECT_TRUE(b.FontBold() && b.FontItalic() && b.FontUnderline());
    EXPECT_EQ(b.FontName(), "DejaVu Sans");
    EXPECT_EQ(b.State().Font, b.font()); // what the caption is drawn with

    xp::MemoryPropertyStore store;
    b.WriteProperties(store);
    // The attribute setters reported no key of their own, yet their changes are saved, because
    // WriteProperties stores the whole font.
    const QFont saved = std::get<QFont>(store.Value("FONT"));
    EXPECT_EQ(saved.pointSize(), 17);
    EXPECT_TRUE(saved.bold() && saved.italic() && saved.underline());
    EXPECT_EQ(saved.family(), "DejaVu Sans");
}

TEST(FontSize, ReadsTheRoundedPointSize)
{
    Host host;
    QFont f = host.button->font();
    // A fractional size tells rounding from cutting off: 10.6 must read as 11, where truncation
    // would give 10.
    f.setPointSizeF(10.6);
    host.button->setFont(f);
    EXPECT_EQ(host.button->FontSize(), 11);
}

TEST(ButtonTypeSetter, KeepsTheDerivedColoursOfThePreviousType)
{
    Host host;
    XPButton& b = *host.button;
    b.setColorScheme(2);
    b.setButtonType(2);
    b.setBackColor(0x808080);
    // For type 2 each channel of the face is 0x30 above the back colour: 0x80 + 0x30 = 0xB0.
    EXPECT_EQ(b.State().tones.FaceTone, 0xB0B0B0u);
    // Changing the type does not derive the tones again, so the face keeps the colour worked out
    // for type 2.
    b.setButtonType(3);
    EXPECT_EQ(b.State().tones.FaceTone, 0xB0B0B0u);
    // False is already the current value. The setter derives all the same, and this test relies on
    // that.
    b.setSoftBevel(false); // any setter that derives brings the type's shift in
    // Type 3 raises the top byte, which is blue, by 0x20 instead of 0x30: 0x80 + 0x20 = 0xA0. Red
    // and green stay at 0xB0.
    EXPECT_EQ(b.State().tones.FaceTone, 0xA0B0B0u);
}

TEST(ButtonTypeSetter, RunsTheResizeSequence)
{
    Host host;
    XPButton& b = *host.button;
    b.setButtonType(2);
    // The focus rectangle is given by its edges, not by width and height. On a 75 x 23 button an
    // inset of 4 gives 75 - 4 = 71 and 23 - 4 = 19, and type 7 insets by 3. The new values right
    // after setButtonType show that the layout is redone at once, without a real resize.
    EXPECT_EQ(b.State().FocusRect, (xp::Rect{4, 4, 71, 19}));
    b.setButtonType(7);
    EXPECT_EQ(b.State().FocusRect, (xp::Rect{3, 3, 72, 20}));
    b.setButtonType(13);
    // Type 13 gives the widget a mask that leaves out the corner pixel and keeps the middle one.
    EXPECT_FALSE(b.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(b.mask().contains(QPoint(37, 11)));
}

TEST(ColorSchemeSetter, SchemeFourTakesTheParentsColoursAtThatMoment)
{
    Host host;
    QPalette pal = host.window->palette();
    pal.setColor(QPalette::Window, QColor(0x10, 0x20, 0x30));
    pal.setColor(QPalette::WindowText, QColor(0x40, 0x50, 0x60));
    // The parent's palette must be in place before the scheme is set, because scheme 4 reads
    // Window and WindowText during that call.
    host.window->setPalette(pal);
    host.button->setColorScheme(4);
    // QColor(0x10, 0x20, 0x30) with red in the low byte.
    EXPECT_EQ(host.button->State().tones.BackTone, 0x302010u);
    EXPECT_EQ(host.button->State().tones.TextTone, 0x605040u);
}

TEST(SystemColours, ComeFromTheControlsPalette)
{
    Host host;
    XPButton& b = *host.button;
    QPalette pal = b.palette();
    // Every role gets three numbers used nowhere else, so a tone taken from the wrong role, or
    // with red and blue swapped, cannot match by chance.
    pal.setColor(QPalette::Button, QColor(1, 2, 3));
    pal.setColor(QPalette::ButtonText, QColor(4, 5, 6));
    pal.setColor(QPalette::Dark, QColor(7, 8, 9));
    pal.setColor(QPalette::Light, QColor(10, 11, 12));
    pal.setColor(QPalette::Shadow, QColor(13, 14, 15));
    pal.setColor(QPalette::Midlight, QColor(16, 17, 18));
    pal.setColor(QPalette::Highlight, QColor(19, 20, 21));
    b.setPalette(pal);
    // Setting the scheme derives the tones, so it has to come after the palette change.
    b.setColorScheme(1);
    const xp::Tones& t = b.State().tones;
    EXPECT_EQ(t.BackTone, 0x030201u);
    EXPECT_EQ(t.TextTone, 0x060504u);
    EXPECT_EQ(t.ShadowTone, 0x090807u);
    EXPECT_EQ(t.HighlightTone, 0x0C0B0Au);
    EXPECT_EQ(t.DarkTone, 0x0F0E0Du);
    EXPECT_EQ(t.LightTone, 0x121110u);
    EXPECT_EQ(t.SelectTone, 0x151413u);

    // Scheme 2 resolves references through the same palette; index 25 has no colour.
    b.setColorScheme(2);
    // The high bit marks a reference and the low part is the index: 0x0F is 15, which resolves to
    // the palette's Button colour, the same 0x030201 that scheme 1 gave.
    b.setBackColor(0x8000000F);
    EXPECT_EQ(b.State().tones.BackTone, 0x030201u);
    // 0x19 is 25, an index without a colour, and the tone becomes 0 instead of keeping the one
    // before.
    b.setBackColor(0x80000019);
    EXPECT_EQ(b.State().tones.BackTone, 0u);
}

TEST(AmbientChange, DefaultContainerReportsAParentPaletteChange)
{
    QWidget window;
    // No container is passed, so the button uses its default one. The window is its parent and
    // deletes it.
    auto* b = new XPButton(&window);
    b->InitProperties();
    b->setGeometry(10, 10, 75, 23);
    window.show();
    QPalette pal = window.palette();
    pal.setColor(QPalette::Button, QColor(0x12, 0x34, 0x56));
    // The button has no palette of its own and inherits this one. No setter or AmbientChanged is
    // called here: the default container has to notice the change and have the tones derived
    // again.
    window.setPalette(pal);
    EXPECT_EQ(b->State().tones.BackTone, 0x563412u);
    EXPECT_EQ(b->Caption(), ""); // the default container names a new instance by objectName
    EXPECT_TRUE(b->container().UserMode());
    EXPECT_FALSE(b->container().DisplayAsDefault());
}

TEST(AmbientChange, OwnColoursSchemeIgnoresIt)
{
    Host host;
    XPButton& b = *host.button;
    b.setColorScheme(2);
    const xp::Tones before = b.State().tones;
    QPalette pal = b.palette();
    pal.setColor(QPalette::Button, QColor(1, 2, 3));
    b.setPalette(pal);
    // Called by hand, as a container would do after a change of its surroundings. Scheme 2 uses
    // the button's own colours, so the tones must stay.
    b.AmbientChanged();
    EXPECT_EQ(b.State().tones, before);
    // Going back to scheme 1 brings in the new Button colour, which proves that the palette had
    // really changed while scheme 2 ignored it.
    b.setColorScheme(1);
    EXPECT_EQ(b.State().tones.BackTone, 0x030201u);
}

TEST(ImageIndexSetter, TakesAPictureFromTheContainersList)
{
    Host host;
    host.container.images = {xptest::FramedPicture(10, 10, 0xFF0000, 0),
                             xptest::FramedPicture(16, 12, 0x00FF00, 0)};
    XPButton& b = *host.button;
    ChangeLog log(b);
    // Indexes count from 1, so 2 takes images[1]. Both the number and the picture that came with
    // it are reported, in that order.
    b.setImageIndex(2);
    EXPECT_EQ(log.keys, (QStringList{"ImageIndex", "PICN"}));
    EXPECT_EQ(b.PictureNormal().image, host.container.images[1].image);
    EXPECT_EQ(b.State().PictureWidth, 16);

    // Past the end: the number stays, no picture is taken.
    log.keys.clear();
    b.setImageIndex(3);
    EXPECT_EQ(b.ImageIndex(), 3);
    EXPECT_EQ(log.keys, QStringList{"ImageIndex"});
    EXPECT_EQ(b.PictureNormal().image, host.container.images[1].image);

    // Zero and negative numbers are stored like any other, but they neither take a picture nor
    // clear the one already set.
    for (qint16 n : {0, -1}) {
        b.setImageIndex(n);
        EXPECT_EQ(b.ImageIndex(), n);
        EXPECT_EQ(b.PictureNormal().image, host.container.images[1].image);
    }
}

TEST(MousePointer, KeepsASixteenBitCodeAndSetsTheCursor)
{
    Host host;
    XPButton& b = *host.button;
    b.setMousePointer(11);
    EXPECT_EQ(b.cursor().shape(), Qt::WaitCursor);
    b.setMousePointer(0x10003); // kept as 16 bits: 3, the I-beam
    EXPECT_EQ(b.MousePointer(), 3);
    EXPECT_EQ(b.cursor().shape(), Qt::IBeamCursor);
    // Code 99 takes its shape from the mouse icon. The icon is set only afterwards, so
    // setMouseIcon has to update the cursor as well.
    b.setMousePointer(99);
    b.setMouseIcon(xptest::FramedPicture(16, 16, 0xFFFFFF, 0));
    EXPECT_EQ(b.cursor().shape(), Qt::BitmapCursor);
    // Zero removes the cursor instead of setting an arrow. Qt clears this attribute on
    // unsetCursor, and the widget then shows its parent's cursor.
    b.setMousePointer(0);
    EXPECT_FALSE(b.testAttribute(Qt::WA_SetCursor));
}

TEST(DisableRefresh, FreezesTheFaceUntilRefresh)
{
    Host host;
    XPButton& b = *host.button;
    const QImage before = b.State().Surface.copy();
    // From here the setters still store their values but do not draw. LastCaption names the
    // caption last drawn, so it stays "XPButton1" until Refresh.
    b.DisableRefresh();
    b.setCaption("Changed");
    b.setColorScheme(3);
    b.setButtonType(2);
    EXPECT_EQ(b.State().Surface, before);
    EXPECT_EQ(b.State().LastCaption, "XPButton1");
    // One call ends the freeze and draws everything that was changed in the meantime.
    b.Refresh();
    EXPECT_EQ(b.State().LastCaption, "Changed");
    EXPECT_NE(b.State().Surface, before);
}

} // namespace

namespace {

TEST(MetaObject, PropertiesAreReachableByTheirNames)
{
    Host host;
    XPButton& b = *host.button;
    EXPECT_STREQ(b.metaObject()->className(), "XPButton");
    // For an undeclared name setProperty adds a dynamic property and returns false, so the
    // assertion proves that BackColor is a declared, writable property.
    ASSERT_TRUE(b.setProperty("BackColor", QVariant::fromValue(quint32{0x123456})));
    EXPECT_EQ(b.BackColor(), 0x123456u);
    ASSERT_TRUE(b.setProperty("Caption", QString("Meta")));
    EXPECT_EQ(b.Caption(), "Meta");
    ASSERT_TRUE(b.setProperty("PictureNormal", QVariant::fromValue(kPicture)));
    // The width is measured by the setter, so the value did not just pass through the meta-object:
    // setPictureNormal really ran.
    EXPECT_EQ(b.State().PictureWidth, 8);
    EXPECT_EQ(b.property("Version").toString(), "2.0.6");
    EXPECT_EQ(b.property("ButtonType").toInt(), 3);
    // Read-only members stay read-only.
    EXPECT_FALSE(b.setProperty("Version", QString("9")));
    EXPECT_FALSE(b.metaObject()->property(b.metaObject()->indexOfProperty("hWnd")).isWritable());
}

} // namespace

namespace {

// Forms hand their pictures over as pixmaps: code from uic through the setters' pixmap
// overloads, QUiLoader through the meta-object, which converts.
struct PixmapSetter {
    const char* property;
    // The setters are overloaded for xp::Picture and QPixmap. The type of this member is what
    // makes the addresses in the table below pick the pixmap versions.
    void (XPButton::*set)(const QPixmap&);
    // Returns an xp::Picture even for a picture set as a pixmap, so the tests check the converted
    // form.
    xp::Picture (XPButton::*get)() const;
};

constexpr PixmapSetter kPixmapSetters[] = {
    {"PictureNormal", &XPButton::setPictureNormal, &XPButton::PictureNormal},
    {"PictureOver", &XPButton::setPictureOver, &XPButton::PictureOver},
    {"MouseIcon", &XPButton::setMouseIcon, &XPButton::MouseIcon},
};

// 6 x 4 red pixels with a blue one at the top left, so that a turned or cut picture shows.
QImage MarkedImage()
{
    // A format without alpha, so that every pixel is opaque and the picture compares equal after
    // its trip through a pixmap.
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 0));
    image.setPixel(0, 0, qRgb(0, 0, 255));
    return image;
}

TEST(PixmapPictures, EverySetterAndTheMetaObjectTakeAPixmapAndANullOneClears)
{
    const QImage image = MarkedImage();
    // Supplies the expected size in himetric units, so the test need not repeat the conversion
    // from pixels.
    const xp::Picture expected = XPButton::PictureFromImage(image);
    for (const PixmapSetter& s : kPixmapSetters) {
        for (bool byName : {false, true}) {
            SCOPED_TRACE(std::string(s.property) + (byName ? " by name" : " by setter"));
            // A new button for each property and each way of setting it, so a picture left by an
            // earlier pass cannot make a later one succeed.
            Host host;
            XPButton& b = *host.button;
            if (byName)
                ASSERT_TRUE(b.setProperty(s.property, QVariant::fromValue(QPixmap::fromImage(image))));
            else
                (b.*s.set)(QPixmap::fromImage(image));
            const xp::Picture got = (b.*s.get)();
            EXPECT_EQ(got.kind, xp::Picture::Kind::Bitmap);
            // QImage treats images of different formats as different, so the stored picture is
            // brought to the format of the original before comparing.
            EXPECT_EQ(got.image.convertToFormat(QImage::Format_RGB32), image);
            EXPECT_EQ(got.widthHimetric, expected.widthHimetric);
            EXPECT_EQ(got.heightHimetric, expected.heightHimetric);

            // The picture is still set at this point, so an unset result below means that the null
            // pixmap removed it.
            if (byName)
                ASSERT_TRUE(b.setProperty(s.property, QVariant::fromValue(QPixmap())));
            else
                (b.*s.set)(QPixmap());
            EXPECT_FALSE((b.*s.get)().isSet()) << "a null pixmap is no picture";
        }
    }
}

// The 8 x 8 picture at the centre of a captionless face, as the surface holds it.
QImage PictureOnFace(const XPButton& b)
{
    // The size is fixed, so this fits only 8 x 8 pictures. The position comes from the state, so
    // it must be called while the picture is set.
    return b.State().Surface.copy(b.State().PictureLeft, b.State().PictureTop, 8, 8);
}

TEST(PixmapPictures, AnOpaquePixmapIsDrawnAsItIsAndTransparentPixelsShowTheFace)
{
    Host host;
    XPButton& b = *host.button;
    // Without a caption there is no text that could be drawn over the picture or move it aside.
    b.setCaption(QString());
    // A plain green picture, used only to find out where an 8 x 8 picture lands on the face.
    b.setPictureNormal(xptest::FramedPicture(8, 8, 0x00FF00, 0x00FF00));
    const QImage bare = b.State().Surface.copy();
    // Both are saved while the picture is set, because the next step removes it and the same spot
    // is then read from the empty face.
    const int left = b.State().PictureLeft;
    const int top = b.State().PictureTop;
    b.setPictureNormal(xp::Picture());
    const QImage face = b.State().Surface.copy(left, top, 8, 8);
    // Surface pixels are in Qt's order with alpha on top, so this is opaque green. If it fails,
    // the position is wrong and the comparisons below would mean nothing.
    ASSERT_EQ(bare.copy(left, top, 8, 8).pixel(0, 0), 0xFF00FF00u) << "the test picture's place";

    // Left half red, right half blue, fully opaque.
    QImage opaque(8, 8, QImage::Format_RGB32);
    opaque.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            opaque.setPixel(x, y, qRgb(255, 0, 0));
    b.setPictureNormal(QPixmap::fromImage(opaque));
    EXPECT_EQ(PictureOnFace(b), opaque);

    // The same with its right half transparent: there the face shows as without a picture.
    QImage clear = opaque.convertToFormat(QImage::Format_ARGB32);
    // The right half keeps its blue and loses only its alpha. A drawing that ignored alpha would
    // therefore show blue there instead of the face.
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            clear.setPixel(x, y, qRgba(0, 0, 255, 0));
    b.setPictureNormal(QPixmap::fromImage(clear));
    ASSERT_TRUE(b.PictureNormal().isSet());
    // Built from the face saved earlier: columns 0 to 3 become red, and columns 4 to 7 stay as the
    // button looks without a picture.
    QImage expected = face.copy();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            expected.setPixel(x, y, qRgb(255, 0, 0));
    EXPECT_EQ(PictureOnFace(b), expected);
}

} // namespace
