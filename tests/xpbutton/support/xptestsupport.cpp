// Helpers shared by the XPButton tests.
#include "xptestsupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace xptest {

// Builds test pictures and buttons, feeds mouse events to widgets and records the signals a button
// emits. Host supplies the button that the two logs connect to, and SendMouse delivers
// synchronously, so directly connected log entries are present when it returns.
xp::Picture FramedPicture(int w, int h, QRgb fill, QRgb frame)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    QPainter p(&image);
    p.setPen(QColor(frame));
    // A one-pixel outline covers one pixel more than the given width and height: for 12 x 10,
    // passing 11 and 9 reaches column 11 and row 9, the last ones.
    p.drawRect(0, 0, w - 1, h - 1);
    p.end();
    return XPButton::PictureFromImage(image);
}

// The window owns the button as its child. The container and pointer are declared before the
// window, so they are destroyed after it and outlive the button that holds their addresses.
Host::Host(QSize size, bool show) : window(std::make_unique<QWidget>())
{
    window->resize(200, 100);
    button = new XPButton(window.get(), &container, &pointer);
    button->setObjectName(QStringLiteral("button"));
    button->InitProperties();
    button->setGeometry(QRect(QPoint(10, 10), size));
    if (show) window->show();
}

void SendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint pos,
               Qt::KeyboardModifiers modifiers)
{
    // The held buttons are passed on unchanged; by Qt's convention they include the button on a
    // press and exclude it on a release.
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, held, modifiers);
    QApplication::sendEvent(widget, &event);
}

void MoveMouse(QWidget* widget, QPoint pos, Qt::MouseButtons held)
{
    SendMouse(widget, QEvent::MouseMove, Qt::NoButton, held, pos);
}

ChangeLog::ChangeLog(XPButton& button)
{
    // The lambda keeps this log's address, so the log must stay in place while the button can
    // still emit.
    QObject::connect(&button, &XPButton::PropertyChanged, [this](const QString& key) { keys << key; });
}

EventLog::EventLog(XPButton& button)
{
    const auto mouse = [this](const char* name) {
        return [this, name](qint16& b, qint16& s, float& x, float& y) {
            lines << QStringLiteral("%1 %2 %3 %4 %5").arg(QLatin1String(name)).arg(b).arg(s).arg(x).arg(y);
        };
    };
    const auto key = [this](const char* name) {
        return [this, name](qint16& k, qint16& s) {
            lines << QStringLiteral("%1 %2 %3").arg(QLatin1String(name)).arg(k).arg(s);
        };
    };
    const auto plain = [this](const char* name) { return [this, name] { lines << QLatin1String(name); }; };
    QObject::connect(&button, &XPButton::Click, plain("Click"));
    QObject::connect(&button, &XPButton::MouseDown, mouse("MouseDown"));
    QObject::connect(&button, &XPButton::MouseMove, mouse("MouseMove"));
    QObject::connect(&button, &XPButton::MouseUp, mouse("MouseUp"));
    QObject::connect(&button, &XPButton::KeyPress,
                     [this](qint16& k) { lines << QStringLiteral("KeyPress %1").arg(k); });
    QObject::connect(&button, &XPButton::KeyDown, key("KeyDown"));
    QObject::connect(&button, &XPButton::KeyUp, key("KeyUp"));
    QObject::connect(&button, &XPButton::MouseOver, plain("MouseOver"));
    QObject::connect(&button, &XPButton::MOUSEOUT, plain("MOUSEOUT"));
}

// The added space makes arguments match whole: "MouseDown 1" counts "MouseDown 1 0 5 6" but not a
// line starting "MouseDown 10".
int EventLog::count(const QString& event) const
{
    int n = 0;
    for (const QString& line : lines)
        if (line == event || line.startsWith(event + QLatin1Char(' '))) ++n;
    return n;
}

} // namespace xptest
