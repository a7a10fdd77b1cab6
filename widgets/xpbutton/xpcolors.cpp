// Colour maths of XPButton: reference resolution, shifts, blends and the derived colour set.
#include "xpcolors.h"

#include <algorithm>

namespace xp {

namespace {

// Win32 indexes of the system colours the schemes read.
constexpr int kSelectionHighlight = 13;
constexpr int kButtonFace = 15;
constexpr int kButtonShadow = 16;
constexpr int kButtonText = 18;
constexpr int kButtonHighlight = 20;
constexpr int k3dDarkShadow = 21;
constexpr int k3dLight = 22;

// Adds without masking, so each component must already be within 0..255; a red of 256 would carry
// into green.
constexpr Rgb Assemble(int red, int green, int blue) noexcept
{
    return static_cast<Rgb>(red) + static_cast<Rgb>(green) * 256u + static_cast<Rgb>(blue) * 65536u;
}

Rgb System(const XPButtonState& s, int index) noexcept
{
    return ResolveColor(kSystemColorFlag | static_cast<OleColor>(index), s.system);
}

} // namespace

// Clears only the flag bit to get the index: 0x8000000F reads entry 15, while 0x80010005 lies past
// the 31 entries and gives black.
Rgb ResolveColor(OleColor colour, const SystemColors& system) noexcept
{
    if ((colour & kSystemColorFlag) == 0) return colour & 0xFFFFFFu;
    const OleColor index = colour & ~kSystemColorFlag;
    if (index >= system.byIndex.size()) return 0;
    const auto& value = system.byIndex[index];
    return value ? (*value & 0xFFFFFFu) : 0;
}

Rgb ShiftColor(Rgb colour, int amount, bool relative, bool softBevel) noexcept
{
    // Halving truncates towards zero, so 31 becomes 15 and -64 becomes -32.
    if (softBevel) amount /= 2;
    // With relative set, blue moves in proportion to its own value: 0x808080 shifted by 48 adds
    // 128 * 48 / 192 = 32 to blue and 48 to the others, giving 0xA0B0B0.
    int red = static_cast<int>(colour & 0xFFu);
    int green = static_cast<int>((colour >> 8) & 0xFFu);
    int blue = static_cast<int>((colour >> 16) & 0xFFu);
    // Only blue is ever scaled; green and red always move by the plain amount.
    blue += relative ? (blue * amount) / 192 : amount;
    green += amount;
    red += amount;
    // A shift can leave the range only in its own direction, so one bound is enough, and an amount
    // of 0 needs none.
    if (amount > 0) {
        red = std::min(red, 255);
        green = std::min(green, 255);
        blue = std::min(blue, 255);
    } else if (amount < 0) {
        red = std::max(red, 0);
        green = std::max(green, 0);
        blue = std::max(blue, 0);
    }
    return Assemble(red, green, blue);
}

Rgb BlendColor(Rgb colour, int amount) noexcept
{
    // Amounts outside 0..255 are never passed by the drawing; clamping both ends keeps the
    // function total anyway.
    const auto blend = [amount](Rgb component) {
        // An amount of 0 keeps the component and 255 gives white; with 176, a component of 0
        // becomes 176 and 100 becomes 176 + 30 = 206.
        return std::clamp(amount + ((255 - amount) * static_cast<int>(component)) / 255, 0, 255);
    };
    return Assemble(blend(colour & 0xFFu), blend((colour >> 8) & 0xFFu), blend((colour >> 16) & 0xFFu));
}

void DeriveColors(XPButtonState& s) noexcept
{
    Tones& t = s.tones;
    // Reads BackTone when called, so each scheme that uses it must assign BackTone first.
    const auto shift = [&s, &t](int amount) { return ShiftColor(t.BackTone, amount, false, s.SoftBevel); };
    switch (s.ColorScheme) {
    // The only scheme that reads BackColor, ForeColor and ForeOver. A BackColor of 0xC0C0C0
    // without SoftBevel gives a shadow of 0x808080, a light tone of 0xDFDFDF, a highlight of
    // 0xEFEFEF and a dark tone clamped to black.
    case 2:
        t.BackTone = ResolveColor(s.BackColor, s.system);
        t.TextTone = ResolveColor(s.ForeColor, s.system);
        t.TextOverTone = ResolveColor(s.ForeOver, s.system);
        t.ShadowTone = shift(-64);
        t.LightTone = shift(31);
        t.HighlightTone = shift(47);
        t.DarkTone = shift(-192);
        t.SelectTone = shift(-128);
        t.SelectLightTone = t.BackTone;
        break;
    case 3:
        t.BackTone = 0xC0C0C0;
        t.TextTone = 0x000000;
        t.TextOverTone = 0x000000;
        t.ShadowTone = 0x808080;
        t.LightTone = 0xDFDFDF;
        t.HighlightTone = 0xFFFFFF;
        t.DarkTone = 0x000000;
        t.SelectTone = 0x800000;
        t.SelectLightTone = 0xD1ADAD;
        break;
    case 4:
        // The container's colours count as plain values: the top byte is cut off and no system
        // reference is resolved.
        t.BackTone = s.ContainerBack & 0xFFFFFFu;
        t.TextTone = s.ContainerText & 0xFFFFFFu;
        t.TextOverTone = t.TextTone;
        t.ShadowTone = shift(-64);
        t.LightTone = shift(31);
        t.HighlightTone = shift(47);
        t.DarkTone = shift(-192);
        t.SelectTone = System(s, kSelectionHighlight);
        t.SelectLightTone = BlendColor(t.SelectTone, 176);
        break;
    // Scheme 1 and every number other than 2, 3 and 4 end up here.
    default:
        t.BackTone = System(s, kButtonFace);
        t.TextTone = System(s, kButtonText);
        t.TextOverTone = t.TextTone;
        t.ShadowTone = System(s, kButtonShadow);
        t.LightTone = System(s, k3dLight);
        t.HighlightTone = System(s, kButtonHighlight);
        t.DarkTone = System(s, k3dDarkShadow);
        t.SelectTone = System(s, kSelectionHighlight);
        t.SelectLightTone = BlendColor(t.SelectTone, 176);
        break;
    }
    t.MaskTone = ResolveColor(s.MaskColor, s.system);
    // Depends on the BackTone chosen above, so it stays after the switch. Only type 3 uses the
    // relative shift, so a change of ButtonType shows in FaceTone only after another derive.
    t.FaceTone = ShiftColor(t.BackTone, 48, s.ButtonType == 3, s.SoftBevel);
}

} // namespace xp
