// What the tool says and how it is asked: show by number in any base or by name, list with one
// line per attack, unknown words echoed escaped, the help of help, and the refusals that tell
// how to do it right (a spreadsheet's code page, the game's own spellings of three characters).
#include "clifixture.h"

#include "cli.h"
#include "clierror.h"

#include <algorithm>

namespace {

using clitest::CliTest;
using clitest::Result;
using testsupport::GameText;
using testsupport::NameEntryAt;
using testsupport::Put;

// Attacks 5 and 6 have a line break in their names (FE and FA, both CR LF as display text), 7
// and 8 are both "Twin" and 9 is "TWIN".
class SurfaceTest : public CliTest {
protected:
    SurfaceTest()
    {
        std::string bytes = image;
        const auto name = [&](int attack, const std::string& entry) {
            Put(bytes, NameEntryAt(romLayout, attack), entry + "\xFF");
        };
        name(5, GameText("Ab") + "\xFE" + GameText("Cd"));
        name(6, GameText("Ef") + "\xFA" + GameText("Gh"));
        name(7, GameText("Twin"));
        name(8, GameText("Twin"));
        name(9, GameText("TWIN"));
        WriteImage(bytes);
    }
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the last line has no line end";
    return lines;
}

TEST_F(SurfaceTest, ListPrintsOneLinePerAttackWhateverItsNameHolds)
{
    const Result r = Run({"list", rom});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 355u);
    EXPECT_EQ(lines[4], "4\tMove 4");
    EXPECT_EQ(lines[5], "5\tAb\\r\\nCd");
    EXPECT_EQ(lines[6], "6\tEf\\r\\nGh");
    EXPECT_EQ(lines[7], "7\tTwin");
    ExpectRomUnchanged();
}

// What set, import, show and rename print names the attack as list does: a line break in its name
// is \r\n, so each change is still one line.
TEST_F(SurfaceTest, ReportsNameAnAttackWithALineBreakOnOneLine)
{
    const std::string table = folder.WriteRom("table.json", R"({"attacks": [{"index": 6, "power": 77}]})");
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"set", rom, "5", "--power", "66"}, "attack 5 (Ab\\r\\nCd): power 5 -> 66\n1 field changed.\n"},
        {{"set", rom, "5", "--power", "66"}, "attack 5 (Ab\\r\\nCd): no change; nothing written.\n"},
        {{"import", rom, table}, "attack 6 (Ef\\r\\nGh): power 6 -> 77\n1 change written.\n"},
        {{"rename", rom, "6", "Zap"}, "attack 6 (Ef\\r\\nGh): name \"Ef\\r\\nGh\" -> \"Zap\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const Result r = Run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    const Result show = Run({"show", rom, "5"});
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out.substr(0, show.out.find('\n') + 1), "attack: 5 Ab\\r\\nCd\n");
    EXPECT_EQ(show.out.find('\r'), std::string::npos);
    std::string expected = image;
    Put(expected, testsupport::RecordAt(romLayout, 5) + 1, "\x42");
    Put(expected, testsupport::RecordAt(romLayout, 6) + 1, "\x4D");
    Put(expected, NameEntryAt(romLayout, 6), GameText("Zap") + "\xFF" + std::string(9, '\0'));
    ExpectRomIs(expected);
}

struct ShowCase {
    const char* attack;
    int index;
};

// The first line of show names the attack it shows.
TEST_F(SurfaceTest, ShowTakesAnAttackByNumberInAnyBaseOrByName)
{
    const ShowCase cases[] = {
        {"33", 33},
        {"0x21", 33},
        {"0X1f", 31},
        {"&H21", 33},
        {"&h162", 354},
        {"0", 0},
        {"No Attack", 0},
        {"Move 12", 12},
        {"move 12", 12},
        {"MOVE 354", 354},
        {"TWIN", 9}, // exact, though "Twin" matches it in another
                     // letter case
        {"0x00", 0},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.attack);
        const Result r = Run({"show", rom, c.attack});
        ASSERT_EQ(r.status, 0) << r.err;
        const Result byNumber = Run({"show", rom, std::to_string(c.index)});
        EXPECT_EQ(r.out, byNumber.out);
        EXPECT_EQ(r.out.rfind("attack: " + std::to_string(c.index) + " ", 0), 0u) << r.out;
    }
    ExpectRomUnchanged();
}

struct ShowRefusal {
    const char* attack;
    std::string message;
};

TEST_F(SurfaceTest, ShowRefusesAnAttackItCannotTellWithTheCandidates)
{
    const ShowRefusal cases[] = {
        {"0x163", "there is no attack 0x163; the indexes run from 0 to 354."},
        {"&H1000", "there is no attack &H1000; the indexes run from 0 to 354."},
        {"355", "there is no attack 355; the indexes run from 0 to 354."},
        {"99999999999999999999", "there is no attack 99999999999999999999; the indexes run from 0 to 354."},
        {"five", "the attack index must be a number from 0 to 354 or an attack's name; no attack is named "
                 "'five' (in any letter case)."},
        {"0x", "the attack index must be a number from 0 to 354 or an attack's name; no attack is named "
               "'0x' (in any letter case)."},
        {"Twin", "the name 'Twin' is that of several attacks: attack 7 (Twin), attack 8 (Twin); give the "
                 "attack's number."},
        {"twin", "the name 'twin' is that of several attacks when letter case is left out: attack 7 (Twin), "
                 "attack 8 (Twin), attack 9 (TWIN); give the attack's number."},
        {"Ab\x1B", "the attack index must be a number from 0 to 354 or an attack's name; no attack is named "
                   "'Ab\\x1B' (in any letter case)."},
    };
    for (const ShowRefusal& c : cases) {
        SCOPED_TRACE(c.attack);
        const Result r = Run({"show", rom, c.attack});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "orvandel-cli: " + c.message + "\n");
    }
    ExpectRomUnchanged();
}

TEST_F(SurfaceTest, ShowOfMoreThanEightNamesakesCountsTheRest)
{
    std::string bytes = image;
    for (int attack = 20; attack < 30; ++attack)
        Put(bytes, NameEntryAt(romLayout, attack), GameText("Same") + "\xFF");
    WriteImage(bytes);
    const Result r = Run({"show", rom, "Same"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "orvandel-cli: the name 'Same' is that of several attacks: attack 20 (Same), attack 21 "
                     "(Same), attack 22 (Same), attack 23 (Same), attack 24 (Same), attack 25 (Same), attack "
                     "26 (Same), attack 27 (Same) and 2 more; give the attack's number.\n");
}

// Unknown words are echoed, but a control character or a byte that is not UTF-8 in them never
// reaches the terminal as it is.
TEST_F(CliTest, UnknownWordsAreEchoedEscaped)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"bo\x1B[2Jgus\xFF"},
         "orvandel-cli: unknown command 'bo\\x1B[2Jgus\\xFF'; 'orvandel-cli --help' lists them\n"},
        {{"\xC2\x9B"
          "31m"},
         "orvandel-cli: unknown command '\\xC2\\x9B31m'; 'orvandel-cli --help' lists them\n"},
        {{"list", rom, "--x\x1B\xC3("},
         "orvandel-cli list: unknown option '--x\\x1B\\xC3('\nTry 'orvandel-cli list --help'.\n"},
        {{"set", rom, "1", "--power\r\n=5"},
         "orvandel-cli set: unknown option '--power '\nTry 'orvandel-cli set --help'.\n"},
        {{"help", "lis\x07t"}, "orvandel-cli: help: no command 'lis\\x07t'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, orvandel::cli::kExitUsage);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    }
    ExpectRomUnchanged();
}

TEST_F(CliTest, APathThatIsNotUtf8IsShownEscaped)
{
    const Result r = Run({"info", "/nonexistent/\xFF-hack\xC3.gba"});
    clitest::ExpectRefused(r, "'/nonexistent/\\xFF-hack\\xC3.gba'");
    EXPECT_EQ(r.err.find('\xFF'), std::string::npos);
}

TEST(CliHelp, HelpHasAHelpOfItsOwn)
{
    const std::string usage = "Usage: orvandel-cli help [COMMAND]\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"help", "--help"}, {"help", "-h"}, {"help", "help"}}) {
        const Result r = clitest::RunTool(args, "/nonexistent");
        EXPECT_EQ(r.status, 0) << args[1];
        EXPECT_EQ(r.out.rfind(usage, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // The command's own help is still the command's.
    const Result set = clitest::RunTool({"help", "set"}, "/nonexistent");
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.out.rfind("Usage: orvandel-cli set ROM", 0), 0u) << set.out;
}

// The three characters the game shows under spellings of its own are refused with them, and the
// spellings then work.
TEST_F(CliTest, RenameTellsTheSpellingsOfTheGamesOwnCharacters)
{
    struct Case {
        std::string name;
        std::string err;
    };
    const Case cases[] = {
        {"Nidoran\xE2\x99\x82",
         "orvandel-cli: The game cannot show these characters: \xE2\x99\x82 (type \xE2\x99\x82 as [m])\n"},
        {"\xE2\x99\x80 Wait\xE2\x80\xA6\xE2\x99\x80", "orvandel-cli: The game cannot show these characters: "
                                                      "\xE2\x99\x80 \xE2\x80\xA6 (type \xE2\x99\x80 as "
                                                      "[f], type \xE2\x80\xA6 as [...])\n"},
        {"\xE2\x82\xAC\xE2\x99\x82", "orvandel-cli: The game cannot show these characters: \xE2\x82\xAC "
                                     "\xE2\x99\x82 (type \xE2\x99\x82 as "
                                     "[m])\n"},
    };
    for (const Case& c : cases) {
        const Result r = Run({"rename", rom, "4", c.name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
    ExpectRomUnchanged();

    const Result r = Run({"rename", rom, "4", "A[m][f][...]"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = image;
    Put(expected, NameEntryAt(romLayout, 4), std::string("\xBB\xB5\xB6\xB0\xFF\0\0\0\0\0\0\0\0", 13));
    ExpectRomIs(expected);
}

// Excel's plain "CSV" is in the system's code page: é is the one byte E9.
TEST_F(CliTest, ACsvInAWindowsCodePageIsRefusedWithHowToSaveIt)
{
    const std::string table = folder.WriteRom("table.csv", "index,name,power\r\n4,Cafe,1\r\n5,Caf\xE9,2\r\n");
    const Result r = Run({"import", rom, table});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "orvandel-cli: " + table +
                  ", line 3: the file is not valid UTF-8 text (its byte E9 starts no UTF-8 character); a "
                  "spreadsheet writes UTF-8 when the file is saved as \"CSV UTF-8\". Nothing was written.\n");
    ExpectRomUnchanged();
    // Lines are counted as the rows are: a lone CR ends one too.
    const std::string crOnly = folder.WriteRom("mac.csv", "index,name\r1,A\r2,\x96\r");
    EXPECT_NE(
        Run({"import", rom, crOnly}).err.find(", line 3: the file is not valid UTF-8 text (its byte 96 "),
        std::string::npos);
    ExpectRomUnchanged();
}

} // namespace
