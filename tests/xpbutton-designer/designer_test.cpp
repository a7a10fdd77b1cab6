// XPButton inside Qt Designer's own components, offscreen: the widget box lists it, the property
// editor shows its properties, and a form that Designer saves with it loads with QUiLoader into
// the same control, drawn the same, whether the plugin makes it or it is only constructed and set
// up by the form, as uic's code does.
#include "xpbutton.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QMetaProperty>
#include <QSet>
#include <QTreeView>
#include <QUiLoader>
#include <QtDesigner/QDesignerComponents>
#include <QtDesigner/QtDesigner>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace {

// What Designer's workbench sets up: the core with its plugins, a widget box and a property
// editor. Made once: Designer's components are not meant to be built twice in one process.
struct Designer {
    Designer()
    {
        // Designer looks for plugins in <library path>/designer.
        QCoreApplication::addLibraryPath(QFileInfo(QStringLiteral(XPBUTTON_DESIGNER_PLUGIN))
                                             .absoluteDir()
                                             .absoluteFilePath(QStringLiteral("..")));
        QDesignerComponents::initializeResources();
        core = QDesignerComponents::createFormEditor(nullptr);
        QDesignerComponents::initializePlugins(core);
        widgetBox = QDesignerComponents::createWidgetBox(core, nullptr);
        core->setWidgetBox(widgetBox);
        propertyEditor = QDesignerComponents::createPropertyEditor(core, nullptr);
        core->setPropertyEditor(propertyEditor);
        core->setObjectInspector(QDesignerComponents::createObjectInspector(core, nullptr));
        new QDesignerIntegration(core, core);
    }

    static Designer& Instance()
    {
        static Designer* designer = new Designer;
        return *designer;
    }

    // The widget box's entry for XPButton, as a drop from the box puts it into a form.
    QString BoxEntry() const
    {
        for (int c = 0; c < widgetBox->categoryCount(); ++c) {
            const QDesignerWidgetBoxInterface::Category category = widgetBox->category(c);
            for (int w = 0; w < category.widgetCount(); ++w)
                if (category.widget(w).name() == QStringLiteral("XPButton"))
                    return category.widget(w).domXml();
        }
        return {};
    }

    // A new form window holding one XPButton from the widget box, named Command1.
    QDesignerFormWindowInterface* NewForm()
    {
        QString widget = BoxEntry();
        const qsizetype from = widget.indexOf(QStringLiteral("<widget"));
        const qsizetype to = widget.lastIndexOf(QStringLiteral("</widget>"));
        EXPECT_TRUE(from >= 0 && to > from) << widget.toStdString();
        widget = widget.mid(from, to + 9 - from)
                     .replace(QStringLiteral("name=\"xpButton\""), QStringLiteral("name=\"Command1\""));
        QDesignerFormWindowInterface* form = core->formWindowManager()->createFormWindow(nullptr);
        form->setContents(QStringLiteral(R"(<ui version="4.0"><class>Form</class>
<widget class="QWidget" name="Form">
 <property name="geometry"><rect><x>0</x><y>0</y><width>200</width><height>100</height></rect></property>
 %1
</widget></ui>)")
                              .arg(widget));
        core->formWindowManager()->setActiveFormWindow(form);
        return form;
    }

    QDesignerFormEditorInterface* core = nullptr;
    QDesignerWidgetBoxInterface* widgetBox = nullptr;
    QDesignerPropertyEditorInterface* propertyEditor = nullptr;
};

XPButton* ButtonOf(QDesignerFormWindowInterface* form)
{
    return form->mainContainer()->findChild<XPButton*>(QStringLiteral("Command1"));
}

// Every property name in the property editor's tree, its groups and sub-properties included.
QSet<QString> ShownProperties(QDesignerPropertyEditorInterface* editor)
{
    QSet<QString> names;
    for (QTreeView* view : editor->findChildren<QTreeView*>()) {
        QAbstractItemModel* model = view->model();
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                names.insert(index.data().toString());
                walk(index);
            }
        };
        walk(QModelIndex());
    }
    return names;
}

// Builds forms as QUiLoader does, through the plugin, or as code from uic does: the control only
// constructed, then the form's setters.
class FormLoader : public QUiLoader {
public:
    explicit FormLoader(bool constructOnly) : constructOnly_(constructOnly)
    {
        clearPluginPaths();
        addPluginPath(QFileInfo(QStringLiteral(XPBUTTON_DESIGNER_PLUGIN)).absolutePath());
    }

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override
    {
        if (!constructOnly_ || className != QStringLiteral("XPButton"))
            return QUiLoader::createWidget(className, parent, name);
        auto* button = new XPButton(parent);
        button->setObjectName(name);
        return button;
    }

    std::unique_ptr<QWidget> Load(QByteArray form)
    {
        QBuffer buffer(&form);
        buffer.open(QIODevice::ReadOnly);
        std::unique_ptr<QWidget> widget(load(&buffer));
        EXPECT_NE(widget, nullptr) << errorString().toStdString();
        return widget;
    }

private:
    bool constructOnly_;
};

// The corners outside a shaped face keep the fill.
QImage Face(XPButton* b)
{
    QImage image(b->size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    b->render(&image);
    return image;
}

TEST(XPButtonInDesigner, TheWidgetBoxListsItWithIconTooltipAndDefaultSize)
{
    Designer& d = Designer::Instance();
    bool listed = false;
    for (int c = 0; c < d.widgetBox->categoryCount(); ++c) {
        const QDesignerWidgetBoxInterface::Category category = d.widgetBox->category(c);
        for (int w = 0; w < category.widgetCount(); ++w) {
            if (category.widget(w).name() != QStringLiteral("XPButton")) continue;
            listed = true;
            EXPECT_EQ(category.name(), "Buttons");
            EXPECT_TRUE(category.widget(w).domXml().contains(QStringLiteral("<width>75</width>")));
        }
    }
    EXPECT_TRUE(listed);

    QDesignerWidgetDataBaseInterface* db = d.core->widgetDataBase();
    const int index = db->indexOfClassName(QStringLiteral("XPButton"));
    ASSERT_GE(index, 0);
    QDesignerWidgetDataBaseItemInterface* item = db->item(index);
    EXPECT_TRUE(item->isCustom());
    EXPECT_FALSE(item->icon().isNull());
    EXPECT_FALSE(item->toolTip().isEmpty());
    EXPECT_EQ(item->includeFile(), "xpbutton.h");
}

// Designer has no editor for the picture type, and shows no read-only property: hWnd would make
// the control a native window just by being shown.
const QSet<QString> kNotInEditor = {"MouseIcon", "PictureNormal", "PictureOver", "hWnd", "Version"};

TEST(XPButtonInDesigner, ThePropertyEditorShowsItsProperties)
{
    Designer& d = Designer::Instance();
    QDesignerFormWindowInterface* form = d.NewForm();
    XPButton* b = ButtonOf(form);
    ASSERT_NE(b, nullptr);
    form->clearSelection();
    form->selectWidget(b, true);
    d.propertyEditor->setObject(b);

    const QSet<QString> shown = ShownProperties(d.propertyEditor);
    ASSERT_TRUE(shown.contains(QStringLiteral("XPButton"))) << "no group of the control's own properties";
    const QMetaObject& mo = XPButton::staticMetaObject;
    QSet<QString> missing;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QString name = QString::fromLatin1(mo.property(i).name());
        if (!shown.contains(name)) missing.insert(name);
    }
    EXPECT_EQ(missing, kNotInEditor);
    delete form;
}

struct Setting {
    const char* name;
    QVariant value;
};

TEST(XPButtonInDesigner, AFormSavedByDesignerLoadsWithQUiLoaderAsDesignerShowedIt)
{
    Designer& d = Designer::Instance();
    QDesignerFormWindowInterface* form = d.NewForm();
    XPButton* inDesigner = ButtonOf(form);
    ASSERT_NE(inDesigner, nullptr);
    // Each through the form's cursor, as the property editor sets a value, so Designer marks it
    // for saving.
    const Setting settings[] = {
        {"ButtonType", 2},           {"ColorScheme", 2},       {"BackColor", 0x3060A0u},
        {"ForeColor", 0x00FFFFu},    {"Caption", "&Save"},     {"FontSize", 11},
        {"FontBold", true},          {"SoftBevel", true},      {"SpecialEffect", 1},
        {"CheckBoxBehaviour", true}, {"Value", true},          {"ShowFocusRect", false},
        {"MousePointer", 2},         {"PicturePosition", 2},   {"ImageIndex", 3},
        {"UseGreyscale", true},      {"MaskColor", 0x00FF00u}, {"BackOver", 0x404040u},
        {"ForeOver", 0x0000FFu},     {"FontItalic", true},     {"FontUnderline", true},
        {"FontName", "DejaVu Sans"}, {"UseMaskColor", false},  {"Enabled", false},
    };
    for (const Setting& s : settings) {
        form->cursor()->setWidgetProperty(inDesigner, QString::fromLatin1(s.name), s.value);
        EXPECT_EQ(inDesigner->property(s.name), s.value) << s.name << " not set in Designer";
    }

    const QByteArray saved = form->contents().toUtf8();
    FormLoader loader(false);
    std::unique_ptr<QWidget> loaded = loader.Load(saved);
    ASSERT_NE(loaded, nullptr);
    auto* b = loaded->findChild<XPButton*>(QStringLiteral("Command1"));
    ASSERT_NE(b, nullptr) << saved.toStdString();
    for (const Setting& s : settings)
        EXPECT_EQ(b->property(s.name), s.value) << s.name << " did not come back from\n"
                                                << saved.toStdString();
    EXPECT_EQ(b->size(), inDesigner->size());

    loaded->show();
    EXPECT_EQ(Face(b), Face(inDesigner)) << "the loaded face differs from the one Designer showed";
    delete form;
}

// Every property of the control, by name, as text (a picture only as set or not).
std::map<std::string, std::string> Properties(const XPButton& b)
{
    std::map<std::string, std::string> values;
    const QMetaObject& mo = XPButton::staticMetaObject;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        if (std::strcmp(p.name(), "hWnd") == 0) continue;
        const QVariant v = p.read(&b);
        if (v.metaType() == QMetaType::fromType<xp::Picture>())
            values[p.name()] = v.value<xp::Picture>().isSet() ? "picture" : "none";
        else if (v.metaType() == QMetaType::fromType<QFont>())
            values[p.name()] = v.value<QFont>().toString().toStdString();
        else
            values[p.name()] = v.toString().toStdString();
    }
    return values;
}

TEST(XPButtonInDesigner, AButtonFromTheWidgetBoxIsTheSameWhetherUicOrQUiLoaderBuildsIt)
{
    Designer& d = Designer::Instance();
    QDesignerFormWindowInterface* form = d.NewForm();
    XPButton* inDesigner = ButtonOf(form);
    ASSERT_NE(inDesigner, nullptr);
    EXPECT_EQ(inDesigner->ButtonType(), 3);
    EXPECT_EQ(inDesigner->Caption(), "XPButton");
    EXPECT_EQ(inDesigner->BackColor(), 0xFFFFFFu);
    form->cursor()->setWidgetProperty(inDesigner, QStringLiteral("Caption"), QStringLiteral("&Open"));
    const QByteArray saved = form->contents().toUtf8();
    delete form;

    FormLoader viaPlugin(false);
    FormLoader constructOnly(true);
    std::unique_ptr<QWidget> one = viaPlugin.Load(saved);
    std::unique_ptr<QWidget> other = constructOnly.Load(saved);
    ASSERT_TRUE(one && other);
    auto* made = one->findChild<XPButton*>(QStringLiteral("Command1"));
    auto* constructed = other->findChild<XPButton*>(QStringLiteral("Command1"));
    ASSERT_TRUE(made && constructed);
    EXPECT_EQ(made->Caption(), "&Open");
    EXPECT_TRUE(constructed->Enabled()) << "a constructed control holds false until the form says otherwise";
    EXPECT_EQ(constructed->ForeColor(), 0x80000012u) << "the system button text, by reference";
    EXPECT_EQ(Properties(*constructed), Properties(*made)) << saved.toStdString();
    one->show();
    other->show();
    EXPECT_EQ(Face(constructed), Face(made));
}

} // namespace
