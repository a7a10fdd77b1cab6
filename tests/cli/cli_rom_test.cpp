// info, list, show, set and rename on fixture ROMs, the window's opening rules for every ROM
// command, and the help of every command.
#include "clifixture.h"

#include "attackrecord.h"
#include "cinifile.h"
#include "rename.h"
#include "romopen.h"
#include "saveloadmodul.h"
#include "textmodule.h"

#include <filesystem>

using namespace clitest;
using testsupport::FixtureName;
using testsupport::FixtureRecord;
using testsupport::NameEntryAt;
using testsupport::Put;
using testsupport::RecordAt;

namespace {

// Runs the tool's commands on a fixture ROM and checks the exit status, both output streams and
// the bytes of the file afterwards. A test usually changes the image or the profile first, runs
// one command, then compares the ROM with the bytes it expects, built from the image plus the few
// that should differ. Where the window and the tool must agree, the expected values come from the
// library's own functions instead of literals. Parameterised suites put many command lines through
// one body, with "ROM" replaced by the real path at run time. Lines splits output for the list
// test and reports a failure if the last line has no line end.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "output does not end with a line end";
    return lines;
}

} // namespace

TEST_F(CliTest, InfoNamesGameRevisionProfileOffsetsAndCheck)
{
    const Result r = Run({"info", rom});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The whole output is compared, so a line added, dropped or moved in info fails here. The
    // offsets appear in hexadecimal and decimal: &H3000 is 12288.
    EXPECT_EQ(r.out, "file: " + rom + "\nsize: 32768 bytes\ngame code: BPEE\nrevision: 0\nprofile: " +
                         folder.profile("BPEE") + "\neffects list: " + folder.file("Effects.dat") +
                         "\ntargets list: " + folder.file("Targets.dat") +
                         "\nname offset: &H1000 (4096), key offset\ndata offset: &H3000 (12288), key offset\n"
                         "name table: looks right\n"
                         "locator: no attack tables found ('orvandel-cli locate' says why)\n"
                         "description table: unknown (no description table found: the profile has no "
                         "[Descriptionoffset] key; locator: the longest run of aligned words pointing at texts "
                         "is 1 word, at &HC0 (354 needed))\n");
    ExpectRomUnchanged();
}

// The key reported for each section is the one the library took its value from.
TEST_F(CliTest, InfoReportsTheRevisionKeyPerSectionAsTheLibraryUsesIt)
{
    // With revision 1, the name section has a rev1 key, which must win over its offset key
    // (&H999). The data section has only rev2, which is for another revision, so its offset key
    // applies.
    romLayout.revision = 1;
    WriteImage(testsupport::MakeRom(romLayout));
    folder.WriteProfile("BPEE",
                        "[Nameoffset]\noffset=&H999\nrev1=&H1000\n[Dataoffset]\noffset=12288\nrev2=1\n");
    const Result r = Run({"info", rom});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("revision: 1\n"), std::string::npos);
    EXPECT_NE(r.out.find("name offset: &H1000 (4096), key rev1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("data offset: &H3000 (12288), key offset\n"), std::string::npos) << r.out;
    orvandel::cInifile reader;
    // The library reads the same profile for the same revision, which ties the keys printed above
    // to the values it really uses.
    const auto offsets = orvandel::ReadProfileOffsets(reader, folder.profile("BPEE"), 1);
    EXPECT_EQ(offsets.nameOffset, 0x1000);
    EXPECT_EQ(offsets.dataOffset, 12288);
}

TEST_F(CliTest, ListPrintsNoAttackAndTheLibrarysNamesInUtf8)
{
    // Attack 3 gets a name with letters beyond ASCII.
    std::string entry = orvandel::HexToBytes(orvandel::EncodeText("Caf\xE9 \xC0")) + "\xFF";
    // Filled with zeros to the full 13 bytes of a name entry, so nothing of the fixture's old name
    // is left behind the terminator.
    entry.resize(13, '\0');
    Put(image, NameEntryAt(romLayout, 3), entry);
    WriteImage(image);
    const Result r = Run({"list", rom});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // One line for attack 0, which has the fixed text "No Attack", and one for each of the attacks
    // 1 to 354.
    ASSERT_EQ(lines.size(), 355u);
    EXPECT_EQ(lines[0], "0\tNo Attack");
    EXPECT_EQ(lines[3], "3\tCaf\xC3\xA9 \xC3\x80");
    const orvandel::SaveLoadModul lib(rom);
    const auto names = orvandel::ReadAttackNames(lib, orvandel::NameOffsetTable(romLayout.nameOffset));
    // The library's list has no element for attack 0, so attack i is at names[i - 1]; line i of
    // the output needs no such shift.
    for (int i = 1; i <= 354; ++i)
        EXPECT_EQ(lines[static_cast<std::size_t>(i)],
                  std::to_string(i) + "\t" + orvandel::DisplayToUtf8(names[static_cast<std::size_t>(i - 1)]));
    EXPECT_EQ(lines[354], "354\t" + FixtureName(354));
    ExpectRomUnchanged();
}

TEST_F(CliTest, ShowNamesEveryByteOfTheRecord)
{
    // Bytes 0 to 8 are effect, power, type, accuracy, PP, chance, target, priority and flags. The
    // priority byte is signed, so FE shows as -2, and 0x33 shows as 51. The last three bytes
    // appear only in the "bytes" line. Record 5 starts at 0x3000 + 5 * 12 = 0x303C.
    Put(image, RecordAt(romLayout, 5), std::string("\x03\x50\x0A\x64\x23\x1E\x07\xFE\x33\x01\x02\x03", 12));
    WriteImage(image);
    const Result r = Run({"show", rom, "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "attack: 5 Move 5\noffset: &H303C (12348)\neffect: 3 Effect 3\npower: 80\ntype: 10 Fire\n"
              "accuracy: 100\npp: 35\nchance: 30\ntarget: 7 Target 7\npriority: -2\nflags: 51\n"
              "bytes: 03500A64231E07FE33010203\n"
              "description: unknown (no description table found: the profile has no [Descriptionoffset] key; "
              "locator: the longest run of aligned words pointing at texts is 1 word, at &HC0 (354 needed))\n");
    ExpectRomUnchanged();
}

// Values the lists have no entry for show as the window shows them.
TEST_F(CliTest, ShowGivesUnlistedValuesTheWindowsText)
{
    // C8 is effect 200, 12 is type 18, 78 is PP 120, 08 is target 8 and 80 is priority -128. PP
    // 120 is over the 99 that set accepts, yet show must still print what the ROM holds.
    Put(image, RecordAt(romLayout, 0), std::string("\xC8\x00\x12\x00\x78\x00\x08\x80\x00\x00\x00\x00", 12));
    WriteImage(image);
    const Result r = Run({"show", rom, "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("effect: 200 " + orvandel::UnlistedChoiceText(200) + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("type: 18 #18\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pp: 120\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("target: 8 #8\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("priority: -128\n"), std::string::npos) << r.out;
}

TEST_F(CliTest, ShowAgreesWithTheLibraryOnEveryRecord)
{
    const orvandel::SaveLoadModul lib(rom);
    const auto offsets = orvandel::DataOffsetTable(romLayout.dataOffset);
    // Samples both ends of the table, 0 and 354, and a few records between them.
    for (const int i : {0, 1, 17, 200, 354}) {
        SCOPED_TRACE(i);
        // The data table does have an entry for attack 0, so offsets[i] belongs to attack i
        // without the shift that the names need.
        const std::string hex = lib.ReadHexAt(orvandel::EvenHex(static_cast<std::uint32_t>(offsets[i])), 12);
        const orvandel::AttackRecord rec = orvandel::ParseRecord(hex);
        const Result r = Run({"show", rom, std::to_string(i)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\neffect: " + std::to_string(rec.effect) + " Effect " +
                             std::to_string(rec.effect) + "\n"),
                  std::string::npos);
        // The line ends on both sides make the match cover a whole line, so power 7 is not found
        // inside "power: 77".
        EXPECT_NE(r.out.find("\npower: " + std::to_string(rec.power) + "\n"), std::string::npos);
        EXPECT_NE(r.out.find("\naccuracy: " + std::to_string(rec.accuracy) + "\n"), std::string::npos);
        EXPECT_NE(r.out.find("\npp: " + std::to_string(rec.pp) + "\n"), std::string::npos);
        EXPECT_NE(r.out.find("\nchance: " + std::to_string(rec.hidden) + "\n"), std::string::npos);
        EXPECT_NE(r.out.find("\ntarget: " + std::to_string(rec.target) + " Target "), std::string::npos);
        EXPECT_NE(r.out.find("\nbytes: " + hex + "\n"), std::string::npos);
    }
}

// One set command on attack 7. The options are added after "set ROM 7", and bytes lists what must
// then differ from the image; an empty list means that the file stays as it was. PrintTo makes
// GoogleTest show the case by its name instead of dumping its contents.
struct SetCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::pair<int, int>> bytes; // record byte, new value
    friend void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }
};

class SetTest : public CliTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetTest, WritesExactlyTheNamedFields)
{
    const SetCase& c = GetParam();
    std::vector<std::string> args = {"set", rom, "7"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Starting from the whole image also catches a write outside the named fields. For "power" the
    // one changed byte is at 0x3000 + 7 * 12 + 1 = 0x3055.
    std::string expected = image;
    for (const auto& [k, v] : c.bytes)
        expected[static_cast<std::size_t>(RecordAt(romLayout, 7) + k)] = static_cast<char>(v);
    ExpectRomIs(expected);
}

// Attack 7's fixture record: effect 7, power 7, type 7, accuracy 49, PP 7, target 7.
INSTANTIATE_TEST_SUITE_P(
    Fields, SetTest,
    ::testing::Values(SetCase{"power", {"--power", "90"}, {{1, 90}}},
                      SetCase{"powerMax", {"--power", "255"}, {{1, 255}}},
                      SetCase{"typeByName", {"--type", "Fire"}, {{2, 10}}},
                      SetCase{"typeByNumber", {"--type=17"}, {{2, 17}}},
                      SetCase{"effectByName", {"--effect", "Effect 19"}, {{0, 19}}},
                      SetCase{"effectUnlisted", {"--effect", "200"}, {{0, 200}}},
                      SetCase{"accuracyZero", {"--accuracy", "0"}, {{3, 0}}},
                      SetCase{"ppMax", {"--pp", "99"}, {{4, 99}}},
                      SetCase{"chance", {"--chance", "255"}, {{5, 255}}},
                      SetCase{"target", {"--target", "Target 2"}, {{6, 2}}},
                      SetCase{"priorityLow", {"--priority", "-128"}, {{7, 0x80}}},
                      SetCase{"priorityHigh", {"--priority", "127"}, {{7, 0x7F}}},
                      SetCase{"flagsHex", {"--flags", "0x33"}, {{8, 0x33}}},
                      SetCase{"firstAndLast", {"--effect", "1", "--flags", "2"}, {{0, 1}, {8, 2}}},
                      SetCase{"sameValue", {"--power", "7"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The window's save writes bytes 0..6 from its six fields and the hidden byte; set must give
// the same bytes for the same values.
TEST_F(CliTest, SetWritesTheBytesTheWindowsSaveWrites)
{
    // The --chance option is left out on purpose: set must then keep byte 5, as the window does by
    // passing the hidden byte through.
    const Result r = Run({"set", rom, "12", "--effect", "Effect 4", "--power", "120", "--type", "Water",
                          "--accuracy", "85", "--pp", "15", "--target", "Target 6"});
    ASSERT_EQ(r.status, 0) << r.err;

    // The library saves into a second file made from the untouched image, so the two results can
    // be compared byte for byte at the end.
    const std::string copy = folder.WriteRom("copy.gba", image);
    const orvandel::SaveLoadModul lib(copy);
    const std::string offset = orvandel::EvenHex(static_cast<std::uint32_t>(RecordAt(romLayout, 12)));
    orvandel::SaveFields fields;
    const auto chooser = [](std::vector<std::string> entries, int index) {
        orvandel::ChooserState s;
        // The text is copied out before entries is moved into the state; after the move the vector
        // could no longer be relied on to hold it.
        s.text = entries[static_cast<std::size_t>(index)];
        s.currentIndex = index;
        s.entries = std::move(entries);
        return s;
    };
    std::vector<std::string> effects;
    for (int i = 0; i < 20; ++i)
        effects.push_back("Effect " + std::to_string(i));
    std::vector<std::string> targets;
    for (int i = 0; i < 8; ++i)
        targets.push_back("Target " + std::to_string(i));
    // Only the chosen entry, 11, needs its text. The other 17 stay empty but keep the index right.
    std::vector<std::string> types(18);
    types[11] = "Water";
    fields.effect = chooser(effects, 4);
    fields.power = "120";
    fields.type = chooser(types, 11);
    fields.accuracy = "85";
    fields.pp = "15";
    // Read from the copy, which still has the value the ROM held before set ran.
    fields.hidden = orvandel::ParseRecord(lib.ReadHexAt(offset, 12)).hidden;
    fields.target = chooser(targets, 6);
    lib.WriteHexAt(offset, orvandel::BuildSaveRecord(fields));
    ExpectRomIs(testsupport::ReadFile(copy));
}

TEST_F(CliTest, SetReportsEachChangeAndNoChange)
{
    Result r = Run({"set", rom, "3", "--power", "9", "--type", "Dark"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "attack 3 (Move 3): power 3 -> 9\nattack 3 (Move 3): type 3 Poison -> 17 Dark\n2 fields changed.\n");
    // The second run compares with what the first one wrote: power is already 9, so the command
    // succeeds but has nothing to write.
    r = Run({"set", rom, "3", "--power", "9"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "attack 3 (Move 3): no change; nothing written.\n");
}

// A command that must fail, with a piece of the message it must give. The piece is matched inside
// the error text, so the cases do not repeat whole messages.
struct Refusal {
    const char* name;
    std::vector<std::string> args; // "ROM" stands for the fixture's ROM
    const char* needle;
    friend void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
};

class RefusalTest : public CliTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, RefusesWithOneLineAndLeavesTheFile)
{
    // Works on a copy because the parameter is const and the ROM's path is known only once the
    // fixture exists.
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args)
        if (a == "ROM") a = rom;
    ExpectRefused(Run(args), GetParam().needle);
    ExpectRomUnchanged();
}

// Limits are tried one step outside: 100 for PP, 256 and -1 for power, 128 and -129 for priority,
// 355 for the index, 13 letters for a name. In "laterFieldBad" the power is valid and the flags
// are not, so writing field by field before all are checked would change the file and fail the
// test.
INSTANTIATE_TEST_SUITE_P(
    SetAndRename, RefusalTest,
    ::testing::Values(
        Refusal{"ppAbove99", {"set", "ROM", "1", "--pp", "100"}, "pp must be from 0 to 99"},
        Refusal{"powerAbove255", {"set", "ROM", "1", "--power", "256"}, "power must be from 0 to 255"},
        Refusal{"powerNegative", {"set", "ROM", "1", "--power", "-1"}, "power must be from 0 to 255"},
        Refusal{"powerFraction", {"set", "ROM", "1", "--power", "1.5"}, "whole number"},
        Refusal{"powerText", {"set", "ROM", "1", "--power", "12abc"}, "whole number"},
        Refusal{"priorityAbove", {"set", "ROM", "1", "--priority", "128"}, "-128 to 127"},
        Refusal{"priorityBelow", {"set", "ROM", "1", "--priority", "-129"}, "-128 to 127"},
        Refusal{"typeMisspelt", {"set", "ROM", "1", "--type", "Fyre"}, "type 'Fyre' is neither"},
        Refusal{"effectUnknown", {"set", "ROM", "1", "--effect", "Hit"}, "Effects.dat"},
        Refusal{"laterFieldBad", {"set", "ROM", "1", "--power", "5", "--flags", "256"}, "flags must be"},
        Refusal{"index355", {"set", "ROM", "355", "--power", "5"}, "there is no attack 355"},
        Refusal{"indexText", {"show", "ROM", "five"}, "attack index must be a number"},
        Refusal{"renameAttack0", {"rename", "ROM", "0", "Smack"}, "n00b..."},
        Refusal{"renameEmpty", {"rename", "ROM", "4", ""}, "Chill...It's just a n00b..."},
        Refusal{"renameThirteen", {"rename", "ROM", "4", "ABCDEFGHIJKLM"}, "this one has 13"},
        Refusal{"renameBadUtf8", {"rename", "ROM", "4", "A\xC3"}, "not valid UTF-8"},
        // The window's rule and words: characters the game lacks, and the terminator inside a name.
        Refusal{"renameBeyondLatin1",
                {"rename", "ROM", "4",
                 "\xE2\x82\xAC"
                 "x\xE2\x98\x85"},
                "orvandel-cli: The game cannot show these characters: \xE2\x82\xAC \xE2\x98\x85\n"},
        Refusal{"renameLineFeed", {"rename", "ROM", "4", "A\nB"}, "the end of the name.\n"},
        Refusal{"missingRom", {"info", "/nonexistent/rom.gba"}, "/nonexistent/rom.gba"}),
    [](const auto& info) { return std::string(info.param.name); });

// A command line that is wrong in its form: a missing, extra, repeated or unknown part, whatever
// the ROM holds.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class UsageTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, WrongUsageExitsWithTwoAndWritesNothing)
{
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args)
        if (a == "ROM") a = rom;
    const Result r = Run(args);
    // Status 2 sets wrong usage apart from a refusal, such as the 1 returned when no profile is
    // found. Nothing may go to standard output, where a script would take it for a result.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
    ExpectRomUnchanged();
}

// The option --force exists for set but is wrong on a command that only reads. An unknown export
// format counts as wrong usage, whereas a field value out of range is a refusal and is tested in
// RefusalTest.
INSTANTIATE_TEST_SUITE_P(
    Commands, UsageTest,
    ::testing::Values(UsageCase{"noCommand", {}}, UsageCase{"unknownCommand", {"frobnicate"}},
                      UsageCase{"setNoField", {"set", "ROM", "1"}},
                      UsageCase{"setUnknownOption", {"set", "ROM", "1", "--speed", "3"}},
                      UsageCase{"setMissingValue", {"set", "ROM", "1", "--power"}},
                      UsageCase{"setTwice", {"set", "ROM", "1", "--pp", "1", "--pp", "2"}},
                      UsageCase{"showNoIndex", {"show", "ROM"}},
                      UsageCase{"listExtra", {"list", "ROM", "ROM"}},
                      UsageCase{"renameNoName", {"rename", "ROM", "3"}},
                      UsageCase{"forceOnReading", {"info", "ROM", "--force"}},
                      UsageCase{"exportFormat", {"export", "ROM", "--format", "xml"}},
                      UsageCase{"decodeTwo", {"decode", "00", "01"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, RenameWritesTheWindowsRunInsideTheEntry)
{
    const Result r = Run({"rename", rom, "1", "Smack"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "attack 1 (Move 1): name \"Move 1\" -> \"Smack\"\n");
    std::string expected = image;
    // The run covers the whole entry: 5 letters, the FF terminator and 7 zeros make 13 bytes, so
    // no rest of "Move 1" is left.
    Put(expected, NameEntryAt(romLayout, 1), testsupport::GameText("Smack") + "\xFF" + std::string(7, '\0'));
    ExpectRomIs(expected);
}

// One rename, with the number of bytes that the library's run for it must have.
struct RenameCase {
    const char* name;
    int attack;
    std::string typed;     // UTF-8
    std::size_t runLength; // bytes the run covers
    friend void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }
};

class RenameTest : public CliTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenameTest, WritesWhatTheLibraryBuildsAndNothingElse)
{
    const RenameCase& c = GetParam();
    // The "--" ends the options, without which "-Dash-" would be taken for one.
    const Result r = Run({"rename", rom, std::to_string(c.attack), "--", c.typed});
    ASSERT_EQ(r.status, 0) << r.err;
    // The library's functions take the typed name from UTF-8 to its display form, build the run as
    // hex text and turn that into bytes, so the tool is held to the library's result and not to a
    // second encoder in the test.
    const std::string run = orvandel::HexToBytes(
        orvandel::BuildNameRun(orvandel::Utf8ToDisplay(c.typed), orvandel::Utf8Length(c.typed)));
    // Checked before the run is put into the expected image: a run longer than the entry's 13
    // bytes would spill into the next attack's name, and the comparison would then expect that
    // damage.
    ASSERT_EQ(run.size(), c.runLength);
    std::string expected = image;
    Put(expected, NameEntryAt(romLayout, c.attack), run);
    ExpectRomIs(expected);
}

// Twelve letters and the terminator fill an entry exactly, which makes it the longest plain name
// that fits. Attack 354 is the last entry of the table.
INSTANTIATE_TEST_SUITE_P(Names, RenameTest,
                         ::testing::Values(RenameCase{"twelveLetters", 2, "ABCDEFGHIJKL", 13},
                                           RenameCase{"tokensCountByCharacter", 9, "[PK][MN]", 13},
                                           RenameCase{"lastAttack", 354, "Last", 13},
                                           RenameCase{"latinLetters", 40, "Caf\xC3\xA9", 13},
                                           RenameCase{"startsWithDash", 41, "-Dash-", 13}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window's opening rules hold for every command that opens a ROM.
class OpeningTest : public CliTest, public ::testing::WithParamInterface<std::vector<std::string>> {
protected:
    // Gives the command line of the current case with the fixture's path in place of "ROM".
    std::vector<std::string> Args() const
    {
        std::vector<std::string> args = GetParam();
        for (std::string& a : args)
            if (a == "ROM") a = rom;
        return args;
    }
    // Tells from the command word whether the case changes the ROM, since doubtful names stop a
    // writing command but only bring a warning from a reading one.
    bool Writes() const
    {
        return GetParam()[0] == "set" || GetParam()[0] == "rename" || GetParam()[0] == "import";
    }
};

TEST_P(OpeningTest, GameWithoutProfileIsRefused)
{
    // The four-character game code is at byte 172 (0xAC) of the header. It picks the profile, and
    // the folder has none for this code.
    Put(image, 172, "AXVE");
    WriteImage(image);
    ExpectRefused(Run(Args()), "Offset error: No offsets for this game found.");
    ExpectRomUnchanged();
}

TEST_P(OpeningTest, GameCodeThatCannotNameAFileIsRefused)
{
    // Used as a file name, this code would lead out of the profile folder, so it must be refused
    // before a path is made from it.
    Put(image, 172, "../x");
    WriteImage(image);
    ExpectRefused(Run(Args()), "No offsets for this game found.");
    ExpectRomUnchanged();
}

TEST_P(OpeningTest, BadProfileValueIsRefusedWithTheLibrarysMessage)
{
    // The value starts with digits, so a lenient parser would read 12 and go on with a wrong
    // offset.
    folder.WriteProfile("BPEE", "[Nameoffset]\noffset=&H1000\n[Dataoffset]\noffset=12x\n");
    ExpectRefused(Run(Args()),
                  "Offset error: The game profile 'BPEE.ini', section [Dataoffset], holds '12x'");
    ExpectRomUnchanged();
}

TEST_P(OpeningTest, TablesOutsideTheFileAreRefused)
{
    // The file is 32768 (&H8000) bytes long, so only 256 are left after &H7F00, while 355 records
    // of 12 bytes need 4260.
    folder.WriteProfile("BPEE", "[Nameoffset]\noffset=&H1000\n[Dataoffset]\noffset=&H7F00\n");
    ExpectRefused(Run(Args()), "The attack data table (&H7F00 to");
    ExpectRomUnchanged();
}

TEST_P(OpeningTest, NamesThatLookWrongRefuseWritingAndWarnReading)
{
    // The name table moved by one byte: no entry ends as a name entry should.
    folder.WriteProfile("BPEE", "[Nameoffset]\noffset=&H1001\n[Dataoffset]\noffset=12288\n");
    const Result r = Run(Args());
    if (Writes()) {
        ExpectRefused(r, "do not look right");
        // The refusal must also name the option that overrides it.
        EXPECT_NE(r.err.find("--force"), std::string::npos);
    } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("warning: the attack names"), std::string::npos) << r.err;
    }
    ExpectRomUnchanged();
}

TEST_P(OpeningTest, ProfilesOptionStandsInForTheProgramFolder)
{
    std::vector<std::string> args = Args();
    // Goes in right after the command word, so it also shows that options may stand before the
    // ROM's path.
    args.insert(args.begin() + 1, {"--profiles", folder.path()});
    // The program folder is empty here, so the profile has to come from the folder given with
    // --profiles. The show and set commands need the settings lists as well, and those must be
    // found there too.
    testsupport::TempDir empty;
    const Result r = RunTool(args, empty.path().string(), "");
    EXPECT_EQ(r.status, 0) << r.err;
    // The same command without the option fails, which proves that the first run did not find a
    // profile somewhere else.
    EXPECT_EQ(RunTool(Args(), empty.path().string(), "").status, 1);
}

TEST_P(OpeningTest, FileTooShortForAHeaderIsRefused)
{
    // The game code takes bytes 172 to 175, so a file of 175 bytes lacks its last character.
    WriteImage(image.substr(0, 175));
    ExpectRefused(Run(Args()), "too short to be a GameBoy Advance ROM");
    ExpectRomUnchanged();
}

// Each case is named after its command word alone. A second case for the same command would need
// another naming rule, because GoogleTest requires unique names within a suite.
INSTANTIATE_TEST_SUITE_P(Commands, OpeningTest,
                         ::testing::Values(std::vector<std::string>{"info", "ROM"},
                                           std::vector<std::string>{"list", "ROM"},
                                           std::vector<std::string>{"show", "ROM", "3"},
                                           std::vector<std::string>{"export", "ROM"},
                                           std::vector<std::string>{"set", "ROM", "3", "--power", "1"},
                                           std::vector<std::string>{"rename", "ROM", "3", "Abc"}),
                         [](const auto& info) { return info.param[0]; });

TEST_F(CliTest, ForceWritesDespiteNamesThatLookWrong)
{
    // Only the name offset is off by one; the data offset is right, so the forced write must still
    // land in the proper record.
    folder.WriteProfile("BPEE", "[Nameoffset]\noffset=&H1001\n[Dataoffset]\noffset=12288\n");
    const Result r = Run({"set", rom, "2", "--power", "77", "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With --force the doubt is still reported, though the status is 0 and the write is done.
    EXPECT_NE(r.err.find("warning:"), std::string::npos);
    std::string expected = image;
    // Power of attack 2 is at 0x3000 + 2 * 12 + 1 = 0x3019.
    expected[static_cast<std::size_t>(RecordAt(romLayout, 2) + 1)] = 77;
    ExpectRomIs(expected);
}

TEST_F(CliTest, MissingSettingsListIsNamed)
{
    std::filesystem::remove(folder.file("Targets.dat"));
    ExpectRefused(Run({"show", rom, "1"}), "Settings file 'Targets.dat' not found. Please re-download.");
    // Changing only the power does not need a target name, but set refuses all the same when a
    // list is missing.
    ExpectRefused(Run({"set", rom, "1", "--power", "3"}), "Targets.dat");
    ExpectRomUnchanged();
}

TEST_F(CliTest, ReadOnlyRomIsRefusedUnchanged)
{
    // By default permissions() replaces the whole mode, so this leaves reading by the owner and
    // takes every write bit away.
    std::filesystem::permissions(rom, std::filesystem::perms::owner_read);
    ExpectRefused(Run({"set", rom, "1", "--power", "3"}), "write-protected");
    ExpectRefused(Run({"rename", rom, "1", "Abc"}), "write-protected");
    std::filesystem::permissions(rom,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ExpectRomUnchanged();
}

TEST(CliHelp, EveryCommandHasHelpAndTheMainHelpListsThem)
{
    // The program folder does not exist, so help must work without a profile, settings list or
    // ROM.
    const Result main = RunTool({"--help"}, "/nonexistent");
    ASSERT_EQ(main.status, 0);
    for (const char* command :
         {"info", "list", "show", "set", "rename", "export", "import", "decode", "encode"}) {
        SCOPED_TRACE(command);
        // The two spaces before and the one after match an entry in the command list, not the same
        // word inside a sentence.
        EXPECT_NE(main.out.find(std::string("  ") + command + " "), std::string::npos);
        const Result r = RunTool({command, "--help"}, "/nonexistent");
        EXPECT_EQ(r.status, 0);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // help begins with the usage line.
        EXPECT_EQ(r.out.rfind(std::string("Usage: orvandel-cli ") + command, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
        // Both ways of asking for a command's help must print the same text.
        EXPECT_EQ(RunTool({"help", command}, "/nonexistent").out, r.out);
    }
    for (const char* option : {"--effect", "--power", "--type", "--accuracy", "--pp", "--chance", "--target",
                               "--priority", "--flags"})
        EXPECT_NE(RunTool({"set", "--help"}, "/x").out.find(option), std::string::npos) << option;
}
