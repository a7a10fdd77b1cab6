// Renders one face on a real XPButton: set up as a new instance, given the options, shown, then
// put into the asked state through the same events a user would cause.
#include "render.h"

#include "xpbutton.h"
#include "xpcontainer.h"
#include "xpdraw.h"
#include "xppointer.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QWidget>

#include <stdexcept>

namespace xprender {

namespace {

// The surroundings the button sees. Only the answer to DisplayAsDefault varies, and it is fixed at
// construction, so the default state has to be known before the button is made.
class RenderContainer : public xp::Container {
public:
    explicit RenderContainer(bool isDefault) : default_(isDefault) {}
    QString DisplayName() const override { return {}; }
    bool UserMode() const override { return true; }
    bool DisplayAsDefault() const override { return default_; }
    QList<xp::Picture> ImageList() const override { return {}; }

private:
    bool default_;
};

// The pointer is over the button once `over` is set, and nowhere near it before.
class RenderPointer : public xp::Pointer {
public:
    // The position is the constant (0, 0); what decides whether the pointer is on the button is
    // WidgetAt, which ignores the point it is asked about.
    QPoint Position() const override { return {}; }
    QWidget* WidgetAt(QPoint) const override { return over; }
    QWidget* over = nullptr;
};

xp::Picture loadPicture(const QString& file)
{
    QImage image(file);
    // A null image covers a missing file as well as one Qt cannot decode. The exception passes
    // through RenderFace to the caller.
    if (image.isNull()) throw std::runtime_error("cannot read picture " + file.toStdString());
    // Images with transparency are drawn like icons onto the mask colour; others are bitmaps.
    const auto kind = image.hasAlphaChannel() ? xp::Picture::Kind::Icon : xp::Picture::Kind::Bitmap;
    return XPButton::PictureFromImage(image, kind);
}

} // namespace

// The names must match exactly, in lower case; anything else gives nothing, and the command line
// reports it as a bad state.
std::optional<FaceState> ParseState(const QString& name)
{
    if (name == QLatin1String("up")) return FaceState::Up;
    if (name == QLatin1String("hover")) return FaceState::Hover;
    if (name == QLatin1String("focus")) return FaceState::Focus;
    if (name == QLatin1String("default")) return FaceState::Default;
    if (name == QLatin1String("down")) return FaceState::Down;
    if (name == QLatin1String("disabled")) return FaceState::Disabled;
    return std::nullopt;
}

QImage RenderFace(const Options& o)
{
    // The container and pointer are declared before the host because the button is given their
    // addresses. Locals are destroyed in reverse order, so the host deletes its child button while
    // both still exist.
    RenderContainer container(o.state == FaceState::Default);
    RenderPointer pointer;
    QWidget host;
    host.resize(o.width + 20, o.height + 20);
    auto* b = new XPButton(&host, &container, &pointer);
    // Comes before the options, so that they replace a new instance's values. An option left out
    // keeps the value set here.
    b->InitProperties();
    b->setCaption(o.caption);
    if (!o.fontFamily.isEmpty()) {
        QFont f(o.fontFamily);
        if (o.fontPoints > 0) f.setPointSize(o.fontPoints);
        b->setFont(f);
    }
    if (o.backColor) b->setBackColor(*o.backColor);
    if (o.backOver) b->setBackOver(*o.backOver);
    if (o.foreColor) b->setForeColor(*o.foreColor);
    if (o.foreOver) b->setForeOver(*o.foreOver);
    if (o.maskColor) b->setMaskColor(*o.maskColor);
    b->setColorScheme(o.scheme);
    b->setSoftBevel(o.softBevel);
    b->setUseMaskColor(!o.noMaskColor);
    b->setUseGreyscale(o.greyscale);
    if (o.picturePosition) b->setPicturePosition(*o.picturePosition);
    if (o.specialEffect) b->setSpecialEffect(*o.specialEffect);
    if (!o.picture.isEmpty()) b->setPictureNormal(loadPicture(o.picture));
    if (!o.pictureOver.isEmpty()) b->setPictureOver(loadPicture(o.pictureOver));
    b->setButtonType(o.type);
    b->setGeometry(0, 0, o.width, o.height);
    // The face starts without the focus; only the focus state gives it.
    host.setAttribute(Qt::WA_ShowWithoutActivating);
    host.show();
    // Lets the show and its pending events reach the button first, so that the events sent below
    // act on a window that is already up.
    QCoreApplication::processEvents();
    if (b->hasFocus()) b->clearFocus();

    const QPointF inside(o.width / 2.0, o.height / 2.0);
    // sendEvent delivers at once and takes no ownership, so the events can live on the stack and
    // their effect is complete when the call returns.
    const auto send = [b](QEvent& e) { QCoreApplication::sendEvent(b, &e); };
    // Up and Default need no event: the first is how the button starts, and the second comes from
    // the container's answer.
    switch (o.state) {
    case FaceState::Up:
    case FaceState::Default:
        break;
    case FaceState::Hover:
    case FaceState::Down: {
        // Set before the move is sent, so a button that asks during the event where the pointer is
        // finds itself.
        pointer.over = b;
        QMouseEvent move(QEvent::MouseMove, inside, b->mapToGlobal(inside), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        send(move);
        // A press follows the same move as for hover, as with a real mouse. No release is sent,
        // which leaves the button down for the picture.
        if (o.state == FaceState::Down) {
            QMouseEvent press(QEvent::MouseButtonPress, inside, b->mapToGlobal(inside), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            send(press);
        }
        break;
    }
    case FaceState::Focus: {
        // The event is sent directly instead of calling setFocus, so the face does not depend on
        // the window being active.
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        send(in);
        break;
    }
    case FaceState::Disabled:
        b->setEnabled(false);
        break;
    }

    const xp::XPButtonState& s = b->State();
    const QRegion shape = xp::BuildShape(s);
    // The 32-bit format makes the cast to QRgb below valid. The first scanLine call detaches `out`
    // from any data it shares, so the button's own surface stays unchanged.
    QImage out = s.Surface.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            row[x] = (row[x] & 0x00FFFFFFu) | (shape.contains(QPoint(x, y)) ? 0xFF000000u : 0u);
    }
    return out;
}

} // namespace xprender
