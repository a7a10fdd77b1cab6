// XPButton's property sheet in Qt Designer: Designer's own sheet for the widget, with the picture
// properties shown and saved as pixmaps.
#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtDesigner/QDesignerPropertySheetExtension>
#include <QtDesigner/QExtensionFactory>

#include <array>

class QPixmap;
class XPButton;

class XPButtonPropertySheet : public QObject, public QDesignerPropertySheetExtension {
    Q_OBJECT
    Q_INTERFACES(QDesignerPropertySheetExtension)

public:
    // standardSheet is Designer's sheet for the button, which stays the owner of every other
    // property, of the order and of the changed marks; the button's dynamic-property extension
    // stays that sheet, with the same indexes.
    XPButtonPropertySheet(XPButton* button, QObject* standardSheet, QObject* parent);

    int count() const override;
    int indexOf(const QString& name) const override;
    QString propertyName(int index) const override;
    QString propertyGroup(int index) const override;
    void setPropertyGroup(int index, const QString& group) override;
    bool hasReset(int index) const override;
    bool reset(int index) override;
    bool isVisible(int index) const override;
    void setVisible(int index, bool visible) override;
    bool isAttribute(int index) const override;
    void setAttribute(int index, bool attribute) override;
    QVariant property(int index) const override;
    void setProperty(int index, const QVariant& value) override;
    bool isChanged(int index) const override;
    void setChanged(int index, bool changed) override;
    bool isEnabled(int index) const override;

private:
    // One of PictureNormal, PictureOver and MouseIcon: its index, and its value as Designer's
    // editor shows it and the form saves it (Designer's pixmap value: a file or a resource).
    struct PictureProperty {
        const char* name;
        int index = -1;
        // Invalid until first asked for: an empty value needs the form the button is in.
        mutable QVariant value;
    };

    PictureProperty* picture(int index);
    const PictureProperty* picture(int index) const;
    void apply(const PictureProperty& p, const QPixmap& pixmap);

    QPointer<XPButton> button_;
    QPointer<QObject> standardObject_;
    QDesignerPropertySheetExtension* standard_;
    std::array<PictureProperty, 3> pictures_;
};

// Makes the sheet for every XPButton in Designer, wrapped around the sheet Designer would make.
class XPButtonPropertySheetFactory : public QExtensionFactory {
    Q_OBJECT

public:
    explicit XPButtonPropertySheetFactory(QExtensionManager* parent);

protected:
    QObject* createExtension(QObject* object, const QString& iid, QObject* parent) const override;

private:
    // Set while Designer's own sheet is asked for, which asks this factory first again.
    mutable bool askingStandard_ = false;
};
