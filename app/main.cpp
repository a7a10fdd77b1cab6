// Orvandel: starts the attack editor with the folder of its executable as the program folder,
// and opens the ROM named on the command line as if it had been chosen in the open dialog.
#include "form1.h"
#include "localpath.h"
#include "qtdialogs.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStandardPaths>
#include <cstdio>

namespace {

constexpr int kExitUsage = 2;

class CommandLine {
public:
    CommandLine()
    {
        // -style and -platform are Qt's words, not -s -t -y -l -e.
        parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser_.setApplicationDescription(
            QStringLiteral("Edits the attack tables of GameBoy Advance Pokémon ROM images."));
        parser_.addPositionalArgument(
            QStringLiteral("ROM"), QStringLiteral("The ROM image to open, as if chosen with \"Load ROM\"."),
            QStringLiteral("[ROM]"));
    }

    // Before the window system's application exists, Qt's own options are still on the command
    // line: they are taken as known here (and left to Qt), so that only what neither knows is
    // refused. These are the options QGuiApplication, QApplication and the X11 platform take.
    void TakeQtsOptions()
    {
        for (const char* name :
             {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
              "qwindowtitle", "session", "style", "stylesheet", "display", "geometry", "title", "name",
              "visual", "qmljsdebugger"})
            Hidden(name, true);
        for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"})
            Hidden(name, false);
    }

    // False for an unknown option or more than one ROM.
    bool Parse(const QStringList& arguments)
    {
        if (!parser_.parse(arguments)) {
            error_ = parser_.errorText();
            return false;
        }
        if (parser_.positionalArguments().size() > 1) {
            error_ = QStringLiteral("Only one ROM can be opened at a time.");
            return false;
        }
        return true;
    }

    [[nodiscard]] bool wantsHelp() const { return parser_.isSet(help_) || wantsQtHelp(); }
    // --help-all lists Qt's own options too, which only the window system's application knows.
    [[nodiscard]] bool wantsQtHelp() const { return parser_.isSet(QStringLiteral("help-all")); }
    [[nodiscard]] bool wantsVersion() const { return parser_.isSet(version_); }
    [[nodiscard]] QString rom() const
    {
        const QStringList given = parser_.positionalArguments();
        return given.isEmpty() ? QString() : given.first();
    }

    // Help and version need an application object for the program's name, but no window system.
    int Answer()
    {
        // Qt's parser prints that text itself, and ends the program.
        if (wantsQtHelp()) parser_.process(QCoreApplication::arguments());
        if (wantsHelp())
            std::fputs(qPrintable(parser_.helpText()), stdout);
        else
            std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                        qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    int Refuse() const
    {
        std::fprintf(stderr, "orvandel: %s\n%s", qPrintable(error_), qPrintable(parser_.helpText()));
        return kExitUsage;
    }

private:
    void Hidden(const char* name, bool takesValue)
    {
        QCommandLineOption option(QString::fromLatin1(name));
        if (takesValue) option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser_.addOption(option);
    }

    QCommandLineParser parser_;
    QCommandLineOption help_ = parser_.addHelpOption();
    QCommandLineOption version_ = parser_.addVersionOption();
    QString error_;
};

// The arguments as the system gave them: a ROM's name that is not UTF-8 keeps its bytes.
QStringList Arguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << orvandel::DecodeLocalPath(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Orvandel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANDEL_VERSION));

    // Wrong usage, --help and --version are answered without the window system, so they work
    // without a display (where QApplication would abort). Anything else waits for
    // QApplication, which takes Qt's own options (-style, -platform...) off the command line.
    {
        CommandLine early;
        early.TakeQtsOptions();
        const bool parsed = early.Parse(Arguments(argc, argv));
        if (!parsed || (!early.wantsQtHelp() && (early.wantsHelp() || early.wantsVersion()))) {
            QCoreApplication app(argc, argv);
            return parsed ? early.Answer() : early.Refuse();
        }
    }

    QApplication app(argc, argv);
    // Lets the desktop tie the window to its menu entry (the Wayland app id).
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVANDEL_APP_ID));
    CommandLine line;
    // argv without the options QApplication took, and with the bytes of the ROM's name.
    if (!line.Parse(Arguments(argc, argv))) return line.Refuse();
    if (line.wantsHelp() || line.wantsVersion()) return line.Answer();

    QtDialogs dialogs;
    // applicationDirPath follows /proc/self/exe, so a symlink to the program finds its real folder.
    Form1 form(QCoreApplication::applicationDirPath(), dialogs);
    // The user's own settings, never the program folder's: $XDG_CONFIG_HOME or ~/.config.
    form.SetSettingsFile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/orvandel/orvandel.conf"));
    if (!form.Form_Load()) return dialogs.exitStatus();
    form.show();
    if (!line.rom().isEmpty()) {
        form.LoadRomFile(line.rom());
        if (dialogs.ended()) return dialogs.exitStatus();
    }
    const int status = QApplication::exec();
    return dialogs.ended() ? dialogs.exitStatus() : status;
}
