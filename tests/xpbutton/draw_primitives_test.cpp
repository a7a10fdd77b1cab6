// The pixel primitives on tiny images: which pixels each one paints, the end points it leaves
// out, how a bevel's segments overpaint each other, and sizes that must paint nothing.
#include "draw_fixture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace xp;
using xptest::Filled;
using xptest::GridIs;

namespace {

// Red is the low byte of an Rgb, so kA is pure red, kB green, kC blue and kD yellow. They must all
// differ, or a grid could not tell them apart.
constexpr Rgb kA = 0x0000FF;
constexpr Rgb kB = 0x00FF00;
constexpr Rgb kC = 0xFF0000;
constexpr Rgb kD = 0x00FFFF;
constexpr Rgb kZ = 0x101010; // the untouched background
const std::map<char, Rgb> kColours{{'A', kA}, {'B', kB}, {'C', kC}, {'D', kD}, {'.', kZ}};

TEST(DrawPrimitives, ColourGoesIntoThePixelAsRedGreenBlue)
{
    QImage img = Filled(2, 1, kZ);
    PutPixel(img, 1, 0, 0x563412); // red 0x12, green 0x34, blue 0x56
    EXPECT_EQ(img.pixel(1, 0), 0xFF123456u);
    EXPECT_EQ(GetPixel(img, 1, 0), 0x563412u);
    EXPECT_EQ(GetPixel(img, 0, 0), kZ);
}

TEST(DrawPrimitives, FillCoversExactlyTheRectangle)
{
    QImage img = Filled(6, 5, kZ);
    // The arguments are left, top, width and height, so this covers columns 1 to 3 and rows 1 and
    // 2. The last argument chooses between a fill (false) and a one-pixel frame (true).
    FillOrFrame(img, 1, 1, 3, 2, kA, false);
    EXPECT_TRUE(GridIs(img, {"......", ".AAA..", ".AAA..", "......", "......"}, kColours));
}

TEST(DrawPrimitives, FrameOnlyPaintsTheOuterRing)
{
    QImage img = Filled(6, 5, kZ);
    FillOrFrame(img, 1, 0, 4, 4, kA, true);
    EXPECT_TRUE(GridIs(img, {".AAAA.", ".A..A.", ".A..A.", ".AAAA.", "......"}, kColours));
}

TEST(DrawPrimitives, ThinFramesAreSolid)
{
    QImage img = Filled(6, 5, kZ);
    // A frame one pixel wide or high has no interior, and neither has a 2 x 2 one, so the ring
    // alone fills the whole rectangle.
    FillOrFrame(img, 0, 0, 6, 1, kA, true);
    FillOrFrame(img, 0, 2, 1, 3, kB, true);
    FillOrFrame(img, 2, 2, 2, 2, kC, true);
    EXPECT_TRUE(GridIs(img, {"AAAAAA", "......", "B.CC..", "B.CC..", "B....."}, kColours));
}

TEST(DrawPrimitives, RectanglesReachingOutsideAreClipped)
{
    QImage img = Filled(6, 5, kZ);
    // The ring runs over columns -2 to 17 and rows 3 to 22, so its top edge is the one part on the
    // image. Row 4 stays background: clipping has to cut the ring, not shrink the rectangle to the
    // image and frame that instead.
    FillOrFrame(img, -2, 3, 20, 20, kA, true);
    FillOrFrame(img, 4, -3, 5, 5, kB, false);
    EXPECT_TRUE(GridIs(img, {"....BB", "....BB", "......", "AAAAAA", "......"}, kColours));
}

TEST(DrawPrimitives, EmptyRectanglesPaintNothing)
{
    QImage img = Filled(6, 5, kZ);
    // A negative size counts as empty; it is not turned round into a rectangle on the other side
    // of the start point.
    for (bool frame : {false, true}) {
        FillOrFrame(img, 1, 1, 0, 3, kA, frame);
        FillOrFrame(img, 1, 1, 3, 0, kA, frame);
        FillOrFrame(img, 1, 1, -2, 3, kA, frame);
        FillOrFrame(img, 1, 1, 3, -1, kA, frame);
    }
    EXPECT_TRUE(GridIs(img, {"......", "......", "......", "......", "......"}, kColours));
}

struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
    std::vector<std::string> grid;
};

class DrawLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(DrawLineTest, PaintsTheStartPointButNotTheEndPoint)
{
    const LineCase& c = GetParam();
    QImage img = Filled(6, 5, kZ);
    DrawLine(img, c.x1, c.y1, c.x2, c.y2, kA);
    EXPECT_TRUE(GridIs(img, c.grid, kColours));
}

// The end point is left out in either direction: Rightwards from 1 to 4 paints columns 1, 2 and 3,
// Leftwards from 4 to 1 paints 4, 3 and 2. A line whose two points coincide therefore paints
// nothing. FromOutside covers columns -3 to 1, of which 0 and 1 are on the image.
INSTANTIATE_TEST_SUITE_P(
    Lines, DrawLineTest,
    ::testing::Values(
        LineCase{"Rightwards", 1, 1, 4, 1, {"......", ".AAA..", "......", "......", "......"}},
        LineCase{"Leftwards", 4, 2, 1, 2, {"......", "......", "..AAA.", "......", "......"}},
        LineCase{"Downwards", 0, 0, 0, 3, {"A.....", "A.....", "A.....", "......", "......"}},
        LineCase{"Upwards", 5, 4, 5, 1, {"......", "......", ".....A", ".....A", ".....A"}},
        LineCase{"LengthZero", 2, 2, 2, 2, {"......", "......", "......", "......", "......"}},
        LineCase{"LengthOne", 2, 2, 3, 2, {"......", "......", "..A...", "......", "......"}},
        LineCase{"FromOutside", -3, 3, 2, 3, {"......", "......", "......", "AA....", "......"}},
        LineCase{"IntoOutside", 3, 4, 3, -5, {"...A..", "...A..", "...A..", "...A..", "...A.."}},
        LineCase{"RowOutside", 0, 5, 6, 5, {"......", "......", "......", "......", "......"}}),
    [](const ::testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

TEST(DrawPrimitives, PixelsOutsideTheImageAreDropped)
{
    QImage img = Filled(6, 5, kZ);
    PutPixel(img, -1, 0, kA);
    PutPixel(img, 6, 0, kA);
    PutPixel(img, 0, 5, kA);
    PutPixel(img, 0, -1, kA);
    PutPixel(img, 5, 4, kB);
    EXPECT_TRUE(GridIs(img, {"......", "......", "......", "......", ".....B"}, kColours));
    // A null image has no pixels at all, so painting must have no effect, and reading gives 0.
    QImage none;
    PutPixel(none, 0, 0, kA);
    DrawLine(none, 0, 0, 3, 0, kA);
    FillOrFrame(none, 0, 0, 3, 3, kA, false);
    EXPECT_EQ(GetPixel(none, 0, 0), 0u);
}

TEST(DrawPrimitives, HugeCoordinatesAreClipped)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    QImage img = Filled(6, 5, kZ);
    // Left plus width is one more than an int can hold here, so the far edges cannot be worked out
    // in plain int arithmetic.
    FillOrFrame(img, 1, 1, kMax, kMax, kA, true); // right and bottom edges lie far outside
    // The distance between these ends does not fit an int either. Lines drawn later win: C takes
    // the pixel at 5,4 and D the one at 0,4.
    DrawLine(img, kMax, 4, kMin, 4, kB);
    DrawLine(img, 5, kMax, 5, 2, kC);
    DrawLine(img, 0, kMin, 0, kMax, kD);
    EXPECT_TRUE(GridIs(img, {"D.....", "DAAAAA", "DA....", "DA...C", "DBBBBC"}, kColours));
}

XPButtonState bevelState(int w, int h)
{
    XPButtonState s;
    s.FaceWidth = w;
    s.FaceHeight = h;
    s.Surface = Filled(w, h, kZ);
    return s;
}

TEST(DrawBevel, FourColoursOverpaintInSegmentOrder)
{
    XPButtonState s = bevelState(6, 5);
    // The first two colours make the outer ring, the last two the ring one pixel further in.
    DrawBevel(s, kA, kB, kC, kD, 0, false);
    // The light colours own the top-left corners, the dark ones the other three.
    EXPECT_TRUE(GridIs(s.Surface, {"AAAAAB", "ACCCDB", "AC..DB", "ADDDDB", "BBBBBB"}, kColours));
}

TEST(DrawBevel, SingleUsesOnlyTheFirstTwoColours)
{
    XPButtonState s = bevelState(6, 5);
    DrawBevel(s, kA, kB, kC, kD, 0, true);
    EXPECT_TRUE(GridIs(s.Surface, {"AAAAAB", "A....B", "A....B", "A....B", "BBBBBB"}, kColours));
}

TEST(DrawBevel, NegativeInsetMovesTheBevelInwards)
{
    XPButtonState s = bevelState(7, 6);
    // An inset of -1 leaves one pixel free on each side, so the 7 x 6 face carries the bevel of a
    // 5 x 4 one.
    DrawBevel(s, kA, kB, kC, kD, -1, false);
    EXPECT_TRUE(
        GridIs(s.Surface, {".......", ".AAAAB.", ".ACCDB.", ".ADDDB.", ".BBBBB.", "......."}, kColours));
}

TEST(DrawBevel, TinyFacesStayInside)
{
    for (int w = 0; w <= 3; ++w)
        for (int h = 0; h <= 3; ++h) {
            XPButtonState s = bevelState(std::max(w, 1), std::max(h, 1));
            s.FaceWidth = w;
            s.FaceHeight = h;
            DrawBevel(s, kA, kB, kC, kD, 0, false);
            DrawBevel(s, kA, kB, kC, kD, -1, false);
        }
    // On a 2 x 2 face the inner segments run backwards over the outer ones.
    XPButtonState s = bevelState(2, 2);
    DrawBevel(s, kA, kB, kC, kD, 0, false);
    EXPECT_TRUE(GridIs(s.Surface, {"AC", "DC"}, kColours));
}

XPButtonState focusState(Rect focus)
{
    XPButtonState s = bevelState(6, 5);
    s.Surface = Filled(6, 5, 0x000000);
    s.FocusRect = focus;
    s.ShowFocusRect = true;
    s.HasFocus = true;
    return s;
}

TEST(DrawFocusMark, InvertsEveryOtherPixelOfTheRing)
{
    XPButtonState s = focusState(Rect{0, 0, 6, 5});
    DrawFocusMark(s);
    const std::map<char, Rgb> c{{'#', 0xFFFFFF}, {'.', 0x000000}};
    // The marked pixels are those of the ring whose x + y is even: 4,0 and 5,1 are inverted, 5,0
    // and 0,1 are not.
    EXPECT_TRUE(GridIs(s.Surface, {"#.#.#.", ".....#", "#.....", ".....#", "#.#.#."}, c));
    // Exclusive-or: a second mark takes the first away.
    DrawFocusMark(s);
    EXPECT_EQ(xptest::CountOf(s.Surface, 0x000000), 30);
}

TEST(DrawFocusMark, FlipsEachColourComponent)
{
    // Rect holds left, top, right and bottom with the last two exclusive, so this is the single
    // pixel 1,1. It belongs to all four edges of the ring yet has to end up inverted, and a second
    // inversion would restore it: 0x3366CC xor 0xFFFFFF is 0xCC9933.
    XPButtonState s = focusState(Rect{1, 1, 2, 2});
    s.Surface = Filled(6, 5, 0x3366CC);
    DrawFocusMark(s);
    EXPECT_EQ(GetPixel(s.Surface, 1, 1), 0xCC9933u);
}

TEST(DrawFocusMark, NeedsBothTheFocusAndShowFocusRect)
{
    for (auto [show, focus] : {std::pair{false, true}, std::pair{true, false}, std::pair{false, false}}) {
        XPButtonState s = focusState(Rect{0, 0, 6, 5});
        s.ShowFocusRect = show;
        s.HasFocus = focus;
        DrawFocusMark(s);
        EXPECT_EQ(xptest::CountOf(s.Surface, 0x000000), 30);
    }
}

TEST(DrawFocusMark, EmptyOrOutsideRectanglesAreSafe)
{
    // In turn: right equal to left, right less than left, and a ring whose edges lie at -5 and 19,
    // off the 6 x 5 surface.
    for (Rect r : {Rect{3, 3, 3, 5}, Rect{4, 2, 2, 4}, Rect{-5, -5, 20, 20}}) {
        XPButtonState s = focusState(r);
        DrawFocusMark(s);
        EXPECT_EQ(xptest::CountOf(s.Surface, 0x000000), 30) << r;
    }
}

} // namespace
