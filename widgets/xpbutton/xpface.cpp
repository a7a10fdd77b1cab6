// Button faces of XPButton, drawn with the pixel primitives in the fixed order of each type.
#include "xpface.h"

#include "xpcaption.h"
#include "xpcolors.h"
#include "xpprimitives.h"

#include <cmath>

namespace xp {

namespace {

// Rgb values are 0x00BBGGRR, so red is the lowest byte: 0x733C00 is red 0x00, green 0x3C, blue
// 0x73, a dark blue. Read the same way, the hover set is orange and the focus set light blue.
constexpr Rgb kBorder = 0x733C00;
constexpr Rgb kBorderCorner = 0x7B4D10;
constexpr Rgb kHoverRing = 0x31B2FF;
constexpr Rgb kHoverBottom = 0x0096E7;
constexpr Rgb kHoverTop = 0xCEF3FF;
constexpr Rgb kHoverSecond = 0x8CDBFF;
constexpr Rgb kHoverSides = 0x6BCBFF;
constexpr Rgb kFocusRing = 0xE7AE8C;
constexpr Rgb kFocusBottom = 0xEF826B;
constexpr Rgb kFocusTop = 0xFFE7CE;
constexpr Rgb kFocusSecond = 0xF7D7BD;
constexpr Rgb kFocusSides = 0xF0D1B5;

// BuildShape cuts the corner pixel and its two neighbours from type 3, so the visible frame begins
// at (2, 0) and (0, 2). The pixel at (1, 1), and its mirror images, joins those ends diagonally
// and makes the corner look round.
void fourCorners(XPButtonState& s, Rgb c)
{
    const int W = s.FaceWidth;
    const int H = s.FaceHeight;
    PutPixel(s.Surface, 1, 1, c);
    PutPixel(s.Surface, 1, H - 2, c);
    PutPixel(s.Surface, W - 2, 1, c);
    PutPixel(s.Surface, W - 2, H - 2, c);
}

void xpBorder(XPButtonState& s)
{
    FillOrFrame(s.Surface, 0, 0, s.FaceWidth, s.FaceHeight, kBorder, true);
    fourCorners(s, kBorderCorner);
}

// The coloured inner edges of the hover and focus looks share one layout.
void xpRing(XPButtonState& s, Rgb ring, Rgb bottom, Rgb top, Rgb second, Rgb sides)
{
    QImage& img = s.Surface;
    const int W = s.FaceWidth;
    const int H = s.FaceHeight;
    // The frame covers columns 1 to W - 2 and rows 2 to H - 3, and must come first because the
    // second line repaints its whole top row. DrawLine leaves out the end point, so rows 1 and H -
    // 2 are painted from column 2 to W - 3 only and the corner pixels of xpBorder survive.
    FillOrFrame(img, 1, 2, W - 2, H - 4, ring, true);
    DrawLine(img, 2, H - 2, W - 2, H - 2, bottom);
    DrawLine(img, 2, 1, W - 2, 1, top);
    DrawLine(img, 1, 2, W - 1, 2, second);
    DrawLine(img, 2, 3, 2, H - 3, sides);
    DrawLine(img, W - 3, 3, W - 3, H - 3, sides);
}

void drawClassicUp(XPButtonState& s)
{
    QImage& img = s.Surface;
    const Tones& t = s.tones;
    const int W = s.FaceWidth;
    const int H = s.FaceHeight;
    const int h = s.PointerOver ? 1 : 0;
    const bool isDefault = s.ShowFocusRect && s.AmbientDefault;
    switch (s.ButtonType) {
    case 2:
        DrawCaption(s, h);
        if (isDefault) {
            // Only the default look carries the dotted mark on this type.
            DrawBevel(s, t.HighlightTone, t.DarkTone, t.LightTone, t.ShadowTone, -1, false);
            DrawFocusMark(s);
            // The inset of -1 kept the bevel within columns 1 to W - 2 and rows 1 to H - 2, which
            // leaves the outermost ring free for this frame.
            FillOrFrame(img, 0, 0, W, H, t.DarkTone, true);
        } else {
            DrawBevel(s, t.HighlightTone, t.DarkTone, t.LightTone, t.ShadowTone, 0, false);
        }
        break;
    case 7:
        DrawCaption(s, h);
        // With single set, DrawBevel returns after the outer ring, so the two zero colours are not
        // used.
        DrawBevel(s, t.HighlightTone, t.ShadowTone, 0, 0, 0, true);
        DrawFocusMark(s);
        break;
    case 8:
        DrawCaption(s, h);
        if (s.PointerOver) DrawBevel(s, t.HighlightTone, t.ShadowTone, 0, 0, 0, true);
        DrawFocusMark(s);
        break;
    case 12:
        DrawCaption(s, h);
        if (s.PointerOver) DrawBevel(s, t.HighlightTone, t.DarkTone, t.LightTone, t.ShadowTone, 0, false);
        DrawFocusMark(s);
        break;
    case 9:
        // The fill starts at (1, 1) and runs past the right and bottom edges, where it is clipped.
        // It has to precede the caption, which it would otherwise cover; the frame follows last.
        if (s.PointerOver) FillOrFrame(img, 1, 1, W, H, t.SelectLightTone, false);
        DrawCaption(s, h);
        if (s.PointerOver) FillOrFrame(img, 0, 0, W, H, t.SelectTone, true);
        DrawFocusMark(s);
        break;
    default:
        break;
    }
}

void drawClassicDown(XPButtonState& s)
{
    QImage& img = s.Surface;
    const Tones& t = s.tones;
    const int W = s.FaceWidth;
    const int H = s.FaceHeight;
    switch (s.ButtonType) {
    case 2:
        DrawCaption(s, 2);
        if (s.ShowFocusRect && s.AmbientDefault) {
            FillOrFrame(img, 0, 0, W, H, t.DarkTone, true);
            FillOrFrame(img, 1, 1, W - 2, H - 2, t.ShadowTone, true);
            DrawFocusMark(s);
        } else {
            // Each pair of tones is swapped against the raised bevel, which turns the lit edges
            // dark and makes the face look sunken.
            DrawBevel(s, t.DarkTone, t.HighlightTone, t.ShadowTone, t.LightTone, 0, false);
        }
        break;
    case 7:
    case 8:
    case 12:
        DrawCaption(s, 2);
        DrawBevel(s, t.ShadowTone, t.HighlightTone, 0, 0, 0, true);
        DrawFocusMark(s);
        break;
    case 9:
        // RedrawFace forces state 2 for a checked button, so this face also appears without the
        // pointer over it. The back tone then stays as the fill and only the frame marks the
        // button.
        if (s.PointerOver) {
            const Rgb f = s.ColorScheme == 2 ? ShiftColor(t.SelectLightTone, -32, false, s.SoftBevel)
                                             : BlendColor(t.SelectTone, 128);
            FillOrFrame(img, 0, 0, W, H, f, false);
        }
        DrawCaption(s, 2);
        FillOrFrame(img, 0, 0, W, H, t.SelectTone, true);
        DrawFocusMark(s);
        break;
    default:
        break;
    }
}

void drawClassicDisabled(XPButtonState& s)
{
    const Tones& t = s.tones;
    switch (s.ButtonType) {
    case 2:
        DrawCaption(s, 3);
        DrawBevel(s, t.HighlightTone, t.DarkTone, t.LightTone, t.ShadowTone, 0, false);
        break;
    case 7:
        DrawCaption(s, 3);
        DrawBevel(s, t.HighlightTone, t.ShadowTone, 0, 0, 0, true);
        break;
    case 8:
    case 12:
    case 13:
        DrawCaption(s, 3);
        break;
    case 9:
        DrawCaption(s, 4);
        break;
    default:
        break;
    }
}

} // namespace

int GradientAmount(int i, int height) noexcept
{
    // Single precision throughout, and halves to even: the amounts must match row for row.
    const float g = 25.0f / static_cast<float>(height);
    // The result runs from about 0 down to -25. With height 20, g is 1.25: row 2 gives -2.5,
    // rounded to -2, and row 6 gives -7.5, rounded to -8. Height must not be 0, which RedrawFace
    // rules out before drawing.
    const float product = -g * static_cast<float>(i);
    return static_cast<int>(std::nearbyint(product));
}

void DrawXPFace(XPButtonState& s, int state)
{
    QImage& img = s.Surface;
    const int W = s.FaceWidth;
    const int H = s.FaceHeight;
    const bool soft = s.SoftBevel;
    const Rgb face = s.tones.FaceTone;
    const auto S = [soft](Rgb c, int k) { return ShiftColor(c, k, true, soft); };

    // This test comes before the state, so a checked but disabled button gets the flat disabled
    // face.
    if (!s.Enabled) {
        FillOrFrame(img, 0, 0, W, H, S(face, -24), false);
        DrawCaption(s, 5);
        FillOrFrame(img, 0, 0, W, H, S(face, -84), true);
        fourCorners(s, S(face, -72));
        return;
    }
    if (state == 2) {
        const Rgb d = S(face, -32);
        // Bottom-up, so the top row ends darkest.
        for (int i = 1; i <= H; ++i)
            DrawLine(img, 0, H - i, W, H - i, S(d, GradientAmount(i, H)));
        DrawCaption(s, 2);
        xpBorder(s);
        // Lighter lines at the bottom and right with darker ones at the top and left make the face
        // look pressed in. The order matters where lines cross: the left columns come last and
        // take pixels (1, 2) and (2, 2) from the row 2 line.
        DrawLine(img, 2, H - 2, W - 2, H - 2, S(d, 16));
        DrawLine(img, 1, H - 3, W - 2, H - 3, S(d, 10));
        DrawLine(img, W - 2, 2, W - 2, H - 2, S(d, 5));
        DrawLine(img, W - 3, 3, W - 3, H - 3, face);
        DrawLine(img, 2, 1, W - 2, 1, S(d, -32));
        DrawLine(img, 1, 2, W - 2, 2, S(d, -24));
        DrawLine(img, 1, 2, 1, H - 2, S(d, -32));
        DrawLine(img, 2, 2, 2, H - 2, S(d, -22));
        return;
    }
    // Row 0 is skipped because the border covers it, and the line for i = H falls below the image
    // and is dropped. At height 20 the last visible row, 19, gets -24.
    for (int i = 1; i <= H; ++i)
        DrawLine(img, 0, i, W, i, S(face, GradientAmount(i, H)));
    DrawCaption(s, s.PointerOver ? 1 : 0);
    xpBorder(s);
    if (s.PointerOver) {
        // Hover wins over focus, so a focused button under the pointer shows only the orange ring.
        // The XP face shows focus through the ring colours instead of DrawFocusMark.
        xpRing(s, kHoverRing, kHoverBottom, kHoverTop, kHoverSecond, kHoverSides);
    } else if (s.ShowFocusRect && (s.HasFocus || s.AmbientDefault)) {
        xpRing(s, kFocusRing, kFocusBottom, kFocusTop, kFocusSecond, kFocusSides);
    } else {
        DrawLine(img, 2, H - 2, W - 2, H - 2, S(face, -48));
        DrawLine(img, 1, H - 3, W - 2, H - 3, S(face, -32));
        DrawLine(img, W - 2, 2, W - 2, H - 2, S(face, -36));
        DrawLine(img, W - 3, 3, W - 3, H - 3, S(face, -24));
        DrawLine(img, 2, 1, W - 2, 1, S(face, 16));
        DrawLine(img, 1, 2, W - 2, 2, S(face, 10));
        DrawLine(img, 1, 2, 1, H - 2, S(face, -5));
        // Starting at row 3, not 2 as on the pressed face, leaves pixel (2, 2) in the tone of the
        // row 2 line.
        DrawLine(img, 2, 3, 2, H - 3, S(face, -10));
    }
}

void DrawTypeFace(XPButtonState& s, int state)
{
    if (s.ButtonType == 3) {
        DrawXPFace(s, state);
        return;
    }
    // Type 3 has already returned, since DrawXPFace makes the same disabled, down and up choice
    // itself.
    if (!s.Enabled)
        drawClassicDisabled(s);
    else if (state == 2)
        drawClassicDown(s);
    else
        drawClassicUp(s);
}

} // namespace xp
