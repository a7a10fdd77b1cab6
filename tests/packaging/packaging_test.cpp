// What the package ships for desktops and shells: the desktop entry and the AppStream metainfo
// pass their validators and say what the program is and opens, the manual pages render cleanly
// and describe every command and option of orvandel-cli, and one version is told everywhere.
#include "run.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

using packagingtest::Lines;
using packagingtest::Quote;
using packagingtest::Shell;

namespace {

const std::string kSource = ORVANDEL_SOURCE_DIR;
const std::string kBuilt = ORVANDEL_PACKAGING_BUILD_DIR;
const std::string kAppId = ORVANDEL_APP_ID;
const std::string kVersion = ORVANDEL_VERSION;

std::string DesktopFile()
{
    return kSource + "/app/data/" + kAppId + ".desktop";
}

std::string MetainfoFile()
{
    return kBuilt + "/" + kAppId + ".metainfo.xml";
}

// The keys of the desktop entry's [Desktop Entry] group.
std::map<std::string, std::string> DesktopKeys()
{
    std::map<std::string, std::string> keys;
    for (const std::string& line : Lines(testsupport::ReadFile(DesktopFile())))
        if (const auto eq = line.find('='); eq != std::string::npos && line[0] != '#')
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    return keys;
}

struct Release {
    std::string version, date;
};

// The newest release heading of CHANGELOG.md, "## [1.2.3] - 2024-05-01".
Release NewestChangelogRelease()
{
    const std::regex heading(R"(^## \[([0-9]+\.[0-9]+\.[0-9]+)\] - ([0-9]{4}-[0-9]{2}-[0-9]{2})$)");
    for (const std::string& line : Lines(testsupport::ReadFile(kSource + "/CHANGELOG.md")))
        if (std::smatch m; std::regex_match(line, m, heading)) return {m[1], m[2]};
    return {};
}

// A manual page as plain words: roff's escaped dashes and font changes taken out.
std::string ManText(const std::string& page)
{
    std::string text = testsupport::ReadFile(kBuilt + "/" + page + ".1");
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
    return text;
}

TEST(DesktopEntry, PassesTheValidatorWithoutErrorOrHint)
{
    const auto r = Shell("desktop-file-validate " + Quote(DesktopFile()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
}

TEST(DesktopEntry, StartsTheProgramWithTheGbaRomItIsGiven)
{
    auto keys = DesktopKeys();
    EXPECT_EQ(keys["Exec"], "orvandel %f");
    EXPECT_EQ(keys["MimeType"], "application/x-gba-rom;");
    EXPECT_EQ(keys["Icon"], kAppId);
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], "Orvandel");
    EXPECT_EQ(keys["Terminal"], "false");
    // The type must be one the system knows, or no file manager offers the program for it.
    const auto known = Lines(testsupport::ReadFile("/usr/share/mime/types"));
    EXPECT_NE(std::find(known.begin(), known.end(), "application/x-gba-rom"), known.end());
}

TEST(Metainfo, PassesTheValidatorWithoutErrorOrWarning)
{
    const auto r = Shell("appstreamcli validate --no-net " + Quote(MetainfoFile()));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const std::string& line : Lines(r.out + r.err)) {
        EXPECT_NE(line.rfind("E:", 0), 0u) << line;
        EXPECT_NE(line.rfind("W:", 0), 0u) << line;
    }
}

TEST(Metainfo, NamesTheDesktopEntryTheTypeTheLicenceTheScreenshotAndThisRelease)
{
    const std::string xml = testsupport::ReadFile(MetainfoFile());
    const Release release = NewestChangelogRelease();
    const std::string expected[] = {
        "<id>" + kAppId + "</id>",
        "<launchable type=\"desktop-id\">" + kAppId + ".desktop</launchable>",
        "<mediatype>application/x-gba-rom</mediatype>",
        "<project_license>MIT</project_license>",
        "<release version=\"" + release.version + "\" date=\"" + release.date + "\"/>",
    };
    for (const std::string& part : expected)
        EXPECT_NE(xml.find(part), std::string::npos) << part;
    // The screenshot is the README's, under the published source tree.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(xml, m, std::regex("<image>(https://[^<]*)</image>")));
    const std::string url = m[1];
    const std::string tail = "/docs/screenshot-main.png";
    ASSERT_GE(url.size(), tail.size());
    EXPECT_EQ(url.substr(url.size() - tail.size()), tail);
    EXPECT_TRUE(std::filesystem::is_regular_file(kSource + tail));
    // The desktop entry's file name is the id, as AppStream ties the two.
    EXPECT_TRUE(std::filesystem::is_regular_file(DesktopFile()));
}

TEST(Version, TheProjectsVersionIsTheNewestReleaseAndWhatBothProgramsSay)
{
    const Release release = NewestChangelogRelease();
    EXPECT_EQ(release.version, kVersion);
    const auto cli = Shell(Quote(ORVANDEL_CLI) + " --version");
    EXPECT_EQ(cli.status, 0);
    EXPECT_EQ(cli.out, "orvandel-cli " + kVersion + "\n");
    const auto window = Shell("env QT_QPA_PLATFORM=offscreen " + Quote(ORVANDEL_EXE) + " --version");
    EXPECT_EQ(window.status, 0);
    EXPECT_EQ(window.out, "Orvandel " + kVersion + "\n");
    for (const char* page : {"orvandel", "orvandel-cli"})
        EXPECT_NE(ManText(page).find("\"Orvandel " + kVersion + "\""), std::string::npos) << page;
}

TEST(ManPages, RenderWithoutAWarning)
{
    for (const char* page : {"orvandel", "orvandel-cli"}) {
        const auto r = Shell("groff -man -Tutf8 -ww -z " + Quote(kBuilt + "/" + page + ".1"));
        EXPECT_EQ(r.status, 0) << page;
        EXPECT_EQ(r.err, "") << page;
        // What man itself shows, compressed as installed.
        const auto shown =
            Shell("gzip -dc " + Quote(kBuilt + "/" + page + ".1.gz") + " | MANWIDTH=80 man -l -");
        EXPECT_EQ(shown.status, 0) << page << shown.err;
        EXPECT_NE(shown.out.find("SYNOPSIS"), std::string::npos) << page;
    }
}

TEST(ManPages, TheCliPageHasEveryCommandAndEveryOptionOfTheHelp)
{
    const std::string text = ManText("orvandel-cli");
    const auto commands = packagingtest::CliCommands();
    ASSERT_FALSE(commands.empty());
    for (const std::string& command : commands) {
        // Each command heads an entry of its own under COMMANDS.
        EXPECT_TRUE(std::regex_search(text, std::regex("\n\\.TP\n\\.B[IR]? " + command + "( |\n)")))
            << command;
        if (command == "help") continue; // its text is the main help, checked below
        for (const std::string& option : packagingtest::CliOptions(command))
            EXPECT_TRUE(std::regex_search(text, std::regex("(^|[^a-z-])" + option + "([^a-z-]|$)")))
                << command << " " << option;
    }
    for (const std::string& option : packagingtest::CliOptions(""))
        EXPECT_TRUE(std::regex_search(text, std::regex("(^|[^a-z-])" + option + "([^a-z-]|$)"))) << option;
    // Every exit status the help names ("Exit status: 0 done; 1 refused ...; 2 wrong usage.").
    const std::string help = Shell(Quote(ORVANDEL_CLI) + " --help").out;
    const auto at = help.find("Exit status:");
    ASSERT_NE(at, std::string::npos);
    const std::string statuses = help.substr(at, help.find("\n\n", at) - at);
    const std::regex status("(: |; |, )([0-9]+) ");
    int named = 0;
    for (auto it = std::sregex_iterator(statuses.begin(), statuses.end(), status);
         it != std::sregex_iterator(); ++it, ++named)
        EXPECT_TRUE(std::regex_search(text, std::regex("\n\\.TP\n\\.B[IR]? " + (*it)[2].str() + "( |\n)")))
            << (*it)[2];
    EXPECT_GE(named, 3);
}

TEST(ManPages, TheWindowPageHasItsOptions)
{
    const std::string text = ManText("orvandel");
    const auto help = Shell("env QT_QPA_PLATFORM=offscreen " + Quote(ORVANDEL_EXE) + " --help");
    ASSERT_EQ(help.status, 0);
    const std::regex option("(^|\\s)(--?[a-z][a-z-]*)");
    int seen = 0;
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
         it != std::sregex_iterator(); ++it, ++seen)
        EXPECT_NE(text.find((*it)[2].str()), std::string::npos) << (*it)[2];
    EXPECT_GE(seen, 3);
}

} // namespace
