// The window's command line, through the built program: help and version without a display,
// and wrong usage refused with the usage on standard error before any window opens.
#include "run.h"

#include "romfixture.h"

#include <filesystem>

#include <gtest/gtest.h>

using packagingtest::Quote;
using packagingtest::Shell;

namespace {

const std::string kExe = ORVANDEL_EXE;

TEST(WindowCommandLine, HelpAndVersionNeedNoDisplay)
{
    // Without a display the X11 platform cannot start: only an answer before it is reached works.
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb ";
    const auto help = Shell(noDisplay + Quote(kExe) + " --help");
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("Usage: "), std::string::npos);
    EXPECT_NE(help.out.find("[options] [ROM]"), std::string::npos);
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    const auto version = Shell(noDisplay + Quote(kExe) + " --version");
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "Orvandel " + std::string(ORVANDEL_VERSION) + "\n");
    EXPECT_EQ(Shell(noDisplay + Quote(kExe) + " -h").status, 0);
}

TEST(WindowCommandLine, WrongUsageShowsTheUsageAndExitsTwoWithoutAWindow)
{
    struct Case {
        std::string arguments;
        std::string says;
    };
    const Case cases[] = {
        {"--bogus", "Unknown option 'bogus'."},
        {"-x game.gba", "Unknown option 'x'."},
        {"--version=1", "Unexpected value after '--version'."},
        {"one.gba two.gba", "Only one ROM can be opened at a time."},
    };
    // Refused before the window system is asked for, so also where there is none (where Qt
    // would abort the program).
    for (const char* env :
         {"env QT_QPA_PLATFORM=offscreen ", "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "})
        for (const Case& c : cases) {
            SCOPED_TRACE(env + c.arguments);
            // A window would wait for the user until timeout ends it with 124.
            const auto r = Shell(env + std::string("timeout 60 ") + Quote(kExe) + " " + c.arguments);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("orvandel: " + c.says + "\n"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("Usage: "), std::string::npos) << r.err;
        }
    // Qt's own options, with or without their values, are no wrong usage, and the rest still is.
    const auto withQts = Shell("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " + Quote(kExe) +
                               " -style fusion -reverse --stylesheet=none.qss --bogus");
    EXPECT_EQ(withQts.status, 2);
    EXPECT_NE(withQts.err.find("orvandel: Unknown option 'bogus'.\n"), std::string::npos) << withQts.err;
    const auto version = Shell("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " + Quote(kExe) +
                               " -style fusion -reverse --version");
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "Orvandel " + std::string(ORVANDEL_VERSION) + "\n");
}

// A ROM named by bytes that are not UTF-8, relative to the current folder: the window opens that
// very file (and then waits for the user until timeout ends it), which it remembers among the
// recent ROMs only once it is open.
TEST(WindowCommandLine, OpensARomWhoseNameIsNotUtf8)
{
    const testsupport::TempDir dir;
    const testsupport::RomLayout layout;
    testsupport::WriteFile(dir.file("\xFF-hack caf\xE9.gba"), testsupport::MakeRom(layout));
    std::filesystem::create_directories(dir.path() / "data/orvandel/ini");
    testsupport::WriteFile((dir.path() / "data/orvandel/ini/BPEE.ini").string(),
                           testsupport::ProfileText(layout));
    const std::string home = Quote(dir.path().string());
    const auto r = Shell("cd " + home + " && env XDG_CONFIG_HOME=" + home + "/config XDG_STATE_HOME=" + home +
                         "/state XDG_DATA_HOME=" + home + "/data QT_QPA_PLATFORM=offscreen timeout 5 " +
                         Quote(kExe) + " " + Quote("\xFF-hack caf\xE9.gba"));
    EXPECT_EQ(r.status, 124) << r.err;
    const std::string settings = testsupport::ReadFile(dir.file("config/orvandel/orvandel.conf"));
    EXPECT_NE(settings.find("RecentRoms="), std::string::npos) << settings;
    EXPECT_NE(settings.find("-hack caf"), std::string::npos) << settings;
}

TEST(WindowCommandLine, QtsOwnOptionsAreTakenBeforeOursAndListedByHelpAll)
{
    const auto r = Shell("env QT_QPA_PLATFORM=xcb " + Quote(kExe) + " -platform offscreen --version");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Orvandel " + std::string(ORVANDEL_VERSION) + "\n");
    const auto all = Shell("env QT_QPA_PLATFORM=offscreen " + Quote(kExe) + " --help-all");
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_NE(all.out.find("--platform"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("[options] [ROM]"), std::string::npos) << all.out;
}

TEST(CliCommandLine, VersionIsTheProjectsAndExtraWordsAreWrongUsage)
{
    const auto r = Shell(Quote(ORVANDEL_CLI) + " --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "orvandel-cli " + std::string(ORVANDEL_VERSION) + "\n");
    EXPECT_EQ(Shell(Quote(ORVANDEL_CLI) + " --version extra").status, 2);
    EXPECT_NE(Shell(Quote(ORVANDEL_CLI) + " --help").out.find("--version"), std::string::npos);
}

} // namespace
