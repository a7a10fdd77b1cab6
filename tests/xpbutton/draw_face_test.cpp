// Whole faces drawn by RedrawFace in the fixed grey scheme with an empty caption, pixel by pixel:
// the classic types in every state, the XP face with its gradient and edges, the skip rule, and
// the window shapes.
#include "draw_fixture.h"

#include "xpface.h"

#include <gtest/gtest.h>

using namespace xp;
using namespace xptest;

namespace {

// Expected XP shades are computed with ShiftColor itself, so the grids check which shift lands on
// which pixel. The arithmetic of the shift is pinned separately by the plain hex values in
// PlainUpAtSmallSize and PlainUpAtOrdinarySize.
Rgb S(Rgb c, int k)
{
    return ShiftColor(c, k, true, false);
}

// Letters of the classic grids.
const std::map<char, Rgb> kClassic{{'.', kBack}, {'H', kHighlight}, {'L', kLight},  {'S', kShadow},
                                   {'D', kDark}, {'F', 0xBF8080},   {'T', kSelect}, {'l', kSelectLight}};

// The pressed state and the pointer are separate inputs to RedrawFace, so Down and DownHover are
// different looks: type 9 fills its face differently for the two.
enum class Look { Up, Hover, Down, DownHover, Default, DefaultDown, Disabled };

// The grid holds 6 rows of 8 letters to match the 8 x 6 face. The name becomes the gtest case
// name, so it must stay unique and use letters and digits only.
struct ClassicCase {
    const char* name;
    int type;
    Look look;
    std::vector<std::string> grid;
};

// Flags are switched on or off here but not put back, so the function expects a fresh state from
// MakeState. Being pressed is no flag: it comes back through the state argument, 2 for down and 0
// otherwise, and the caller must hand it on to RedrawFace.
void applyLook(XPButtonState& s, Look look, int& state)
{
    state = 0;
    switch (look) {
    case Look::Up:
        break;
    case Look::Hover:
        s.PointerOver = true;
        break;
    case Look::Down:
        state = 2;
        break;
    case Look::DownHover:
        state = 2;
        s.PointerOver = true;
        break;
    case Look::Default:
        s.AmbientDefault = true;
        break;
    case Look::DefaultDown:
        s.AmbientDefault = true;
        state = 2;
        break;
    case Look::Disabled:
        s.Enabled = false;
        break;
    }
}

class ClassicFaceTest : public ::testing::TestWithParam<ClassicCase> {};

// The drawing is forced, so the skip rule cannot leave the surface unpainted, and ASSERT stops the
// case before an undrawn surface is compared. LastState must then hold the state that was passed
// in.
TEST_P(ClassicFaceTest, DrawsItsTable)
{
    const ClassicCase& c = GetParam();
    XPButtonState s = MakeState(c.type, 8, 6);
    int state = 0;
    applyLook(s, c.look, state);
    ASSERT_TRUE(RedrawFace(s, state, true));
    EXPECT_TRUE(GridIs(s.Surface, c.grid, kClassic));
    EXPECT_EQ(s.LastState, state);
}

// The highlight runs along the top and left, but the dark edge owns the top-right and bottom-left
// corners as well as the right and bottom sides. The inner ring repeats this one pixel further in
// with light and shadow, which leaves a 4 x 2 background area.
const std::vector<std::string> kRaised4{"HHHHHHHD", "HLLLLLSD", "HL....SD",
                                        "HL....SD", "HSSSSSSD", "DDDDDDDD"};
// Sunken is the raised table with its tones exchanged: dark and shadow move to the top and left,
// highlight and light to the bottom and right. The corner rule is unchanged, so the bottom and
// right tone still owns the two shared corners.
const std::vector<std::string> kSunken4{"DDDDDDDH", "DSSSSSLH", "DS....LH",
                                        "DS....LH", "DLLLLLLH", "HHHHHHHH"};
// The two-tone bevel is one pixel wide, so the background starts at (1, 1) and fills 6 x 4 pixels.
const std::vector<std::string> kRaised2{"HHHHHHHS", "H......S", "H......S",
                                        "H......S", "H......S", "SSSSSSSS"};
const std::vector<std::string> kSunken2{"SSSSSSSH", "S......H", "S......H",
                                        "S......H", "S......H", "HHHHHHHH"};
const std::vector<std::string> kFlat{"........", "........", "........", "........", "........", "........"};

// The default look of type 2 puts a dark frame around a smaller raised bevel that has its own dark
// right and bottom edge, so those two sides look two pixels thick. Pressed, the same frame holds a
// plain shadow ring with no light edge. Type 12 mixes the families: four tones when hovered, two
// when pressed.
INSTANTIATE_TEST_SUITE_P(
    Faces, ClassicFaceTest,
    ::testing::Values(
        ClassicCase{"Type2Up", 2, Look::Up, kRaised4}, ClassicCase{"Type2Hover", 2, Look::Hover, kRaised4},
        ClassicCase{"Type2Down", 2, Look::Down, kSunken4},
        ClassicCase{"Type2Default",
                    2,
                    Look::Default,
                    {"DDDDDDDD", "DHHHHHDD", "DHLLLSDD", "DHSSSSDD", "DDDDDDDD", "DDDDDDDD"}},
        ClassicCase{"Type2DefaultDown",
                    2,
                    Look::DefaultDown,
                    {"DDDDDDDD", "DSSSSSSD", "DS....SD", "DS....SD", "DSSSSSSD", "DDDDDDDD"}},
        ClassicCase{"Type2Disabled", 2, Look::Disabled, kRaised4},
        ClassicCase{"Type7Up", 7, Look::Up, kRaised2}, ClassicCase{"Type7Down", 7, Look::Down, kSunken2},
        ClassicCase{"Type7Disabled", 7, Look::Disabled, kRaised2}, ClassicCase{"Type8Up", 8, Look::Up, kFlat},
        ClassicCase{"Type8Hover", 8, Look::Hover, kRaised2},
        ClassicCase{"Type8Down", 8, Look::Down, kSunken2},
        ClassicCase{"Type8Disabled", 8, Look::Disabled, kFlat}, ClassicCase{"Type12Up", 12, Look::Up, kFlat},
        ClassicCase{"Type12Hover", 12, Look::Hover, kRaised4},
        ClassicCase{"Type12Down", 12, Look::Down, kSunken2},
        ClassicCase{"Type12Disabled", 12, Look::Disabled, kFlat}, ClassicCase{"Type9Up", 9, Look::Up, kFlat},
        ClassicCase{"Type9Hover",
                    9,
                    Look::Hover,
                    {"TTTTTTTT", "TllllllT", "TllllllT", "TllllllT", "TllllllT", "TTTTTTTT"}},
        ClassicCase{"Type9Down",
                    9,
                    Look::Down,
                    {"TTTTTTTT", "T......T", "T......T", "T......T", "T......T", "TTTTTTTT"}},
        ClassicCase{"Type9DownHover",
                    9,
                    Look::DownHover,
                    {"TTTTTTTT", "TFFFFFFT", "TFFFFFFT", "TFFFFFFT", "TFFFFFFT", "TTTTTTTT"}},
        ClassicCase{"Type9Disabled", 9, Look::Disabled, kFlat}, ClassicCase{"Type13Up", 13, Look::Up, kFlat},
        ClassicCase{"Type13Down", 13, Look::Down, kFlat},
        ClassicCase{"Type13Disabled", 13, Look::Disabled, kFlat},
        ClassicCase{"Type1Hover", 1, Look::Hover, kFlat}, ClassicCase{"Type4Down", 4, Look::Down, kFlat},
        ClassicCase{"Type11Up", 11, Look::Up, kFlat},
        ClassicCase{"Type14Disabled", 14, Look::Disabled, kFlat}, ClassicCase{"Type0Up", 0, Look::Up, kFlat},
        ClassicCase{"Type99Down", 99, Look::Down, kFlat}),
    [](const ::testing::TestParamInfo<ClassicCase>& i) { return std::string(i.param.name); });

// The dotted mark of the classic types, on a face large enough for FocusRect.
TEST(ClassicFace, FocusMarkFollowsTheTables)
{
    struct Case {
        int type;
        Look look;
        bool focus;
        bool mark;
    };
    // Focus alone is not enough for the mark: the rows also cover a disabled button and types that
    // show none although HasFocus is set. MakeState turns ShowFocusRect on, so that flag is not
    // what suppresses it.
    const Case cases[] = {
        {2, Look::Up, true, false}, // only the default branch of type 2 draws it
        {2, Look::Default, true, true},     {2, Look::Default, false, false},
        {2, Look::DefaultDown, true, true}, {2, Look::Down, true, false},
        {7, Look::Up, true, true},          {8, Look::Up, true, true},
        {12, Look::Down, true, true},       {9, Look::Up, true, true},
        {9, Look::Down, true, true},        {7, Look::Disabled, true, false},
        {1, Look::Up, true, false},         {13, Look::Up, true, false},
    };
    for (const Case& c : cases) {
        // With an inset of 4 a face of 8 x 6 has no room for a focus rectangle; 20 x 12 leaves
        // columns 4 to 15 and rows 4 to 7.
        XPButtonState s = MakeState(c.type, 20, 12);
        int state = 0;
        applyLook(s, c.look, state);
        s.HasFocus = c.focus;
        RedrawFace(s, state, true);
        // This repeats the inset rule that the ClientSize test checks, 3 from type 7 upwards and 4
        // below, so the probe hits the first pixel of the ring for both groups.
        const int inset = c.type >= 7 ? 3 : 4;
        // The ring's top-left pixel (x + y even) is one of the inverted ones, its neighbour is not.
        const int x = inset;
        // The probed pixel lies inside the bevels, and the type 9 rows leave the pointer out, so
        // the face there is plain background. Inverting 0xC0C0C0 gives 0x3F3F3F.
        const Rgb before = kBack;
        const Rgb got = GetPixel(s.Surface, x, inset);
        // Two booleans are compared, so one line covers the rows that expect the mark and the rows
        // that expect none.
        EXPECT_EQ(got == (before ^ 0xFFFFFFu), c.mark) << "type " << c.type << " look " << int(c.look);
        EXPECT_EQ(GetPixel(s.Surface, x + 1, inset), before) << "type " << c.type;
    }
}

TEST(ClassicFace, DefaultBevelLiesInsideADarkFrameAtOrdinarySize)
{
    // The frame takes columns 0 and 74 and rows 0 and 22. The raised bevel fits inside it, from 1
    // to 73 across and 1 to 21 down, which gives the probe positions below.
    XPButtonState s = MakeState(2, 75, 23);
    s.AmbientDefault = true;
    s.HasFocus = true;
    RedrawFace(s, 0, true);
    for (int x : {0, 37, 74})
        EXPECT_EQ(GetPixel(s.Surface, x, 0), kDark);
    EXPECT_EQ(GetPixel(s.Surface, 1, 10), kHighlight);
    EXPECT_EQ(GetPixel(s.Surface, 37, 1), kHighlight);
    EXPECT_EQ(GetPixel(s.Surface, 73, 10), kDark);
    EXPECT_EQ(GetPixel(s.Surface, 2, 10), kLight);
    EXPECT_EQ(GetPixel(s.Surface, 72, 10), kShadow);
    // Counting up from the bottom, row 22 is the frame, row 21 the dark edge of the bevel and row
    // 20 its shadow.
    EXPECT_EQ(GetPixel(s.Surface, 37, 20), kShadow);
    // The focus mark on FocusRect (4, 4)-(71, 19): checkerboard of inverted background.
    EXPECT_EQ(GetPixel(s.Surface, 4, 4), kBack ^ 0xFFFFFFu);
    EXPECT_EQ(GetPixel(s.Surface, 5, 4), kBack);
    // The right and bottom of FocusRect are exclusive, so (70, 18) is its last pixel. Its
    // coordinates add up to 88, an even number, so it is inverted.
    EXPECT_EQ(GetPixel(s.Surface, 70, 18), kBack ^ 0xFFFFFFu);
    EXPECT_EQ(GetPixel(s.Surface, 70, 19), kBack);
}

// A checked box is drawn pressed although the caller passes state 0. LastState records the state
// that was drawn, 2, and not the argument, which matters to the skip rule that compares against
// it.
TEST(ClassicFace, CheckedCheckBoxDrawsTheDownFace)
{
    XPButtonState s = MakeState(2, 8, 6);
    s.CheckBoxBehaviour = true;
    s.Value = true;
    ASSERT_TRUE(RedrawFace(s, 0, true));
    EXPECT_EQ(s.LastState, 2);
    EXPECT_TRUE(GridIs(s.Surface, kSunken4, kClassic));
    // Value alone does nothing.
    s.CheckBoxBehaviour = false;
    RedrawFace(s, 0, true);
    EXPECT_EQ(s.LastState, 0);
    EXPECT_TRUE(GridIs(s.Surface, kRaised4, kClassic));
}

TEST(ClassicFace, HoverInOwnColoursDrawsWithBackOverAndRestoresTheColours)
{
    XPButtonState s = MakeState(7, 8, 6);
    s.ColorScheme = 2;
    s.BackColor = 0x808080;
    s.BackOver = 0x204060;
    // MakeState has already derived the tones for scheme 3, so they must be derived again after
    // the scheme and colours change. The copy taken next is the reference for the check that the
    // hover colours do not stick.
    DeriveColors(s);
    const Tones before = s.tones;
    s.PointerOver = true;
    RedrawFace(s, 0, true);
    EXPECT_EQ(GetPixel(s.Surface, 3, 3), 0x204060u);
    // Column 0 is the highlight edge of the raised bevel. Its expected tone is shifted from
    // BackOver, which shows that the edges follow the hover colour and not just the fill.
    EXPECT_EQ(GetPixel(s.Surface, 0, 3), ShiftColor(0x204060, 47, false, false));
    EXPECT_EQ(s.BackColor, 0x808080u);
    // The hover drawing works with temporary tones, so both BackColor and the whole derived set
    // must be back in place when RedrawFace returns. Otherwise the next drawing without the
    // pointer would start from the hover colours.
    EXPECT_EQ(s.tones, before);
}

// One odd pixel in the buffer shows that the capture is copied in place, without an offset. When
// the buffer is a null image the face falls back to the plain background tone.
TEST(ClassicFace, CapturedBackgroundIsTheFaceOfType11)
{
    XPButtonState s = MakeState(11, 8, 6);
    s.BackgroundBuffer = Filled(8, 6, 0x123456);
    PutPixel(s.BackgroundBuffer, 2, 3, 0x654321);
    RedrawFace(s, 0, true);
    EXPECT_EQ(GetPixel(s.Surface, 0, 0), 0x123456u);
    EXPECT_EQ(GetPixel(s.Surface, 2, 3), 0x654321u);
    s.BackgroundBuffer = QImage();
    RedrawFace(s, 0, true);
    EXPECT_EQ(GetPixel(s.Surface, 2, 3), kBack);
}

TEST(RedrawFace, SkipsWhenNothingChanged)
{
    XPButtonState s = MakeState(2, 8, 6);
    ASSERT_TRUE(RedrawFace(s, 0, true));
    // A planted pixel tells a skipped drawing from a repeated one: a real redraw would paint the
    // background over (3, 3), while a skip leaves 0x010203 standing.
    PutPixel(s.Surface, 3, 3, 0x010203);
    EXPECT_FALSE(RedrawFace(s, 0, false));
    EXPECT_EQ(GetPixel(s.Surface, 3, 3), 0x010203u);
    // A new state or caption draws without force.
    EXPECT_TRUE(RedrawFace(s, 2, false));
    EXPECT_EQ(s.LastState, 2);
    // The state is still 2 here, so the caption is the one thing that differs from the last
    // drawing. LastCaption must then follow, or later calls would keep finding a difference.
    s.Caption = QStringLiteral("x");
    EXPECT_TRUE(RedrawFace(s, 2, false));
    EXPECT_EQ(s.LastCaption, QStringLiteral("x"));
}

TEST(RedrawFace, DrawsNothingWithoutHeightOrWhileInactive)
{
    XPButtonState s = MakeState(2, 8, 6);
    // The remembered values differ from the new state and caption, and the calls below force the
    // drawing. Two reasons to draw are therefore present, and the refusal must still leave both
    // remembered values alone.
    s.LastState = 0;
    s.LastCaption = QStringLiteral("old");
    s.Caption = QStringLiteral("new");
    s.Surface.fill(0);
    s.DrawingActive = false;
    EXPECT_FALSE(RedrawFace(s, 2, true));
    EXPECT_EQ(s.LastState, 0);
    EXPECT_EQ(s.LastCaption, QStringLiteral("old"));
    // The surface was cleared to 0 beforehand, so a count of 8 * 6 = 48 means that not a single
    // pixel was painted.
    EXPECT_EQ(CountOf(s.Surface, 0), 48);

    s.DrawingActive = true;
    ApplyClientSize(s, 8, 0);
    EXPECT_FALSE(RedrawFace(s, 2, true));
    EXPECT_EQ(s.LastState, 0);
    EXPECT_EQ(s.LastCaption, QStringLiteral("old"));
}

// The XP face: letters for its fixed colours and for FaceTone shifts.
std::map<char, Rgb> xpColours(std::initializer_list<std::pair<const char, Rgb>> more)
{
    std::map<char, Rgb> m{{'B', 0x733C00}, {'K', 0x7B4D10}};
    // Inserting into a map does not replace existing keys, so a caller cannot redefine 'B' or 'K'
    // through the extra letters.
    m.insert(more);
    return m;
}

TEST(XPFace, GradientAmountsRoundHalvesToEvenInSinglePrecision)
{
    // The amounts run to -25 over 23 rows, so two values are left out: -6 and -19. For example 6 *
    // 25 / 23 is 6.52 and gives -7, right after -5 for row 5.
    const int h23[] = {-1,  -2,  -3,  -4,  -5,  -7,  -8,  -9,  -10, -11, -12, -13,
                       -14, -15, -16, -17, -18, -20, -21, -22, -23, -24, -25};
    for (int i = 1; i <= 23; ++i)
        EXPECT_EQ(GradientAmount(i, 23), h23[i - 1]) << i;
    // Half of 25 is a tie at 12.5, which goes to the even 12. The ties further down behave alike:
    // 7.5 becomes 8 and 17.5 becomes 18.
    EXPECT_EQ(GradientAmount(1, 2), -12);
    EXPECT_EQ(GradientAmount(2, 2), -25);
    // Where double precision, or a product taken in double, would give another amount.
    EXPECT_EQ(GradientAmount(11, 22), -12);
    EXPECT_EQ(GradientAmount(9, 30), -8);
    EXPECT_EQ(GradientAmount(21, 30), -18);
    EXPECT_EQ(GradientAmount(3, 6), -12);
}

TEST(XPFace, PlainUpAtSmallSize)
{
    XPButtonState s = MakeState(3, 8, 6);
    // The expected shades below are computed from kFace, so a different FaceTone would make the
    // whole grid meaningless. ASSERT ends the test in that case.
    ASSERT_EQ(s.tones.FaceTone, kFace);
    RedrawFace(s, 0, true);
    const auto c = xpColours({{'a', S(kFace, -48)},
                              {'b', S(kFace, -32)},
                              {'c', S(kFace, -36)},
                              {'d', S(kFace, 16)},
                              {'e', S(kFace, 10)},
                              {'f', S(kFace, -5)}});
    // Rows 1 and 2 belong to the top edges and rows 3 and 4 to the bottom ones, so at height 6 no
    // gradient row is left, and neither are the second columns at 2 and W - 3.
    EXPECT_TRUE(
        GridIs(s.Surface, {"BBBBBBBB", "BKddddKB", "BfeeeecB", "BfbbbbcB", "BKaaaaKB", "BBBBBBBB"}, c));
    // Two of the shifts as plain numbers: blue scales, red and green move by the amount.
    EXPECT_EQ(S(kFace, -48), 0xB4C0C0u);
    // 240 + 16 is 256, so this value also shows that a channel stops at 255 instead of wrapping
    // round.
    EXPECT_EQ(S(kFace, 16), 0xFFFFFFu);
}

TEST(XPFace, HoverEdgesWinOverFocus)
{
    XPButtonState s = MakeState(3, 8, 6);
    s.PointerOver = true;
    s.HasFocus = true;
    s.AmbientDefault = true;
    RedrawFace(s, 0, true);
    // Colours are written blue, green, red from the high byte down: 0x31B2FF is an orange with red
    // 255, green 178 and blue 49. These edges are fixed colours, not shifts of FaceTone.
    const auto c = xpColours({{'r', 0x31B2FF}, {'b', 0x0096E7}, {'t', 0xCEF3FF}, {'s', 0x8CDBFF}});
    EXPECT_TRUE(
        GridIs(s.Surface, {"BBBBBBBB", "BKttttKB", "BssssssB", "BrrrrrrB", "BKbbbbKB", "BBBBBBBB"}, c));
}

// Either HasFocus or AmbientDefault is enough for the focus edges, but neither works without
// ShowFocusRect. A height of 8 is used because it leaves two gradient rows inside the ring.
TEST(XPFace, FocusEdgesByFocusOrDefaultOnlyWithShowFocusRect)
{
    const std::vector<std::string> focusGrid{"BBBBBBBBBB", "BKttttttKB", "BssssssssB", "BrwggggwrB",
                                             "BrwhhhhwrB", "BrrrrrrrrB", "BKbbbbbbKB", "BBBBBBBBBB"};
    const auto c = xpColours(
        {{'r', 0xE7AE8C}, {'b', 0xEF826B}, {'t', 0xFFE7CE}, {'s', 0xF7D7BD}, {'w', 0xF0D1B5}, {'g', 0}});
    struct Case {
        bool show, focus, def, expectFocusLook;
    };
    for (const Case& k : {Case{true, true, false, true}, Case{true, false, true, true},
                          Case{false, true, true, false}, Case{true, false, false, false}}) {
        XPButtonState s = MakeState(3, 10, 8);
        s.ShowFocusRect = k.show;
        s.HasFocus = k.focus;
        s.AmbientDefault = k.def;
        RedrawFace(s, 0, true);
        // Inside the ring rows 3 and 4 keep the gradient.
        auto cc = c;
        // GridIs looks letters up with at(), which throws on an unknown one, so both gradient
        // letters must be in the map before the comparison. The amounts are -9 for row 3 (9.375)
        // and -12 for row 4 (a tie at 12.5).
        cc['g'] = S(kFace, GradientAmount(3, 8));
        cc['h'] = S(kFace, GradientAmount(4, 8));
        EXPECT_EQ(static_cast<bool>(GridIs(s.Surface, focusGrid, cc)), k.expectFocusLook)
            << k.show << k.focus << k.def;
        if (!k.expectFocusLook) {
            // A failed grid could have many causes. This pixel of the left inner edge shows that
            // the plain look was drawn instead.
            EXPECT_EQ(GetPixel(s.Surface, 1, 3), S(kFace, -5));
        }
    }
}

TEST(XPFace, PlainUpAtOrdinarySize)
{
    XPButtonState s = MakeState(3, 75, 23);
    RedrawFace(s, 0, true);
    const QImage& img = s.Surface;
    // The gradient rows between the inner edges, column 10.
    for (int i = 3; i <= 19; ++i)
        EXPECT_EQ(GetPixel(img, 10, i), S(kFace, GradientAmount(i, 23))) << i;
    EXPECT_EQ(GetPixel(img, 10, 19), 0xD6DBDBu); // a(19) = -21: blue 240 - 26, red and green 219
    // Border and its corners.
    for (auto [x, y] : {std::pair{0, 0}, {74, 0}, {0, 22}, {74, 22}, {37, 0}, {37, 22}, {0, 11}, {74, 11}})
        EXPECT_EQ(GetPixel(img, x, y), 0x733C00u) << x << "," << y;
    // The four pixels diagonally inside the corners have a colour of their own, which softens the
    // border where the window shape is cut.
    for (auto [x, y] : {std::pair{1, 1}, {73, 1}, {1, 21}, {73, 21}})
        EXPECT_EQ(GetPixel(img, x, y), 0x7B4D10u);
    // Inner edges, each with its start pixel painted and its end pixel left to the next.
    EXPECT_EQ(GetPixel(img, 2, 21), S(kFace, -48));
    EXPECT_EQ(GetPixel(img, 72, 21), S(kFace, -48));
    EXPECT_EQ(GetPixel(img, 72, 20), S(kFace, -32)); // the column at W-3 ends above row H-3
    EXPECT_EQ(GetPixel(img, 73, 20), S(kFace, -36));
    EXPECT_EQ(GetPixel(img, 73, 2), S(kFace, -36));
    EXPECT_EQ(GetPixel(img, 72, 3), S(kFace, -24));
    EXPECT_EQ(GetPixel(img, 72, 19), S(kFace, -24));
    EXPECT_EQ(GetPixel(img, 2, 1), S(kFace, 16));
    EXPECT_EQ(GetPixel(img, 72, 1), S(kFace, 16));
    EXPECT_EQ(GetPixel(img, 73, 2), S(kFace, -36));
    // The second top row reaches column 72, so the darker column there starts at row 3 and, as
    // checked above, stops at row 19.
    EXPECT_EQ(GetPixel(img, 72, 2), S(kFace, 10));
    EXPECT_EQ(GetPixel(img, 1, 2), S(kFace, -5));
    EXPECT_EQ(GetPixel(img, 1, 20), S(kFace, -5));
    EXPECT_EQ(GetPixel(img, 2, 3), S(kFace, -10));
    EXPECT_EQ(GetPixel(img, 2, 19), S(kFace, -10));
    // At the lower left the bottom row wins: column 2 keeps its own shade down to row 19, and row
    // 20 already belongs to the -32 edge.
    EXPECT_EQ(GetPixel(img, 2, 20), S(kFace, -32));
}

TEST(XPFace, PressedFaceIsDrawnBottomUp)
{
    XPButtonState s = MakeState(3, 75, 23);
    s.HasFocus = true;
    s.PointerOver = true;
    RedrawFace(s, 2, true);
    const QImage& img = s.Surface;
    // Pressed shades are shifted twice: first FaceTone by -32, then this result by the amount of
    // the row or edge. With height 23, i = 20 lands on row 3 with -22 and i = 4 on row 19 with -4.
    const Rgb d = S(kFace, -32);
    // Row H - i carries amount a(i): the top rows are the darkest.
    for (int i = 4; i <= 20; ++i)
        EXPECT_EQ(GetPixel(img, 10, 23 - i), S(d, GradientAmount(i, 23))) << i;
    EXPECT_EQ(GetPixel(img, 0, 0), 0x733C00u);
    EXPECT_EQ(GetPixel(img, 1, 1), 0x7B4D10u);
    EXPECT_EQ(GetPixel(img, 10, 21), S(d, 16));
    EXPECT_EQ(GetPixel(img, 10, 20), S(d, 10));
    EXPECT_EQ(GetPixel(img, 73, 10), S(d, 5));
    EXPECT_EQ(GetPixel(img, 72, 10), kFace); // unshifted FaceTone
    EXPECT_EQ(GetPixel(img, 10, 1), S(d, -32));
    EXPECT_EQ(GetPixel(img, 10, 2), S(d, -24));
    EXPECT_EQ(GetPixel(img, 1, 10), S(d, -32));
    EXPECT_EQ(GetPixel(img, 2, 10), S(d, -22));
    // Row 2 and column 2 cross here. The column's -22 must win over the row's -24, so the order in
    // which the two edges are painted matters.
    EXPECT_EQ(GetPixel(img, 2, 2), S(d, -22));
    // Hover and focus change nothing on a pressed face, and no dotted mark is drawn.
    XPButtonState plain = MakeState(3, 75, 23);
    RedrawFace(plain, 2, true);
    EXPECT_EQ(img, plain.Surface);
}

TEST(XPFace, PressedAtSmallSize)
{
    XPButtonState s = MakeState(3, 8, 6);
    RedrawFace(s, 2, true);
    const Rgb d = S(kFace, -32);
    const auto c = xpColours({{'p', S(d, 16)},
                              {'q', S(d, 10)},
                              {'r', S(d, 5)},
                              {'s', S(d, -32)},
                              {'t', S(d, -24)},
                              {'u', S(d, -22)}});
    // At this height column W - 3, which shows plain FaceTone on a larger face, has no row of its
    // own: the -24 row and the +10 row cover it.
    EXPECT_TRUE(
        GridIs(s.Surface, {"BBBBBBBB", "BKssssKB", "BsutttrB", "BsuqqqrB", "BKppppKB", "BBBBBBBB"}, c));
}

// Pressed, hovered and focused at once, a disabled button must still get its one flat look. Border
// and corners are shifts of FaceTone here, so the map is built without the fixed colours of
// xpColours.
TEST(XPFace, DisabledFace)
{
    XPButtonState s = MakeState(3, 8, 6);
    s.Enabled = false;
    s.PointerOver = true;
    s.HasFocus = true;
    RedrawFace(s, 2, true);
    const auto c = std::map<char, Rgb>{{'f', S(kFace, -24)}, {'o', S(kFace, -84)}, {'k', S(kFace, -72)}};
    EXPECT_TRUE(
        GridIs(s.Surface, {"oooooooo", "okffffko", "offffffo", "offffffo", "okffffko", "oooooooo"}, c));
    EXPECT_EQ(s.LastTextStyle, 5);
}

TEST(XPFace, SoftBevelHalvesEveryShiftButNotTheFixedColours)
{
    XPButtonState s = MakeState(3, 75, 23);
    s.SoftBevel = true;
    DeriveColors(s);
    RedrawFace(s, 0, true);
    const Rgb face = s.tones.FaceTone;
    // The normal face is 192 + 48 = 240, so the soft one shows the lift from the background halved
    // as well.
    EXPECT_EQ(face, 0xD8D8D8u); // 192 + 24 each
    // The halving is done by hand in the expected values: -21 / 2 truncates to -10, and the bottom
    // edge goes from -48 to -24.
    EXPECT_EQ(GetPixel(s.Surface, 10, 19), ShiftColor(face, GradientAmount(19, 23) / 2, true, false));
    EXPECT_EQ(GetPixel(s.Surface, 10, 21), ShiftColor(face, -24, true, false));
    EXPECT_EQ(GetPixel(s.Surface, 0, 0), 0x733C00u);
}

TEST(XPFace, OneAndTwoRowFacesStayInside)
{
    XPButtonState s = MakeState(3, 8, 1);
    RedrawFace(s, 0, true);
    // Row 0 is the border; the vertical edges that run upwards from below end in it.
    const auto c =
        xpColours({{'c', S(kFace, -36)}, {'w', S(kFace, -24)}, {'f', S(kFace, -5)}, {'g', S(kFace, -10)}});
    // No 'K' appears because both rows for the corner pixels, 1 and H - 2 = -1, lie outside a face
    // of one row.
    EXPECT_TRUE(GridIs(s.Surface, {"BfgBBwcB"}, c));
    for (int h : {1, 2})
        for (int state : {0, 2})
            for (bool enabled : {true, false}) {
                // The eight combinations of height, state and enabled run the edge code with
                // coordinates above and below the face. The drawing must report success and leave
                // the surface at its size.
                XPButtonState t = MakeState(3, 5, h);
                t.Enabled = enabled;
                EXPECT_TRUE(RedrawFace(t, state, true));
                EXPECT_EQ(t.Surface.size(), QSize(5, h));
            }
}

TEST(Shape, CornersOfTheXPTypes)
{
    for (int type : {3, 4}) {
        XPButtonState s = MakeState(type, 10, 8);
        const QRegion r = BuildShape(s);
        // Three pixels are cut at each corner, the corner itself and its two neighbours along the
        // sides. The diagonal neighbour such as (1, 1) stays inside.
        for (auto [x, y] : {std::pair{0, 0},
                            {1, 0},
                            {0, 1},
                            {9, 0},
                            {8, 0},
                            {9, 1},
                            {0, 7},
                            {1, 7},
                            {0, 6},
                            {9, 7},
                            {8, 7},
                            {9, 6}})
            EXPECT_FALSE(r.contains(QPoint(x, y))) << type << ": " << x << "," << y;
        for (auto [x, y] : {std::pair{1, 1}, {2, 0}, {0, 2}, {8, 1}, {7, 0}, {1, 6}, {8, 6}, {5, 4}})
            EXPECT_TRUE(r.contains(QPoint(x, y))) << type << ": " << x << "," << y;
        EXPECT_FALSE(r.contains(QPoint(10, 4)));
        // The sides still touch the outer rows and columns between the corners, so the bounding
        // box remains the full window.
        EXPECT_EQ(r.boundingRect(), QRect(0, 0, 10, 8));
    }
}

TEST(Shape, EllipseAndRectangle)
{
    XPButtonState s = MakeState(13, 40, 20);
    const QRegion e = BuildShape(s);
    EXPECT_EQ(e.boundingRect(), QRect(0, 0, 40, 20));
    for (QPoint p : {QPoint(20, 10), QPoint(20, 0), QPoint(20, 19), QPoint(0, 10), QPoint(39, 10)})
        EXPECT_TRUE(e.contains(p)) << p.x() << "," << p.y();
    // Besides the corners, (4, 2) lies outside: measured from the centre it is 0.8 of both half
    // axes away, and 0.64 + 0.64 exceeds 1.
    for (QPoint p : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 19), QPoint(39, 19), QPoint(4, 2)})
        EXPECT_FALSE(e.contains(p)) << p.x() << "," << p.y();
    for (int type : {1, 2, 7, 9, 11, 14}) {
        XPButtonState r = MakeState(type, 40, 20);
        EXPECT_EQ(BuildShape(r), QRegion(0, 0, 40, 20)) << type;
    }
}

TEST(ClientSize, FocusRectInsetAndSurface)
{
    XPButtonState s = MakeState(2, 75, 23);
    EXPECT_EQ(s.FocusRect, (Rect{4, 4, 71, 19}));
    EXPECT_EQ(s.Surface.size(), QSize(75, 23));
    EXPECT_EQ(s.Surface.format(), QImage::Format_RGB32);
    // The inset depends on the type, so the size is applied again after the type changes, which
    // moves the rectangle from inset 4 to 3.
    s.ButtonType = 7;
    ApplyClientSize(s, 75, 23);
    EXPECT_EQ(s.FocusRect, (Rect{3, 3, 72, 20}));
    ApplyClientSize(s, 0, 0);
    EXPECT_EQ(s.FaceHeight, 0);
    EXPECT_FALSE(RedrawFace(s, 0, true));
}

} // namespace
