// The default container of XPButton.
#include "xpcontainer.h"

#include "xpbutton.h"

#include <QEvent>
#include <QWidget>

namespace xp {

WidgetContainer::WidgetContainer(QWidget* control) : QObject(control), control_(control)
{
    control_->installEventFilter(this);
    watchParent();
}

QString WidgetContainer::DisplayName() const
{
    return control_->objectName();
}

void WidgetContainer::watchParent()
{
    if (parent_) parent_->removeEventFilter(this);
    parent_ = control_->parentWidget();
    if (parent_) parent_->installEventFilter(this);
}

bool WidgetContainer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == control_ && event->type() == QEvent::ParentChange) {
        watchParent();
        return false;
    }
    // The parent hears of its palette change before the palette reaches the control, so the
    // control's own palette change counts too; it brings the colours the control derives from.
    const bool parentChange =
        watched == parent_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange);
    const bool ownPalette = watched == control_ && event->type() == QEvent::PaletteChange;
    if (parentChange || ownPalette) {
        if (auto* button = qobject_cast<XPButton*>(control_)) button->AmbientChanged();
    }
    return false;
}

} // namespace xp
