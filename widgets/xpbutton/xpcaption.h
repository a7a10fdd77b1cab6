// Caption of XPButton: layout of the caption and picture rectangles, the six caption styles with
// their relief copies, and the access key taken from the caption.
#pragma once

#include "xpbuttonstate.h"

#include <QtCore/qnamespace.h>

namespace xp {

// The flags of the multi-line text routine used for measuring and drawing alike.
inline constexpr int kCaptionFlags =
    Qt::TextWordWrap | Qt::TextShowMnemonic | Qt::AlignHCenter | Qt::AlignTop;

// PicturePosition as the layout uses it: values outside 0..4 act as 4.
[[nodiscard]] int EffectivePicturePosition(const XPButtonState& s) noexcept;

// The caption's bounding rectangle in r: left and top kept, right at the end of the widest line,
// bottom at the bottom of the last line.
[[nodiscard]] Rect MeasureCaption(const XPButtonState& s, const Rect& r);

// The caption in r in one colour, transparent background.
void DrawCaptionText(XPButtonState& s, const Rect& r, Rgb colour);

// The picture part of the layout.
void PlacePicture(XPButtonState& s) noexcept;

// Style 0..5; records LastTextStyle.
void DrawCaption(XPButtonState& s, int style);

// The relief copies of the caption around rect, by SpecialEffect.
void DrawCaptionEffect(XPButtonState& s, const Rect& rect);

[[nodiscard]] inline Rect Moved(const Rect& r, int dx, int dy) noexcept
{
    return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

} // namespace xp
