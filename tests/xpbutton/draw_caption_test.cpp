// Caption layout for every picture position, measuring by the text rules, the caption styles and
// their relief copies, and the access key taken from the caption.
#include "draw_fixture.h"

#include "xpcaption.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace xp;
using namespace xptest;

namespace {

// Measures like the control: word wrap, centred lines, access characters, no anti-aliasing.
QRect measured(const XPButtonState& s, QRect r, const QString& text)
{
    // The font is changed on a copy, so the state under test keeps its own. The strategy has to
    // match the one the layout measures with, or the expected widths could differ from the real
    // ones.
    QFont f = s.Font;
    f.setStyleStrategy(QFont::NoAntialias);
    return QFontMetrics(f).boundingRect(r, kCaptionFlags, text);
}

XPButtonState withPicture(int w, int h, int pos, const QString& caption, int pw = 16, int ph = 16)
{
    XPButtonState s = MakeState(2, w, h);
    s.Caption = caption;
    s.PicturePosition = pos;
    s.PictureNormal.kind = Picture::Kind::Bitmap;
    s.PictureNormal.image = Filled(pw, ph, 0x0000FF);
    // LayoutContent places the picture by these two fields and not by the image's own size, so
    // they must be set along with the image and before the call.
    s.PictureWidth = pw;
    s.PictureHeight = ph;
    LayoutContent(s);
    return s;
}

TEST(CaptionLayout, EachPicturePosition)
{
    const int W = 120;
    const int H = 60;
    const QString text = QStringLiteral("Open");
    struct Case {
        int pos;
        QRect start; // the rectangle the caption is measured in
    };
    // The measuring rectangle is the face less 1 pixel at the left and top and 2 at the right and
    // bottom, then less 16 on the picture's side. For position 0 it runs from 1 + 16 = 17 to 118,
    // for position 3 from 1 down to 58 - 16 = 42.
    for (const Case& c :
         {Case{0, QRect(17, 1, 101, 57)}, Case{1, QRect(1, 1, 101, 57)}, Case{2, QRect(1, 17, 117, 41)},
          Case{3, QRect(1, 1, 117, 41)}, Case{4, QRect(1, 1, 117, 57)}}) {
        const XPButtonState s = withPicture(W, H, c.pos, text);
        const QRect m = measured(s, c.start, text);
        const int right = c.start.left() + m.width();
        const int bottom = c.start.top() + m.height();
        // The caption is moved by half the room left beyond its far edge. A caption 30 wide at
        // position 0 ends at 17 + 30 = 47, moves by (120 - 47)/2 = 36 and lands at 53 to 83, with
        // the picture from 33.
        int dx = (W - right) / 2;
        int dy = (H - bottom) / 2;
        // A picture after the caption takes its 16 pixels and a gap of 4 out of the room first. A
        // caption 30 wide ends at 31, moves by (120 - 31 - 20)/2 = 34, and the picture starts at
        // 65 + 4 = 69.
        if (c.pos == 1) dx = (W - right - 16 - 4) / 2;
        if (c.pos == 3) dy = (H - bottom - 16 - 4) / 2;
        const Rect want{c.start.left() + dx, c.start.top() + dy, right + dx, bottom + dy};
        EXPECT_EQ(s.TextRect, want) << "position " << c.pos;
        EXPECT_EQ(s.PressedTextRect, Moved(want, 1, 1)) << "position " << c.pos;
        // Indexed by position. Beside the caption the gap is 4, so a picture on the left starts 16
        // + 4 = 20 before it; above or below the gap is 2, giving 16 + 2 = 18. The fixed values
        // centre the picture: (120 - 16)/2 = 52 and (60 - 16)/2 = 22.
        const int pl[] = {want.left - 20, want.right + 4, 52, 52, 52};
        const int pt[] = {22, 22, want.top - 18, want.bottom + 2, 22};
        EXPECT_EQ(s.PictureLeft, pl[c.pos]) << "position " << c.pos;
        EXPECT_EQ(s.PictureTop, pt[c.pos]) << "position " << c.pos;
    }
}

TEST(CaptionLayout, PictureBelowTheCaptionLeavesRoomForIt)
{
    // The caption block is centred in the height less 20 (16 + 4); the picture sits 2 below it.
    const XPButtonState s = withPicture(75, 50, 3, QStringLiteral("Go"));
    // The line height depends on the font, so it is taken from the result. With 13, say, the top
    // would be 1 + (50 - 14 - 20)/2 = 9.
    const int lineHeight = s.TextRect.bottom - s.TextRect.top;
    EXPECT_EQ(s.TextRect.top, 1 + (50 - (1 + lineHeight) - 20) / 2);
    EXPECT_EQ(s.PictureTop, s.TextRect.bottom + 2);
    EXPECT_EQ(s.PictureLeft, (75 - 16) / 2);
}

TEST(CaptionLayout, DivisionsTruncateTowardsZero)
{
    // A caption larger than the face leaves negative room; -3 / 2 must give -1, not -2.
    XPButtonState s = MakeState(2, 200, 60);
    s.Caption = QStringLiteral("Wide");
    LayoutContent(s);
    const int tw = s.TextRect.right - s.TextRect.left;
    const int th = s.TextRect.bottom - s.TextRect.top;
    // The first layout, on a roomy face, was there to learn the caption's size. The face now ends
    // 3 pixels short of the caption's far edge, so the room is -3, the move is -1 and the caption
    // goes from 1 to 0; rounding down would give -1.
    ApplyClientSize(s, 1 + tw - 3, 1 + th - 3);
    LayoutContent(s);
    EXPECT_EQ(s.TextRect.left, 0);
    EXPECT_EQ(s.TextRect.top, 0);
}

TEST(CaptionLayout, BlankCaptionsCentreThePicture)
{
    for (const QString& caption : {QString(), QStringLiteral("   ")}) {
        for (int pos : {0, 1, 2, 3}) {
            // With no visible text the position is ignored and the picture is centred: (75 - 16)/2
            // = 29.5 is cut to 29, and (23 - 10)/2 = 6.
            const XPButtonState s = withPicture(75, 23, pos, caption, 16, 10);
            EXPECT_EQ(s.PictureLeft, 29) << pos;
            EXPECT_EQ(s.PictureTop, 6) << pos;
        }
    }
}

TEST(CaptionLayout, PictureOverAloneIsPlacedWithTheNormalSize)
{
    XPButtonState s = MakeState(2, 75, 23);
    s.PictureOver.kind = Picture::Kind::Bitmap;
    s.PictureOver.image = Filled(16, 16, 0);
    // 99 is a marker no layout of this face would give, so it shows whether LayoutContent wrote
    // the position or left it alone.
    s.PictureLeft = 99;
    s.PictureTop = 99;
    LayoutContent(s);
    // PictureWidth and PictureHeight describe the normal picture and were not set here, so a size
    // of 0 is used: 75/2 = 37 and 23/2 = 11. Using the 16 x 16 hover picture would give 29 and 3.
    EXPECT_EQ(s.PictureLeft, 37);
    EXPECT_EQ(s.PictureTop, 11);
    // Without any picture nothing moves.
    s.PictureOver = Picture{};
    s.PictureLeft = 99;
    LayoutContent(s);
    EXPECT_EQ(s.PictureLeft, 99);
}

TEST(CaptionLayout, OutOfRangePositionActsAsCentredAndDoesNotDrift)
{
    XPButtonState a = withPicture(100, 40, 4, QStringLiteral("Run"));
    for (int pos : {-1, 5, 99}) {
        XPButtonState s = withPicture(100, 40, pos, QStringLiteral("Run"));
        // withPicture has already laid the state out once. Two more passes would move the caption
        // further if the layout started from its previous result instead of from the client size.
        LayoutContent(s);
        LayoutContent(s);
        EXPECT_EQ(s.TextRect, a.TextRect) << pos;
        EXPECT_EQ(s.PictureLeft, a.PictureLeft) << pos;
        EXPECT_EQ(s.PictureTop, a.PictureTop) << pos;
    }
}

TEST(CaptionMeasure, KeepsLeftAndTopAndFollowsTheTextRules)
{
    XPButtonState s = MakeState(2, 200, 100);
    QFont font = s.Font;
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics fm(font);
    // Rect holds edges, not sizes: this one is 183 wide and 85 high, which is the QRect(7, 5, 183,
    // 85) used for comparison below.
    const Rect r{7, 5, 190, 90};
    s.Caption = QStringLiteral("&Save");
    const Rect save = MeasureCaption(s, r);
    EXPECT_EQ(save.left, 7);
    EXPECT_EQ(save.top, 5);
    s.Caption = QStringLiteral("Save");
    EXPECT_EQ(MeasureCaption(s, r), save); // the access marker takes no room
    s.Caption = QStringLiteral("A && B");
    const Rect amp = MeasureCaption(s, r);
    // "&&" shows one ampersand.
    EXPECT_EQ(amp.right - amp.left,
              fm.boundingRect(QRect(7, 5, 183, 85), Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop,
                              QStringLiteral("A & B"))
                  .width());

    // Word wrap: three words in a narrow rectangle give three lines, none wider than a word.
    s.Caption = QStringLiteral("Alpha Beta Gamma");
    // The rectangle has room for "Gamma" and 4 pixels, too little for two of the words side by
    // side, so the text breaks at both spaces. The bounds of 3 and 4 font heights leave some play
    // for spacing between lines.
    const Rect narrow =
        MeasureCaption(s, Rect{1, 1, 1 + fm.horizontalAdvance(QStringLiteral("Gamma")) + 4, 90});
    EXPECT_GE(narrow.bottom - narrow.top, 3 * fm.height());
    EXPECT_LT(narrow.bottom - narrow.top, 4 * fm.height());
    // A single word wider than the rectangle pushes the right edge out.
    s.Caption = QStringLiteral("Unbreakable");
    const Rect wide = MeasureCaption(s, Rect{1, 1, 11, 90});
    EXPECT_GT(wide.right, 11);
    // An overlong word is not broken inside, so its height stays that of one line.
    EXPECT_EQ(wide.bottom - wide.top, save.bottom - save.top);
    // No text, no lines.
    s.Caption.clear();
    EXPECT_EQ(MeasureCaption(s, r), (Rect{7, 5, 7, 5}));
}

// A caption on a type 7 face, big enough that every copy shows around the glyphs.
XPButtonState captionFace(int effect, bool enabled = true, int type = 7)
{
    XPButtonState s = MakeState(type, 90, 40);
    s.Font = QFont(QStringLiteral("DejaVu Sans"), 16, QFont::Bold);
    s.Caption = QStringLiteral("HIL");
    s.SpecialEffect = effect;
    s.Enabled = enabled;
    // Layout needs the caption and its font, and drawing needs the layout, so these two calls come
    // last and in this order.
    LayoutContent(s);
    RedrawFace(s, 0, true);
    return s;
}

constexpr Rgb kDarker = 0x989898;  // BackTone - 40
constexpr Rgb kLighter = 0xE8E8E8; // BackTone + 40

TEST(CaptionEffect, ReliefCopiesBySpecialEffect)
{
    struct Case {
        int effect;
        int darkOffset;  // where the dark copy lies, 0 for none
        int lightOffset; // where the light copy lies, 0 for none
    };
    // Effect 1 puts a dark copy down-right and a light one up-left, 2 swaps them, and 3 has the
    // dark copy alone. Out of range, -1 acts as 0 and 5 acts as 3.
    for (const Case& c :
         {Case{-1, 0, 0}, Case{0, 0, 0}, Case{1, 1, -1}, Case{2, -1, 1}, Case{3, 1, 0}, Case{5, 1, 0}}) {
        const XPButtonState s = captionFace(c.effect);
        const Rect text = BoxOf(s.Surface, kDark);
        // Without a drawn caption the box comparisons below would say nothing, so the test stops
        // here.
        ASSERT_GT(text.right, text.left);
        const Rect dark = BoxOf(s.Surface, kDarker);
        const Rect light = BoxOf(s.Surface, kLighter);
        // A copy reaches one pixel beyond the caption on the side it is moved to.
        const auto placed = [&text](const Rect& box, int offset) {
            // For offset 0 the shade must not occur on the surface at all. Otherwise the two edges
            // that stick out past the caption are compared, since the caption hides much of the
            // rest of the copy.
            if (offset == 0) return box == Rect{};
            if (offset > 0) return box.right == text.right + 1 && box.bottom == text.bottom + 1;
            return box.left == text.left - 1 && box.top == text.top - 1;
        };
        EXPECT_TRUE(placed(dark, c.darkOffset)) << c.effect << ": " << dark << " text " << text;
        EXPECT_TRUE(placed(light, c.lightOffset)) << c.effect << ": " << light << " text " << text;
    }
}

TEST(CaptionEffect, DisabledCaptionsGetNoCopies)
{
    for (int type : {2, 3, 9}) {
        // Effect 1 gives both copies on an enabled face, so their absence here is due to the
        // disabled state.
        const XPButtonState s = captionFace(1, false, type);
        EXPECT_EQ(CountOf(s.Surface, kDarker), 0) << type;
        EXPECT_EQ(CountOf(s.Surface, kLighter), 0) << type;
        EXPECT_EQ(CountOf(s.Surface, 0xC8C8C8), 0) << type; // FaceTone - 40 of the XP type
    }
}

TEST(CaptionEffect, XPCopiesAreBasedOnFaceTone)
{
    const XPButtonState s = captionFace(3, true, 3);
    // The dark copy is FaceTone less 40 per channel: 0xF0 - 40 = 0xC8. Taken from BackTone it
    // would be 0x98.
    EXPECT_GT(CountOf(s.Surface, 0xC8C8C8), 0);
}

TEST(CaptionStyle, EachFaceRecordsItsStyle)
{
    struct Case {
        int type;
        bool enabled, hover;
        int state, style;
    };
    // Disabled wins over the other states: type 3 pressed gives 5 and type 13 under the pointer
    // gives 3. Type 9 has a disabled style of its own, 4.
    for (const Case& c :
         {Case{2, true, false, 0, 0}, Case{2, true, true, 0, 1}, Case{2, true, false, 2, 2},
          Case{2, false, false, 0, 3}, Case{9, false, false, 0, 4}, Case{3, false, false, 2, 5},
          Case{3, true, true, 0, 1}, Case{3, true, false, 2, 2}, Case{13, false, true, 0, 3}}) {
        XPButtonState s = MakeState(c.type, 60, 20);
        s.Caption = QStringLiteral("Ok");
        s.Enabled = c.enabled;
        s.PointerOver = c.hover;
        // No expected style is -7, so a redraw that records nothing fails the check.
        s.LastTextStyle = -7;
        LayoutContent(s);
        RedrawFace(s, c.state, true);
        EXPECT_EQ(s.LastTextStyle, c.style) << c.type << " " << c.enabled << c.hover << c.state;
    }
}

TEST(CaptionStyle, ColoursAndRectangles)
{
    // Own colours make every caption colour distinct.
    XPButtonState s = captionFace(0, true, 8);
    s.ColorScheme = 2;
    s.BackColor = 0x808080;
    s.ForeColor = 0x00AA00;
    s.ForeOver = 0x0000DD;
    // The tones still hold the earlier scheme's colours, so they must be derived again before
    // drawing. The layout stays valid because caption, font and size are unchanged.
    DeriveColors(s);

    RedrawFace(s, 0, true);
    const Rect rest = BoxOf(s.Surface, 0x00AA00);
    ASSERT_GT(rest.right, rest.left);
    EXPECT_GE(rest.left, s.TextRect.left);
    EXPECT_GE(rest.top, s.TextRect.top);

    s.PointerOver = true;
    s.BackOver = 0x808080;
    RedrawFace(s, 0, true);
    // The same box as at rest: hovering changes the colour but does not move the caption.
    EXPECT_EQ(BoxOf(s.Surface, 0x0000DD), rest);

    // The pointer is taken off again, so the hover colour seen next comes from the pressed state
    // alone.
    s.PointerOver = false;
    RedrawFace(s, 2, true);
    EXPECT_EQ(BoxOf(s.Surface, 0x0000DD), Moved(rest, 1, 1)); // pressed: hover colour, one down-right

    s.Enabled = false;
    RedrawFace(s, 0, true);
    const Rect shadow = BoxOf(s.Surface, s.tones.ShadowTone);
    EXPECT_EQ(shadow, rest);
    const Rect high = BoxOf(s.Surface, s.tones.HighlightTone);
    // The highlight copy lies one pixel down-right of the shadow copy, so its right and bottom
    // edges are the ones that stick out and can be compared.
    EXPECT_EQ(high.right, rest.right + 1);
    EXPECT_EQ(high.bottom, rest.bottom + 1);

    XPButtonState x = captionFace(0, false, 3);
    EXPECT_GT(CountOf(x.Surface, ShiftColor(kFace, -104, true, false)), 0);
}

struct KeyCase {
    const char* caption;
    char key; // 0: none
};

class AccessKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(AccessKeyTest, FromTheCaption)
{
    const KeyCase& c = GetParam();
    const std::optional<QChar> k = DeriveAccessKey(QString::fromUtf8(c.caption));
    if (c.key == 0) {
        // The message is evaluated when the check fails, and then k holds a value, so reading
        // through it is valid.
        EXPECT_FALSE(k.has_value()) << c.caption << " gave " << k->toLatin1();
    } else {
        ASSERT_TRUE(k.has_value()) << c.caption;
        EXPECT_EQ(*k, QChar::fromLatin1(c.key)) << c.caption;
    }
}

// The caption is read from the left: "&&" is a literal ampersand and is skipped as a pair, and the
// first single "&" makes the next character the key, in lower case. "&&&X" is thus a pair and then
// "&X", giving x, while "&&&" ends on a marker with nothing after it and gives no key. In "&Save
// &As" the first marker wins.
INSTANTIATE_TEST_SUITE_P(Captions, AccessKeyTest,
                         ::testing::Values(KeyCase{"&Save", 's'}, KeyCase{"Save", 0}, KeyCase{"&", 0},
                                           KeyCase{"", 0}, KeyCase{"Save&", 0}, KeyCase{"S&ave", 'a'},
                                           KeyCase{"Fish && &Chips", 'c'}, KeyCase{"Fish && Chips", 0},
                                           KeyCase{"A && B && &C", 0}, KeyCase{"&&", 0}, KeyCase{"&&&", 0},
                                           KeyCase{"&&&X", 'x'}, KeyCase{"&&x&Y", 'y'}, KeyCase{"a&&b&", 0},
                                           KeyCase{"&1", '1'}, KeyCase{"& x", ' '},
                                           KeyCase{"&Save &As", 's'}));

} // namespace
