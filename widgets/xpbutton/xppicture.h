// Pictures on the XPButton face: which picture goes where in each state, the relief copies, and
// the per-pixel compositing pass (mask colour, silhouettes, grey, fade).
#pragma once

#include "xpbuttonstate.h"

#include <optional>

namespace xp {

// Half-way values go to the even neighbour.
[[nodiscard]] int HimetricToPixels(int himetric, double dpi) noexcept;

// The grey of one picture pixel, as the greyscale pictures use it.
[[nodiscard]] int GreyOf(int r, int g, int b) noexcept;

// Composes picture onto s.Surface with its top-left corner at (x, y), over PictureWidth x
// PictureHeight pixels; MaskTone is the transparent key when UseMaskColor is set.
void ComposePicture(XPButtonState& s, int x, int y, const Picture& picture, std::optional<Rgb> tint,
                    bool darkOnly, bool grey, bool ghost);

// The relief copies of a picture; offset is 0, -1 or 1.
void DrawPictureEffect(XPButtonState& s, int offset, const Picture& picture);

// The picture for picture state 0 (enabled up), 1 (enabled down) or 2 (disabled).
void DrawPicture(XPButtonState& s, int state);

} // namespace xp
