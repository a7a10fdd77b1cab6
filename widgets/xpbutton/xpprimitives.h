// The pixel primitives all face drawing goes through: fills, frames, lines, single pixels,
// bevels and the dotted focus mark, written straight into the drawing surface.
#pragma once

#include "xpbuttonstate.h"

#include <QImage>
#include <QRgb>

namespace xp {

// The one place where a 0x00BBGGRR colour becomes a surface pixel (0xAARRGGBB) and back.
[[nodiscard]] constexpr QRgb ToPixel(Rgb c) noexcept
{
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
[[nodiscard]] constexpr Rgb FromPixel(QRgb p) noexcept
{
    return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
}

// Pixels outside the image are dropped by every primitive.
void FillOrFrame(QImage& img, int x, int y, int w, int h, Rgb colour, bool frameOnly) noexcept;
// Paints the start point and leaves out the end point.
void DrawLine(QImage& img, int x1, int y1, int x2, int y2, Rgb colour) noexcept;
void PutPixel(QImage& img, int x, int y, Rgb colour) noexcept;
// Reads a pixel as 0x00BBGGRR; outside the image it gives 0.
[[nodiscard]] Rgb GetPixel(const QImage& img, int x, int y) noexcept;

// The relief frame over the whole face (FaceWidth x FaceHeight); see the segment order in the
// implementation.
void DrawBevel(XPButtonState& s, Rgb c1, Rgb c2, Rgb c3, Rgb c4, int inset, bool single) noexcept;

// The dotted exclusive-or rectangle on FocusRect, only with ShowFocusRect and the focus.
void DrawFocusMark(XPButtonState& s) noexcept;

} // namespace xp
