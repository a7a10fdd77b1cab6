// XPButton's Designer plugin as Designer and QUiLoader load it: what it tells the widget box, the
// widget it makes, and a form with an XPButton built by QUiLoader through it.
#include "tempdir.h"
#include "testpicture.h"
#include "xpbutton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPluginLoader>
#include <QUiLoader>
#include <QXmlStreamReader>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Loads the built plugin library and tests it in two ways: directly through
// QDesignerCustomWidgetInterface, and through a QUiLoader that builds whole forms with it.
// Plugin() hands out the library's root object as that interface, and ParseDomXml reduces the form
// fragment from domXml() to the few values the tests compare. FormLoading points its loader at the
// plugin's folder; its tests load the test form or a copy extended by WriteForm, then look up the
// child "Command1". Where a form names picture files, the loader's working directory must be set
// before Load, since relative names are resolved against it.
QDesignerCustomWidgetInterface* Plugin()
{
    // Static, so the calls share one loader and one root instance. That instance belongs to the
    // plugin library, so callers must not delete the pointer they get.
    static QPluginLoader loader(QStringLiteral(XPBUTTON_DESIGNER_PLUGIN));
    QObject* instance = loader.instance();
    EXPECT_NE(instance, nullptr) << loader.errorString().toStdString();
    // A failed load has been reported above but not stopped: qobject_cast turns a null instance,
    // or one without the interface, into null, so callers have to check before use.
    return qobject_cast<QDesignerCustomWidgetInterface*>(instance);
}

// The widget element of the plugin's form fragment: its class, name and geometry.
struct WidgetXml {
    QString className;
    QString name;
    QRect geometry;
    QString caption;
};

WidgetXml ParseDomXml(const QString& xml)
{
    WidgetXml w;
    QXmlStreamReader r(xml);
    QString property;
    int x = 0, y = 0, width = 0, height = 0;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement) continue;
        // The view refers to the reader's own data, so tag is compared before readElementText
        // moves the reader on and is not used after it.
        const QStringView tag = r.name();
        if (tag == u"widget") {
            w.className = r.attributes().value(QStringLiteral("class")).toString();
            w.name = r.attributes().value(QStringLiteral("name")).toString();
        } else if (tag == u"property") {
            // Remembered for the string element inside it: a string counts as the caption when the
            // last property opened was Caption, so one under toolTip is passed over.
            property = r.attributes().value(QStringLiteral("name")).toString();
        } else if (tag == u"x") {
            x = r.readElementText().toInt();
        } else if (tag == u"y") {
            y = r.readElementText().toInt();
        } else if (tag == u"width") {
            width = r.readElementText().toInt();
        } else if (tag == u"height") {
            height = r.readElementText().toInt();
        } else if (tag == u"string" && property == u"Caption") {
            w.caption = r.readElementText();
        }
    }
    // The loop also ends on malformed XML, because atEnd() turns true after an error; this check
    // tells that apart from a complete fragment.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    // Numbers that were not found stay 0, so a fragment without geometry gives a 0 x 0 size.
    w.geometry = QRect(x, y, width, height);
    return w;
}

TEST(DesignerPlugin, DescribesXPButtonForTheWidgetBox)
{
    QDesignerCustomWidgetInterface* plugin = Plugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->name(), "XPButton");
    EXPECT_EQ(plugin->group(), "Buttons");
    EXPECT_EQ(plugin->includeFile(), "xpbutton.h");
    EXPECT_FALSE(plugin->isContainer());
    EXPECT_FALSE(plugin->toolTip().isEmpty());
    EXPECT_FALSE(plugin->whatsThis().isEmpty());
    const QIcon icon = plugin->icon();
    ASSERT_FALSE(icon.isNull());
    // value(0) gives an invalid QSize when the icon lists no sizes, so the comparison fails
    // instead of indexing an empty list.
    EXPECT_EQ(icon.availableSizes().value(0), QSize(22, 22));

    const WidgetXml dom = ParseDomXml(plugin->domXml());
    EXPECT_EQ(dom.className, "XPButton");
    EXPECT_FALSE(dom.name.isEmpty());
    EXPECT_EQ(dom.geometry.size(), QSize(75, 23)) << "a standard push button's default size";
    EXPECT_EQ(dom.caption, "XPButton");
}

TEST(DesignerPlugin, CreatesANewInstanceOfTheProgramsOwnClass)
{
    QDesignerCustomWidgetInterface* plugin = Plugin();
    ASSERT_NE(plugin, nullptr);
    QWidget parent;
    QWidget* widget = plugin->createWidget(&parent);
    ASSERT_NE(widget, nullptr);
    // The parent owns the widget and deletes it on leaving the test, so there is no delete here.
    EXPECT_EQ(widget->parentWidget(), &parent);
    EXPECT_STREQ(widget->metaObject()->className(), "XPButton");
    // One shared library serves the plugin and this program: one meta-object, so the cast works.
    auto* button = qobject_cast<XPButton*>(widget);
    ASSERT_NE(button, nullptr);
    // A new instance's defaults, read through the meta-object as Designer reads them.
    EXPECT_EQ(widget->property("ButtonType").toInt(), 3);
    // Colours keep red in the lowest byte, so 0xFF0000 is blue.
    EXPECT_EQ(widget->property("ForeOver").toUInt(), 0xFF0000u);
    EXPECT_EQ(widget->property("FontName").toString(), "Verdana");
    EXPECT_TRUE(button->container().UserMode());
}

class FormLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing comes first, or it would drop the path added next. Without it, an XPButton
        // plugin in one of the default folders could be loaded in place of the built one.
        loader.clearPluginPaths();
        loader.addPluginPath(QFileInfo(QStringLiteral(XPBUTTON_DESIGNER_PLUGIN)).absolutePath());
    }

    std::unique_ptr<QWidget> Load(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // No parent is passed, so the unique_ptr is the form's sole owner. It is null when loading
        // fails, which callers assert on.
        std::unique_ptr<QWidget> form(loader.load(&file));
        EXPECT_NE(form, nullptr) << loader.errorString().toStdString();
        return form;
    }

    // The test form with more properties for its button, written into a folder.
    static void WriteForm(const std::string& path, const QString& properties)
    {
        QFile form(QStringLiteral(XPBUTTON_TEST_FORM));
        EXPECT_TRUE(form.open(QIODevice::ReadOnly));
        QString xml = QString::fromUtf8(form.readAll());
        const QString anchor = QStringLiteral("<property name=\"CheckBoxBehaviour\">");
        EXPECT_TRUE(xml.contains(anchor));
        // The anchor is put back behind the new properties, so the form keeps its
        // CheckBoxBehaviour. Without an anchor the text would be written unchanged, which the
        // check above reports.
        xml.replace(anchor, properties + anchor);
        testsupport::WriteFile(path, xml.toStdString());
    }

    QUiLoader loader;
};

TEST_F(FormLoading, QUiLoaderKnowsXPButtonThroughThePlugin)
{
    EXPECT_TRUE(loader.availableWidgets().contains(QStringLiteral("XPButton")));
}

TEST_F(FormLoading, AFormWithAnXPButtonLoadsWithItsProperties)
{
    std::unique_ptr<QWidget> form = Load(QStringLiteral(XPBUTTON_TEST_FORM));
    ASSERT_NE(form, nullptr);
    auto* b = form->findChild<XPButton*>(QStringLiteral("Command1"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->ButtonType(), 2);
    EXPECT_EQ(b->ColorScheme(), 2);
    EXPECT_EQ(b->BackColor(), 0x3060A0u);
    EXPECT_EQ(b->Caption(), "&Go");
    EXPECT_EQ(b->FontSize(), 12);
    EXPECT_TRUE(b->CheckBoxBehaviour());
    EXPECT_EQ(b->geometry(), QRect(10, 10, 80, 26));
    // Properties the form leaves alone keep a new instance's values.
    EXPECT_EQ(b->ForeOver(), 0xFF0000u);
    EXPECT_EQ(b->FontName(), "Verdana");

    form->show();
    QImage face(b->size(), QImage::Format_RGB32);
    b->render(&face);
    // The mask drops the alpha byte. BackColor 0x3060A0 means blue 0x30, green 0x60 and red 0xA0,
    // which QImage gives as 0xA06030.
    EXPECT_EQ(face.pixel(3, 13) & 0xFFFFFFu, 0xA06030u) << "the face in the form's back colour";
    // Each channel is the back colour plus 47: 0xA0 + 47 = 0xCF, 0x60 + 47 = 0x8F, 0x30 + 47 =
    // 0x5F.
    EXPECT_EQ(face.pixel(0, 13) & 0xFFFFFFu, 0xCF8F5Fu) << "its highlight edge";

    // The loaded control works as one made in code: a click toggles its check state.
    int clicks = 0;
    QObject::connect(b, &XPButton::Click, b, [&clicks] { ++clicks; });
    const QPoint at(40, 13);
    QMouseEvent press(QEvent::MouseButtonPress, at, b->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The last button argument lists what is still held after the event, so the release carries
    // NoButton where the press carried LeftButton.
    QMouseEvent release(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent delivers before it returns, so the count and the value can be checked right after
    // it without running an event loop.
    QApplication::sendEvent(b, &press);
    QApplication::sendEvent(b, &release);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(b->Value());
}

// Designer saves a picture as a <pixmap> naming a file relative to the form; QUiLoader, working in
// the form's folder, hands the button a QPixmap, which it takes as its picture.
TEST_F(FormLoading, APictureFileOfAFormIsOnTheFace)
{
    testsupport::TempDir dir;
    const QImage picture = TestPicture();
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.file("picture.png"))));
    WriteForm(dir.file("form.ui"),
              QStringLiteral("<property name=\"PictureNormal\"><pixmap>picture.png</pixmap></property>"
                             "<property name=\"PictureOver\"><pixmap>picture.png</pixmap></property>"
                             "<property name=\"MouseIcon\"><pixmap>picture.png</pixmap></property>"
                             "<property name=\"MousePointer\"><number>99</number></property>"));
    loader.setWorkingDirectory(QDir(QString::fromStdString(dir.path().string())));
    std::unique_ptr<QWidget> form = Load(QString::fromStdString(dir.file("form.ui")));
    ASSERT_NE(form, nullptr);
    auto* b = form->findChild<XPButton*>(QStringLiteral("Command1"));
    ASSERT_NE(b, nullptr);
    // Comparing two QImages also compares their formats, and the trip through a QPixmap may change
    // the format, so the picture is first brought back to the one TestPicture() uses.
    for (const xp::Picture& p : {b->PictureNormal(), b->PictureOver(), b->MouseIcon()})
        EXPECT_EQ(p.image.convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(b->cursor().pixmap().toImage().convertToFormat(QImage::Format_RGB32), picture);

    form->show();
    QImage face(b->size(), QImage::Format_RGB32);
    b->render(&face);
    // Cutting 8 x 8 pixels at the place the layout gives shows that the picture is drawn there
    // unscaled and whole.
    EXPECT_EQ(face.copy(b->State().PictureLeft, b->State().PictureTop, 8, 8), picture);
    EXPECT_EQ(face.pixel(3, 13) & 0xFFFFFFu, 0xA06030u) << "the rest of the face is the form's";
}

// A file that is not there gives no picture, and the rest of the form loads.
TEST_F(FormLoading, AMissingPictureFileGivesNoPicture)
{
    testsupport::TempDir dir;
    WriteForm(dir.file("form.ui"),
              QStringLiteral("<property name=\"PictureNormal\"><pixmap>missing.png</pixmap></property>"));
    loader.setWorkingDirectory(QDir(QString::fromStdString(dir.path().string())));
    std::unique_ptr<QWidget> form = Load(QString::fromStdString(dir.file("form.ui")));
    ASSERT_NE(form, nullptr);
    auto* b = form->findChild<XPButton*>(QStringLiteral("Command1"));
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->PictureNormal().isSet());
    EXPECT_EQ(b->State().PictureWidth, 0);
    EXPECT_EQ(b->Caption(), "&Go");
}

} // namespace
