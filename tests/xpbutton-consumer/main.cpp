// Uses an installed XPButton from outside its project: sets a classic button up in its own
// colours, renders it into an image and checks the face, a property set through the meta-object
// system, a click, a Designer form compiled by uic (with a picture from the program's resources),
// and that the package's version is the control's.
#include "ui_form.h"

#include <xpbutton/xpbutton.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#ifdef XPBUTTON_DESIGNER_PLUGINS
#include <QFile>
#include <QUiLoader>
#endif

#include <cstdio>
#include <memory>
#include <string>

namespace {

int failures = 0;

void Check(bool ok, const std::string& what)
{
    if (ok) return;
    std::fprintf(stderr, "xpbutton-consumer: %s\n", what.c_str());
    ++failures;
}

std::string Hex(QRgb c)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(c & 0xFFFFFFu));
    return text;
}

void CheckPixel(const QImage& image, int x, int y, QRgb expected, const char* what)
{
    const QRgb got = image.pixel(x, y) & 0xFFFFFFu;
    Check(got == (expected & 0xFFFFFFu), std::string(what) + " at (" + std::to_string(x) + ", " +
                                             std::to_string(y) + ") is " + Hex(got) + ", expected " +
                                             Hex(expected));
}

QImage Render(XPButton& b)
{
    QImage image(b.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    b.render(&image);
    return image;
}

void Send(QWidget* w, QEvent::Type type, QPoint at)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QWidget window;
    window.resize(120, 60);
    auto* b = new XPButton(&window);
    b->setObjectName(QStringLiteral("Command1"));
    b->InitProperties();
    Check(b->Caption() == QStringLiteral("Command1"), "a new instance is not captioned with its name");
    Check(b->ButtonType() == 3, "a new instance is not of type 3");

    // A classic type-2 face in the button's own colours: red A0, green 60, blue 30 on black text.
    b->setButtonType(2);
    b->setColorScheme(2);
    b->setBackColor(0x3060A0);
    b->setForeColor(0x000000);
    b->setCaption(QStringLiteral("&Go"));
    b->setGeometry(10, 10, 80, 26);
    window.show();
    QApplication::processEvents();

    const QImage face = Render(*b);
    Check(face.size() == QSize(80, 26), "the rendered face is not 80 x 26");
    CheckPixel(face, 3, 13, qRgb(0xA0, 0x60, 0x30), "the face");
    CheckPixel(face, 0, 13, qRgb(0xCF, 0x8F, 0x5F), "the highlight edge (face + 47)");
    CheckPixel(face, 79, 13, qRgb(0, 0, 0), "the dark edge (face - 192)");
    int dark = 0;
    for (int y = 4; y < 22; ++y)
        for (int x = 8; x < 72; ++x)
            if (qGray(face.pixel(x, y)) < 50) ++dark;
    Check(dark > 10, "no caption drawn: " + std::to_string(dark) + " dark pixels");

    // Through the meta-object system, as Designer and style sheets set it.
    Check(b->setProperty("BackColor", QVariant::fromValue(quint32{0x00FF00})), "BackColor cannot be set");
    CheckPixel(Render(*b), 3, 13, qRgb(0x00, 0xFF, 0x00), "the face after BackColor was set by name");
    Check(b->property("ButtonType").toInt() == 2, "ButtonType does not read back by name");

    int clicks = 0;
    QObject::connect(b, &XPButton::Click, b, [&clicks] { ++clicks; });
    Send(b, QEvent::MouseButtonPress, QPoint(40, 13));
    Send(b, QEvent::MouseButtonRelease, QPoint(40, 13));
    Check(clicks == 1, "a left click raised Click " + std::to_string(clicks) + " times");

    QWidget* asWidget = b;
    Check(qobject_cast<XPButton*>(asWidget) == b, "qobject_cast does not find the XPButton");
    Check(window.findChild<XPButton*>(QStringLiteral("Command1")) == b,
          "findChild does not find the XPButton");
    Check(XPButton::Version() == QStringLiteral(XPBUTTON_PACKAGE_VERSION),
          "the control's version " + XPButton::Version().toStdString() + " is not the package's " +
              XPBUTTON_PACKAGE_VERSION);

    // The form's button as uic sets it up: constructed, then the setters the form names. A
    // button from Designer's widget box carries a new instance's values in the form.
    QWidget formHost;
    Ui::Form form;
    form.setupUi(&formHost);
    XPButton* fromForm = form.Command1;
    Check(fromForm->ButtonType() == 2 && fromForm->ColorScheme() == 2, "the form's type or scheme");
    Check(fromForm->Caption() == QStringLiteral("&Go") && fromForm->FontSize() == 12,
          "the form's caption or font size");
    Check(fromForm->Enabled() && fromForm->ForeOver() == 0xFF0000u, "a new instance's values from the form");
    formHost.show();
    QApplication::processEvents();
    const QImage formFace = Render(*fromForm);
    CheckPixel(formFace, 3, 13, qRgb(0xA0, 0x60, 0x30), "the form's face");
    // uic's code hands the form's picture over as a QPixmap of the resource.
    const QImage picture =
        QImage(QStringLiteral(":/consumer/picture.png")).convertToFormat(QImage::Format_RGB32);
    Check(!picture.isNull(), "the form's picture is not among the program's resources");
    Check(fromForm->PictureNormal().isSet(), "the form's picture did not reach the button");
    const xp::XPButtonState& state = fromForm->State();
    Check(formFace.copy(state.PictureLeft, state.PictureTop, picture.width(), picture.height()) == picture,
          "the form's picture is not on the face");
    Send(fromForm, QEvent::MouseButtonPress, QPoint(40, 13));
    Send(fromForm, QEvent::MouseButtonRelease, QPoint(40, 13));
    Check(fromForm->CheckBoxBehaviour() && fromForm->Value(),
          "a click did not check the form's check-box button");

#ifdef XPBUTTON_DESIGNER_PLUGINS
    // The same form through the installed plugin: the widget it makes is of this program's own
    // class, as both use the one installed library.
    QUiLoader loader;
    loader.clearPluginPaths();
    loader.addPluginPath(QStringLiteral(XPBUTTON_DESIGNER_PLUGINS));
    Check(loader.availableWidgets().contains(QStringLiteral("XPButton")), "QUiLoader does not know XPButton");
    QFile file(QStringLiteral(XPBUTTON_FORM));
    Check(file.open(QIODevice::ReadOnly), "form.ui cannot be read");
    const std::unique_ptr<QWidget> loaded(loader.load(&file));
    auto* viaPlugin = loaded ? loaded->findChild<XPButton*>(QStringLiteral("Command1")) : nullptr;
    Check(viaPlugin != nullptr,
          "the form has no XPButton through the plugin: " + loader.errorString().toStdString());
    if (viaPlugin) {
        Check(viaPlugin->ButtonType() == 2 && viaPlugin->Caption() == QStringLiteral("&Go") &&
                  viaPlugin->BackColor() == 0x3060A0u,
              "the form's values through the plugin");
        Check(viaPlugin->PictureNormal().image.convertToFormat(QImage::Format_RGB32) == picture,
              "the form's picture through the plugin");
    }
#endif

    if (failures == 0) std::puts("xpbutton-consumer: ok");
    return failures == 0 ? 0 : 1;
}
