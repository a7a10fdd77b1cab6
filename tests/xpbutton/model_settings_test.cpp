// XPButton saved to and loaded from an INI file through the QSettings property store.
#include "tempdir.h"
#include "xptestsupport.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

using xptest::Host;

// Saves an XPButton's properties to a group of an INI file and loads them into another button,
// checking what arrives. Each test wraps a QSettings on a file in its own temporary directory in a
// SettingsPropertyStore, whose second argument selects the group. The cases are a button with many
// properties set, groups with no pictures or no keys at all, and a hand-written file with one
// unusable value. Loading goes into a new Host, so matching values must come from the store or its
// defaults.
void ExpectSamePicture(const xp::Picture& a, const xp::Picture& b, const char* what)
{
    EXPECT_EQ(a.kind, b.kind) << what;
    EXPECT_EQ(a.widthHimetric, b.widthHimetric) << what;
    EXPECT_EQ(a.heightHimetric, b.heightHimetric) << what;
    // QImage equality also compares the pixel format, so both sides are brought to one format
    // first. RGB32 has no alpha, so a difference in transparency alone goes unnoticed.
    EXPECT_EQ(a.image.convertToFormat(QImage::Format_RGB32), b.image.convertToFormat(QImage::Format_RGB32))
        << what;
}

TEST(SettingsStore, FullRoundTripThroughAnIniFile)
{
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("form.ini"));

    Host source;
    XPButton& s = *source.button;
    s.setButtonType(9);
    s.setCaption("Fish && &Chips");
    s.setColorScheme(2);
    s.setShowFocusRect(false);
    // The top bit is set, so this value also checks that a colour does not come back negative or
    // cut short.
    s.setBackColor(0x8000000F);
    s.setBackOver(0x00FF00);
    s.setForeColor(0x123456);
    s.setForeOver(0x654321);
    s.setMaskColor(0xFF00FF);
    QFont font("DejaVu Sans", 13);
    font.setBold(true);
    font.setItalic(true);
    s.setFont(font);
    s.setMousePointer(99);
    s.setMouseIcon(xptest::FramedPicture(16, 16, 0xFFFFFF, 0xFF0000));
    s.setPictureNormal(xptest::FramedPicture(12, 10, 0xFF00FF, 0x0000FF));
    xp::Picture icon = xptest::FramedPicture(8, 8, 0x00FFFF, 0x000000);
    // Only this local copy changes kind, and the loaded picture is later compared with it, not
    // with what the source button returns.
    icon.kind = xp::Picture::Kind::Icon;
    s.setPictureOver(icon);
    s.setUseMaskColor(false);
    s.setSoftBevel(true);
    s.setPicturePosition(3);
    s.setUseGreyscale(true);
    s.setSpecialEffect(2);
    s.setCheckBoxBehaviour(true);
    s.setValue(true);
    s.setImageIndex(-7);
    s.setEnabled(false);
    {
        QSettings settings(path, QSettings::IniFormat);
        xp::SettingsPropertyStore store(settings, "Form1/XPButton1");
        s.WriteProperties(store);
        // Pending changes are written out now, so that status() covers the write itself; a failure
        // ends the test before anything is read back.
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }

    QSettings settings(path, QSettings::IniFormat);
    // Looks past the store at the real key names: a key renamed in both saving and loading would
    // survive the round trip but fail here.
    EXPECT_TRUE(settings.contains("Form1/XPButton1/BTYPE"));
    EXPECT_EQ(settings.value("Form1/XPButton1/TX").toString(), "Fish && &Chips");
    xp::SettingsPropertyStore store(settings, "Form1/XPButton1");
    Host target;
    XPButton& t = *target.button;
    t.ReadProperties(store);

    EXPECT_EQ(t.ButtonType(), 9);
    EXPECT_EQ(t.Caption(), "Fish && &Chips");
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(t.ColorScheme(), 2);
    EXPECT_FALSE(t.ShowFocusRect());
    EXPECT_EQ(t.BackColor(), 0x8000000Fu);
    EXPECT_EQ(t.BackOver(), 0x00FF00u);
    EXPECT_EQ(t.ForeColor(), 0x123456u);
    EXPECT_EQ(t.ForeOver(), 0x654321u);
    EXPECT_EQ(t.MaskColor(), 0xFF00FFu);
    EXPECT_EQ(t.FontName(), "DejaVu Sans");
    EXPECT_EQ(t.FontSize(), 13);
    EXPECT_TRUE(t.FontBold());
    EXPECT_TRUE(t.FontItalic());
    EXPECT_FALSE(t.FontUnderline());
    EXPECT_EQ(t.MousePointer(), 99);
    ExpectSamePicture(t.MouseIcon(), s.MouseIcon(), "MouseIcon");
    ExpectSamePicture(t.PictureNormal(), s.PictureNormal(), "PictureNormal");
    ExpectSamePicture(t.PictureOver(), icon, "PictureOver");
    EXPECT_FALSE(t.UseMaskColor());
    EXPECT_TRUE(t.SoftBevel());
    EXPECT_EQ(t.PicturePosition(), 3);
    EXPECT_TRUE(t.UseGreyscale());
    EXPECT_EQ(t.SpecialEffect(), 2);
    EXPECT_TRUE(t.CheckBoxBehaviour());
    EXPECT_TRUE(t.Value());
    EXPECT_EQ(t.ImageIndex(), -7);
    // 12 is the width of the 12 x 10 normal picture, so loading must also refresh the state
    // derived from it.
    EXPECT_EQ(t.State().PictureWidth, 12);
    EXPECT_EQ(t.cursor().shape(), Qt::BitmapCursor);
}

// The untouched button saves type 3, while the group without keys yields 2. A missing key
// therefore overwrites the new instance's value with the load default instead of leaving it alone.
TEST(SettingsStore, AGroupWithoutKeysLoadsTheDefaultsAndAbsentPicturesStayAbsent)
{
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("empty.ini"));
    {
        // A button without pictures saves absent pictures, which must come back absent.
        QSettings settings(path, QSettings::IniFormat);
        xp::SettingsPropertyStore store(settings, "Saved");
        Host host;
        host.button->WriteProperties(store);
    }
    QSettings settings(path, QSettings::IniFormat);
    xp::SettingsPropertyStore saved(settings, "Saved");
    Host a;
    a.button->ReadProperties(saved);
    EXPECT_FALSE(a.button->PictureNormal().isSet());
    EXPECT_FALSE(a.button->MouseIcon().isSet());
    EXPECT_EQ(a.button->ButtonType(), 3);

    xp::SettingsPropertyStore empty(settings, "Nothing");
    Host b;
    b.button->ReadProperties(empty);
    EXPECT_EQ(b.button->ButtonType(), 2);
    EXPECT_EQ(b.button->Caption(), "");
    EXPECT_EQ(b.button->MaskColor(), 0xC0C0C0u);
}

// Loading is not rolled back: the caption and enabled state read before the exception stay in the
// button, which is left partly loaded.
TEST(SettingsStore, ADamagedValueStopsLoadingAtItsKey)
{
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("bad.ini"));
    testsupport::WriteFile(dir.file("bad.ini"), "[B]\nTX=Hello\nENAB=false\nFONT=Sans,10\nCOLTYPE=two\n");
    QSettings settings(path, QSettings::IniFormat);
    xp::SettingsPropertyStore store(settings, "B");
    Host host;
    XPButton& b = *host.button;
    EXPECT_THROW(b.ReadProperties(store), xp::PropertyStoreError);
    EXPECT_EQ(b.Caption(), "Hello");
    EXPECT_FALSE(b.Enabled());
    EXPECT_EQ(b.ColorScheme(), 1); // as the new instance had it: the damaged key was not taken
    EXPECT_TRUE(b.ShowFocusRect());
}

} // namespace
