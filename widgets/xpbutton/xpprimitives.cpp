// The pixel primitives of XPButton, writing into the RGB32 drawing surface without QPainter, so
// every face comes out exact to the pixel.
#include "xpprimitives.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace xp {

namespace {

inline bool inside(const QImage& img, int x, int y) noexcept
{
    return x >= 0 && y >= 0 && x < img.width() && y < img.height();
}

inline void setRaw(QImage& img, int x, int y, QRgb p) noexcept
{
    reinterpret_cast<QRgb*>(img.scanLine(y))[x] = p;
}

// A horizontal run [x1, x2) on row y, clipped.
void hspan(QImage& img, int x1, int x2, int y, QRgb p) noexcept
{
    if (y < 0 || y >= img.height()) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, img.width());
    if (x1 >= x2) return;
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    std::fill(row + x1, row + x2, p);
}

} // namespace

void PutPixel(QImage& img, int x, int y, Rgb colour) noexcept
{
    if (inside(img, x, y)) setRaw(img, x, y, ToPixel(colour));
}

Rgb GetPixel(const QImage& img, int x, int y) noexcept
{
    if (!inside(img, x, y)) return 0;
    return FromPixel(reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]);
}

void FillOrFrame(QImage& img, int x, int y, int w, int h, Rgb colour, bool frameOnly) noexcept
{
    if (w <= 0 || h <= 0) return;
    const QRgb p = ToPixel(colour);
    // Right and bottom (exclusive) in 64 bits so huge sizes cannot overflow; past the image they
    // only need to stay outside it.
    const auto clampEnd = [](int start, int size, int limit) {
        return static_cast<int>(std::min<std::int64_t>(std::int64_t{start} + size, std::int64_t{limit} + 1));
    };
    const int right = clampEnd(x, w, img.width());
    const int bottom = clampEnd(y, h, img.height());
    if (!frameOnly) {
        for (int row = std::max(y, 0); row < std::min(bottom, img.height()); ++row)
            hspan(img, x, right, row, p);
        return;
    }
    hspan(img, x, right, y, p);
    hspan(img, x, right, bottom - 1, p);
    for (int row = std::max(y + 1, 0); row < std::min(bottom - 1, img.height()); ++row) {
        if (inside(img, x, row)) setRaw(img, x, row, p);
        if (inside(img, right - 1, row)) setRaw(img, right - 1, row, p);
    }
}

void DrawLine(QImage& img, int x1, int y1, int x2, int y2, Rgb colour) noexcept
{
    const QRgb p = ToPixel(colour);
    if (y1 == y2) {
        // Leftwards lines paint (x2, x1]; rightwards [x1, x2).
        if (x1 < x2)
            hspan(img, x1, x2, y1, p);
        else if (x1 > x2)
            hspan(img, x2 + 1, std::min(x1, img.width() - 1) + 1, y1, p);
        return;
    }
    if (x1 == x2) {
        // Upwards lines paint (y2, y1]; downwards [y1, y2).
        if (x1 < 0 || x1 >= img.width()) return;
        const int top = std::max(y1 < y2 ? y1 : y2 + 1, 0);
        const int end = y1 < y2 ? std::min(y2, img.height()) : std::min(y1, img.height() - 1) + 1;
        for (int y = top; y < end; ++y)
            setRaw(img, x1, y, p);
        return;
    }
    // Any other direction: step along the major axis, end point left out.
    const int dx = std::abs(x2 - x1);
    const int dy = std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int err = dx - dy;
    int x = x1;
    int y = y1;
    while (x != x2 || y != y2) {
        if (inside(img, x, y)) setRaw(img, x, y, p);
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

void DrawBevel(XPButtonState& s, Rgb c1, Rgb c2, Rgb c3, Rgb c4, int inset, bool single) noexcept
{
    QImage& img = s.Surface;
    const int e = std::abs(inset);
    const int r = s.FaceWidth - 1 + inset;
    const int b = s.FaceHeight - 1 + inset;
    // Later segments overpaint earlier ones where they meet; the order is what makes the corners.
    DrawLine(img, e, b, e, e, c1);
    DrawLine(img, e, e, r, e, c1);
    DrawLine(img, r, e, r, b, c2);
    DrawLine(img, r, b, e - 1, b, c2);
    if (single) return;
    DrawLine(img, e + 1, b - 1, e + 1, e + 1, c3);
    DrawLine(img, e + 1, e + 1, r - 1, e + 1, c3);
    DrawLine(img, r - 1, e + 1, r - 1, b - 1, c4);
    DrawLine(img, r - 1, b - 1, e, b - 1, c4);
}

void DrawFocusMark(XPButtonState& s) noexcept
{
    if (!s.ShowFocusRect || !s.HasFocus) return;
    const Rect& f = s.FocusRect;
    if (f.right <= f.left || f.bottom <= f.top) return;
    QImage& img = s.Surface;
    // Like the desktop focus rectangle: a checkerboard of inverted pixels on the ring, each ring
    // pixel visited once so corners are not inverted back.
    const auto flip = [&img](int x, int y) {
        if (!inside(img, x, y) || ((x + y) & 1) != 0) return;
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        row[x] ^= 0x00FFFFFFu;
    };
    // Only the part of the ring that lies on the image is walked.
    for (int x = std::max(f.left, -1); x < std::min(f.right, img.width() + 1); ++x) {
        flip(x, f.top);
        if (f.bottom - 1 != f.top) flip(x, f.bottom - 1);
    }
    for (int y = std::max(f.top + 1, -1); y < std::min(f.bottom - 1, img.height() + 1); ++y) {
        flip(f.left, y);
        if (f.right - 1 != f.left) flip(f.right - 1, y);
    }
}

} // namespace xp
