// Caption layout, caption styles, relief copies and the access key of XPButton.
#include "xpcaption.h"

#include "xpcolors.h"
#include "xpdraw.h"
#include "xpprimitives.h"

#include <QFontMetrics>
#include <QPainter>

namespace xp {

namespace {

QRect toQRect(const Rect& r)
{
    // A rectangle turned inside out wraps every word on its own line, as with a zero width.
    return QRect(r.left, r.top, std::max(r.right - r.left, 0), std::max(r.bottom - r.top, 0));
}

// The caption is drawn without anti-aliasing so every caption pixel carries exactly its colour,
// which keeps the relief copies crisp and the faces reproducible.
QFont captionFont(const XPButtonState& s)
{
    QFont f = s.Font;
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// Spaces alone count as blank here, so PlacePicture() centres the picture, although
// MeasureCaption() still gives such a caption its own rectangle.
bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

} // namespace

int EffectivePicturePosition(const XPButtonState& s) noexcept
{
    return (s.PicturePosition >= 0 && s.PicturePosition <= 4) ? s.PicturePosition : 4;
}

// Only the width and height of Qt's rectangle are used; its centred x offset is dropped because
// LayoutContent() moves the result into place itself.
Rect MeasureCaption(const XPButtonState& s, const Rect& r)
{
    if (s.Caption.isEmpty()) return Rect{r.left, r.top, r.left, r.top};
    const QFontMetrics fm(captionFont(s));
    const QRect b = fm.boundingRect(toQRect(r), kCaptionFlags, s.Caption);
    return Rect{r.left, r.top, r.left + b.width(), r.top + b.height()};
}

void DrawCaptionText(XPButtonState& s, const Rect& r, Rgb colour)
{
    // A null image cannot be painted on, so nothing is drawn until the surface exists.
    if (s.Caption.isEmpty() || s.Surface.isNull()) return;
    QPainter p(&s.Surface);
    p.setFont(captionFont(s));
    p.setPen(QColor::fromRgb(ToPixel(colour)));
    p.drawText(toQRect(r), kCaptionFlags, s.Caption);
}

// Wraps the caption in the space the picture leaves, then centres the two as a group. With a
// 100x30 face, a 16x16 picture at position 0 and a 40x13 caption, the caption is measured at
// {17,1,57,14}, dx is 21 and dy is 8, giving {38,9,78,22}; PlacePicture() then puts the picture at
// 18,7. PictureWidth and PictureHeight must be up to date before the call.
void LayoutContent(XPButtonState& s)
{
    const int W = s.FaceWidth;
    const int H = s.FaceHeight;
    const int pos = EffectivePicturePosition(s);
    Rect L;
    switch (pos) {
    case 0:
        L = Rect{s.PictureWidth + 1, 1, W - 2, H - 2};
        break;
    case 1:
        L = Rect{1, 1, W - 2 - s.PictureWidth, H - 2};
        break;
    case 2:
        L = Rect{1, s.PictureHeight + 1, W - 2, H - 2};
        break;
    case 3:
        L = Rect{1, 1, W - 2, H - 2 - s.PictureHeight};
        break;
    default:
        L = Rect{1, 1, W - 2, H - 2};
        break;
    }
    s.TextRect = MeasureCaption(s, L);
    // For positions 0 and 2 these edges already include the picture's size, because the measuring
    // rectangle starts beyond it.
    const int right = s.TextRect.right;
    const int bottom = s.TextRect.bottom;
    // Integer division truncates towards zero, as the layout wants for negative room too.
    int dx = (W - right) / 2;
    int dy = (H - bottom) / 2;
    // Here the picture follows the caption, so its width and the gap of 4 are taken off
    // explicitly: for the same sizes (100 - 41 - 16 - 4) / 2 = 19, caption from 20 to 60, picture
    // from 64 to 80.
    if (pos == 1) dx = (W - right - s.PictureWidth - 4) / 2;
    if (pos == 3) dy = (H - bottom - s.PictureHeight - 4) / 2;
    s.TextRect = Moved(s.TextRect, dx, dy);
    s.PressedTextRect = Moved(s.TextRect, 1, 1);
    // Reads TextRect, so it must follow the final move.
    PlacePicture(s);
}

void PlacePicture(XPButtonState& s) noexcept
{
    // Without any picture the old PictureLeft and PictureTop stay as they were.
    if (!s.PictureNormal.isSet() && !s.PictureOver.isSet()) return;
    const int W = s.FaceWidth;
    const int H = s.FaceHeight;
    const int pos = EffectivePicturePosition(s);
    // Position 4 is excluded here, so the default case below is position 3.
    if (!isBlank(s.Caption) && pos != 4) {
        switch (pos) {
        case 0:
            s.PictureLeft = s.TextRect.left - s.PictureWidth - 4;
            s.PictureTop = (H - s.PictureHeight) / 2;
            break;
        case 1:
            s.PictureLeft = s.TextRect.right + 4;
            s.PictureTop = (H - s.PictureHeight) / 2;
            break;
        case 2:
            s.PictureLeft = (W - s.PictureWidth) / 2;
            s.PictureTop = s.TextRect.top - s.PictureHeight - 2;
            break;
        default:
            s.PictureLeft = (W - s.PictureWidth) / 2;
            s.PictureTop = s.TextRect.bottom + 2;
            break;
        }
        return;
    }
    // A picture larger than the face gets a negative offset and overhangs on both sides: (30 - 40)
    // / 2 = -5.
    s.PictureLeft = (W - s.PictureWidth) / 2;
    s.PictureTop = (H - s.PictureHeight) / 2;
}

void DrawCaption(XPButtonState& s, int style)
{
    // Recorded even for a style outside 0..5, which draws nothing.
    s.LastTextStyle = style;
    const Tones& t = s.tones;
    switch (style) {
    case 0:
        // The relief copies go first so that the caption itself lies on top of them.
        DrawCaptionEffect(s, s.TextRect);
        DrawCaptionText(s, s.TextRect, t.TextTone);
        break;
    case 1:
        DrawCaptionEffect(s, s.TextRect);
        DrawCaptionText(s, s.TextRect, t.TextOverTone);
        break;
    case 2:
        // Pressed captions use the hover caption colour for every button type.
        DrawCaptionEffect(s, s.PressedTextRect);
        DrawCaptionText(s, s.PressedTextRect, t.TextOverTone);
        break;
    case 3:
        // The light copy, one pixel down and right, must be drawn before the dark one or it would
        // cover it and spoil the engraved look.
        DrawCaptionText(s, s.PressedTextRect, t.HighlightTone);
        DrawCaptionText(s, s.TextRect, t.ShadowTone);
        break;
    case 4:
        DrawCaptionText(s, s.TextRect, t.ShadowTone);
        break;
    case 5:
        // The relative shift scales blue only: a FaceTone of 0xF0F0F0 becomes 0x6E8888 without
        // SoftBevel.
        DrawCaptionText(s, s.TextRect, ShiftColor(t.FaceTone, -104, true, s.SoftBevel));
        break;
    default:
        break;
    }
}

void DrawCaptionEffect(XPButtonState& s, const Rect& rect)
{
    if (s.SpecialEffect <= 0) return;
    const Tones& t = s.tones;
    Rgb base = t.BackTone;
    if (s.ButtonType == 3 || s.ButtonType == 4 || s.ButtonType == 14)
        base = t.FaceTone;
    else if (s.LastState == 0 && s.PointerOver && s.ColorScheme != 2 && s.ButtonType == 9)
        base = t.SelectLightTone;
    // On a base of 0xC0C0C0 without SoftBevel, effect 1 puts 0x989898 at lower right and 0xE8E8E8
    // at upper left; effect 2 swaps them, and 3 or more draws only the 0x989898 copy.
    const bool sunken = s.SpecialEffect == 2;
    DrawCaptionText(s, Moved(rect, 1, 1), ShiftColor(base, sunken ? 40 : -40, false, s.SoftBevel));
    if (s.SpecialEffect < 3)
        DrawCaptionText(s, Moved(rect, -1, -1), ShiftColor(base, sunken ? -40 : 40, false, s.SoftBevel));
}

// Returns the key in lower case: "&Save" gives 's', and "Save && E&xit" skips the doubled
// ampersand and gives 'x'.
std::optional<QChar> DeriveAccessKey(const QString& caption)
{
    const qsizetype n = caption.size();
    if (n <= 1) return std::nullopt;
    const qsizetype p = caption.indexOf(QLatin1Char('&'));
    // An ampersand at the very end marks no key; the test also keeps at(p + 1) inside the string.
    if (p < 0 || p == n - 1) return std::nullopt;
    if (caption.at(p + 1) != QLatin1Char('&')) return caption.at(p + 1).toLower();
    // "&&" shows an ampersand; only the next "&" after it is looked at.
    const qsizetype q = caption.indexOf(QLatin1Char('&'), p + 2);
    if (q < 0 || q == n - 1) return std::nullopt;
    if (caption.at(q + 1) == QLatin1Char('&')) return std::nullopt;
    return caption.at(q + 1).toLower();
}

} // namespace xp
