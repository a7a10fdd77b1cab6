// Helpers shared by the XPButton tests: a scriptable container, a pointer that tests move by
// hand, and a host window holding one button.
#pragma once

#include "xpbutton.h"
#include "xpcontainer.h"
#include "xppointer.h"

#include <QEvent>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace xptest {

class FakeContainer : public xp::Container {
public:
    QString DisplayName() const override { return displayName; }
    bool UserMode() const override { return userMode; }
    bool DisplayAsDefault() const override { return displayAsDefault; }
    QList<xp::Picture> ImageList() const override { return images; }

    QString displayName = QStringLiteral("XPButton1");
    bool userMode = true;
    bool displayAsDefault = false;
    QList<xp::Picture> images;
};

// Reports `under` as the widget under the pointer, wherever the pointer is.
class FakePointer : public xp::Pointer {
public:
    QPoint Position() const override { return position; }
    QWidget* WidgetAt(QPoint) const override { return under; }

    QPoint position;
    QWidget* under = nullptr;
};

// A picture of w x h pixels in one colour, with a one-pixel frame in another.
[[nodiscard]] xp::Picture FramedPicture(int w, int h, QRgb fill, QRgb frame);

// A top-level host widget with one XPButton at (10, 10), set up as a new instance with the
// fake container and pointer, resized and shown.
struct Host {
    explicit Host(QSize size = QSize(75, 23), bool show = true);

    FakeContainer container;
    FakePointer pointer;
    std::unique_ptr<QWidget> window;
    XPButton* button = nullptr;
};

// Delivers one mouse event straight to a widget, without running the event loop (so that no
// timer can tick in between). pos is in the widget's coordinates.
void SendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint pos,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A move with the given buttons held.
void MoveMouse(QWidget* widget, QPoint pos, Qt::MouseButtons held = Qt::NoButton);

// Records the property-change keys a button reports.
struct ChangeLog {
    explicit ChangeLog(XPButton& button);
    QStringList keys;
};

// Every event a button raises, one line each as "<Event> <arguments>", e.g. "MouseDown 1 0 5 6".
struct EventLog {
    explicit EventLog(XPButton& button);
    [[nodiscard]] int count(const QString& event) const;
    QStringList lines;
};

} // namespace xptest
