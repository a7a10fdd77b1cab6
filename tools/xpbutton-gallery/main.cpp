// xpbutton-gallery: a window of live XPButtons (types 1-14 in rows, colour schemes 1-4 in
// columns) with toggles, a PNG sheet of that grid, or one button alone, optionally logging
// every event the buttons raise.
#include "xpbutton.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cstdio>
#include <vector>

namespace {

// A 16 x 16 picture: a green diamond with a dark outline on the mask colour.
xp::Picture SamplePicture()
{
    // RGB32 carries no alpha, so what is to be transparent must be marked by colour alone.
    QImage image(16, 16, QImage::Format_RGB32);
    // This grey is 12632256, the MaskColor that the Designer plugin lists for a new button. With
    // UseMaskColor on, the area around the diamond is therefore left out when the picture is
    // drawn.
    image.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter p(&image);
    const QPoint diamond[] = {{8, 1}, {14, 8}, {8, 14}, {1, 8}};
    p.setPen(QColor(0, 64, 0));
    p.setBrush(QColor(0, 192, 64));
    p.drawPolygon(diamond, 4);
    p.end();
    return XPButton::PictureFromImage(image);
}

// Flushing after each line lets a program reading through a pipe see an event as soon as it
// happens, and keeps the lines already printed if the process is killed.
void Print(const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Connects one printing handler to each event signal. The button is also the context object, so
// the connections end with it. Calling this twice for one button would print its events twice.
void LogEvents(XPButton* b)
{
    // Builds a handler for one mouse signal. The handler keeps the bare pointer `name`, so callers
    // must pass a string literal or something else that outlives the connection. With button 1,
    // shift 0 and position 12, 8 it prints "type3scheme1 MouseDown 1 0 12 8".
    const auto mouse = [b](const char* name) {
        return [b, name](qint16& button, qint16& shift, float& x, float& y) {
            Print(QStringLiteral("%1 %2 %3 %4 %5 %6")
                      .arg(b->objectName(), QLatin1String(name))
                      .arg(button)
                      .arg(shift)
                      .arg(x)
                      .arg(y));
        };
    };
    // The arguments arrive by reference, so a handler could change them for the button. This one
    // only reads them, and logging leaves the key handling as it was.
    const auto key = [b](const char* name) {
        return [b, name](qint16& code, qint16& shift) {
            Print(
                QStringLiteral("%1 %2 %3 %4").arg(b->objectName(), QLatin1String(name)).arg(code).arg(shift));
        };
    };
    const auto plain = [b](const char* name) {
        return [b, name] { Print(QStringLiteral("%1 %2").arg(b->objectName(), QLatin1String(name))); };
    };
    // These connections are direct because most of the signals pass references to the button's own
    // values: the handler has to run while the signal is being raised, not later from the event
    // queue.
    QObject::connect(b, &XPButton::Click, b, plain("Click"), Qt::DirectConnection);
    QObject::connect(b, &XPButton::MouseDown, b, mouse("MouseDown"), Qt::DirectConnection);
    QObject::connect(b, &XPButton::MouseMove, b, mouse("MouseMove"), Qt::DirectConnection);
    QObject::connect(b, &XPButton::MouseUp, b, mouse("MouseUp"), Qt::DirectConnection);
    QObject::connect(
        b, &XPButton::KeyPress, b,
        [b](qint16& ascii) { Print(QStringLiteral("%1 KeyPress %2").arg(b->objectName()).arg(ascii)); },
        Qt::DirectConnection);
    QObject::connect(b, &XPButton::KeyDown, b, key("KeyDown"), Qt::DirectConnection);
    QObject::connect(b, &XPButton::KeyUp, b, key("KeyUp"), Qt::DirectConnection);
    QObject::connect(b, &XPButton::MouseOver, b, plain("MouseOver"), Qt::DirectConnection);
    QObject::connect(b, &XPButton::MOUSEOUT, b, plain("MOUSEOUT"), Qt::DirectConnection);
}

// The parent owns the button. InitProperties comes first because it gives the values of a new
// instance; called later, it would replace the type and scheme chosen here.
XPButton* MakeButton(QWidget* parent, const QString& name, int type, int scheme)
{
    auto* b = new XPButton(parent);
    b->setObjectName(name);
    b->InitProperties();
    b->setButtonType(type);
    b->setColorScheme(scheme);
    // Scheme 2 shows the button's own colours, so it gets two that are easy to tell apart. They
    // are 0xBBGGRR: 0xE8D8C8 is red C8, green D8, blue E8, a pale blue, and 0xC0F0FF is a pale
    // yellow under the pointer.
    if (scheme == 2) {
        b->setBackColor(0xE8D8C8);
        b->setBackOver(0xC0F0FF);
    }
    return b;
}

// The one state behind both the start options and the check boxes of the grid window. Each member
// is a plain bool, so that a check box can name its own through a member pointer.
struct Toggles {
    bool soft = false;
    bool pictures = false;
    bool effects = false;
    bool enabled = true;
    bool checkBox = false;
};

// Sets every toggled property, not just the one that changed, so a button matches `t` whatever it
// held before. Switching pictures off hands over an empty picture, which removes the sample.
void Apply(XPButton* b, const Toggles& t, const xp::Picture& picture)
{
    b->setSoftBevel(t.soft);
    b->setPictureNormal(t.pictures ? picture : xp::Picture());
    b->setSpecialEffect(t.effects ? 1 : 0);
    b->setEnabled(t.enabled);
    b->setCheckBoxBehaviour(t.checkBox);
}

int RunSingle(QApplication& app, const QCommandLineParser& args, bool log)
{
    // The pattern is anchored at both ends, so "80x30" gives 80 by 30, while "80 x 30" or "80x"
    // does not match and falls back to 75 by 23.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(args.value(QStringLiteral("size")));
    const int w = size.hasMatch() ? size.captured(1).toInt() : 75;
    const int h = size.hasMatch() ? size.captured(2).toInt() : 23;
    QWidget window;
    window.setWindowTitle(QStringLiteral("XPButton"));
    XPButton* b = MakeButton(&window, QStringLiteral("single"), args.value(QStringLiteral("type")).toInt(),
                             args.value(QStringLiteral("scheme")).toInt());
    // An empty --caption still counts as set and clears the text; without the option the caption
    // from InitProperties stays.
    if (args.isSet(QStringLiteral("caption"))) b->setCaption(args.value(QStringLiteral("caption")));
    if (args.isSet(QStringLiteral("check-box"))) b->setCheckBoxBehaviour(true);
    b->setGeometry(10, 10, w, h);
    // A second widget that accepts focus, so that the focus can be moved away from the XPButton
    // and back.
    auto* other = new QPushButton(QStringLiteral("Other"), &window);
    other->setObjectName(QStringLiteral("other"));
    other->adjustSize();
    other->move(10 + w + 10, 10);
    // QRect::right() is left + width - 1, hence 11 for a margin of 10. With w = 75 and an 80 pixel
    // wide neighbour, that one starts at 95 and ends at 174, and the window is 185 wide. The
    // neighbour's size must be settled by adjustSize before this.
    window.resize(other->geometry().right() + 11, std::max(h, other->height()) + 20);
    // Connected after the properties are set, so the log covers what happens from showing the
    // window on.
    if (log) LogEvents(b);
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("xpbutton-gallery"));
    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("Live XPButtons of every type and colour scheme."));
    args.addHelpOption();
    args.addOptions({
        {QStringLiteral("sheet"), QStringLiteral("Save the grid as one PNG file and quit."),
         QStringLiteral("file")},
        {QStringLiteral("single"), QStringLiteral("Show one button alone, named \"single\".")},
        {QStringLiteral("type"), QStringLiteral("Button type of the single button."), QStringLiteral("n"),
         QStringLiteral("3")},
        {QStringLiteral("scheme"), QStringLiteral("Colour scheme of the single button."), QStringLiteral("n"),
         QStringLiteral("1")},
        {QStringLiteral("size"), QStringLiteral("Size of the single button."), QStringLiteral("WxH"),
         QStringLiteral("75x23")},
        {QStringLiteral("caption"), QStringLiteral("Caption of the single button."), QStringLiteral("text")},
        {QStringLiteral("check-box"),
         QStringLiteral("Check-box behaviour (single button, or the whole grid).")},
        {QStringLiteral("soft"), QStringLiteral("Start the grid with soft bevels.")},
        {QStringLiteral("pictures"), QStringLiteral("Start the grid with pictures.")},
        {QStringLiteral("effects"), QStringLiteral("Start the grid with the raised special effect.")},
        {QStringLiteral("disabled"), QStringLiteral("Start the grid disabled.")},
        {QStringLiteral("log-events"),
         QStringLiteral("Print every event of every button to standard output.")},
    });
    // process() itself ends the program for --help and for unknown options, so the code below sees
    // only a valid command line.
    args.process(app);
    const bool log = args.isSet(QStringLiteral("log-events"));
    // The single button has its own window and options; --sheet and the options that start the
    // grid are not read on this path.
    if (args.isSet(QStringLiteral("single"))) return RunSingle(app, args, log);

    // The check box handlers hold references to this object, to the picture and to the button
    // list, so all three live in main until the event loop has ended.
    Toggles toggles;
    toggles.soft = args.isSet(QStringLiteral("soft"));
    toggles.pictures = args.isSet(QStringLiteral("pictures"));
    toggles.effects = args.isSet(QStringLiteral("effects"));
    toggles.enabled = !args.isSet(QStringLiteral("disabled"));
    toggles.checkBox = args.isSet(QStringLiteral("check-box"));
    const xp::Picture picture = SamplePicture();

    QWidget window;
    window.setWindowTitle(QStringLiteral("XPButton gallery"));
    auto* outer = new QVBoxLayout(&window);
    auto* bar = new QHBoxLayout;
    outer->addLayout(bar);
    // The grid is a widget of its own, apart from the bar of check boxes, so that the sheet can
    // grab it without them.
    auto* grid = new QWidget(&window);
    outer->addWidget(grid);
    auto* layout = new QGridLayout(grid);
    layout->setSpacing(6);
    const char* schemes[] = {"1 system", "2 own colours", "3 fixed grey", "4 container"};
    // Row 0 holds the scheme headings and column 0 the type labels, which lets type and scheme
    // numbers serve directly as row and column. Only the array of names counts from 0.
    for (int scheme = 1; scheme <= 4; ++scheme)
        layout->addWidget(new QLabel(QString::fromLatin1(schemes[scheme - 1]), grid), 0, scheme,
                          Qt::AlignCenter);
    // The cells, not the buttons, carry the minimum size: a type 11 button must be free to
    // collapse while it takes the background under it.
    for (int scheme = 1; scheme <= 4; ++scheme)
        layout->setColumnMinimumWidth(scheme, 110);
    // Plain pointers for the toggles to walk through; the grid widget owns the 14 x 4 = 56
    // buttons.
    std::vector<XPButton*> buttons;
    for (int type = 1; type <= 14; ++type) {
        layout->setRowMinimumHeight(type, 26);
        layout->addWidget(new QLabel(QStringLiteral("Type %1").arg(type), grid), type, 0);
        for (int scheme = 1; scheme <= 4; ++scheme) {
            // The name identifies the button in the event log: type 3 in scheme 2 is
            // "type3scheme2".
            XPButton* b =
                MakeButton(grid, QStringLiteral("type%1scheme%2").arg(type).arg(scheme), type, scheme);
            b->setCaption(QStringLiteral("&Button %1").arg(type));
            Apply(b, toggles, picture);
            if (log) LogEvents(b);
            layout->addWidget(b, type, scheme);
            buttons.push_back(b);
        }
    }

    // Adds one check box bound to the member that `field` points to.
    const auto addToggle = [&](const QString& text, bool Toggles::*field) {
        auto* box = new QCheckBox(text, &window);
        // Set before the signal is connected, so the starting value does not send all the buttons
        // through Apply again.
        box->setChecked(toggles.*field);
        // `field` is copied because the parameter is gone once addToggle returns, long before a
        // click; the things captured by reference are main's own.
        QObject::connect(box, &QCheckBox::toggled, &window, [&, field](bool on) {
            toggles.*field = on;
            for (XPButton* b : buttons)
                Apply(b, toggles, picture);
        });
        bar->addWidget(box);
    };
    addToggle(QStringLiteral("Soft bevel"), &Toggles::soft);
    addToggle(QStringLiteral("Pictures"), &Toggles::pictures);
    addToggle(QStringLiteral("Special effects"), &Toggles::effects);
    addToggle(QStringLiteral("Enabled"), &Toggles::enabled);
    addToggle(QStringLiteral("Check-box behaviour"), &Toggles::checkBox);
    bar->addStretch();

    window.show();
    // Type 11 shows what lies under it; take that again once the layout has placed everything.
    QApplication::processEvents();
    for (XPButton* b : buttons)
        if (b->ButtonType() == 11) b->Refresh();
    // The sheet is taken only after the layout has run and the type 11 buttons have been
    // refreshed; grabbed earlier, they could show an outdated background.
    if (args.isSet(QStringLiteral("sheet"))) {
        const QString file = args.value(QStringLiteral("sheet"));
        // The format is given, so the file is a PNG whatever its extension.
        if (!grid->grab().save(file, "PNG")) {
            std::fprintf(stderr, "Cannot write %s\n", file.toLocal8Bit().constData());
            return 1;
        }
        return 0;
    }
    return app.exec();
}
