// The real pointer for XPButton's hover tracking.
#include "xppointer.h"

#include <QApplication>
#include <QCursor>

namespace xp {

QPoint ScreenPointer::Position() const
{
    return QCursor::pos();
}

QWidget* ScreenPointer::WidgetAt(QPoint global) const
{
    return QApplication::widgetAt(global);
}

} // namespace xp
