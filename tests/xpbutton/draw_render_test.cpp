// The render tool, run as a separate program: each state's PNG holds exactly the surface that a
// real XPButton draws in that state, with the window shape as alpha.
#include "xpbutton.h"
#include "xpdraw.h"
#include "xptestsupport.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef XPBUTTON_RENDER_TOOL
#error "the build passes the path of xpbutton-render"
#endif

namespace {

// One set of property values, fed to the tool by toolArgs and to a local control by drawHere, so
// that the two pictures can be compared. A new property has to be added in both.
struct Props {
    int type = 3;
    int scheme = 3;
    QSize size{75, 23};
    QString caption = QStringLiteral("&Save");
    QString family = QStringLiteral("DejaVu Sans");
    int points = 9;
    // Without a value neither side mentions the property: the option is left off the command line
    // and the setter is not called, so each keeps its default.
    std::optional<quint32> backColor, foreColor;
    QString picture;
    std::optional<int> position, effect;
    bool soft = false;
};

QStringList toolArgs(const Props& p, const QString& state, const QString& out)
{
    QStringList a{
        QStringLiteral("--type"),    QString::number(p.type),
        QStringLiteral("--scheme"),  QString::number(p.scheme),
        QStringLiteral("--size"),    QStringLiteral("%1x%2").arg(p.size.width()).arg(p.size.height()),
        QStringLiteral("--state"),   state,
        QStringLiteral("--caption"), p.caption,
        QStringLiteral("--font"),    QStringLiteral("%1,%2").arg(p.family).arg(p.points),
        QStringLiteral("-o"),        out};
    // The back colour goes out as six hex digits and the fore colour in decimal, so the tool has
    // to read both notations: 0x406080 is sent as 0x406080, but 0x0000FF as 255.
    if (p.backColor)
        a << QStringLiteral("--back-color")
          << QStringLiteral("0x%1").arg(*p.backColor, 6, 16, QLatin1Char('0'));
    if (p.foreColor) a << QStringLiteral("--fore-color") << QString::number(*p.foreColor);
    if (!p.picture.isEmpty()) a << QStringLiteral("--picture") << p.picture;
    if (p.position) a << QStringLiteral("--picture-position") << QString::number(*p.position);
    if (p.effect) a << QStringLiteral("--special-effect") << QString::number(*p.effect);
    if (p.soft) a << QStringLiteral("--soft-bevel");
    return a;
}

// Gives the tool's exit code, or -1 when it did not start or crashed. No test here expects -1, so
// a crash cannot pass for a refusal.
int runTool(const QStringList& args)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(XPBUTTON_RENDER_TOOL), args);
    if (!tool.waitForFinished(-1)) return -1;
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

// The same face drawn here on a real control, with the state reached through its own events.
struct Reference {
    QImage surface;
    QRegion shape;
};

// Builds the control from the same Props, shows it, then drives it to the wanted state: default
// through the container, hover and down by mouse events, focus by a focus event, disabled by
// setEnabled. Any other name, such as up, leaves it at rest.
Reference drawHere(const Props& p, const QString& state)
{
    xptest::FakeContainer container;
    container.displayName.clear();
    container.displayAsDefault = state == QLatin1String("default");
    xptest::FakePointer pointer;
    // The host is declared after the container and the pointer and owns the button as its parent,
    // so the button is destroyed while both still exist.
    QWidget host;
    host.setAttribute(Qt::WA_ShowWithoutActivating);
    auto* b = new XPButton(&host, &container, &pointer);
    b->InitProperties();
    b->setCaption(p.caption);
    QFont f(p.family);
    f.setPointSize(p.points);
    b->setFont(f);
    if (p.backColor) b->setBackColor(*p.backColor);
    if (p.foreColor) b->setForeColor(*p.foreColor);
    b->setColorScheme(p.scheme);
    b->setSoftBevel(p.soft);
    if (p.position) b->setPicturePosition(*p.position);
    if (p.effect) b->setSpecialEffect(*p.effect);
    if (!p.picture.isEmpty()) b->setPictureNormal(XPButton::PictureFromImage(QImage(p.picture)));
    b->setButtonType(p.type);
    b->setGeometry(QRect(QPoint(0, 0), p.size));
    // A control does not redraw while hidden, so it is shown before the state is set.
    host.show();
    QCoreApplication::processEvents();
    // Showing the window may have given the button the focus, and the up picture would then have a
    // focus ring.
    if (b->hasFocus()) b->clearFocus();
    const QPointF c(p.size.width() / 2.0, p.size.height() / 2.0);
    if (state == QLatin1String("hover") || state == QLatin1String("down")) {
        // The fake pointer has to name the button before the move arrives, because the hover timer
        // asks it where the pointer is. Down comes through here too, so its face is drawn with the
        // pointer over it.
        pointer.under = b;
        QMouseEvent move(QEvent::MouseMove, c, b->mapToGlobal(c), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(b, &move);
    }
    if (state == QLatin1String("down")) {
        QMouseEvent press(QEvent::MouseButtonPress, c, b->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(b, &press);
    }
    if (state == QLatin1String("focus")) {
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(b, &in);
    }
    if (state == QLatin1String("disabled")) b->setEnabled(false);
    return Reference{b->State().Surface, b->mask()};
}

::testing::AssertionResult samePixels(const QImage& png, const Reference& ref)
{
    if (png.size() != ref.surface.size())
        return ::testing::AssertionFailure() << "size " << png.width() << "x" << png.height();
    int wrong = 0;
    std::string first;
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x) {
            // The surface supplies the colour and the mask the alpha. A pixel cut from the shape
            // is expected to keep its colour at alpha 0: 0x003C73 outside the mask becomes
            // 0x00003C73.
            const QRgb want =
                (ref.surface.pixel(x, y) & 0xFFFFFFu) | (ref.shape.contains(QPoint(x, y)) ? 0xFF000000u : 0u);
            // wrong++ is reached on a mismatch alone, so it counts them all while the position is
            // stored for the first.
            if (png.pixel(x, y) != want && wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y);
        }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ, first at " << first;
}

QImage readPng(const QString& file)
{
    // ARGB32 is not premultiplied; a premultiplied format would turn each fully transparent pixel
    // black and lose the colour that samePixels compares. A file that cannot be loaded comes back
    // as a null image.
    return QImage(file).convertToFormat(QImage::Format_ARGB32);
}

TEST(RenderTool, EveryStateMatchesTheWidget)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Props p;
    std::map<std::string, QImage> faces;
    for (const char* state : {"up", "hover", "focus", "default", "down", "disabled"}) {
        const QString out = dir.filePath(QString::fromLatin1(state) + QStringLiteral(".png"));
        ASSERT_EQ(runTool(toolArgs(p, QString::fromLatin1(state), out)), 0) << state;
        const QImage png = readPng(out);
        ASSERT_FALSE(png.isNull()) << state;
        EXPECT_TRUE(samePixels(png, drawHere(p, QString::fromLatin1(state)))) << state;
        faces[state] = png;
    }
    // Spot checks of the XP face in the grey scheme, state by state.
    EXPECT_EQ(faces["up"].pixel(0, 0), 0x00003C73u); // cut from the shape, colour kept
    EXPECT_EQ(qAlpha(faces["up"].pixel(1, 0)), 0);
    EXPECT_EQ(faces["up"].pixel(2, 0), 0xFF003C73u);    // border
    EXPECT_EQ(faces["up"].pixel(1, 1), 0xFF104D7Bu);    // border corner pixel
    EXPECT_EQ(faces["hover"].pixel(1, 3), 0xFFFFB231u); // hover ring
    EXPECT_EQ(faces["focus"].pixel(1, 3), 0xFF8CAEE7u); // focus ring
    EXPECT_EQ(faces["default"].pixel(1, 3), 0xFF8CAEE7u);
    // FaceTone is 240 in each channel here, as the down face shows. So 240 - 5 = 235 gives 0xEB
    // and, for the disabled frame, 240 - 84 = 156 gives 0x9C in red and green; blue comes out
    // lower in both.
    EXPECT_EQ(faces["up"].pixel(1, 3), 0xFFEBEBEAu);        // plain left edge, FaceTone - 5
    EXPECT_EQ(faces["down"].pixel(72, 3), 0xFFF0F0F0u);     // FaceTone, unshifted
    EXPECT_EQ(faces["disabled"].pixel(0, 10), 0xFF9C9C87u); // FaceTone - 84 frame
    EXPECT_NE(faces["up"], faces["hover"]);
    EXPECT_NE(faces["up"], faces["focus"]);
    EXPECT_EQ(faces["focus"], faces["default"]);
}

TEST(RenderTool, OptionsReachTheControl)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage pic(12, 10, QImage::Format_RGB32);
    pic.fill(qRgb(200, 30, 30));
    for (int x = 0; x < 12; ++x)
        pic.setPixel(x, 0, qRgb(192, 192, 192)); // mask colour row
    const QString picFile = dir.filePath(QStringLiteral("pic.png"));
    ASSERT_TRUE(pic.save(picFile));
    // Each field but the font family gets a value other than its default, so that an option the
    // tool ignored can show up in the comparison.
    Props p;
    p.type = 2;
    p.scheme = 2;
    p.size = QSize(90, 30);
    p.caption = QStringLiteral("Go");
    p.points = 11;
    p.backColor = 0x406080;
    p.foreColor = 0x0000FF;
    p.picture = picFile;
    p.position = 1;
    p.effect = 1;
    p.soft = true;
    for (const char* state : {"up", "down"}) {
        const QString out = dir.filePath(QString::fromLatin1(state) + QStringLiteral(".png"));
        ASSERT_EQ(runTool(toolArgs(p, QString::fromLatin1(state), out)), 0);
        const QImage png = readPng(out);
        EXPECT_TRUE(samePixels(png, drawHere(p, QString::fromLatin1(state)))) << state;
        // At rest the own back colour (red 0x80, green 0x60, blue 0x40); pressed, the pointer is over
        // the control, so the face takes BackOver, white in a new instance.
        const QRgb back = QString::fromLatin1(state) == QLatin1String("up") ? 0x806040u : 0xFFFFFFu;
        // samePixels would pass if both sides got the colour wrong in the same way; this fixed
        // value would not.
        EXPECT_EQ(png.pixel(5, 15) & 0xFFFFFFu, back) << state;
    }
}

// --help describes every option the usage names, and is answered wherever it stands.
TEST(RenderTool, HelpDescribesEveryOption)
{
    // The last case lacks the other required options, yet the help has to win over the complaint
    // about them.
    for (const QStringList& args :
         {QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("-h")},
          QStringList{QStringLiteral("--type"), QStringLiteral("3"), QStringLiteral("--help")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(XPBUTTON_RENDER_TOOL), args);
        ASSERT_TRUE(tool.waitForFinished(-1));
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), 0);
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith(QStringLiteral("usage: xpbutton-render "))) << out.toStdString();
        const qsizetype described = out.indexOf(QStringLiteral("\nWrites one XPButton face"));
        // The text is split where the description starts; without that heading the position would
        // be -1 and there would be no usage part to search.
        ASSERT_GT(described, 0) << out.toStdString();
        const QString usage = out.left(described);
        const QString help = out.mid(described);
        // An option has to follow the start, white space or an opening bracket, so the hyphen
        // inside xpbutton-render is not taken for one. From [--soft-bevel] the capture is
        // --soft-bevel, without the brackets.
        static const QRegularExpression option(QStringLiteral("(?:^|[\\s\\[])(--?[a-z][a-z-]*)"));
        int named = 0;
        for (auto it = option.globalMatch(usage); it.hasNext(); ++named) {
            const QString name = it.next().captured(1);
            // The help may list an option after an indent or, as a second spelling, after a comma.
            // The closing blank matters: without it the entry for --picture-position would also
            // pass for --picture.
            EXPECT_TRUE(help.contains(QStringLiteral("  ") + name + QLatin1Char(' ')) ||
                        help.contains(QStringLiteral(", ") + name + QLatin1Char(' ')))
                << name.toStdString();
        }
        // If the pattern matched nothing, the loop would pass without checking a thing; the lower
        // bound rules that out.
        EXPECT_GE(named, 18);
    }
}

TEST(RenderTool, RefusesBadArguments)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("x.png"));
    // Exit code 2 stands for a command line that is incomplete or wrong, 1 for a well-formed one
    // whose work fails, in the last call because the picture file does not exist.
    EXPECT_EQ(runTool({QStringLiteral("--type"), QStringLiteral("3")}), 2);
    EXPECT_EQ(runTool({QStringLiteral("--type"), QStringLiteral("3"), QStringLiteral("--scheme"),
                       QStringLiteral("1"), QStringLiteral("--size"), QStringLiteral("75x23"),
                       QStringLiteral("--state"), QStringLiteral("sideways"), QStringLiteral("-o"), out}),
              2);
    EXPECT_EQ(runTool({QStringLiteral("--type"), QStringLiteral("3"), QStringLiteral("--scheme"),
                       QStringLiteral("1"), QStringLiteral("--size"), QStringLiteral("75x23"),
                       QStringLiteral("--state"), QStringLiteral("up"), QStringLiteral("--picture"),
                       dir.filePath(QStringLiteral("none.png")), QStringLiteral("-o"), out}),
              1);
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace
