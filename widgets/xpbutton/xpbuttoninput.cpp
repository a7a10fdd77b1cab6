// XPButton's input: mouse presses, moves and releases, clicks and the access key, hover
// tracking with OverTimer, keys and focus. Every handler raises its event before it reacts.
#include "xpbutton.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

constexpr qint16 kLeft = 1;
constexpr qint16 kRight = 2;
constexpr qint16 kMiddle = 4;

qint16 ButtonCode(Qt::MouseButtons buttons)
{
    qint16 code = 0;
    if (buttons & Qt::LeftButton) code |= kLeft;
    if (buttons & Qt::RightButton) code |= kRight;
    if (buttons & Qt::MiddleButton) code |= kMiddle;
    return code;
}

qint16 ShiftCode(Qt::KeyboardModifiers modifiers)
{
    qint16 code = 0;
    if (modifiers & Qt::ShiftModifier) code |= 1;
    if (modifiers & Qt::ControlModifier) code |= 2;
    if (modifiers & Qt::AltModifier) code |= 4;
    return code;
}

// The virtual key code a Win32 program would see for a Qt key; 0 for keys without one.
qint16 VirtualKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<qint16>(key);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<qint16>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<qint16>(112 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

} // namespace

// ---- Pointer ----

bool XPButton::isPointerOver() const
{
    return pointer_->WidgetAt(pointer_->Position()) == this;
}

void XPButton::pressHandling(qint16 button, qint16 shift, float x, float y)
{
    emit MouseDown(button, shift, x, y);
    s_.LastButton = static_cast<std::uint8_t>(button);
    if (button != kRight) redraw(2, false);
}

void XPButton::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    pressHandling(ButtonCode(event->button()), ShiftCode(event->modifiers()), static_cast<float>(at.x()),
                  static_cast<float>(at.y()));
    clickArmed_ = event->button() == Qt::LeftButton;
    pressHeld_ = true;
}

void XPButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click: pressed face, but no Click on its release. The
    // release comes here in any case, since Qt grabs the mouse for the widget under a press.
    // When Qt already delivered this press as a plain press, it was handled there.
    clickArmed_ = false;
    if (!pressHeld_ && s_.LastButton == kLeft) pressHandling(kLeft, 0, 0.0f, 0.0f);
    pressHeld_ = true;
    event->accept();
}

void XPButton::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    qint16 button = ButtonCode(event->buttons());
    qint16 shift = ShiftCode(event->modifiers());
    float x = static_cast<float>(at.x());
    float y = static_cast<float>(at.y());
    emit MouseMove(button, shift, x, y);
    if (button != 0 && button != kLeft) return;
    if (!isPointerOver()) {
        redraw(0, false);
    } else if (button == 0) {
        if (s_.PointerOver) return;
        overTimer_.start();
        s_.PointerOver = true;
        redraw(0, true);
        emit MouseOver();
    } else {
        // Dragged back in with the button held: pressed face, but not counted as hovering.
        s_.PointerOver = true;
        redraw(2, false);
        s_.PointerOver = false;
    }
}

void XPButton::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    qint16 button = ButtonCode(event->button());
    qint16 shift = ShiftCode(event->modifiers());
    float x = static_cast<float>(at.x());
    float y = static_cast<float>(at.y());
    const bool completesClick = clickArmed_ && event->button() == Qt::LeftButton &&
                                rect().contains(at.toPoint()) &&
                                (s_.ShapeRegion.isEmpty() || s_.ShapeRegion.contains(at.toPoint()));
    if (event->button() == Qt::LeftButton) clickArmed_ = false;
    if (!event->buttons()) pressHeld_ = false;
    emit MouseUp(button, shift, x, y);
    if (button != kRight) redraw(0, false);
    if (completesClick) clickHandling();
}

void XPButton::clickHandling()
{
    if (s_.LastButton != kLeft || !s_.Enabled) return;
    if (s_.CheckBoxBehaviour) s_.Value = !s_.Value;
    redraw(0, true);
    present();
    emit Click();
}

void XPButton::accessKeyHandling()
{
    s_.LastButton = kLeft;
    clickHandling();
}

void XPButton::OverTimer_Timer()
{
    if (isPointerOver()) return;
    overTimer_.stop();
    s_.PointerOver = false;
    redraw(0, true);
    emit MOUSEOUT();
}

// ---- Keyboard and focus ----

void XPButton::keyPressEvent(QKeyEvent* event)
{
    qint16 keyCode = VirtualKey(event->key());
    qint16 shift = ShiftCode(event->modifiers());
    emit KeyDown(keyCode, shift);
    s_.LastKey = static_cast<std::uint8_t>(keyCode);
    bool handled = true;
    switch (keyCode) {
    case 32:
        redraw(2, false);
        break;
    case 37:
    case 38:
        focusNextPrevChild(false);
        break;
    case 39:
    case 40:
        focusNextPrevChild(true);
        break;
    default:
        handled = false;
        break;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F) {
        qint16 keyAscii = static_cast<qint16>(text.at(0).unicode());
        emit KeyPress(keyAscii);
    } else if (!text.isEmpty() && (text.at(0) == QLatin1Char('\r') || text.at(0) == QLatin1Char('\b') ||
                                   text.at(0) == QLatin1Char('\x1b'))) {
        qint16 keyAscii = static_cast<qint16>(text.at(0).unicode());
        emit KeyPress(keyAscii);
    }
    // Keys the control does not handle itself, Enter among them, go on to the container.
    event->setAccepted(handled);
}

void XPButton::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats as further key downs only; its releases come once, at the end.
    if (event->isAutoRepeat()) return;
    qint16 keyCode = VirtualKey(event->key());
    qint16 shift = ShiftCode(event->modifiers());
    emit KeyUp(keyCode, shift);
    if (s_.LastKey == 32 && keyCode == 32) {
        if (s_.CheckBoxBehaviour) s_.Value = !s_.Value;
        redraw(0, false);
        present();
        emit Click();
    }
    event->setAccepted(keyCode == 32);
}

void XPButton::focusInEvent(QFocusEvent*)
{
    s_.HasFocus = true;
    redraw(s_.LastState, true);
}

void XPButton::focusOutEvent(QFocusEvent*)
{
    s_.HasFocus = false;
    redraw(s_.LastState, true);
}
