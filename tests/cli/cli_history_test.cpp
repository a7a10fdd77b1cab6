// The history through the tool: every write recorded, undone and redone byte for byte, refused
// when another program changed a byte since, found through every name of the ROM, and diff of
// two ROMs in attack terms.
#include "clifixture.h"

#include "cli.h"
#include "history.h"
#include "romfile.h"
#include "samplerom.h"
#include "saveloadmodul.h"
#include "scopedenv.h"
#include "textmodule.h"

#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

using namespace clitest;
using testsupport::NameEntryAt;
using testsupport::Put;
using testsupport::ReadFile;
using testsupport::RecordAt;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Returns the lines that end in a newline, without it. A tail that lacks one is dropped: "a\nb"
// gives just "a", and an empty text gives no lines. Counts taken with this helper therefore mean
// finished lines, which matters where a history file with a torn end is read.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// The tool's tests with a state folder of their own, so that each sees only its own history.
class HistoryTest : public CliTest {
protected:
    // The path is worked out afresh on each call from the identity of the ROM file, so the ROM
    // must exist and be readable at that moment. The history file itself need not exist, and some
    // tests call this to check that it does not.
    [[nodiscard]] std::string HistoryFile() const
    {
        return orvandel::HistoryPath(state.path().string() + "/orvandel",
                                     orvandel::RomFile::OpenForRead(rom).Identity());
    }
    [[nodiscard]] std::vector<std::string> Listing(const std::string& path) const
    {
        const Result r = Run({"history", path});
        EXPECT_EQ(r.status, 0) << r.err;
        // In a line such as "#1  2026-01-02 03:04:05  cli     set 5", the first double space is at
        // index 2, so the cut starts at 4. It takes 21 characters, 19 of time and the two spaces
        // after it, and leaves "#1  cli     set 5". A change to the layout of the listing must be
        // followed here.
        std::vector<std::string> lines = LinesOf(r.out);
        // The time between number and program changes from run to run.
        for (std::string& line : lines)
            if (line.size() > 25) line.replace(line.find("  ") + 2, 21, "");
        return lines;
    }

    // Must stay declared before stateHome, whose initialiser reads its path: members are built in
    // order of declaration. They are destroyed in reverse, so the folder outlives the variable
    // that points to it.
    TempDir state;
    testsupport::ScopedEnv stateHome{"XDG_STATE_HOME", state.path().string()};
};

// Keeps a copy of the whole ROM after each write that changed it, then walks the history back one
// step at a time, forward in one command and back in one command, comparing the file with the
// copies.
TEST_F(HistoryTest, RandomWritesUndoToTheOriginalAndRedoToTheLastByteForByte)
{
    // A fixed seed makes the generator give the same numbers on every run, so a failure can be
    // repeated.
    std::mt19937 random(23);
    // states[0] is the untouched ROM and states[k] the file after the k-th change. The loops below
    // rely on this matching the entries in the history one to one.
    std::vector<std::string> states{ReadFile(rom)};
    const char* fields[] = {"--power", "--accuracy", "--pp", "--effect", "--type", "--chance", "--priority"};
    for (int step = 0; step < 12; ++step) {
        // The remainder is 0 to 353, so the attack is 1 to 354; entry 0 of the tables is never
        // picked.
        const int attack = 1 + static_cast<int>(random() % 354);
        Result r;
        switch (random() % 3) {
        case 0:
            // The 7 is the length of fields and must change with it. When index 2 is drawn, --pp
            // stands twice in the command, and the command is still expected to succeed.
            r = Run({"set", rom, std::to_string(attack), fields[random() % 7], std::to_string(random() % 18),
                     "--pp", std::to_string(random() % 99)});
            break;
        case 1:
            r = Run({"rename", rom, std::to_string(attack), "Move" + std::to_string(random() % 1000)});
            break;
        default: {
            // An import of several attacks, names and records at once, through the journal.
            std::string csv = "index,name,power,flags\n";
            // Steps of 37 wrap round inside 1 to 354. With attack 340 the rows are 341, 24, 61 and
            // 98. The largest step, 111, is below 354, so the four rows never name the same attack
            // twice.
            for (int k = 0; k < 4; ++k)
                csv += std::to_string(1 + (attack + 37 * k) % 354) + ",Imp" + std::to_string(random() % 100) +
                       "," + std::to_string(random() % 256) + "," + std::to_string(random() % 256) + "\n";
            WriteFile(folder.file("moves.csv"), csv);
            r = Run({"import", rom, folder.file("moves.csv")});
        }
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // A set that changed nothing wrote nothing, and is no entry.
        if (ReadFile(rom) != states.back()) states.push_back(ReadFile(rom));
    }
    const auto steps = states.size() - 1;
    // Counts down with an unsigned number: k is tested before it is lowered, so with 12 steps the
    // body sees 11 down to 0 and the loop ends without wrapping. Undoing change k + 1 must give
    // states[k].
    for (std::size_t k = steps; k-- > 0;) {
        const Result r = Run({"undo", rom});
        ASSERT_EQ(r.status, 0) << r.err;
        ExpectRomIs(states[k]);
    }
    ExpectRefused(Run({"undo", rom}), "There is nothing to undo in the history of this ROM.");
    // Redo all at once, oldest undone last: the final file again.
    const Result redo = Run({"redo", rom, std::to_string(steps)});
    ASSERT_EQ(redo.status, 0) << redo.err;
    EXPECT_EQ(LinesOf(redo.out).size(), steps);
    ExpectRomIs(states.back());
    // And undo in one command, back to the very first bytes.
    ASSERT_EQ(Run({"undo", rom, std::to_string(steps)}).status, 0);
    ExpectRomIs(states.front());
}

TEST_F(HistoryTest, HistoryListsTheWritesNewestFirstInAttackTerms)
{
    EXPECT_EQ(Run({"history", rom}).out, "The history of this ROM is empty.\n");
    EXPECT_EQ(Run({"history", rom, "--json"}).out, "[]\n");
    ASSERT_EQ(Run({"set", rom, "33", "--power", "90", "--pp", "10"}).status, 0);
    ASSERT_EQ(Run({"rename", rom, "33", "Zap"}).status, 0);
    // Attack 5 gets three values and attack 6 just its power, because its pp and name cells are
    // empty. An empty cell is no change, which is why the listing below says 2 attacks and 4
    // fields rather than 6.
    WriteFile(folder.file("moves.csv"), "index,power,pp,name\n5,1,2,Blob\n6,3,,\n");
    ASSERT_EQ(Run({"import", rom, folder.file("moves.csv")}).status, 0);
    ASSERT_EQ(Run({"undo", rom}).status, 0);
    const std::string before = testsupport::FixtureName(33);
    // The old values come from image, which still holds the bytes from before the writes. In a
    // record, power is at byte 1 and pp at byte 4. The cast matters where char is signed: a byte
    // of 200 would otherwise be printed as -56.
    const auto power = std::to_string(static_cast<unsigned char>(image[RecordAt(romLayout, 33) + 1]));
    const auto pp = std::to_string(static_cast<unsigned char>(image[RecordAt(romLayout, 33) + 4]));
    // An undo does not remove the entry it takes back. It is added as an entry with a number of
    // its own, #4, and the listing marks #3 as undone.
    EXPECT_EQ(Listing(rom),
              (std::vector<std::string>{
                  "#4  cli     undo of #3",
                  "#3  cli     import " + folder.file("moves.csv") + ": 2 attacks, 4 fields (undone)",
                  "#2  cli     rename 33 " + before + " \xE2\x86\x92 Zap",
                  "#1  cli     set 33 " + before + ": power " + power + " \xE2\x86\x92 90, pp " + pp +
                      " \xE2\x86\x92 10",
              }));
    const Result two = Run({"history", rom, "-n", "2"});
    EXPECT_EQ(LinesOf(two.out).size(), 2u);
    // JSON: every run with its bytes, the numbers, and which are undone.
    const Result json = Run({"history", rom, "--json", "-n", "2"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"n\": 4"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"of\": 3"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"undone\": true"), std::string::npos) << json.out;
    // The run's offset is a position in the ROM file, here that of attack 5's power, the first
    // byte the import's row for that attack sets.
    EXPECT_NE(json.out.find("\"offset\": " + std::to_string(RecordAt(romLayout, 5) + 1)), std::string::npos)
        << json.out;
    // The limit counts from the newest entry, so 2 lets #4 and #3 through and leaves #2 out.
    EXPECT_EQ(json.out.find("\"n\": 2"), std::string::npos) << json.out;
    // Wrong counts are wrong usage.
    for (const char* n : {"0", "-1", "x", "+2"})
        EXPECT_EQ(Run({"history", rom, "-n", n}).status, 2) << n;
    EXPECT_EQ(Run({"undo", rom, "0"}).status, 2);
}

TEST_F(HistoryTest, TheTimeIsShownInTheUsersZoneAndKeptInUtc)
{
    // Both results live outside the block because the zone ends with it, while the checks run
    // after it. The C library has to be told of each change of TZ by tzset, once inside and once
    // after the old value is back.
    Result json;
    Result text;
    {
        // Five and a half hours east of UTC, a zone where no clock error could hide.
        const testsupport::ScopedEnv zone("TZ", "XYZ-5:30");
        ::tzset();
        ASSERT_EQ(Run({"set", rom, "5", "--power", "1"}).status, 0);
        json = Run({"history", rom, "--json"});
        text = Run({"history", rom});
    }
    ::tzset(); // the zone the tests began with
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json list = nlohmann::json::parse(json.out);
    ASSERT_EQ(list.size(), 1u);
    const std::string when = list[0]["when"];
    // Zeroed first, as strptime fills in just the fields its format names.
    std::tm utc{};
    ASSERT_NE(::strptime(when.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc), nullptr) << when;
    // In a POSIX TZ value the sign is turned round, so -5:30 lies east and local time is UTC plus
    // 19800 seconds. Adding that to the UTC time and formatting it with gmtime_r gives the local
    // clock without using the zone code under test: 20:00:00Z becomes 01:30:00 on the next day.
    const std::time_t shifted = ::timegm(&utc) + 5 * 3600 + 30 * 60;
    std::tm local{};
    ::gmtime_r(&shifted, &local);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &local);
    EXPECT_EQ(list[0]["local_time"], expected) << when;
    // Searching backwards from position 0 can match at the very start alone, so a result of 0
    // means "begins with". The same idiom is used in other tests here.
    EXPECT_EQ(text.out.rfind(std::string("#1  ") + expected + "  cli     set 5 ", 0), 0u) << text.out;
}

// Before an undo, the bytes on disk must be the ones the change wrote. The test spoils one byte at
// a time and expects a refusal that names the attack, the field and both values, with the file
// left as it was.
TEST_F(HistoryTest, AnUndoAfterAnotherProgramChangedAByteWritesNothingAndSaysWhat)
{
    const std::string original = image; // WriteImage below takes the place of image
    ASSERT_EQ(Run({"set", rom, "33", "--power", "90", "--priority=-3"}).status, 0);
    ASSERT_EQ(Run({"rename", rom, "34", "Zap"}).status, 0);
    const std::string written = ReadFile(rom);
    struct Case {
        std::int64_t offset;
        std::string byte;
        std::string says;
    };
    const Case cases[] = {
        // The rename is the newest: a byte of its name entry changed since.
        {NameEntryAt(romLayout, 34) + 1, "\xBB",
         "attack 34's name is \"ZAp\" on disk, not the \"Zap\" this change wrote"},
        {NameEntryAt(romLayout, 34) + 2, "\xBB",
         "attack 34's name is \"ZaA\" on disk, not the \"Zap\" this change wrote"},
    };
    for (const Case& c : cases) {
        // Starts again from the bytes the tool wrote, so that each case has one foreign byte and
        // the message can be traced to it.
        std::string changed = written;
        Put(changed, c.offset, c.byte);
        WriteImage(changed);
        ExpectRefused(Run({"undo", rom}), c.says + "; nothing was undone.");
        ExpectRomIs(changed);
    }
    WriteImage(written);
    // With the written bytes back in place the same undo goes through. This takes back the rename
    // and makes the set the next one to undo.
    ASSERT_EQ(Run({"undo", rom}).status, 0);
    // Now the set is the newest: an emulator wrote 80 over the 90.
    std::string changed = ReadFile(rom);
    Put(changed, RecordAt(romLayout, 33) + 1, "\x50");
    WriteImage(changed);
    ExpectRefused(Run({"undo", rom, "1"}),
                  "attack 33's power is 80 on disk, not the 90 this change wrote; nothing "
                  "was undone.");
    ExpectRomIs(changed);
    // 0x5A is 90, the value the set wrote, so power matches again and the priority is now the one
    // field that differs. Priority is a signed byte: the -3 of the set is 0xFD, put back further
    // down.
    Put(changed, RecordAt(romLayout, 33) + 1, "\x5A");
    Put(changed, RecordAt(romLayout, 33) + 7, "\x02");
    WriteImage(changed);
    ExpectRefused(Run({"undo", rom}), "attack 33's priority is 2 on disk, not the -3 this change wrote");
    ExpectRomIs(changed);
    // Several undos: the ones that could be done stand, and the refusal ends with 1.
    Put(changed, RecordAt(romLayout, 33) + 7, "\xFD");
    WriteImage(changed);
    ASSERT_EQ(Run({"redo", rom}).status, 0);
    std::string redone = ReadFile(rom);
    // Built by length on purpose: a literal holding a zero byte would turn into an empty string,
    // and Put would then have nothing to write.
    Put(redone, RecordAt(romLayout, 33) + 1, std::string(1, '\0'));
    WriteImage(redone);
    // The rename, just redone, is newest and can be undone. The set below it cannot, as its power
    // byte is now 0. One line on standard output reports the first, and status 1 the second.
    const Result two = Run({"undo", rom, "2"});
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(LinesOf(two.out).size(), 1u) << two.out;
    EXPECT_NE(two.err.find("attack 33's power is 0 on disk, not the 90"), std::string::npos) << two.err;
    // The expected file keeps the foreign 0 in attack 33's power and has the full 13 bytes of
    // attack 34's name entry from before the rename.
    Put(redone, NameEntryAt(romLayout, 34),
        original.substr(static_cast<std::size_t>(NameEntryAt(romLayout, 34)), 13));
    ExpectRomIs(redone);
}

// The entries are #1 set 5, #2 set 6, #3 undo of #2 and #4 set 7. Once #4 is written, #2 can no
// longer be redone. An undo of two steps then takes #4 and #1, passing over #2, which is already
// undone, and the ROM is back at its first bytes.
TEST_F(HistoryTest, ANewWriteAfterUndosDropsWhatCouldBeRedone)
{
    ASSERT_EQ(Run({"set", rom, "5", "--power", "1"}).status, 0);
    ASSERT_EQ(Run({"set", rom, "6", "--power", "2"}).status, 0);
    ASSERT_EQ(Run({"undo", rom}).status, 0);
    ASSERT_EQ(Run({"set", rom, "7", "--power", "3"}).status, 0);
    ExpectRefused(Run({"redo", rom}), "There is nothing to redo in the history of this ROM.");
    const Result undo = Run({"undo", rom, "2"});
    ASSERT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(LinesOf(undo.out)[0].rfind("undid #4: set 7 ", 0), 0u) << undo.out;
    EXPECT_EQ(LinesOf(undo.out)[1].rfind("undid #1: set 5 ", 0), 0u) << undo.out;
    ExpectRomUnchanged();
}

TEST_F(HistoryTest, TheHistoryIsFoundThroughAHardLinkAndALinkedFolder)
{
    const TempDir elsewhere;
    const std::string hardLink = elsewhere.file("other.gba");
    // A hard link cannot cross file systems, so both temporary folders have to lie on the same
    // one; otherwise this call throws and the test fails here.
    std::filesystem::create_hard_link(rom, hardLink);
    const std::string linkedFolder = elsewhere.file("folder");
    std::filesystem::create_directory_symlink(folder.path(), linkedFolder);
    const std::string throughFolder = linkedFolder + "/game.gba";

    ASSERT_EQ(Run({"set", hardLink, "9", "--power", "7"}).status, 0);
    ASSERT_EQ(Run({"set", throughFolder, "10", "--power", "8"}).status, 0);
    for (const std::string& path : {rom, hardLink, throughFolder})
        EXPECT_EQ(Listing(path).size(), 2u) << path;
    // Each command goes through a different name, yet they work on one list: the two sets are #1
    // and #2, the undos #3 and #4, and the redo of two steps adds #5 for #1 and #6 for #2.
    ASSERT_EQ(Run({"undo", rom}).status, 0);
    ASSERT_EQ(Run({"undo", throughFolder}).status, 0);
    ExpectRomUnchanged();
    ASSERT_EQ(Run({"redo", hardLink, "2"}).status, 0);
    EXPECT_EQ(Listing(throughFolder).front(), "#6  cli     redo of #2");
    // One file for all of them, in the state folder, and nothing beside the ROM.
    EXPECT_TRUE(std::filesystem::exists(HistoryFile()));
    // A default-made directory_iterator is the end, so the distance is the number of entries in
    // the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(state.path() / "orvandel" / "history"),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_FALSE(std::filesystem::exists(folder.file("game.gba.orvandel-journal")));
}

TEST_F(HistoryTest, ATornLastLineIsIgnoredAndDamageStopsUndoThere)
{
    ASSERT_EQ(Run({"set", rom, "5", "--power", "1"}).status, 0);
    ASSERT_EQ(Run({"set", rom, "6", "--power", "2"}).status, 0);
    const std::string whole = ReadFile(HistoryFile());
    // A crash while the third entry was appended.
    WriteFile(HistoryFile(), whole + "{\"n\":3,\"when\":\"2026-");
    // The two whole entries are still listed, and nothing is written to standard error. A damaged
    // line inside the file, further down, does bring a message.
    EXPECT_EQ(Listing(rom).size(), 2u);
    const Result quiet = Run({"history", rom});
    EXPECT_EQ(quiet.err, "");
    ASSERT_EQ(Run({"set", rom, "7", "--power", "3"}).status, 0);
    EXPECT_EQ(LinesOf(ReadFile(HistoryFile())).size(), 3u) << "the torn line was not cut off";
    ASSERT_EQ(Run({"undo", rom}).status, 0);

    // A damaged line in the middle: undo goes back to it, then stops with a clear message.
    std::vector<std::string> lines = LinesOf(ReadFile(HistoryFile()));
    // This line keeps its newline, so it counts as damage and not as a torn end. The file now
    // holds #1, the damaged line, #3 and the undo of #3. Entry #1 is whole and not undone, but it
    // lies before the damage, and undo does not go past that.
    lines[1] = "{\"n\":2,\"when\":";
    std::string damaged;
    for (const std::string& line : lines)
        damaged += line + "\n";
    WriteFile(HistoryFile(), damaged);
    const Result listed = Run({"history", rom});
    EXPECT_NE(listed.err.find("line 2 of the history '" + HistoryFile() + "' is damaged (it is not JSON)"),
              std::string::npos)
        << listed.err;
    // #3 was undone already; nothing after the damage is left to undo.
    ExpectRefused(Run({"undo", rom}),
                  "There is nothing more to undo: line 2 of the history of this ROM is damaged");
}

TEST_F(HistoryTest, NoHistoryLeavesAWriteOutAndAHistoryThatCannotBeWrittenLeavesTheWrite)
{
    const Result quiet = Run({"set", rom, "5", "--power", "1", "--no-history"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_FALSE(std::filesystem::exists(HistoryFile()));
    ExpectRefused(Run({"undo", rom}), "There is nothing to undo");
    std::string expected = image;
    Put(expected, RecordAt(romLayout, 5) + 1, "\x01");
    ExpectRomIs(expected);

    // The state folder cannot be made: the write stands, one line says so, and the status is 0.
    WriteFile(state.file("blocked"), "");
    // Replaces the fixture's state folder until the end of the test. A plain file stands at this
    // path, so making a folder below it fails with "Not a directory".
    const testsupport::ScopedEnv blocked("XDG_STATE_HOME", state.file("blocked"));
    const Result r = Run({"rename", rom, "5", "Zap"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("name"), std::string::npos);
    ASSERT_EQ(LinesOf(r.err).size(), 1u) << r.err;
    EXPECT_EQ(
        r.err.rfind("orvandel-cli: The change (rename 5 " + testsupport::FixtureName(5) +
                        " \xE2\x86\x92 Zap) was written; it could not be added to the history: The folder '" +
                        state.file("blocked") + "/orvandel' could not be made: Not a directory",
                    0),
        0u)
        << r.err;
    // A name entry is 13 bytes: three letters, the 0xFF that ends the name, and nine zeros. The
    // expected file still has the power written earlier with --no-history.
    Put(expected, NameEntryAt(romLayout, 5), testsupport::GameText("Zap") + "\xFF" + std::string(9, '\0'));
    ExpectRomIs(expected);
}

TEST_F(HistoryTest, NoHistoryOnEveryWritingCommandWritesTheRomAndLeavesTheHistoryAsItWas)
{
    ASSERT_EQ(Run({"set", rom, "5", "--power", "1"}).status, 0);
    ASSERT_EQ(Run({"set", rom, "6", "--power", "2"}).status, 0);
    ASSERT_EQ(Run({"undo", rom}).status, 0); // #3 takes back #2, so that a redo has something to do
    const std::string recorded = ReadFile(HistoryFile());
    WriteFile(folder.file("moves.csv"), "index,power,name\n7,3,Imp\n");
    const auto original = [this](std::int64_t at) { return image.substr(static_cast<std::size_t>(at), 1); };
    struct Case {
        std::vector<std::string> args;
        std::int64_t offset; // a byte the command changes
        std::string byte;
    };
    // The order matters, as the ROM is not reset between cases. The redo needs #2 to be undone
    // still, and the undo must come after it to show that the history took no note of the redo.
    const Case cases[] = {
        {{"set", rom, "9", "--pp", "4"}, RecordAt(romLayout, 9) + 4, "\x04"},
        {{"rename", rom, "10", "Zap"}, NameEntryAt(romLayout, 10), testsupport::GameText("Z")},
        {{"import", rom, folder.file("moves.csv")}, RecordAt(romLayout, 7) + 1, "\x03"},
        {{"redo", rom}, RecordAt(romLayout, 6) + 1, "\x02"},
        // The history does not know of that redo: #2 is undone there still, so the next undo
        // takes back #1.
        {{"undo", rom}, RecordAt(romLayout, 5) + 1, original(RecordAt(romLayout, 5) + 1)},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--no-history");
        const Result r = Run(args);
        ASSERT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.args[0];
        EXPECT_EQ(ReadFile(rom).substr(static_cast<std::size_t>(c.offset), c.byte.size()), c.byte)
            << c.args[0];
        // Comparing inside EXPECT_TRUE keeps the contents of the file out of a failure message;
        // EXPECT_EQ would print both sides.
        EXPECT_TRUE(ReadFile(HistoryFile()) == recorded) << c.args[0] << " added to the history";
    }
    // Attack 6 keeps the 2 from the unrecorded redo, which confirms that the undo took back #1 and
    // not #2.
    EXPECT_EQ(ReadFile(rom).substr(static_cast<std::size_t>(RecordAt(romLayout, 6) + 1), 1), "\x02");
}

TEST_F(HistoryTest, AHistoryThatCannotBeWrittenIsOneLineAfterEveryWritingCommand)
{
    // The history's folder alone cannot be made; the import's journal note still can.
    ASSERT_EQ(Run({"set", rom, "5", "--power", "1"}).status, 0);
    // The set above is needed first: it makes the orvandel folder in which the plain file is then
    // put. Just its history folder is swapped for a file, so the parent stays usable.
    const std::string history = state.file("orvandel/history");
    std::filesystem::remove_all(history);
    WriteFile(history, "a file where the folder should be");
    WriteFile(folder.file("moves.csv"), "index,power\n7,3\n8,4\n");
    const std::string name9 = testsupport::FixtureName(9);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"set", rom, "9", "--pp", "4"}, "set 9 " + name9 + ": pp "},
        {{"rename", rom, "9", "Zap"}, "rename 9 " + name9 + " \xE2\x86\x92 Zap"},
        {{"import", rom, folder.file("moves.csv")},
         "import " + folder.file("moves.csv") + ": 2 attacks, 2 fields"},
    };
    for (const auto& [args, what] : cases) {
        // Taken anew for each command, since every case writes on top of the one before. The set
        // leaves attack 9's name alone, so the rename still reports the fixture's name as the old
        // one.
        const std::string before = ReadFile(rom);
        const Result r = Run(args);
        EXPECT_EQ(r.status, 0) << args[0];
        ASSERT_EQ(LinesOf(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("orvandel-cli: The change (" + what, 0), 0u) << r.err;
        // The old pp value stands before this point and is not spelled out in the cases. From here
        // on the message is the same for all three commands and is compared to its last character.
        EXPECT_EQ(r.err.substr(r.err.find(") was written")),
                  ") was written; it could not be added to the history: '" + history +
                      "' is not a folder.\n");
        EXPECT_TRUE(ReadFile(rom) != before) << args[0] << " did not write";
    }
    // Undo needs the history it cannot reach: it says so, and writes nothing.
    const std::string written = ReadFile(rom);
    // Unlike the writing commands, which end with 0 because their change stands, undo and redo end
    // with 1: without the history they do not know which bytes to put back.
    const Result undo = Run({"undo", rom});
    EXPECT_EQ(undo.status, 1) << undo.err;
    EXPECT_EQ(undo.err, "orvandel-cli: '" + history + "' is not a folder; nothing was undone.\n");
    EXPECT_TRUE(ReadFile(rom) == written);
    const Result redo = Run({"redo", rom});
    EXPECT_EQ(redo.status, 1) << redo.err;
    EXPECT_EQ(redo.err, "orvandel-cli: '" + history + "' is not a folder; nothing was redone.\n");
    EXPECT_TRUE(ReadFile(rom) == written);
}

// Two sample ROMs of one game, one of them a hack that moved its tables, each opened through
// its own tables: the program folder the build made, with the shipped profiles.
class DiffTest : public ::testing::Test {
protected:
    // Writes base.gba but keeps the hack in memory, so that a test can edit its bytes first. A
    // test must write hack.gba itself before it calls Diff.
    DiffTest()
    {
        WriteFile(dir.file("base.gba"), samplerom::BuildImage());
        samplerom::Options moved;
        moved.tables = samplerom::Options::Tables::MovedWiped;
        hack = samplerom::BuildImage(moved);
    }
    [[nodiscard]] Result Diff(std::vector<std::string> more = {}) const
    {
        std::vector<std::string> args{"diff", dir.file("base.gba"), dir.file("hack.gba")};
        args.insert(args.end(), more.begin(), more.end());
        return RunTool(args, ORVANDEL_RUNTIME_DIR);
    }

    TempDir dir;
    std::string hack;
};

TEST_F(DiffTest, AMovedTablesCopyWithTwoEditsShowsExactlyThoseTwo)
{
    WriteFile(dir.file("hack.gba"), hack);
    // The two files hold their tables at different places, but diff compares attacks and not file
    // offsets, so it finds nothing. Its status is 0 for equal, 1 for different and 2 for trouble.
    const Result equal = Diff();
    EXPECT_EQ(equal.status, 0) << equal.err;
    EXPECT_EQ(equal.out, "");

    // Attack 33's power and attack 100's name, at the hack's own offsets; and a padding byte.
    Put(hack, samplerom::kMovedDataTableOffset + 33 * 12 + 1, "\x5A");
    Put(hack, samplerom::kMovedNameTableOffset + 100 * 13, testsupport::GameText("Zap") + "\xFF");
    WriteFile(dir.file("hack.gba"), hack);
    // The list of names starts with attack 1, so attack 33 is at index 32, while the records start
    // with entry 0 and attack 33 is at index 33. The tables in the ROM count from entry 0 as well.
    const std::vector<std::string> names = samplerom::AttackNames();
    const std::string name33 = orvandel::DisplayToUtf8(names[32]);
    const std::string name100 = orvandel::DisplayToUtf8(names[99]);
    const auto power = std::to_string(static_cast<unsigned char>(samplerom::AttackRecords()[33][1]));
    const Result two = Diff();
    EXPECT_EQ(two.status, 1) << two.err;
    EXPECT_EQ(two.out, "attack 33 (" + name33 + "): power " + power + " -> 90\nattack 100 (" + name100 +
                           "): name \"" + name100 + "\" -> \"Zap\"\n2 attacks differ.\n");
    const Result json = Diff({"--json"});
    EXPECT_EQ(json.status, 1);
    EXPECT_NE(json.out.find("\"power\": [\n"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"name_b\": \"Zap\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"equal\": false"), std::string::npos) << json.out;

    // The last three of a record's 12 bytes, 9 to 11, are padding. Flipping one bit of the middle
    // byte changes it whatever it held. Diff must report this too, as hex, and count attack 7 as
    // the third that differs.
    const std::string padding = samplerom::AttackRecords()[7].substr(9, 3);
    std::string changed = padding;
    changed[1] = static_cast<char>(changed[1] ^ 1);
    Put(hack, samplerom::kMovedDataTableOffset + 7 * 12 + 9, changed);
    WriteFile(dir.file("hack.gba"), hack);
    const Result three = Diff();
    EXPECT_NE(three.out.find("): padding " + orvandel::BytesToHex(padding) + " -> " +
                             orvandel::BytesToHex(changed) + "\n"),
              std::string::npos)
        << three.out;
    EXPECT_NE(three.out.find("3 attacks differ."), std::string::npos) << three.out;
}

TEST_F(DiffTest, ADescriptionWriteIsUndoneAndRedoneByteForByte)
{
    const std::string rom = dir.file("base.gba");
    const std::string original = ReadFile(rom);
    const auto run = [&](const std::vector<std::string>& args) {
        return RunTool(args, ORVANDEL_RUNTIME_DIR);
    };
    // A longer text than the old one goes into the free space, and the pointer follows it.
    const Result set = run({"set", rom, "33", "--power", "90", "--description",
                            "A text far longer than the one it replaces,\nover two lines."});
    ASSERT_EQ(set.status, 0) << set.err;
    const std::string after = ReadFile(rom);
    ASSERT_NE(after, original);
    const Result listed = run({"history", rom});
    EXPECT_NE(listed.out.find(", description\n"), std::string::npos) << listed.out;
    const Result undo = run({"undo", rom});
    ASSERT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(ReadFile(rom) == original, true) << "the undo left bytes of the write behind";
    ASSERT_EQ(run({"redo", rom}).status, 0);
    EXPECT_EQ(ReadFile(rom) == after, true);
    // Opened with other tables than the write went through, the undo refuses.
    const Result other = run({"undo", rom, "--tables", "0x1000:0x4000", "--force"});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(
        other.err.find("was written through the attack tables at 0x319789 and 0x31C898, but this ROM is "
                       "open with the ones at 0x1000 and 0x4000; nothing was undone."),
        std::string::npos)
        << other.err;
    EXPECT_EQ(ReadFile(rom) == after, true);
}

TEST_F(DiffTest, ARomThatCannotBeReadIsTroubleNotADifference)
{
    // A script reads 1 as "they differ": a ROM that is missing, unreadable or without tables
    // must not say so.
    WriteFile(dir.file("hack.gba"), hack);
    WriteFile(dir.file("junk.gba"), std::string(4096, '\x5A'));
    std::filesystem::create_directories(dir.file("folder.gba"));
    const std::pair<std::string, std::string> cases[] = {
        {dir.file("missing.gba"), "could not be opened: No such file or directory"},
        {dir.file("folder.gba"), "folder.gba"},
        {dir.file("junk.gba"), "No offsets for this game found."},
    };
    for (const auto& [other, says] : cases)
        for (const bool json : {false, true}) {
            std::vector<std::string> args{"diff", dir.file("base.gba"), other};
            if (json) args.push_back("--json");
            const Result r = RunTool(args, ORVANDEL_RUNTIME_DIR);
            EXPECT_EQ(r.status, 2) << other << "\n" << r.err;
            EXPECT_EQ(r.out, "") << other;
            EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
            // Status 2 also stands for wrong usage, but the command line is right here, so the
            // hint to look at the help must not appear.
            EXPECT_EQ(r.err.find("Try 'orvandel-cli"), std::string::npos) << r.err;
            // The other way round too.
            std::swap(args[1], args[2]);
            EXPECT_EQ(RunTool(args, ORVANDEL_RUNTIME_DIR).status, 2) << other;
        }
}

TEST_F(DiffTest, AReportThatCannotBeWrittenIsTroubleNotADifference)
{
    // With equal ROMs the status would be 0 if the report came through, so the 2 below can come
    // from nothing but the failed output.
    WriteFile(dir.file("hack.gba"), ReadFile(dir.file("base.gba")));
    // Equal ROMs, whose JSON report goes to an output that is full.
    struct Full : std::streambuf {
        // Both ways into the buffer fail: a single character gives end of file and a block reports
        // 0 characters written. Either one makes the stream set its bad state, which is how the
        // tool can notice the loss.
        int_type overflow(int_type) override { return traits_type::eof(); }
        std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
    } full;
    std::ostream out(&full);
    std::istringstream in;
    std::ostringstream err;
    const int status = orvandel::cli::RunCli({"diff", dir.file("base.gba"), dir.file("hack.gba"), "--json"},
                                             in, out, err, ORVANDEL_RUNTIME_DIR);
    EXPECT_EQ(status, 2) << err.str();
    EXPECT_EQ(err.str(), "orvandel-cli: standard output could not be written.\n");
}

TEST_F(DiffTest, RomsOfTwoGamesAreWrongUsage)
{
    // The sample ROM's game code is BPEE unless set, so one changed option is enough to make two
    // games.
    samplerom::Options other;
    other.gameCode = "BPRE";
    WriteFile(dir.file("hack.gba"), samplerom::BuildImage(other));
    const Result r = Diff({"--tables", "auto"});
    EXPECT_EQ(r.status, 2) << r.err; // diff takes no --tables: each ROM's own are used
    const Result games = Diff();
    EXPECT_EQ(games.status, 2) << games.err;
    EXPECT_NE(games.err.find("is game BPEE and '" + dir.file("hack.gba") + "' is game BPRE"),
              std::string::npos)
        << games.err;
}

} // namespace
