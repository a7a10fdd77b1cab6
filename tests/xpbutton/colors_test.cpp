// Colour maths of XPButton: shifts, blends, reference resolution and the four colour schemes.
#include "xpcolors.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using xp::Rgb;

// Checks colour arithmetic against fixed expected values, with blue in the high byte of a colour
// and red in the low one. Two tables of cases feed ShiftColor and BlendColor, while the
// DeriveColors tests fill an XPButtonState, call DeriveColors and compare the tones it leaves in
// the state. StateWithSystemColours gives them a common start with a different value at each
// index, so a tone taken from the wrong index shows up. After changing an input the tests call
// DeriveColors again, since assigning a field leaves the tones as they were.
struct ShiftCase {
    Rgb colour;
    int amount;
    bool relative;
    bool soft;
    Rgb expected;
};

std::ostream& operator<<(std::ostream& os, const ShiftCase& c)
{
    // std::hex stays in force on a stream, so std::dec is set before the amount; otherwise -64
    // would print as ffffffc0. The two flags print as 0 or 1.
    return os << std::hex << "ShiftColor(0x" << c.colour << ", " << std::dec << c.amount << ", " << c.relative
              << ", soft " << c.soft << ")";
}

class ShiftColorTest : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftColorTest, GivesExpectedColour)
{
    const ShiftCase& c = GetParam();
    EXPECT_EQ(xp::ShiftColor(c.colour, c.amount, c.relative, c.soft), c.expected) << c;
}

// Clamping works per channel: 0xF0F000 plus 20 takes blue and green from 260 down to 255 and red
// to 0x14. For 0x0A0A0A with -20 relative, blue is 10 + 10*-20/192 = 10 - 1 = 9, while green and
// red stop at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShiftColorTest,
    ::testing::Values(
        // Relative scales blue only: 128 + 128*48/192 = 160, green and red + 48.
        ShiftCase{0x808080, 48, true, false, 0xA0B0B0}, ShiftCase{0x808080, 48, false, false, 0xB0B0B0},
        // Soft bevel halves the amount.
        ShiftCase{0xC0C0C0, -64, false, true, 0xA0A0A0}, ShiftCase{0xC0C0C0, -64, false, false, 0x808080},
        // Halving truncates towards zero: -5 -> -2, 47 -> 23, 1 -> 0.
        ShiftCase{0x101010, -5, false, true, 0x0E0E0E}, ShiftCase{0x101010, 47, false, true, 0x272727},
        ShiftCase{0x123456, 1, false, true, 0x123456},
        // Clamping at both ends.
        ShiftCase{0x000000, -64, false, false, 0x000000}, ShiftCase{0xFFFFFF, 47, true, false, 0xFFFFFF},
        ShiftCase{0xF0F000, 20, false, false, 0xFFFF14}, ShiftCase{0x0A0A0A, -20, true, false, 0x090000},
        // Amount 0 never changes the colour.
        ShiftCase{0x123456, 0, true, false, 0x123456}, ShiftCase{0xFEDCBA, 0, false, false, 0xFEDCBA},
        // Blue 0 stays 0 when relative, green and red move by the whole amount.
        ShiftCase{0x001020, 30, true, false, 0x002E3E},
        // The relative quotient truncates towards zero: 100*-5/192 is -2, not -3.
        ShiftCase{0x640000, -5, true, false, 0x620000},
        // A large blue with a relative darkening: 255 + 255*-64/192 = 170.
        ShiftCase{0xFF8080, -64, true, false, 0xAA4040}));

struct BlendCase {
    Rgb colour;
    int amount;
    Rgb expected;
};

class BlendColorTest : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendColorTest, GivesExpectedColour)
{
    const BlendCase& c = GetParam();
    // std::hex also applies to the amount, so 176 shows as b0 in a failure message.
    EXPECT_EQ(xp::BlendColor(c.colour, c.amount), c.expected) << std::hex << c.colour << " " << c.amount;
}

// A channel becomes amount + (255 - amount)*channel/255, so amount 0 gives the colour itself and
// 255 gives white. For 0x800000 with 176, blue becomes 215 = 0xD7 and the two empty channels
// become 176 = 0xB0.
INSTANTIATE_TEST_SUITE_P(Cases, BlendColorTest,
                         ::testing::Values(
                             // 176 + 79*128/255 = 215.65 truncated.
                             BlendCase{0x800000, 176, 0xD7B0B0}, BlendCase{0x123456, 0, 0x123456},
                             BlendCase{0x000000, 255, 0xFFFFFF}, BlendCase{0xFFFFFF, 128, 0xFFFFFF},
                             BlendCase{0x000000, 128, 0x808080},
                             // 128 + 127*1/255 = 128.49 truncated.
                             BlendCase{0x010101, 128, 0x808080}));

TEST(ResolveColor, PlainValuesAndSystemReferences)
{
    xp::SystemColors system;
    system.byIndex[15] = 0xC8D0D4;
    system.byIndex[5] = 0xFFFFFF;
    EXPECT_EQ(xp::ResolveColor(0x123456, system), 0x123456u);
    // 0x80 in the top byte marks a reference and the low bits hold the index: 0x0F is entry 15.
    EXPECT_EQ(xp::ResolveColor(0x8000000Fu, system), 0xC8D0D4u);
    EXPECT_EQ(xp::ResolveColor(0x80000005u, system), 0xFFFFFFu);
    // References without a system colour behind them cannot be translated: black.
    EXPECT_EQ(xp::ResolveColor(0x80000012u, system), 0u);
    EXPECT_EQ(xp::ResolveColor(0x8000001Fu, system), 0u);
    // The low byte alone would be the filled entry 15, but bits above it are set too; the index
    // must not be masked down, so the result is black.
    EXPECT_EQ(xp::ResolveColor(0x8000FF0Fu, system), 0u);
}

// A state with distinct system colours at every index the schemes read.
xp::XPButtonState StateWithSystemColours()
{
    xp::XPButtonState s;
    s.system.byIndex[13] = 0x6A240A; // selection highlight
    s.system.byIndex[15] = 0xC8D0D4; // button face
    s.system.byIndex[16] = 0x808080; // button shadow
    s.system.byIndex[18] = 0x010203; // button text
    s.system.byIndex[20] = 0xFEFEFE; // button highlight
    s.system.byIndex[21] = 0x404040; // 3-D dark shadow
    s.system.byIndex[22] = 0xD0D0D0; // 3-D light
    s.BackColor = 0x808080;
    s.BackOver = 0x00FF00;
    s.ForeColor = 0x0000FF;
    s.ForeOver = 0xFF0000;
    s.MaskColor = 0xC0C0C0;
    s.ButtonType = 2;
    return s;
}

TEST(DeriveColors, OwnColoursScheme)
{
    xp::XPButtonState s = StateWithSystemColours();
    s.ColorScheme = 2;
    xp::DeriveColors(s);
    const xp::Tones& t = s.tones;
    EXPECT_EQ(t.BackTone, 0x808080u);
    EXPECT_EQ(t.TextTone, 0x0000FFu);
    EXPECT_EQ(t.TextOverTone, 0xFF0000u);
    // From 0x80 = 128 these tones are plain shifts: shadow 128 - 64 = 0x40, light 128 + 31 = 0x9F,
    // highlight 128 + 47 = 0xAF, face 128 + 48 = 0xB0.
    EXPECT_EQ(t.ShadowTone, 0x404040u);
    EXPECT_EQ(t.LightTone, 0x9F9F9Fu);
    EXPECT_EQ(t.HighlightTone, 0xAFAFAFu);
    EXPECT_EQ(t.DarkTone, 0x000000u);
    EXPECT_EQ(t.SelectTone, 0x000000u);
    EXPECT_EQ(t.SelectLightTone, 0x808080u);
    EXPECT_EQ(t.MaskTone, 0xC0C0C0u);
    EXPECT_EQ(t.FaceTone, 0xB0B0B0u);

    s.ButtonType = 3;
    xp::DeriveColors(s);
    // Type 3 makes the shift of FaceTone relative, which scales blue by its own value: 128 +
    // 128*48/192 = 160 = 0xA0.
    EXPECT_EQ(s.tones.FaceTone, 0xA0B0B0u);

    // Soft bevel halves the derived shifts too.
    s.SoftBevel = true;
    xp::DeriveColors(s);
    EXPECT_EQ(s.tones.ShadowTone, 0x606060u);
    EXPECT_EQ(s.tones.HighlightTone, 0x979797u);
    // The shift of 48 is halved to 24: blue is 128 + 128*24/192 = 144 = 0x90, green and red are
    // 152 = 0x98. Above, the shadow moved by -32 and the highlight by 47/2 = 23.
    EXPECT_EQ(s.tones.FaceTone, 0x909898u);
}

TEST(DeriveColors, OwnColoursResolveReferencesAndUntranslatableOnesToBlack)
{
    xp::XPButtonState s = StateWithSystemColours();
    s.ColorScheme = 2;
    s.BackColor = 0x8000000Fu;
    // Index 18, which this state fills with 0x010203, so the reference resolves. The same
    // reference gives black in the ResolveColor test, where that entry is left unset.
    s.ForeColor = 0x80000012u;
    s.ForeOver = 0x80000003u; // no colour at that index
    s.MaskColor = 0x80000040u;
    xp::DeriveColors(s);
    EXPECT_EQ(s.tones.BackTone, 0xC8D0D4u);
    EXPECT_EQ(s.tones.TextTone, 0x010203u);
    EXPECT_EQ(s.tones.TextOverTone, 0u);
    EXPECT_EQ(s.tones.MaskTone, 0u);
}

TEST(DeriveColors, FixedGreySchemeIgnoresEverythingButMaskTypeAndSoftness)
{
    xp::XPButtonState a = StateWithSystemColours();
    a.ColorScheme = 3;
    xp::DeriveColors(a);

    xp::XPButtonState b;
    b.ColorScheme = 3;
    b.BackColor = 0x123456;
    b.ForeColor = 0x654321;
    b.ForeOver = 0x111111;
    b.MaskColor = 0x00FF00;
    b.ButtonType = 2;
    b.SoftBevel = true; // fixed colours are not shifts
    xp::DeriveColors(b);

    // The values follow the member order of Tones: back, light, highlight, shadow, dark, the two
    // text tones, mask, face, select, select light. The last one is not the blend by 176 that the
    // system scheme uses, which would give 0xD7B0B0.
    xp::Tones expected{0xC0C0C0, 0xDFDFDF, 0xFFFFFF, 0x808080, 0x000000, 0x000000,
                       0x000000, 0xC0C0C0, 0xF0F0F0, 0x800000, 0xD1ADAD};
    EXPECT_EQ(a.tones, expected);
    expected.MaskTone = 0x00FF00;
    expected.FaceTone = 0xD8D8D8; // 0xC0 + 48/2
    EXPECT_EQ(b.tones, expected);
}

TEST(DeriveColors, SystemSchemeForOneAndAnyUnknownValue)
{
    // 0, 5 and -1 lie outside the four schemes and must give the same tones as 1.
    for (int scheme : {1, 0, 5, -1}) {
        xp::XPButtonState s = StateWithSystemColours();
        s.ColorScheme = scheme;
        s.SoftBevel = true; // system colours are taken as they are
        xp::DeriveColors(s);
        // FaceTone is still a shift of the button face, so SoftBevel does halve it: 0xC8 + 24 =
        // 0xE0.
        const xp::Tones expected{0xC8D0D4,
                                 0xD0D0D0,
                                 0xFEFEFE,
                                 0x808080,
                                 0x404040,
                                 0x010203,
                                 0x010203,
                                 0xC0C0C0,
                                 0xE0E8EC,
                                 0x6A240A,
                                 xp::BlendColor(0x6A240A, 176)};
        EXPECT_EQ(s.tones, expected) << "scheme " << scheme;
    }
}

TEST(DeriveColors, ContainerScheme)
{
    xp::XPButtonState s = StateWithSystemColours();
    s.ColorScheme = 4;
    s.ContainerBack = 0x808080;
    s.ContainerText = 0x00AA00;
    s.ButtonType = 3;
    xp::DeriveColors(s);
    // The bevel tones and the face are shifted from ContainerBack by the amounts of the own
    // colours scheme. Both text tones take ContainerText, so ForeOver has no effect, and the
    // selection tones come from system index 13.
    const xp::Tones expected{0x808080,
                             0x9F9F9F,
                             0xAFAFAF,
                             0x404040,
                             0x000000,
                             0x00AA00,
                             0x00AA00,
                             0xC0C0C0,
                             0xA0B0B0,
                             0x6A240A,
                             xp::BlendColor(0x6A240A, 176)};
    EXPECT_EQ(s.tones, expected);
}

} // namespace
