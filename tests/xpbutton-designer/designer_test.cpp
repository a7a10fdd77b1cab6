// XPButton inside Qt Designer's own components, offscreen: the widget box lists it, the property
// editor shows its properties (the pictures as pixmaps), and a form that Designer saves with it
// loads with QUiLoader into the same control, drawn the same, whether the plugin makes it or it is
// only constructed and set up by the form, as uic's code does.
#include "tempdir.h"
#include "testpicture.h"
#include "xpbutton.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMetaProperty>
#include <QSet>
#include <QTreeView>
#include <QUiLoader>
#include <QUndoStack>
#include <QXmlStreamReader>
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

    // A new form window holding one XPButton from the widget box, named Command1, with the
    // properties given (as .ui elements) added to the box's; the form's file, when given, is
    // where Designer takes relative paths from.
    QDesignerFormWindowInterface* NewForm(const QString& properties = QString(),
                                          const QString& fileName = QString())
    {
        QString widget = BoxEntry();
        const qsizetype from = widget.indexOf(QStringLiteral("<widget"));
        const qsizetype to = widget.lastIndexOf(QStringLiteral("</widget>"));
        EXPECT_TRUE(from >= 0 && to > from) << widget.toStdString();
        widget = widget.mid(from, to - from)
                     .replace(QStringLiteral("name=\"xpButton\""), QStringLiteral("name=\"Command1\"")) +
                 properties + QStringLiteral("</widget>");
        QDesignerFormWindowInterface* form = core->formWindowManager()->createFormWindow(nullptr);
        if (!fileName.isEmpty()) form->setFileName(fileName);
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

// The rows of the property editor's trees that show the property of that name.
QList<QModelIndex> RowsOf(QDesignerPropertyEditorInterface* editor, const QString& name)
{
    QList<QModelIndex> rows;
    for (QTreeView* view : editor->findChildren<QTreeView*>()) {
        QAbstractItemModel* model = view->model();
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                if (index.data().toString() == name) rows.append(index);
                walk(index);
            }
        };
        walk(QModelIndex());
    }
    return rows;
}

QDesignerPropertySheetExtension* SheetOf(QObject* object)
{
    return qt_extension<QDesignerPropertySheetExtension*>(Designer::Instance().core->extensionManager(),
                                                          object);
}

// The type in which Designer's own sheet gives a pixmap property (a QLabel's pixmap), that is
// the type its editor offers the pixmap chooser for and its forms save as <pixmap>.
QMetaType DesignerPixmapType(QDesignerFormWindowInterface* form)
{
    QLabel label(form->mainContainer());
    QDesignerPropertySheetExtension* sheet = SheetOf(&label);
    if (!sheet) return {};
    return sheet->property(sheet->indexOf(QStringLiteral("pixmap"))).metaType();
}

const char* const kPictureProperties[] = {"PictureNormal", "PictureOver", "MouseIcon"};

// Every property is in the editor but the read-only ones, which Designer hides for every widget;
// hWnd must stay hidden anyway, as reading it would make the control a native window.
TEST(XPButtonInDesigner, ThePropertyEditorShowsItsPropertiesThePicturesAsPixmaps)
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
    QStringList missing;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QString name = QString::fromLatin1(mo.property(i).name());
        if (!shown.contains(name)) missing.append(name);
    }
    EXPECT_EQ(missing.join(u' ').toStdString(), "hWnd Version");
    for (const char* readOnly : {"x", "frameGeometry", "isActiveWindow"})
        EXPECT_FALSE(shown.contains(QString::fromLatin1(readOnly)))
            << "Designer shows read-only " << readOnly;

    const QMetaType pixmapType = DesignerPixmapType(form);
    ASSERT_TRUE(pixmapType.isValid());
    QDesignerPropertySheetExtension* sheet = SheetOf(b);
    ASSERT_NE(sheet, nullptr);
    for (const char* name : kPictureProperties) {
        const int index = sheet->indexOf(QString::fromLatin1(name));
        EXPECT_EQ(sheet->property(index).metaType(), pixmapType) << name;
        EXPECT_TRUE(sheet->isEnabled(index)) << name;
        EXPECT_TRUE(sheet->hasReset(index)) << name;
        EXPECT_FALSE(sheet->isChanged(index)) << name << " is saved with a new button";
        for (const QModelIndex& row : RowsOf(d.propertyEditor, QString::fromLatin1(name)))
            EXPECT_TRUE(row.flags() & Qt::ItemIsEnabled) << name << " is greyed";
    }

    // Neither showing the properties nor saving the form asked for the window handle.
    EXPECT_FALSE(form->contents().isEmpty());
    EXPECT_FALSE(b->testAttribute(Qt::WA_NativeWindow));
    EXPECT_EQ(b->internalWinId(), 0u);
    delete form;
}

QString PixmapProperty(const char* name, const QString& path)
{
    return QStringLiteral("<property name=\"%1\"><pixmap>%2</pixmap></property>")
        .arg(QString::fromLatin1(name), path.toHtmlEscaped());
}

// The text of the <pixmap> that a saved form gives the property, "-" when it has none.
std::string SavedPixmap(const QByteArray& form, const char* name)
{
    QXmlStreamReader r(form);
    QString property;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement) continue;
        if (r.name() == u"property")
            property = r.attributes().value(QStringLiteral("name")).toString();
        else if (r.name() == u"pixmap" && property == QLatin1String(name))
            return r.readElementText().toStdString();
    }
    return "-";
}

xp::Picture PictureOf(const XPButton& b, const char* name)
{
    return b.property(name).value<xp::Picture>();
}

QImage PictureOnFace(XPButton* b)
{
    return Face(b).copy(b->State().PictureLeft, b->State().PictureTop, 8, 8);
}

// A form that names a picture file: Designer gives the file to the sheet, which puts the picture
// on the button; the saved form names the file again, relative to the form, and QUiLoader,
// working in the form's folder, loads the same picture.
TEST(XPButtonInDesigner, APictureFileOfAFormReachesTheButtonAndIsSavedForQUiLoader)
{
    testsupport::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    const QImage picture = TestPicture();
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/picture.png")));
    for (const char* name : kPictureProperties) {
        SCOPED_TRACE(name);
        Designer& d = Designer::Instance();
        QDesignerFormWindowInterface* form =
            d.NewForm(PixmapProperty(name, folder + QStringLiteral("/picture.png")),
                      folder + QStringLiteral("/form.ui"));
        XPButton* inDesigner = ButtonOf(form);
        ASSERT_NE(inDesigner, nullptr);
        EXPECT_EQ(PictureOf(*inDesigner, name).image.convertToFormat(QImage::Format_RGB32), picture);
        QDesignerPropertySheetExtension* sheet = SheetOf(inDesigner);
        EXPECT_TRUE(sheet->isChanged(sheet->indexOf(QString::fromLatin1(name))));

        const QByteArray saved = form->contents().toUtf8();
        EXPECT_EQ(SavedPixmap(saved, name), "picture.png") << saved.toStdString();
        FormLoader loader(false);
        loader.setWorkingDirectory(QDir(folder));
        std::unique_ptr<QWidget> loaded = loader.Load(saved);
        ASSERT_NE(loaded, nullptr);
        auto* b = loaded->findChild<XPButton*>(QStringLiteral("Command1"));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(PictureOf(*b, name).image.convertToFormat(QImage::Format_RGB32), picture);
        EXPECT_EQ(Properties(*b), Properties(*inDesigner));
        EXPECT_TRUE(loaded->findChildren<QLabel*>().isEmpty()) << "the form saved a widget of its own";
        loaded->show();
        EXPECT_EQ(Face(b), Face(inDesigner));
        delete form;
    }
}

// Designer's preview builds the form anew from what it would save, handing the button the picture
// as a pixmap.
TEST(XPButtonInDesigner, ThePreviewShowsThePicture)
{
    testsupport::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    const QImage picture = TestPicture();
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/picture.png")));
    Designer& d = Designer::Instance();
    QDesignerFormWindowInterface* form =
        d.NewForm(PixmapProperty("PictureNormal", folder + QStringLiteral("/picture.png")),
                  folder + QStringLiteral("/form.ui"));
    XPButton* b = ButtonOf(form);
    ASSERT_NE(b, nullptr);
    const QImage preview = d.core->formWindowManager()->createPreviewPixmap().toImage();
    ASSERT_FALSE(preview.isNull());
    const QPoint at = b->geometry().topLeft() + QPoint(b->State().PictureLeft, b->State().PictureTop);
    EXPECT_EQ(preview.copy(QRect(at, picture.size())).convertToFormat(QImage::Format_RGB32), picture);
    delete form;
}

// The editor's way: a value set through the form's cursor, then reset, then undone.
TEST(XPButtonInDesigner, APictureSetResetAndUndoneInTheEditorChangesTheFace)
{
    testsupport::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    const QImage picture = TestPicture();
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/picture.png")));
    Designer& d = Designer::Instance();
    // A form with a picture gives the value Designer's chooser would give.
    QDesignerFormWindowInterface* source =
        d.NewForm(PixmapProperty("PictureNormal", folder + QStringLiteral("/picture.png")));
    QDesignerPropertySheetExtension* sourceSheet = SheetOf(ButtonOf(source));
    const QVariant chosen = sourceSheet->property(sourceSheet->indexOf(QStringLiteral("PictureNormal")));

    QDesignerFormWindowInterface* form = d.NewForm(QString(), folder + QStringLiteral("/form.ui"));
    XPButton* b = ButtonOf(form);
    ASSERT_NE(b, nullptr);
    form->mainContainer()->show();
    const QImage bare = Face(b);
    QDesignerPropertySheetExtension* sheet = SheetOf(b);
    const int index = sheet->indexOf(QStringLiteral("PictureNormal"));

    form->cursor()->setWidgetProperty(b, QStringLiteral("PictureNormal"), chosen);
    EXPECT_TRUE(sheet->isChanged(index));
    EXPECT_EQ(sheet->property(index), chosen);
    EXPECT_EQ(PictureOnFace(b), picture);
    EXPECT_NE(Face(b), bare);
    EXPECT_EQ(SavedPixmap(form->contents().toUtf8(), "PictureNormal"), "picture.png");

    form->cursor()->resetWidgetProperty(b, QStringLiteral("PictureNormal"));
    EXPECT_FALSE(b->PictureNormal().isSet());
    EXPECT_FALSE(sheet->isChanged(index));
    EXPECT_EQ(Face(b), bare);
    EXPECT_EQ(SavedPixmap(form->contents().toUtf8(), "PictureNormal"), "-");

    form->commandHistory()->undo();
    EXPECT_EQ(PictureOnFace(b), picture);
    form->commandHistory()->undo();
    EXPECT_FALSE(b->PictureNormal().isSet());
    EXPECT_EQ(Face(b), bare);
    delete form;
    delete source;
}

// A file that is not there leaves the button without a picture, as a QLabel without a pixmap;
// the form keeps naming it.
TEST(XPButtonInDesigner, AMissingPictureFileLeavesNoPicture)
{
    testsupport::TempDir dir;
    QDesignerFormWindowInterface* form = Designer::Instance().NewForm(
        PixmapProperty("PictureNormal", QString::fromStdString(dir.file("missing.png"))),
        QString::fromStdString(dir.file("form.ui")));
    XPButton* b = ButtonOf(form);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->PictureNormal().isSet());
    EXPECT_EQ(SavedPixmap(form->contents().toUtf8(), "PictureNormal"), "missing.png");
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
