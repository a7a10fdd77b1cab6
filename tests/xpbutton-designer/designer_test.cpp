// XPButton inside Qt Designer's own components, offscreen: the widget box lists it, the property
// editor shows its properties, and a form that Designer saves with it loads with QUiLoader into
// the same control, drawn the same.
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

#include <functional>
#include <memory>

namespace {

// What Designer's workbench sets up: the core with its plugins, a widget box and a property
// editor. Made once: Designer's components are not meant to be built twice in one process.
struct Designer {
    Designer()
    {
        // Designer looks for plugins in <library path>/designer.
        QCoreApplication::addLibraryPath(
            QFileInfo(QStringLiteral(XPBUTTON_DESIGNER_PLUGIN)).absoluteDir().absoluteFilePath(QStringLiteral("..")));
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

    // A new form window holding one XPButton named Command1, 80 x 26.
    QDesignerFormWindowInterface* NewForm()
    {
        QDesignerFormWindowInterface* form = core->formWindowManager()->createFormWindow(nullptr);
        form->setContents(QStringLiteral(R"(<ui version="4.0"><class>Form</class>
<widget class="QWidget" name="Form">
 <property name="geometry"><rect><x>0</x><y>0</y><width>200</width><height>100</height></rect></property>
 <widget class="XPButton" name="Command1">
  <property name="geometry"><rect><x>10</x><y>10</y><width>80</width><height>26</height></rect></property>
 </widget>
</widget></ui>)"));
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

QImage Face(XPButton* b)
{
    QImage image(b->size(), QImage::Format_RGB32);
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
        {"ButtonType", 2},          {"ColorScheme", 2},       {"BackColor", 0x3060A0u},
        {"ForeColor", 0x00FFFFu},   {"Caption", "&Save"},     {"FontSize", 11},
        {"FontBold", true},         {"SoftBevel", true},      {"SpecialEffect", 1},
        {"CheckBoxBehaviour", true}, {"Value", true},         {"ShowFocusRect", false},
        {"MousePointer", 2},        {"PicturePosition", 2},  {"ImageIndex", 3},
        {"UseGreyscale", true},     {"MaskColor", 0x00FF00u}, {"BackOver", 0x404040u},
        {"ForeOver", 0x0000FFu},    {"FontItalic", true},     {"FontUnderline", true},
        {"FontName", "DejaVu Sans"}, {"UseMaskColor", false}, {"Enabled", false},
    };
    for (const Setting& s : settings) {
        form->cursor()->setWidgetProperty(inDesigner, QString::fromLatin1(s.name), s.value);
        EXPECT_EQ(inDesigner->property(s.name), s.value) << s.name << " not set in Designer";
    }

    QByteArray saved = form->contents().toUtf8();
    QBuffer buffer(&saved);
    buffer.open(QIODevice::ReadOnly);
    QUiLoader loader;
    loader.clearPluginPaths();
    loader.addPluginPath(QFileInfo(QStringLiteral(XPBUTTON_DESIGNER_PLUGIN)).absolutePath());
    std::unique_ptr<QWidget> loaded(loader.load(&buffer));
    ASSERT_NE(loaded, nullptr) << loader.errorString().toStdString();
    auto* b = loaded->findChild<XPButton*>(QStringLiteral("Command1"));
    ASSERT_NE(b, nullptr) << saved.toStdString();
    for (const Setting& s : settings)
        EXPECT_EQ(b->property(s.name), s.value) << s.name << " did not come back from\n" << saved.toStdString();
    EXPECT_EQ(b->size(), inDesigner->size());

    loaded->show();
    EXPECT_EQ(Face(b), Face(inDesigner)) << "the loaded face differs from the one Designer showed";
    delete form;
}

} // namespace
