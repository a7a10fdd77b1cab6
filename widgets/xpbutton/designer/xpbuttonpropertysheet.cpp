// XPButton's property sheet in Qt Designer. Designer's editor has no editor for xp::Picture, so
// the three picture properties are presented as pixmaps: the editor then offers its pixmap
// chooser (a file or a resource of the form) and the form saves a <pixmap>, which QUiLoader and
// uic's code hand to the button as a QPixmap. Everything else is Designer's own sheet.
#include "xpbuttonpropertysheet.h"

#include "xpbutton.h"

#include <QLabel>
#include <QPixmap>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerFormWindowInterface>
#include <QtDesigner/QExtensionManager>

namespace {

const QString kResolverName = QStringLiteral("xpbutton_pixmap_resolver");

// Designer's pixmap values are its own type, and only its own sheet turns one into a pixmap
// (it loads files and the form's resources through the form's pixmap cache). A hidden label in
// the form window lends its sheet: its pixmap property is such a value. The label is no widget
// of the form, so the form never saves it.
QDesignerPropertySheetExtension* ResolverSheet(XPButton* button, QLabel** label)
{
    QDesignerFormWindowInterface* form = QDesignerFormWindowInterface::findFormWindow(button);
    if (!form || !form->core()) return nullptr;
    auto* resolver = form->findChild<QLabel*>(kResolverName, Qt::FindDirectChildrenOnly);
    if (!resolver) {
        resolver = new QLabel(form);
        resolver->setObjectName(kResolverName);
        resolver->hide();
    }
    auto* sheet = qt_extension<QDesignerPropertySheetExtension*>(form->core()->extensionManager(), resolver);
    if (!sheet || sheet->indexOf(QStringLiteral("pixmap")) < 0) return nullptr;
    *label = resolver;
    return sheet;
}

// An empty pixmap value of Designer's type, or an invalid variant outside a form.
QVariant EmptyPixmapValue(XPButton* button)
{
    QLabel* label = nullptr;
    QDesignerPropertySheetExtension* sheet = ResolverSheet(button, &label);
    if (!sheet) return {};
    return QVariant(sheet->property(sheet->indexOf(QStringLiteral("pixmap"))).metaType());
}

QPixmap Resolve(XPButton* button, const QVariant& value)
{
    QLabel* label = nullptr;
    QDesignerPropertySheetExtension* sheet = ResolverSheet(button, &label);
    if (!sheet) return {};
    // A value that does not load leaves the label empty, not with the previous pixmap.
    label->clear();
    sheet->setProperty(sheet->indexOf(QStringLiteral("pixmap")), value);
    const QPixmap pixmap = label->pixmap();
    label->clear();
    return pixmap;
}

} // namespace

XPButtonPropertySheet::XPButtonPropertySheet(XPButton* button, QObject* standardSheet, QObject* parent)
    : QObject(parent), button_(button), standardObject_(standardSheet),
      standard_(qobject_cast<QDesignerPropertySheetExtension*>(standardSheet)),
      pictures_{{{"PictureNormal", -1, {}}, {"PictureOver", -1, {}}, {"MouseIcon", -1, {}}}}
{
    for (PictureProperty& p : pictures_)
        p.index = standard_->indexOf(QString::fromLatin1(p.name));
}

XPButtonPropertySheet::PictureProperty* XPButtonPropertySheet::picture(int index)
{
    for (PictureProperty& p : pictures_)
        if (index >= 0 && p.index == index) return &p;
    return nullptr;
}

const XPButtonPropertySheet::PictureProperty* XPButtonPropertySheet::picture(int index) const
{
    for (const PictureProperty& p : pictures_)
        if (index >= 0 && p.index == index) return &p;
    return nullptr;
}

void XPButtonPropertySheet::apply(const PictureProperty& p, const QPixmap& pixmap)
{
    if (!button_) return;
    if (&p == &pictures_[0])
        button_->setPictureNormal(pixmap);
    else if (&p == &pictures_[1])
        button_->setPictureOver(pixmap);
    else
        button_->setMouseIcon(pixmap);
}

int XPButtonPropertySheet::count() const
{
    return standardObject_ ? standard_->count() : 0;
}

int XPButtonPropertySheet::indexOf(const QString& name) const
{
    return standardObject_ ? standard_->indexOf(name) : -1;
}

QString XPButtonPropertySheet::propertyName(int index) const
{
    return standardObject_ ? standard_->propertyName(index) : QString();
}

QString XPButtonPropertySheet::propertyGroup(int index) const
{
    return standardObject_ ? standard_->propertyGroup(index) : QString();
}

void XPButtonPropertySheet::setPropertyGroup(int index, const QString& group)
{
    if (standardObject_) standard_->setPropertyGroup(index, group);
}

bool XPButtonPropertySheet::hasReset(int index) const
{
    if (picture(index)) return true;
    return standardObject_ && standard_->hasReset(index);
}

// A reset picture is none, as in a new instance.
bool XPButtonPropertySheet::reset(int index)
{
    if (PictureProperty* p = picture(index)) {
        p->value = EmptyPixmapValue(button_);
        apply(*p, QPixmap());
        return true;
    }
    return standardObject_ && standard_->reset(index);
}

// Designer's editor would hide a type it has no editor for. Read-only properties stay hidden, as
// Designer hides them for every widget (its editor does not ask this sheet which rows to grey, so
// a shown Version would look editable); hWnd must stay hidden in any case, as reading it makes
// the button a native window.
bool XPButtonPropertySheet::isVisible(int index) const
{
    if (picture(index)) return true;
    return standardObject_ && standard_->isVisible(index);
}

void XPButtonPropertySheet::setVisible(int index, bool visible)
{
    if (standardObject_) standard_->setVisible(index, visible);
}

bool XPButtonPropertySheet::isAttribute(int index) const
{
    return standardObject_ && standard_->isAttribute(index);
}

void XPButtonPropertySheet::setAttribute(int index, bool attribute)
{
    if (standardObject_) standard_->setAttribute(index, attribute);
}

bool XPButtonPropertySheet::isEnabled(int index) const
{
    return standardObject_ && standard_->isEnabled(index);
}

QVariant XPButtonPropertySheet::property(int index) const
{
    if (const PictureProperty* p = picture(index)) {
        // A new button holds no picture; outside a form there is no pixmap value to show, and the
        // picture itself is given as it is.
        if (!p->value.isValid()) p->value = EmptyPixmapValue(button_);
        if (p->value.isValid()) return p->value;
    }
    return standardObject_ ? standard_->property(index) : QVariant();
}

void XPButtonPropertySheet::setProperty(int index, const QVariant& value)
{
    PictureProperty* p = picture(index);
    if (p) {
        const QVariant empty = EmptyPixmapValue(button_);
        if (empty.isValid() && value.metaType() == empty.metaType()) {
            p->value = value;
            apply(*p, Resolve(button_, value));
            return;
        }
        // Anything else (a picture, a QPixmap from code) goes to the button as it is and shows
        // as no file.
        p->value = empty;
    }
    if (standardObject_) standard_->setProperty(index, value);
}

bool XPButtonPropertySheet::isChanged(int index) const
{
    return standardObject_ && standard_->isChanged(index);
}

void XPButtonPropertySheet::setChanged(int index, bool changed)
{
    if (standardObject_) standard_->setChanged(index, changed);
}

XPButtonPropertySheetFactory::XPButtonPropertySheetFactory(QExtensionManager* parent)
    : QExtensionFactory(parent)
{
}

QObject* XPButtonPropertySheetFactory::createExtension(QObject* object, const QString& iid,
                                                       QObject* parent) const
{
    if (askingStandard_ || iid != Q_TYPEID(QDesignerPropertySheetExtension)) return nullptr;
    auto* button = qobject_cast<XPButton*>(object);
    if (!button) return nullptr;
    // The manager asks this factory first; while it is asked again here, this factory has no
    // sheet, so the manager goes on to Designer's own.
    askingStandard_ = true;
    QObject* standard = extensionManager()->extension(object, iid);
    askingStandard_ = false;
    if (!qobject_cast<QDesignerPropertySheetExtension*>(standard)) return nullptr;
    return new XPButtonPropertySheet(button, standard, parent);
}
