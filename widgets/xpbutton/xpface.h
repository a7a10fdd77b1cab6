// The faces of the XPButton types: the classic flat and bevelled types, and the XP type with its
// gradient and rounded border. Step 7 of a redraw.
#pragma once

#include "xpbuttonstate.h"

namespace xp {

// The gradient amount of row i (1..H) of the XP face.
[[nodiscard]] int GradientAmount(int i, int height) noexcept;

// The face of the current ButtonType in state 0 or 2 (Enabled false draws the disabled face).
void DrawTypeFace(XPButtonState& s, int state);

// The XP face (ButtonType 3).
void DrawXPFace(XPButtonState& s, int state);

} // namespace xp
