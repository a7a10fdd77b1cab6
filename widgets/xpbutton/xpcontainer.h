// What XPButton reads from the container that hosts it (its ambient properties and image list),
// and the plain Qt container used when nobody supplies one.
#pragma once

#include "xpbuttonstate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace xp {

class Container {
public:
    virtual ~Container() = default;
    // The name a new instance takes as its caption.
    [[nodiscard]] virtual QString DisplayName() const = 0;
    // True in run mode, false while the container is being designed.
    [[nodiscard]] virtual bool UserMode() const = 0;
    // Whether the container shows the control as its default button.
    [[nodiscard]] virtual bool DisplayAsDefault() const = 0;
    // The pictures ImageIndex counts through, from 1.
    [[nodiscard]] virtual QList<Picture> ImageList() const = 0;
};

// Run mode, the control's objectName as display name, never the default button, no images.
// It reports a palette or font change of the control's parent (and a palette change of the
// control, which is how a parent's palette arrives) as an ambient change by calling
// XPButton::AmbientChanged.
class WidgetContainer : public QObject, public Container {
    Q_OBJECT
public:
    explicit WidgetContainer(QWidget* control);

    QString DisplayName() const override;
    bool UserMode() const override { return true; }
    bool DisplayAsDefault() const override { return false; }
    QList<Picture> ImageList() const override { return {}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchParent();

    QWidget* control_;
    QPointer<QWidget> parent_;
};

} // namespace xp
