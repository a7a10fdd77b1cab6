// The resize pieces, the window shape and RedrawFace of XPButton: the fixed order in which a
// face is painted into the drawing surface.
#include "xpdraw.h"

#include "xpcolors.h"
#include "xpface.h"
#include "xppicture.h"
#include "xpprimitives.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace xp {

namespace {

// Every pixel whose centre lies inside the ellipse inscribed in (0, 0)-(W, H); symmetric in both
// directions, which the platform's polygon-based ellipse region is not.
QRegion inscribedEllipse(int W, int H)
{
    QRegion shape;
    const double a = W / 2.0;
    const double b = H / 2.0;
    for (int y = 0; y < H; ++y) {
        const double dy = (y + 0.5 - b) / b;
        const double q = 1.0 - dy * dy;
        if (q <= 0.0) continue;
        const double half = a * std::sqrt(q);
        const int x0 = static_cast<int>(std::ceil(a - half - 0.5));
        const int x1 = W - 1 - x0;
        if (x1 >= x0) shape += QRegion(x0, y, x1 - x0 + 1, 1);
    }
    return shape;
}

} // namespace

void ApplyClientSize(XPButtonState& s, int width, int height)
{
    s.FaceWidth = width;
    s.FaceHeight = height;
    const int inset = s.ButtonType >= 7 ? 3 : 4;
    s.FocusRect = Rect{inset, inset, width - inset, height - inset};
    if (width <= 0 || height <= 0) {
        s.Surface = QImage();
        return;
    }
    if (s.Surface.width() != width || s.Surface.height() != height ||
        s.Surface.format() != QImage::Format_RGB32) {
        s.Surface = QImage(width, height, QImage::Format_RGB32);
        s.Surface.fill(ToPixel(s.tones.BackTone));
    }
    // Text is measured for the screen; the surface must paint fonts at the same resolution.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const double dpm = screen->logicalDotsPerInch() / 0.0254;
        s.Surface.setDotsPerMeterX(static_cast<int>(std::lround(dpm)));
        s.Surface.setDotsPerMeterY(static_cast<int>(std::lround(dpm)));
    }
}

QRegion BuildShape(const XPButtonState& s)
{
    const int W = s.FaceWidth;
    const int H = s.FaceHeight;
    if (W <= 0 || H <= 0) return QRegion();
    if (s.ButtonType == 13) return inscribedEllipse(W, H);
    QRegion shape(0, 0, W, H);
    if (s.ButtonType == 3 || s.ButtonType == 4) {
        const int cut[12][2] = {{0, 0},     {1, 0},         {0, 1},         {W - 1, 0},
                                {W - 2, 0}, {W - 1, 1},     {0, H - 1},     {1, H - 1},
                                {0, H - 2}, {W - 1, H - 1}, {W - 2, H - 1}, {W - 1, H - 2}};
        for (const auto& p : cut)
            shape -= QRegion(p[0], p[1], 1, 1);
    }
    return shape;
}

bool RedrawFace(XPButtonState& s, int state, bool force)
{
    if (s.CheckBoxBehaviour && s.Value) state = 2;
    const bool changed = force || s.Caption != s.LastCaption || state != s.LastState;
    if (!changed || s.FaceHeight == 0 || !s.DrawingActive) return false;
    s.LastState = static_cast<std::uint8_t>(state);
    s.LastCaption = s.Caption;

    s.Surface.fill(ToPixel(s.tones.BackTone));
    const bool substitute = s.PointerOver && s.ColorScheme == 2;
    const OleColor savedBack = s.BackColor;
    if (substitute) {
        s.BackColor = s.BackOver;
        DeriveColors(s);
    }

    FillOrFrame(s.Surface, 0, 0, s.FaceWidth, s.FaceHeight, s.tones.BackTone, false);
    // Type 11 shows what lay under it in the container, captured before it was drawn.
    if (s.ButtonType == 11 && !s.BackgroundBuffer.isNull() && !s.Surface.isNull()) {
        QPainter p(&s.Surface);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, s.BackgroundBuffer.convertToFormat(QImage::Format_RGB32));
    }

    DrawTypeFace(s, state);
    DrawPicture(s, !s.Enabled ? 2 : (state == 2 ? 1 : 0));

    if (substitute) {
        s.BackColor = savedBack;
        DeriveColors(s);
    }
    return true;
}

} // namespace xp
