// The bash completion of orvandel-cli, run in bash as the shell runs it: the commands and options
// the tool has, the 18 type names, effect and target names from the settings lists the command
// line will use, and file names where a file goes.
#include "run.h"

#include "attackrecord.h"
#include "romfixture.h"
#include "settingslist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using packagingtest::Quote;
using packagingtest::Shell;

namespace {

const std::string kScript = std::string(ORVANDEL_SOURCE_DIR) + "/packaging/orvandel-cli.bash";
const std::string kCli = ORVANDEL_CLI;

// How an offer reaches the user: names are offered quoted for the shell, so they are read back
// as the shell would read them (a badly quoted name shows); file names are quoted by bash itself
// (compopt -o filenames), so they are taken as they stand.
enum class Offer { Quoted, AsIs };

// What the completion offers for the command line `words`, the last one being completed, run in
// the folder cwd (the test's own when empty), so that a glob left unquoted would meet files.
std::vector<std::string> Complete(const std::vector<std::string>& words, Offer offer = Offer::Quoted,
                                  const std::string& cwd = {})
{
    std::string array;
    for (const std::string& w : words)
        array += Quote(w) + " ";
    const std::string show = offer == Offer::Quoted ? "eval \"printf '%s\\n' $r\"" : "printf '%s\\n' \"$r\"";
    const std::string script = (cwd.empty() ? "" : "cd " + Quote(cwd) + " && ") + "source " + Quote(kScript) +
                               "; COMP_WORDS=(" + array +
                               "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                               "; _orvandel_cli; for r in \"${COMPREPLY[@]}\"; do " + show + "; done";
    const auto r = Shell("bash --norc --noprofile -c " + Quote(script));
    EXPECT_EQ(r.status, 0) << r.err;
    return packagingtest::Lines(r.out);
}

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::string> StartingWith(const std::vector<std::string>& names, const std::string& prefix)
{
    std::vector<std::string> result;
    for (const std::string& n : names)
        if (!n.empty() && n.rfind(prefix, 0) == 0) result.push_back(n);
    return result;
}

TEST(Completion, TheFirstWordIsACommandOfTheTool)
{
    auto expected = packagingtest::CliCommands();
    expected.insert(expected.end(), {"--help", "--version"});
    EXPECT_EQ(Sorted(Complete({kCli, ""})), Sorted(expected));
    EXPECT_EQ(Complete({kCli, "im"}), std::vector<std::string>{"import"});
    EXPECT_EQ(Sorted(Complete({kCli, "help", ""})), Sorted(packagingtest::CliCommands()));
}

// Whether the command takes the option at all (its value, or anything else, may still be wrong).
bool Takes(const std::string& command, const std::string& option)
{
    const auto r = Shell(Quote(kCli) + " " + command + " " + option + " </dev/null");
    return r.err.find("unknown option") == std::string::npos;
}

TEST(Completion, EachCommandOffersTheOptionsItTakes)
{
    for (const std::string& command : packagingtest::CliCommands()) {
        if (command == "help") continue;
        SCOPED_TRACE(command);
        const auto offered = Complete({kCli, command, "x.gba", "-"});
        // A help text may name another command's option ("export --format json").
        for (const std::string& option : packagingtest::CliOptions(command))
            if (Takes(command, option)) {
                EXPECT_NE(std::find(offered.begin(), offered.end(), option), offered.end()) << option;
            }
        for (const std::string& option : offered)
            EXPECT_TRUE(Takes(command, option)) << option;
    }
}

TEST(Completion, TypeNamesAreTheEditorsEighteen)
{
    const std::vector<std::string> types(orvandel::kTypeNames.begin(), orvandel::kTypeNames.end());
    EXPECT_EQ(Complete({kCli, "set", "x.gba", "1", "--type", ""}), types);
    EXPECT_EQ(Complete({kCli, "set", "x.gba", "1", "--type", "G"}), StartingWith(types, "G"));
    // --type=G reaches the completion as "--type" "=" "G".
    EXPECT_EQ(Complete({kCli, "set", "x.gba", "1", "--type", "=", "G"}), StartingWith(types, "G"));
    EXPECT_EQ(Complete({kCli, "set", "x.gba", "1", "--type", "="}), types);
}

TEST(Completion, EffectAndTargetNamesComeFromTheListsBesideTheExecutable)
{
    const std::string dir = std::filesystem::path(kCli).parent_path().string();
    const auto effects = orvandel::ReadSettingsList(dir + "/Effects.dat");
    const auto targets = orvandel::ReadSettingsList(dir + "/Targets.dat");
    EXPECT_EQ(Complete({kCli, "set", "x.gba", "1", "--effect", ""}), StartingWith(effects, ""));
    EXPECT_EQ(Complete({kCli, "set", "x.gba", "1", "--target", ""}), StartingWith(targets, ""));
    // Names with blanks and brackets, typed in part as the shell has them.
    EXPECT_EQ(Complete({kCli, "set", "x.gba", "1", "--effect", "Recoil\\ (1"}),
              StartingWith(effects, "Recoil (1"));
    EXPECT_EQ(Complete({kCli, "set", "x.gba", "1", "--effect", "\"Poison "}),
              StartingWith(effects, "Poison "));

    // Started through a link, the lists of the link's target.
    const testsupport::TempDir elsewhere;
    const auto link = elsewhere.path() / "orvandel-cli";
    std::filesystem::create_symlink(kCli, link);
    EXPECT_EQ(Complete({link.string(), "set", "x.gba", "1", "--effect", "Poison"}),
              StartingWith(effects, "Poison"));
}

TEST(Completion, ProfilesFolderGivesTheNames)
{
    const testsupport::ProgramFolder folder; // "Effect 0".."Effect 19", "Target 0".."Target 7"
    const auto offered =
        Complete({kCli, "set", "x.gba", "--profiles", folder.path(), "1", "--effect", "Effect 1"});
    std::vector<std::string> expected{"Effect 1"};
    for (int i = 10; i <= 19; ++i)
        expected.push_back("Effect " + std::to_string(i));
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(Complete({kCli, "set", "x.gba", "--profiles", "=", folder.path(), "--target", "Target 7"}),
              std::vector<std::string>{"Target 7"});
}

// A name with blanks stays one offer, and its '*' is not taken for a pattern of file names,
// though the folder the completion runs in has files it would match.
TEST(Completion, NamesWithBlanksAndGlobCharactersStayWhole)
{
    const testsupport::ProgramFolder folder;
    testsupport::WriteFile(folder.file("Effects.dat"), "Hits * 2 times\r\nHits [2-5]?\r\nHit\r\n");
    const testsupport::TempDir cwd;
    // What each name would match as a pattern.
    for (const char* file : {"Hits x 2 times", "Hits 3x", "Hits 5?"})
        testsupport::WriteFile(cwd.file(file), "x");
    const auto complete = [&](const std::string& typed) {
        return Complete({kCli, "set", "x.gba", "1", "--profiles", folder.path(), "--effect", typed},
                        Offer::Quoted, cwd.path().string());
    };
    EXPECT_EQ(complete(""), (std::vector<std::string>{"Hits * 2 times", "Hits [2-5]?", "Hit"}));
    EXPECT_EQ(complete("Hits\\ \\*"), std::vector<std::string>{"Hits * 2 times"});
    EXPECT_EQ(complete("\"Hits ["), std::vector<std::string>{"Hits [2-5]?"});
    EXPECT_TRUE(complete("Hits2").empty());
}

// File names with blanks and glob characters are offered whole, for bash to quote.
TEST(Completion, FileNamesWithBlanksAndGlobCharactersStayWhole)
{
    const testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("my game [*].gba"), "x");
    testsupport::WriteFile(dir.file("my gamex.gba"), "x");
    const std::string base = dir.path().string() + "/";
    EXPECT_EQ(Sorted(Complete({kCli, "info", base + "my"}, Offer::AsIs)),
              (std::vector<std::string>{base + "my game [*].gba", base + "my gamex.gba"}));
    EXPECT_EQ(Complete({kCli, "export", base + "x.gba", "-o", base + "my game ["}, Offer::AsIs),
              std::vector<std::string>{base + "my game [*].gba"});
}

TEST(Completion, FilesWhereAFileGoesAndNothingWhereANumberGoes)
{
    const testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("game.gba"), "x");
    testsupport::WriteFile(dir.file("attacks.csv"), "x");
    const std::string base = dir.path().string() + "/";
    EXPECT_EQ(Complete({kCli, "info", base + "ga"}), std::vector<std::string>{base + "game.gba"});
    EXPECT_EQ(Complete({kCli, "import", base + "game.gba", base + "att"}),
              std::vector<std::string>{base + "attacks.csv"});
    EXPECT_EQ(Complete({kCli, "export", base + "game.gba", "-o", base + "att"}),
              std::vector<std::string>{base + "attacks.csv"});
    EXPECT_EQ(Sorted(Complete({kCli, "export", base + "game.gba", "--format", ""})),
              (std::vector<std::string>{"csv", "json"}));
    EXPECT_TRUE(Complete({kCli, "set", base + "game.gba", "1", "--power", base}).empty());
    EXPECT_TRUE(Complete({kCli, "decode", base}).empty());
}

} // namespace
