// Pictures on the face: measuring, the per-pixel compositing rules, which picture is drawn where
// in each state, and the relief copies.
#include "draw_fixture.h"

#include "xpcaption.h"
#include "xppicture.h"

#include <gtest/gtest.h>

using namespace xp;
using namespace xptest;

namespace {

// There are 2540 hundredths of a millimetre to the inch. The integer division truncates, so 2
// pixels at 96 dpi give 52, or 1.97 pixels, which still rounds back to 2. The tests set
// PictureWidth and PictureHeight themselves when they skip MeasurePicture.
Picture bitmap(const QImage& img)
{
    Picture p;
    p.kind = Picture::Kind::Bitmap;
    p.image = img;
    p.widthHimetric = img.width() * 2540 / 96;
    p.heightHimetric = img.height() * 2540 / 96;
    return p;
}

TEST(MeasurePicture, HimetricToScreenPixelsRoundingHalfToEven)
{
    XPButtonState s;
    // Without a normal picture both sizes must be 0.
    MeasurePicture(s, 96, 96);
    EXPECT_EQ(s.PictureWidth, 0);
    EXPECT_EQ(s.PictureHeight, 0);
    s.PictureNormal.kind = Picture::Kind::Icon;
    s.PictureNormal.widthHimetric = 423; // 15.99 pixels at 96 dpi
    // 847 * 96 / 2540 is 32.01, so this side is rounded down while the width is rounded up.
    s.PictureNormal.heightHimetric = 847;
    MeasurePicture(s, 96, 96);
    EXPECT_EQ(s.PictureWidth, 16);
    EXPECT_EQ(s.PictureHeight, 32);
    // At 127 dpi a pixel is 20 hundredths of a millimetre: 50 is 2.5, 70 is 3.5, 30 is 1.5.
    for (auto [himetric, px] : {std::pair{50, 2}, {70, 4}, {30, 2}, {10, 0}, {51, 3}}) {
        s.PictureNormal.widthHimetric = himetric;
        MeasurePicture(s, 127, 96);
        EXPECT_EQ(s.PictureWidth, px) << himetric;
    }
    // The sizes from the previous loop are still stored, so a result of 0 also shows that
    // measuring clears old values.
    s.PictureNormal = Picture{};
    s.PictureOver = bitmap(Filled(8, 8, 0));
    MeasurePicture(s, 96, 96);
    EXPECT_EQ(s.PictureWidth, 0); // only the normal picture counts
}

TEST(Grey, ExactRoundingOfTheWeightedSum)
{
    // White gives 254, which is the sum of the three single-channel results below, 76 + 150 + 28.
    // Red alone is a tie at 76.5 that goes to the even 76.
    EXPECT_EQ(GreyOf(255, 255, 255), 254);
    EXPECT_EQ(GreyOf(255, 0, 0), 76);
    EXPECT_EQ(GreyOf(0, 255, 0), 150);
    EXPECT_EQ(GreyOf(0, 0, 255), 28);
    EXPECT_EQ(GreyOf(192, 192, 192), 192);
    EXPECT_EQ(GreyOf(0, 0, 0), 0);
    EXPECT_EQ(GreyOf(5, 0, 0), 2);  // 1.5 rounds to 2, the even neighbour
    EXPECT_EQ(GreyOf(15, 0, 0), 4); // 4.5 rounds to 4
}

// Colours are in blue, green, red order, so 0x0000FF is red. The tint counts only with hasTint,
// because 0 is also a valid colour, black.
struct ComposeCase {
    const char* name;
    Rgb src;
    Rgb dst;
    bool useMask;
    bool hasTint;
    Rgb tint;
    bool darkOnly, grey, ghost;
    Rgb want;
};

class ComposeTest : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeTest, OnePixel)
{
    const ComposeCase& c = GetParam();
    XPButtonState s = MakeState(1, 3, 3);
    // The surface is replaced after MakeState so that the colour under the picture is known and
    // uniform. The single source pixel goes to the centre, which leaves eight neighbours to reveal
    // stray writes.
    s.Surface = Filled(3, 3, c.dst);
    s.UseMaskColor = c.useMask;
    // ComposePicture takes the extent from these two fields and not from the image, so they must
    // be set before the call.
    s.PictureWidth = 1;
    s.PictureHeight = 1;
    const Picture p = bitmap(Filled(1, 1, c.src));
    ComposePicture(s, 1, 1, p, c.hasTint ? std::optional<Rgb>(c.tint) : std::nullopt, c.darkOnly, c.grey,
                   c.ghost);
    EXPECT_EQ(GetPixel(s.Surface, 1, 1), c.want);
    // When the expected result equals the destination, as with a masked pixel, nine pixels keep
    // that colour; otherwise the eight neighbours do.
    EXPECT_EQ(CountOf(s.Surface, c.dst), c.want == c.dst ? 9 : 8); // nothing else touched
}

// The cases fix an order of rules: mask, then the dark-only test, tint, grey and ghost. Dark-only
// adds the channels: 129 + 128 + 128 = 385 is skipped and 384 is tinted. Ghost is (2 * source +
// destination) / 3, truncated: in GhostPerComponent blue is (20 + 30) / 3 = 16, green 40 / 3 = 13
// and red 201 / 3 = 67. GreyOf192 turns the mask off because its source equals the mask colour.
INSTANTIATE_TEST_SUITE_P(
    Rules, ComposeTest,
    ::testing::Values(
        ComposeCase{"MaskKept", 0xC0C0C0, 0x112233, true, false, 0, false, false, false, 0x112233},
        ComposeCase{"MaskShownWithoutUseMaskColor", 0xC0C0C0, 0x112233, false, false, 0, false, false, false,
                    0xC0C0C0},
        ComposeCase{"MaskBeatsTint", 0xC0C0C0, 0x112233, true, true, 0x0000FF, false, false, false, 0x112233},
        ComposeCase{"Plain", 0x123456, 0x000000, true, false, 0, false, false, false, 0x123456},
        ComposeCase{"Tint", 0xFFFFFF, 0x000000, true, true, 0x0000FF, false, false, false, 0x0000FF},
        ComposeCase{"DarkOnlySkipsLight", 0x818080, 0x000000, true, true, 0x0000FF, true, false, false,
                    0x000000},
        ComposeCase{"DarkOnlyTintsAt384", 0x808080, 0x000000, true, true, 0x0000FF, true, false, false,
                    0x0000FF},
        ComposeCase{"TintBeatsGrey", 0x123456, 0x000000, true, true, 0x00FF00, false, true, true, 0x00FF00},
        ComposeCase{"GreyOfWhite", 0xFFFFFF, 0x000000, true, false, 0, false, true, false, 0xFEFEFE},
        ComposeCase{"GreyOfRed", 0x0000FF, 0x000000, true, false, 0, false, true, false, 0x4C4C4C},
        ComposeCase{"GreyOfGreen", 0x00FF00, 0x000000, true, false, 0, false, true, false, 0x969696},
        ComposeCase{"GreyOfBlue", 0xFF0000, 0x000000, true, false, 0, false, true, false, 0x1C1C1C},
        ComposeCase{"GreyOf192", 0xC0C0C0, 0x000000, false, false, 0, false, true, false, 0xC0C0C0},
        ComposeCase{"GreyBeatsGhost", 0xFFFFFF, 0x000000, true, false, 0, false, true, true, 0xFEFEFE},
        ComposeCase{"GhostWhiteOverBlack", 0xFFFFFF, 0x000000, true, false, 0, false, false, true, 0xAAAAAA},
        ComposeCase{"GhostPerComponent", 0x0A1464, 0x1E0001, true, false, 0, false, false, true, 0x100D43}),
    [](const ::testing::TestParamInfo<ComposeCase>& i) { return std::string(i.param.name); });

TEST(ComposePicture, PixelsOutsideTheFaceAreDropped)
{
    XPButtonState s = MakeState(1, 3, 3);
    s.Surface = Filled(3, 3, 0);
    QImage src(3, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            PutPixel(src, x, y, static_cast<Rgb>(0x10 * (y * 3 + x + 1)));
    s.PictureWidth = 3;
    s.PictureHeight = 3;
    // Shifted left by one and down by one, the picture loses its first column and its last row.
    // The values 0x20 and 0x30 land in row 1, 0x50 and 0x60 in row 2.
    ComposePicture(s, -1, 1, bitmap(src), std::nullopt, false, false, false);
    EXPECT_TRUE(GridIs(s.Surface, {"...", "bc.", "ef."},
                       {{'.', 0}, {'b', 0x20}, {'c', 0x30}, {'e', 0x50}, {'f', 0x60}}));
    // These two placements miss the face entirely and must change nothing, which the second grid
    // confirms.
    ComposePicture(s, 5, 5, bitmap(src), std::nullopt, false, false, false);
    ComposePicture(s, -9, 0, bitmap(src), std::nullopt, false, false, false);
    // Only the top-left PictureWidth x PictureHeight pixels of the source are used.
    s.PictureWidth = 1;
    // The height is still 3, so a single column with 0x10, 0x40 and 0x70 goes to the right edge.
    ComposePicture(s, 2, 0, bitmap(src), std::nullopt, false, false, false);
    EXPECT_TRUE(GridIs(s.Surface, {"..a", "bcd", "efg"},
                       {{'.', 0},
                        {'a', 0x10},
                        {'b', 0x20},
                        {'c', 0x30},
                        {'d', 0x40},
                        {'e', 0x50},
                        {'f', 0x60},
                        {'g', 0x70}}));
}

TEST(ComposePicture, IconsAreDrawnOntoTheMaskColour)
{
    // Transparency of an icon works through the mask: clear pixels take the mask colour on a
    // canvas and are then skipped by the ordinary mask rule, so the background survives.
    XPButtonState s = MakeState(1, 2, 1);
    s.Surface = Filled(2, 1, 0x112233);
    QImage icon(2, 1, QImage::Format_ARGB32);
    icon.setPixel(0, 0, qRgba(0, 0, 0, 0));     // transparent: becomes the mask colour
    icon.setPixel(1, 0, qRgba(255, 0, 0, 255)); // opaque red
    Picture p;
    p.kind = Picture::Kind::Icon;
    p.image = icon;
    s.PictureWidth = 2;
    s.PictureHeight = 1;
    ComposePicture(s, 0, 0, p, std::nullopt, false, false, false);
    EXPECT_EQ(GetPixel(s.Surface, 0, 0), 0x112233u);
    EXPECT_EQ(GetPixel(s.Surface, 1, 0), 0x0000FFu);
    // Without the mask colour the canvas shows.
    s.UseMaskColor = false;
    ComposePicture(s, 0, 0, p, std::nullopt, false, false, false);
    EXPECT_EQ(GetPixel(s.Surface, 0, 0), 0xC0C0C0u);
}

TEST(ComposePicture, SystemColourMaskStillMakesIconsTransparent)
{
    XPButtonState s = MakeState(1, 1, 1);
    s.system.byIndex[15] = 0x405060;
    s.MaskColor = kSystemColorFlag | 15;
    // The mask colour is a flagged index here, so it must be resolved through DeriveColors before
    // drawing. If the canvas and the mask test used different values, the clear pixel would show
    // up as a solid one.
    DeriveColors(s);
    s.Surface = Filled(1, 1, 0x112233);
    Picture p;
    p.kind = Picture::Kind::Icon;
    p.image = QImage(1, 1, QImage::Format_ARGB32);
    p.image.fill(Qt::transparent);
    s.PictureWidth = 1;
    s.PictureHeight = 1;
    ComposePicture(s, 0, 0, p, std::nullopt, false, false, false);
    EXPECT_EQ(GetPixel(s.Surface, 0, 0), 0x112233u);
}

// A face of a plain type with a 2 x 2 picture of a single colour at (10, 6).
constexpr Rgb kRed = 0x0000FF;
constexpr Rgb kBlue = 0xFF0000;

XPButtonState pictureFace(int type)
{
    XPButtonState s = MakeState(type, 22, 14);
    s.PictureNormal = bitmap(Filled(2, 2, kRed));
    s.PictureWidth = 2;
    s.PictureHeight = 2;
    // MakeState laid out the content before there was a picture, so the layout is repeated.
    // Centring gives (22 - 2) / 2 = 10 and (14 - 2) / 2 = 6.
    LayoutContent(s);
    return s;
}

// Right and bottom are exclusive, as in the rectangles returned by BoxOf.
Rect at(int x, int y)
{
    return Rect{x, y, x + 2, y + 2};
}

TEST(DrawPicture, PlacementByState)
{
    struct Case {
        const char* name;
        int type;
        bool enabled, hover, over;
        int state;
        Rgb colour;
        Rect where;
    };
    const Rgb grey = 0x4C4C4C;
    // Pressing moves the picture by one pixel on type 1, but not on types 5 and 9, and type 9 also
    // ignores PictureOver when pressed. For the disabled highlight, the shadow copy covers (11,
    // 7), yet the three pixels left still span the full 2 x 2 box.
    const Case cases[] = {
        {"rest", 1, true, false, false, 0, kRed, at(10, 6)},
        {"hover", 1, true, true, false, 0, kRed, at(10, 6)},
        {"hover with PictureOver", 1, true, true, true, 0, kBlue, at(10, 6)},
        {"down", 1, true, false, false, 2, kRed, at(11, 7)},
        {"down with PictureOver", 1, true, false, true, 2, kBlue, at(11, 7)},
        {"down type 5", 5, true, false, false, 2, kRed, at(10, 6)},
        {"down type 9", 9, true, false, true, 2, kRed, at(10, 6)},
        {"disabled type 3", 3, false, false, false, 0, grey, at(11, 7)},
        {"disabled type 5", 5, false, false, false, 0, kShadow, at(10, 6)},
        {"disabled type 6", 6, false, true, false, 2, kShadow, at(10, 6)},
        {"disabled type 9", 9, false, false, false, 0, 0x8D8D8D, at(10, 6)},
        {"disabled type 1 shadow", 1, false, false, false, 0, kShadow, at(10, 6)},
        {"disabled type 1 highlight", 1, false, false, false, 0, kHighlight, Rect{11, 7, 13, 9}},
    };
    for (const Case& c : cases) {
        XPButtonState s = pictureFace(c.type);
        s.Enabled = c.enabled;
        s.PointerOver = c.hover;
        if (c.over) s.PictureOver = bitmap(Filled(2, 2, kBlue));
        RedrawFace(s, c.state, true);
        // BoxOf covers the whole face, so a stray pixel of the same colour would enlarge the box.
        // Type 1 draws no bevel, which is why shadow and highlight can be searched for there.
        EXPECT_EQ(BoxOf(s.Surface, c.colour), c.where) << c.name;
    }
}

TEST(DrawPicture, DisabledEmbossShowsOnlyDarkPixelsTwice)
{
    // A white sheet with a black dot: only the dot is drawn, in highlight down-right and shadow in place.
    XPButtonState s = MakeState(1, 22, 14);
    // White is not the mask colour, so the sheet is dropped by the dark-only rule: its channels
    // add up to 765, well above 384.
    QImage sheet = Filled(3, 3, 0xFFFFFF);
    PutPixel(sheet, 1, 1, 0x000000);
    s.PictureNormal = bitmap(sheet);
    s.PictureWidth = 3;
    s.PictureHeight = 3;
    s.Enabled = false;
    LayoutContent(s);
    RedrawFace(s, 0, true);
    const int L = s.PictureLeft;
    const int T = s.PictureTop;
    EXPECT_EQ(GetPixel(s.Surface, L + 1, T + 1), kShadow);
    EXPECT_EQ(GetPixel(s.Surface, L + 2, T + 2), kHighlight);
    // Exactly two pixels may differ from the background, one for each copy of the dot.
    EXPECT_EQ(CountOf(s.Surface, kBack), 22 * 14 - 2);
}

TEST(DrawPicture, GreyAtRestColouredOnHover)
{
    // The red picture turns into grey 76, or 0x4C, at rest. Both drawings are forced, so the
    // second one replaces the first on the same surface.
    XPButtonState s = pictureFace(1);
    s.UseGreyscale = true;
    RedrawFace(s, 0, true);
    EXPECT_EQ(BoxOf(s.Surface, 0x4C4C4C), at(10, 6));
    s.PointerOver = true;
    RedrawFace(s, 0, true);
    EXPECT_EQ(BoxOf(s.Surface, kRed), at(10, 6));
}

TEST(DrawPicture, Type9FadesAtRestAndLiftsOnHover)
{
    XPButtonState s = pictureFace(9);
    RedrawFace(s, 0, true);
    // (2 * 255 + 192) / 3 = 234 for red, (2 * 0 + 192) / 3 = 64 for green and blue.
    EXPECT_EQ(BoxOf(s.Surface, 0x4040EA), at(10, 6));
    s.PointerOver = true;
    RedrawFace(s, 0, true);
    EXPECT_EQ(BoxOf(s.Surface, kRed), at(9, 5));
    EXPECT_EQ(BoxOf(s.Surface, kShadow), at(11, 7));
    // The picture moves up-left and its shadow down-right, two pixels apart. They do not overlap,
    // so all four shadow pixels stay visible.
    EXPECT_EQ(CountOf(s.Surface, kShadow), 4);
}

TEST(DrawPicture, PictureOverAloneIsNeverDrawn)
{
    XPButtonState s = MakeState(1, 22, 14);
    s.PictureOver = bitmap(Filled(2, 2, kBlue));
    // The size is set as if there were a picture to place, so the result does not depend on an
    // empty extent. The normal picture is what decides whether drawing happens.
    s.PictureWidth = 2;
    s.PictureHeight = 2;
    LayoutContent(s);
    for (bool hover : {false, true})
        for (int state : {0, 2}) {
            s.PointerOver = hover;
            RedrawFace(s, state, true);
            EXPECT_EQ(CountOf(s.Surface, kBlue), 0);
        }
}

TEST(DrawPicture, ReliefCopiesAroundThePicture)
{
    struct Case {
        int type, effect;
        bool hover;
        Rgb darker, lighter;
        Rect darkAt, lightAt;
    };
    // The tones are shifts by 40 in each channel: 192 - 40 = 0x98 and 192 + 40 = 0xE8, and for
    // type 9 0xD1ADAD becomes 0xA98585. A lighter value of 0 means that this copy is not checked.
    const Case cases[] = {
        // At rest on type 2: a copy darker by 40 down-right, lighter up-left, based on BackTone.
        {2, 1, false, 0x989898, 0xE8E8E8, Rect{11, 7, 13, 9}, Rect{9, 5, 11, 7}},
        // Sunken swaps the two.
        {2, 2, false, 0x989898, 0xE8E8E8, Rect{9, 5, 11, 7}, Rect{11, 7, 13, 9}},
        // Type 9 hovered moves the copies up-left and bases them on SelectLightTone.
        {9, 3, true, 0xA98585, 0, Rect{10, 6, 12, 8}, Rect{}},
    };
    for (const Case& c : cases) {
        XPButtonState s = pictureFace(c.type);
        s.SpecialEffect = c.effect;
        s.PointerOver = c.hover;
        RedrawFace(s, 0, true);
        // Each copy shows only where the picture drawn after it leaves it uncovered.
        const Rect d = BoxOf(s.Surface, c.darker);
        EXPECT_EQ(d, c.darkAt) << c.type << "/" << c.effect;
        if (c.lighter != 0) {
            EXPECT_EQ(BoxOf(s.Surface, c.lighter), c.lightAt) << c.type << "/" << c.effect;
        }
    }
    // No copies with SpecialEffect 0, or pressed with a hover picture.
    XPButtonState s = pictureFace(1);
    s.SpecialEffect = 1;
    s.PictureOver = bitmap(Filled(2, 2, kBlue));
    // Adding the two counts is enough, since neither can be negative: a sum of 0 rules out both
    // copies.
    RedrawFace(s, 2, true);
    EXPECT_EQ(CountOf(s.Surface, 0x989898) + CountOf(s.Surface, 0xE8E8E8), 0);
}

TEST(DrawPicture, CentredPictureGetsTheCaptionDrawnOver)
{
    // Type 1 draws no caption of its own, but position 4 redraws it over the picture.
    XPButtonState s = MakeState(1, 60, 24);
    s.Caption = QStringLiteral("MMM");
    s.PicturePosition = 4;
    // The picture covers the whole face, so dark pixels can be seen only if the caption is painted
    // after it.
    s.PictureNormal = bitmap(Filled(60, 24, kRed));
    s.PictureWidth = 60;
    s.PictureHeight = 24;
    LayoutContent(s);
    RedrawFace(s, 0, true);
    EXPECT_GT(CountOf(s.Surface, kDark), 0);
    s.PicturePosition = 0;
    // The position affects the layout, so it is computed again before drawing. With position 0 the
    // count must fall to 0 on the same surface, which also shows that the earlier caption was
    // painted over.
    LayoutContent(s);
    RedrawFace(s, 0, true);
    EXPECT_EQ(CountOf(s.Surface, kDark), 0);
}

} // namespace
