// Where the mouse pointer is and which widget lies under it, behind an interface so that hover
// tracking can be driven without a real pointer.
#pragma once

#include <QPoint>

class QWidget;

namespace xp {

class Pointer {
public:
    virtual ~Pointer() = default;
    // The pointer's position in global screen coordinates.
    [[nodiscard]] virtual QPoint Position() const = 0;
    // The innermost visible widget at a global position, or nullptr.
    [[nodiscard]] virtual QWidget* WidgetAt(QPoint global) const = 0;
};

// The real pointer: QCursor::pos() and QApplication::widgetAt().
class ScreenPointer : public Pointer {
public:
    QPoint Position() const override;
    QWidget* WidgetAt(QPoint global) const override;
};

} // namespace xp
