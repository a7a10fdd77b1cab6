// Colour maths of XPButton: resolving colour references, lighter and darker shifts, blends
// towards white, and the eleven derived colours of the four schemes. Pure functions.
#pragma once

#include "xpbuttonstate.h"

namespace xp {

// A plain colour as it is (low 24 bits); a system reference through the table; an index that
// cannot be translated gives black.
[[nodiscard]] Rgb ResolveColor(OleColor colour, const SystemColors& system) noexcept;

// Brightens (amount > 0) or darkens (amount < 0); softBevel halves the amount first.
[[nodiscard]] Rgb ShiftColor(Rgb colour, int amount, bool relative, bool softBevel) noexcept;

// Moves each component towards white by amount/255.
[[nodiscard]] Rgb BlendColor(Rgb colour, int amount) noexcept;

// Recomputes s.tones from the scheme, the colour properties, ButtonType and SoftBevel, and the
// system and container colours held in s.
void DeriveColors(XPButtonState& s) noexcept;

} // namespace xp
