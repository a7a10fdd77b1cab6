// Measuring, placing by state and compositing the pictures of XPButton.
#include "xppicture.h"

#include "xpcaption.h"
#include "xpcolors.h"
#include "xpdraw.h"
#include "xpprimitives.h"

#include <QPainter>

#include <cmath>

namespace xp {

int HimetricToPixels(int himetric, double dpi) noexcept
{
    // The size is held in single precision before rounding, as the picture object reports it.
    const float px = static_cast<float>(static_cast<double>(himetric) * dpi / 2540.0);
    return static_cast<int>(std::nearbyint(px));
}

void MeasurePicture(XPButtonState& s, double dpiX, double dpiY)
{
    if (!s.PictureNormal.isSet()) {
        s.PictureWidth = 0;
        s.PictureHeight = 0;
        return;
    }
    s.PictureWidth = HimetricToPixels(s.PictureNormal.widthHimetric, dpiX);
    s.PictureHeight = HimetricToPixels(s.PictureNormal.heightHimetric, dpiY);
}

int GreyOf(int r, int g, int b) noexcept
{
    // Left to right, in double precision, both roundings half to even: white gives 254.
    const double inner = std::nearbyint(r * 0.3);
    const double y = g * 0.59 + inner + b * 0.11;
    return static_cast<int>(std::nearbyint(y));
}

namespace {

// The w x h source pixels: a bitmap as it is, any other kind drawn at its natural size onto a
// canvas of the mask colour. The resolved mask colour is used for the canvas so that a system
// colour reference still comes out transparent.
QImage sourceImage(const XPButtonState& s, const Picture& picture, int w, int h)
{
    if (picture.kind == Picture::Kind::Bitmap) {
        return picture.image.convertToFormat(QImage::Format_RGB32);
    }
    QImage canvas(w, h, QImage::Format_RGB32);
    canvas.fill(ToPixel(s.tones.MaskTone));
    if (!picture.image.isNull()) {
        QPainter p(&canvas);
        p.drawImage(0, 0, picture.image);
    }
    return canvas;
}

} // namespace

void ComposePicture(XPButtonState& s, int x, int y, const Picture& picture, std::optional<Rgb> tint,
                    bool darkOnly, bool grey, bool ghost)
{
    const int w = s.PictureWidth;
    const int h = s.PictureHeight;
    if (w <= 0 || h <= 0 || s.Surface.isNull()) return;
    const QImage src = sourceImage(s, picture, w, h);
    const bool useKey = s.UseMaskColor;
    const Rgb key = s.tones.MaskTone;
    const bool hasTint = tint.has_value();
    const Rgb tintColour = tint.value_or(0);
    QImage& face = s.Surface;
    // Only the part of the w x h area that lies on the face can change; the rest would be lost on
    // writing back anyway.
    for (int row = 0; row < h; ++row) {
        const int fy = y + row;
        if (fy < 0 || fy >= face.height()) continue;
        for (int col = 0; col < w; ++col) {
            const int fx = x + col;
            if (fx < 0 || fx >= face.width()) continue;
            // Source pixels beyond the bitmap's own size leave the face as it is.
            if (row >= src.height() || col >= src.width()) continue;
            const Rgb sp = GetPixel(src, col, row);
            if (useKey && sp == key) continue;
            const int R = static_cast<int>(sp & 0xFF);
            const int G = static_cast<int>((sp >> 8) & 0xFF);
            const int B = static_cast<int>((sp >> 16) & 0xFF);
            Rgb out = sp;
            if (hasTint) {
                if (darkOnly && R + G + B > 384) continue;
                out = tintColour;
            } else if (grey) {
                const auto Y = static_cast<Rgb>(GreyOf(R, G, B));
                out = Y | (Y << 8) | (Y << 16);
            } else if (ghost) {
                const Rgb dp = GetPixel(face, fx, fy);
                Rgb mixed = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int sc = static_cast<int>((sp >> shift) & 0xFF);
                    const int dc = static_cast<int>((dp >> shift) & 0xFF);
                    mixed |= static_cast<Rgb>((2 * sc + dc) / 3) << shift;
                }
                out = mixed;
            }
            PutPixel(face, fx, fy, out);
        }
    }
}

void DrawPictureEffect(XPButtonState& s, int offset, const Picture& picture)
{
    if (s.SpecialEffect <= 0) return;
    const Tones& t = s.tones;
    Rgb base = t.BackTone;
    if (s.ButtonType == 3)
        base = t.FaceTone;
    else if (offset == -1 && s.ColorScheme != 2)
        base = t.SelectLightTone;
    const bool sunken = s.SpecialEffect == 2;
    const int L = s.PictureLeft;
    const int T = s.PictureTop;
    ComposePicture(s, L + 1 + offset, T + 1 + offset, picture,
                   ShiftColor(base, sunken ? 40 : -40, false, s.SoftBevel), false, false, false);
    if (s.SpecialEffect < 3)
        ComposePicture(s, L - 1 + offset, T - 1 + offset, picture,
                       ShiftColor(base, sunken ? -40 : 40, false, s.SoftBevel), false, false, false);
}

void DrawPicture(XPButtonState& s, int state)
{
    const Picture& normal = s.PictureNormal;
    const Picture& over = s.PictureOver;
    if (!normal.isSet()) return;
    const int L = s.PictureLeft;
    const int T = s.PictureTop;
    const int type = s.ButtonType;
    const Tones& t = s.tones;
    constexpr std::optional<Rgb> none;
    if (state == 0) {
        if (!s.PointerOver) {
            DrawPictureEffect(s, 0, normal);
            ComposePicture(s, L, T, normal, none, false, s.UseGreyscale, type == 9);
        } else if (type == 9) {
            DrawPictureEffect(s, -1, normal);
            ComposePicture(s, L + 1, T + 1, normal, t.ShadowTone, false, false, false);
            ComposePicture(s, L - 1, T - 1, normal, none, false, false, false);
        } else if (over.isSet()) {
            DrawPictureEffect(s, 0, over);
            ComposePicture(s, L, T, over, none, false, false, false);
        } else {
            DrawPictureEffect(s, 0, normal);
            ComposePicture(s, L, T, normal, none, false, false, false);
        }
    } else if (state == 1) {
        if (over.isSet() && type != 9) {
            // The hover picture moves by one pixel when pressed, like the normal picture.
            ComposePicture(s, L + 1, T + 1, over, none, false, false, false);
        } else if (type == 5 || type == 9) {
            DrawPictureEffect(s, 0, normal);
            ComposePicture(s, L, T, normal, none, false, false, false);
        } else {
            DrawPictureEffect(s, 1, normal);
            ComposePicture(s, L + 1, T + 1, normal, none, false, false, false);
        }
    } else {
        if (type == 3) {
            ComposePicture(s, L + 1, T + 1, normal, none, false, true, false);
        } else if (type == 5 || type == 6) {
            ComposePicture(s, L, T, normal, t.ShadowTone, true, false, false);
        } else if (type == 9) {
            ComposePicture(s, L, T, normal, ShiftColor(t.ShadowTone, 13, false, s.SoftBevel), true, false,
                           false);
        } else {
            ComposePicture(s, L + 1, T + 1, normal, t.HighlightTone, true, false, false);
            ComposePicture(s, L, T, normal, t.ShadowTone, true, false, false);
        }
    }
    if (EffectivePicturePosition(s) == 4) DrawCaption(s, s.LastTextStyle);
}

} // namespace xp
