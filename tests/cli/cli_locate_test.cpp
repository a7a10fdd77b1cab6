// locate and --tables on hack-like fixtures: tables moved and repointed with the old copies kept
// or wiped, a game without a profile, two copies, nothing to find; every file compared whole.
#include "clifixture.h"

#include "json.h"
#include "locator.h"
#include "romjournal.h"
#include "saveloadmodul.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace clitest;
using testsupport::MakeRom;
using testsupport::Put;

namespace {

// Offset of attack 1's name, as a profile gives it. The table itself starts one 13-byte entry
// earlier, at 0x5000 - 13 = 0x4FF3, and that start is what the game's pointer words hold.
constexpr std::int32_t kMovedName = 0x5000;
// Offset of attack 0's record, so here table start and offset are the same. The 354 names from
// 0x5000 end at 0x5000 + 354 * 13 = 0x61FA, which leaves the two moved tables clear of each other.
constexpr std::int32_t kMovedData = 0x6400;

// The fixture game with its tables moved and repointed; the profile keeps the old offsets.
class LocateTest : public CliTest {
protected:
    // Sets each layout field it depends on and builds the image anew, so a test can call it again
    // with the other value of wipe and carry over no earlier edit.
    void Hack(bool wipe)
    {
        romLayout.gameRecords = true;
        romLayout.movedNameOffset = kMovedName;
        romLayout.movedDataOffset = kMovedData;
        romLayout.wipeOldTables = wipe;
        image = MakeRom(romLayout);
        // The moved copy's name of attack 5 differs, so that every read shows which copy it used.
        std::string entry = testsupport::GameText("Moved") + '\xFF';
        // A name fills its 13-byte entry: the text, the 0xFF end mark, then zeros, so nothing of
        // the name it replaces is left behind.
        entry.resize(13, '\0');
        // kMovedName is the entry of attack 1, so attack 5 is four entries on: 0x5000 + 52 =
        // 0x5034.
        Put(image, kMovedName + 13 * 4, entry);
        WriteImage(image);
    }
    // The image with one byte of a record changed, as set --power writes it.
    [[nodiscard]] std::string WithPower(std::int64_t dataOffset, int attack, int power) const
    {
        // Works on a copy and leaves the member image alone. A test that makes several edits to
        // one ROM has to assign the result back to image, or its next expectation lacks the
        // earlier edit.
        std::string expected = image;
        // Records count from attack 0, are 12 bytes long and hold the power in byte 1. Attack 5 in
        // the moved table is thus at 0x6400 + 60 + 1 = 0x643D. A power above 127, such as 200,
        // still ends up as the right byte (0xC8) through the cast.
        expected[static_cast<std::size_t>(dataOffset + 12 * attack + 1)] = static_cast<char>(power);
        return expected;
    }
};

std::size_t Count(const std::string& text, char c)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

} // namespace

// Runs locate on three images in turn: tables moved, tables in place with the header words set,
// and a game code that has no profile.
TEST_F(LocateTest, PrintsTheTablesFoundAndTheEvidence)
{
    Hack(false);
    Result r = Run({"locate", rom});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The output is compared whole, so a change to the wording or order of any line of the report
    // has to be made here too. The old copies are still in the ROM, yet the offsets reported are
    // those of the copies the pointer words lead to.
    EXPECT_EQ(r.out,
              "name offset: &H5000 (20480)\n"
              "data offset: &H6400 (25600)\n"
              "name table: &H4FF3 (attack 1's entry &H5000), 12 references, 354 of 354 entries well "
              "formed\n"
              "data table: &H6400 (attack 0's record), 12 references, 354 of 354 records well formed\n"
              "header: the words at 0x148 and 0x1CC do not point at the tables\n"
              "profile: differs, its offsets are &H1000 (4096) and &H3000 (12288) (" +
                  folder.profile("BPEE") +
                  ")\n"
                  "description table: none (the longest run of aligned words pointing at texts is 1 word, "
                  "at &HC0 (354 needed))\n");

    // In place, with the header's words as FireRed, LeafGreen and Emerald hold them.
    romLayout = {};
    // The reset above dropped the moved offsets, so the tables are back at the layout's own 0x1000
    // and 0x3000, where the profile expects them.
    romLayout.gameRecords = true;
    image = MakeRom(romLayout);
    // The header word holds the start of the name table, not attack 1's entry: 0x1000 - 13 =
    // 0xFF3. Without the 13 the header line below would not report a match.
    Put(image, 0x148, testsupport::PointerWord(romLayout.nameOffset - 13));
    Put(image, 0x1CC, testsupport::PointerWord(romLayout.dataOffset));
    WriteImage(image);
    r = Run({"locate", rom});
    ASSERT_EQ(r.status, 0) << r.err;
    // The header's word counts as a reference like the others, hence 13 here against 12 for the
    // moved table above.
    EXPECT_NE(r.out.find("name table: &H0FF3 (attack 1's entry &H1000), 13 references"), std::string::npos)
        << r.out;
    EXPECT_NE(
        r.out.find(
            "header: the word at 0x148 points at the name table, the word at 0x1CC at the data table\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("profile: agrees (" + folder.profile("BPEE") + ")\n"), std::string::npos) << r.out;

    // A game code without a profile is located all the same.
    romLayout.gameCode = "ZORV";
    // A freshly built image, so the two header words put in above are gone again. Only the profile
    // line is of interest here.
    WriteImage(MakeRom(romLayout));
    r = Run({"locate", rom});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("profile: none for the game code ZORV\n"), std::string::npos) << r.out;
    ExpectRomUnchanged();
}

// The old copies are wiped this time, and the numbers must come out as they do with the copies
// kept.
TEST_F(LocateTest, JsonHoldsTheSameEvidence)
{
    Hack(true);
    const Result r = Run({"locate", rom, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const orvandel::cli::JsonValue doc = orvandel::cli::ParseJson(r.out);
    ASSERT_EQ(doc.kind, orvandel::cli::JsonValue::Kind::Object);
    std::map<std::string, std::string> members;
    // Brings the values to plain strings, so that numbers, booleans and the nested profile can be
    // compared in one way. A member missing from the output then reads as an empty string and
    // fails its own expectation below, without stopping the test.
    for (const auto& m : doc.members)
        members[m.first] = m.second.kind == orvandel::cli::JsonValue::Kind::Object
                               ? "{}"
                               : (m.second.kind == orvandel::cli::JsonValue::Kind::Bool
                                      ? (m.second.boolean ? "true" : "false")
                                      : m.second.text);
    EXPECT_EQ(members["name_offset"], "20480");
    EXPECT_EQ(members["data_offset"], "25600");
    EXPECT_EQ(members["name_table_start"], "20467") << "entry 0, 13 bytes before attack 1's";
    EXPECT_EQ(members["data_table_start"], "25600");
    EXPECT_EQ(members["name_references"], "12");
    EXPECT_EQ(members["data_references"], "12");
    EXPECT_EQ(members["well_formed_names"], "354");
    EXPECT_EQ(members["well_formed_records"], "354");
    EXPECT_EQ(members["header_points_at_names"], "false");
    EXPECT_EQ(members["header_points_at_records"], "false");
    EXPECT_EQ(members["candidates"], "2");
    EXPECT_EQ(members["profile"], "{}");
    const auto& profile = doc.members.back().second;
    // The parsed members keep the order of the text, and the profile object is expected last. The
    // checks below read it through that position.
    ASSERT_EQ(doc.members.back().first, "profile");
    // The four members are read by index, so their number has to be settled first. In order they
    // are the profile's path, its two offsets in decimal (4096 is 0x1000, 12288 is 0x3000) and
    // whether it agrees with the tables found.
    ASSERT_EQ(profile.members.size(), 4u);
    EXPECT_EQ(profile.members[0].second.text, folder.profile("BPEE"));
    EXPECT_EQ(profile.members[1].second.text, "4096");
    EXPECT_EQ(profile.members[2].second.text, "12288");
    EXPECT_FALSE(profile.members[3].second.boolean);
}

// Keeps two exits apart: 1 when the command was understood but gave no single answer, 2 when the
// command line itself is wrong.
TEST_F(LocateTest, ExitsWithOneWhenNothingOrMoreThanOneIsFound)
{
    // One way to fail: a label for the trace, a function that prepares the ROM, and text the
    // refusal must contain.
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* needle;
    };
    // The functions run inside the loop, each after the layout was reset, so the order of the
    // cases does not matter and a case states only what it changes.
    const Case cases[] = {
        {"no pointer words",
         [this] {
             romLayout.pointerWords = false;
             WriteImage(MakeRom(romLayout));
         },
         "No attack tables were found in this ROM: no position looks like the name table or the data table. "
         "No position in the file is pointed at by 8 or more aligned words."},
        {"the fixture's own records", [this] { WriteImage(MakeRom(romLayout)); },
         "the name table is at &H0FF3, but no position looks like the data table. 2 positions are pointed at "
         "by "
         "8 or more aligned words: &H0FF3 (12 references): a name table (354 of 354 well formed); not a data "
         "table: only 0 of the 354 records of attacks 1 to 354 look like attack records (337 needed); &H3000 "
         "(12 references)"},
        {"two referenced copies",
         [this] {
             Hack(false);
             // The old tables are intact but have lost their pointers to the moved ones. Eight
             // words each, the smallest number the locator accepts, make them candidates again
             // beside the moved copies with their 12. The higher count must not decide between
             // them.
             testsupport::PutPointerWords(image, 0x7800, romLayout.nameOffset - 13, 8);
             testsupport::PutPointerWords(image, 0x7804, romLayout.dataOffset, 8);
             WriteImage(image);
         },
         "cannot be told apart, so none was chosen: 2 positions look like the name table (&H0FF3 and "
         "&H4FF3). "
         "2 positions look like the data table (&H3000 and &H6400)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the missing pointer words of the first case, or the records of a later one,
        // would leak into the next.
        romLayout = {};
        c.make();
        const Result r = Run({"locate", rom});
        ExpectRefused(r, c.needle);
        ExpectRomUnchanged();
        // Asking for JSON does not turn a failed search into a success: the exit status is the
        // same as for text.
        EXPECT_EQ(Run({"locate", rom, "--json"}).status, 1);
    }

    // Larger than any ROM: refused on its size, a sparse file so nothing is written to the disk.
    std::filesystem::resize_file(rom, static_cast<std::uintmax_t>(orvandel::kMaxRomSize + 1));
    ExpectRefused(Run({"locate", rom}), "more than the 32 MiB (33554432 bytes) of any GameBoy Advance ROM");

    // The ROM on the disk is still the oversized one from here on. That does not disturb the next
    // three runs, which must end with 2 for their arguments: no ROM, two ROMs, and an option that
    // locate does not take.
    EXPECT_EQ(Run({"locate"}).status, 2);
    EXPECT_EQ(Run({"locate", rom, rom}).status, 2);
    EXPECT_EQ(Run({"locate", rom, "--tables", "auto"}).status, 2);
    ExpectRefused(Run({"locate", folder.file("missing.gba")}), "missing.gba");
}

// The sample hack, made as a user makes it: attack 0 saved through the tables found (as the
// window saves "No Attack") leaves them found, and later writes still go into them.
TEST_F(LocateTest, SavingAttackZeroKeepsTheMovedTablesFound)
{
    // Where the sample tool puts attack 0's record. The expected edits are worked out from it, not
    // from romLayout, which does not describe this ROM.
    constexpr std::int64_t kSampleMovedData = 0xF01400;
    // The profile keeps pointing at the old places, so a command without --tables auto would go to
    // the copy the game no longer uses.
    folder.WriteProfile("BPEE", "[Nameoffset]\r\noffset=&H319789\r\n[Dataoffset]\r\noffset=&H31C898\r\n");
    for (const char* move : {"keep", "wipe"}) {
        SCOPED_TRACE(move);
        // Removes the fixture's ROM, and on the second pass the edited one, so that a file left
        // from before cannot be taken for the tool's output.
        std::filesystem::remove(rom);
        // The paths are quoted for the shell because they may hold spaces. Only standard output is
        // thrown away, so an error of the tool still shows in the test log.
        const std::string make = std::string("\"") + ORVANDEL_MAKE_SAMPLE_ROM + "\" --move-tables " + move +
                                 " \"" + rom + "\" >/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
        // The image comes from the tool here and not from MakeRom, so it is read back to serve as
        // the base of the expectations below.
        image = testsupport::ReadFile(rom);

        Result r = Run({"set", rom, "0", "--power", "10", "--tables", "auto"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Assigned back to image, since the edit of attack 2 further down is made on top of this
        // one.
        image = WithPower(kSampleMovedData, 0, 10);
        ExpectRomIs(image);

        r = Run({"locate", rom});
        ASSERT_EQ(r.status, 0) << r.err;
        // Searching backwards from position 0 can only match at the very start, so this checks
        // that the output begins with these two lines. The name offset is again 13 past the
        // table's start: 0xF00000 + 13 = 0xF0000D.
        EXPECT_EQ(r.out.rfind("name offset: &HF0000D (15728653)\ndata offset: &HF01400 (15733760)\n", 0), 0u)
            << r.out;

        r = Run({"set", rom, "2", "--power", "78", "--tables", "auto"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Attack 2's power byte is at 0xF01400 + 24 + 1 = 0xF01419.
        image = WithPower(kSampleMovedData, 2, 78);
        ExpectRomIs(image); // the profile's old copy untouched

        // Without auto, the profile's copy is refused, not written.
        ExpectRefused(Run({"set", rom, "2", "--power", "79"}),
                      "attack tables were found at other offsets (names at &HF0000D, records at &HF01400)");
        ExpectRomUnchanged();
    }
}

// An import interrupted on the ROM is put back before locate reads it, as every command does.
TEST_F(LocateTest, PutsAnInterruptedImportBackFirst)
{
    const std::string journal = orvandel::JournalPath(rom);
    // An import into attack 5's record stopped after the first of its two runs.
    const auto interrupt = [&](const std::string& gameCode) {
        const std::int64_t record = testsupport::RecordAt(romLayout, 5);
        const auto at = static_cast<std::size_t>(record);
        // Each run holds its offset, the bytes before the import and the bytes after it. The old
        // bytes must be taken from the untouched image, as they are what gets put back.
        const std::vector<orvandel::JournalRun> runs = {{record + 1, image.substr(at + 1, 1), "\xC8"},
                                                        {record + 4, image.substr(at + 4, 1), "\x07"}};
        // Only the first run is applied. The byte of the second still has its old value, which is
        // why the message below speaks of 1 byte put back and not 2.
        std::string partly = image;
        partly[at + 1] = '\xC8';
        testsupport::WriteFile(rom, partly);
        const std::string bytes = orvandel::EncodeJournal(
            {static_cast<std::int64_t>(image.size()), gameCode, romLayout.revision, runs});
        testsupport::WriteFile(journal, bytes);
        return std::pair{partly, bytes};
    };
    const std::string restored =
        "An import into the ROM file '" + rom +
        "' had been interrupted: 1 byte it had changed was put back from its journal '" + journal +
        "', which was deleted. The ROM is as it was before that import.";

    romLayout.gameRecords = true;
    WriteImage(MakeRom(romLayout));
    // The report on the intact ROM, kept to compare with the one given after the recovery.
    const Result plain = Run({"locate", rom});
    ASSERT_EQ(plain.status, 0) << plain.err;
    (void)interrupt(romLayout.gameCode);
    Result r = Run({"locate", rom});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, plain.out);
    // The recovery is told on standard error and the command still succeeds, so a script reading
    // standard output sees no difference.
    EXPECT_EQ(r.err, "orvandel-cli: " + restored + "\n");
    ExpectRomUnchanged();
    EXPECT_FALSE(std::filesystem::exists(journal));

    // When locating then fails, what was put back is said first, on a line of its own.
    romLayout.pointerWords = false;
    // The image has to be replaced before the next interruption, because the journal's old bytes
    // and file size are taken from it.
    WriteImage(MakeRom(romLayout));
    (void)interrupt(romLayout.gameCode);
    r = Run({"locate", rom});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Checks the start of the text only: the recovery comes first, then the failure under its own
    // program name. The reasons that follow are tested elsewhere.
    EXPECT_EQ(r.err.rfind(
                  "orvandel-cli: " + restored + "\norvandel-cli: No attack tables were found in this ROM", 0),
              0u)
        << r.err;
    // Two line ends mean one line for each message, with no break inside either of them.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    ExpectRomUnchanged();
    EXPECT_FALSE(std::filesystem::exists(journal));

    // A journal of another ROM refuses it, both files left as they are.
    const auto [partly, bytes] = interrupt("AXVE");
    // The journal is well formed but names another game code than the ROM's, so its old bytes must
    // not be written into this file.
    ExpectRefused(Run({"locate", rom}),
                  "The journal '" + journal + "' beside the ROM does not belong to it as it is now");
    // The half-imported ROM stays half-imported: the comparison is with partly, not with image.
    ExpectRomIs(partly);
    EXPECT_EQ(testsupport::ReadFile(journal), bytes);
}

// Over 32 MiB, the tool says the file is too large for a ROM, not that nothing points at the tables.
TEST_F(LocateTest, AFileLargerThanAnyRomIsCalledSo)
{
    // With records the locator can recognise, these tables would be found in a file of normal
    // size, so the size alone causes the messages below.
    romLayout.gameRecords = true;
    WriteImage(MakeRom(romLayout));
    // Sparse: nothing more is written to the disk.
    std::filesystem::resize_file(rom, static_cast<std::uintmax_t>(orvandel::kMaxRomSize + 1));
    // resize_file fills the added part with zeros, and image has to grow in the same way for the
    // comparison at the end of the test.
    image.resize(static_cast<std::size_t>(orvandel::kMaxRomSize + 1), '\0');
    const std::string tooLarge =
        "the file is 33554433 bytes, too large to be a GameBoy Advance ROM (at most 32 MiB)";
    // Reading goes on with a warning and writing is refused, both giving the same reason.
    const Result r = Run({"list", rom, "--tables", "auto"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: " + tooLarge), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nor were other tables looked for."), std::string::npos) << r.err;
    const Result refused = Run({"set", rom, "5", "--power", "1", "--tables", "auto"});
    ExpectRefused(refused, tooLarge);
    // The size is the whole explanation. A count of pointer words as well would suggest that the
    // file had been searched.
    for (const Result* each : {&r, &refused})
        EXPECT_EQ(each->err.find("aligned words point at"), std::string::npos) << each->err;
    ExpectRefused(Run({"locate", rom}), "more than the 32 MiB (33554432 bytes) of any GameBoy Advance ROM");
    ExpectRomUnchanged();
}

// The old copies are kept, so the names at the profile's offsets look perfectly good. The missing
// pointers are the one sign that the game no longer uses them.
TEST_F(LocateTest, ProfileTablesThatNothingPointsAtWarnOrRefuse)
{
    Hack(false);
    // Reading warns and shows the profile's copy.
    Result r = Run({"list", rom});
    ASSERT_EQ(r.status, 0) << r.err;
    // "Move 5" is the name in the old copy. The moved one would show "Moved".
    EXPECT_NE(r.out.find("5\tMove 5\n"), std::string::npos);
    EXPECT_EQ(r.err,
              "orvandel-cli: warning: the game does not point at the attack tables at the offsets of the "
              "profile '" +
                  folder.profile("BPEE") +
                  "' (0 aligned words point at the names and 0 at the records; 8 each are needed), but "
                  "attack tables were found at other offsets (names at &H5000, records at &H6400); these are "
                  "the profile's (--tables auto uses the ones found).\n");

    // Writing refuses without --force, naming the tables found and --tables auto.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"set", rom, "5", "--power", "90"},
                                                 std::vector<std::string>{"rename", rom, "5", "Zap"}}) {
        SCOPED_TRACE(args[0]);
        ExpectRefused(Run(args),
                      "found at other offsets (names at &H5000, records at &H6400). Nothing was "
                      "written: --tables auto writes into the tables found, --force into the profile's.");
        ExpectRomUnchanged();
    }
    // --force writes into the profile's copy, as it always did.
    r = Run({"set", rom, "5", "--power", "90", "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One line end, so forcing the write still gives exactly one message.
    EXPECT_EQ(Count(r.err, '\n'), 1u) << r.err;
    // The byte changed is in the old table, at 0x3000 + 60 + 1 = 0x303D. As the whole file is
    // compared, this also shows that the moved table was left alone.
    ExpectRomIs(WithPower(romLayout.dataOffset, 5, 90));
}

TEST_F(LocateTest, AutoReadsAndWritesTheTablesTheGameUses)
{
    for (const bool wipe : {false, true}) {
        SCOPED_TRACE(wipe ? "old copies wiped" : "old copies kept");
        // Builds a new image for each pass, so the edits of the first pass are not in the second.
        Hack(wipe);
        Result r = Run({"list", rom, "--tables", "auto"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("5\tMoved\n"), std::string::npos);

        r = Run({"info", rom, "--tables", "auto"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(
            r.out.find(
                "name offset: &H5000 (20480), found by the locator\n"
                "data offset: &H6400 (25600), found by the locator\n"
                "name table: looks right\n"
                "locator: found names at &H5000 (20480), records at &H6400 (25600), the offsets in use\n"),
            std::string::npos)
            << r.out;

        r = Run({"show", rom, "7", "--tables", "auto"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Attack 7's record in the moved table: 0x6400 + 7 * 12 = 0x6454.
        EXPECT_NE(r.out.find("offset: &H6454 (25684)\n"), std::string::npos) << r.out;

        r = Run({"set", rom, "5", "--power", "90", "--tables", "auto"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        ExpectRomIs(WithPower(kMovedData, 5, 90));

        r = Run({"rename", rom, "6", "Zap", "--tables", "auto"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The ROM holds the power edit from above while image does not, so the expected file
        // starts with that edit and adds the name.
        std::string expected = WithPower(kMovedData, 5, 90);
        std::string entry = testsupport::GameText("Zap") + '\xFF';
        entry.resize(13, '\0');
        // Attack 6 is five entries after attack 1: 0x5000 + 65 = 0x5041.
        Put(expected, kMovedName + 13 * 5, entry);
        ExpectRomIs(expected);

        // export reads the moved tables too.
        r = Run({"export", rom, "--format", "csv", "--tables", "auto"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The leading line break ties the number to the start of a row, so 6 cannot match the end
        // of 16 or a value in another column.
        EXPECT_NE(r.out.find("\n6,Zap,"), std::string::npos);
        EXPECT_NE(r.out.find("\n5,Moved,"), std::string::npos);
    }
}

// Without a profile there are no offsets to fall back on, so even reading is refused until auto is
// given. The refusal already names the tables that auto would open.
TEST_F(LocateTest, AGameWithoutAProfileOpensOnlyWithAuto)
{
    romLayout.gameCode = "ZORV";
    romLayout.gameRecords = true;
    WriteImage(MakeRom(romLayout));
    const Result refused = Run({"list", rom});
    ExpectRefused(refused,
                  "Offset error: No offsets for this game found. (game code 'ZORV': there is no profile "
                  "ZORV.ini in ");
    EXPECT_NE(refused.err.find(folder.path() +
                               "/ini'; attack tables were found in this ROM (names at &H1000, "
                               "records at &H3000): --tables auto opens it with them)"),
              std::string::npos)
        << refused.err;
    Result r = Run({"set", rom, "3", "--power", "200", "--tables", "auto"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The tables lie at the layout's own offsets, so attack 3's power is at 0x3000 + 36 + 1 =
    // 0x3025.
    ExpectRomIs(WithPower(romLayout.dataOffset, 3, 200));
    r = Run({"info", rom, "--tables", "auto"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("profile: none for this game code\n"), std::string::npos) << r.out;

    // Nothing to find: refused, reading as writing.
    romLayout.pointerWords = false;
    WriteImage(MakeRom(romLayout));
    // A game with a profile can still be read with a warning when the locator finds nothing. Here
    // no offsets are left from either source, so list and info must fail.
    for (const char* command : {"list", "info"})
        ExpectRefused(
            Run({command, rom, "--tables", "auto"}),
            "/ini'; the locator found no attack tables either: No attack tables were found in this ROM");
    ExpectRomUnchanged();
}

// When auto finds nothing it falls back to the profile's tables under the same terms as without
// it: a warning for reading, a refusal for writing, and --force to write.
TEST_F(LocateTest, AutoWithNothingFoundWarnsOrRefuses)
{
    // Today's fixture without pointer words: the names look right, the game points at nothing.
    romLayout.pointerWords = false;
    WriteImage(MakeRom(romLayout));
    // Ends before the locator's detailed reasons and the closing advice, so that the same text can
    // be looked for in the refusal and in the warning.
    const std::string untrusted =
        "the game does not point at the attack tables at the offsets of the profile '" +
        folder.profile("BPEE") +
        "' (0 aligned words point at the names and 0 at the records; 8 each are needed), and the locator "
        "found no "
        "others: No attack tables were found in this ROM";
    ExpectRefused(Run({"set", rom, "5", "--power", "90", "--tables", "auto"}), untrusted);
    ExpectRomUnchanged();
    Result r = Run({"show", rom, "5", "--tables", "auto"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: " + untrusted), std::string::npos) << r.err;
    r = Run({"set", rom, "5", "--power", "90", "--tables", "auto", "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectRomIs(WithPower(romLayout.dataOffset, 5, 90));
}

// Nothing points at the profile's tables and nothing else is found: reading commands warn,
// writing ones refuse unless --force is given, with the default tables as with auto.
TEST_F(LocateTest, WithoutPointerWordsTheProfilesTablesAreOpenedOnlyWithForce)
{
    romLayout.pointerWords = false;
    WriteImage(MakeRom(romLayout));
    // The complete message, up to its last full stop. The warning is exactly this, and the refusal
    // adds one more sentence to it.
    const std::string untrusted =
        "the game does not point at the attack tables at the offsets of the profile '" +
        folder.profile("BPEE") +
        "' (0 aligned words point at the names and 0 at the records; 8 each are needed), and the locator "
        "found "
        "no others: No attack tables were found in this ROM: no position looks like the name table or the "
        "data "
        "table. Edits there may never reach the game; 'orvandel-cli locate' tells more.";
    // Leaving --tables out and giving profile must behave alike, so the same checks run for both.
    for (const std::vector<std::string>& tables :
         {std::vector<std::string>{}, std::vector<std::string>{"--tables", "profile"}}) {
        SCOPED_TRACE(tables.empty() ? "default" : "profile");
        // Takes the arguments by value, so the options are added to a copy and the lists in the
        // loops below stay as written.
        const auto with = [&tables](std::vector<std::string> args) {
            args.insert(args.end(), tables.begin(), tables.end());
            return args;
        };
        Result r = Run(with({"list", rom}));
        ASSERT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("5\tMove 5\n"), std::string::npos);
        EXPECT_EQ(r.err, "orvandel-cli: warning: " + untrusted + "\n");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"set", rom, "5", "--power", "90"},
              std::vector<std::string>{"rename", rom, "5", "Zap"}}) {
            SCOPED_TRACE(args[0]);
            ExpectRefused(Run(with(args)),
                          untrusted + " Nothing was written (--force writes into the profile's tables).");
            ExpectRomUnchanged();
        }
    }
    Result r = Run({"set", rom, "5", "--power", "90", "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The same warning as for reading, without the sentence that nothing was written, since this
    // time something was.
    EXPECT_EQ(r.err, "orvandel-cli: warning: " + untrusted + "\n");
    ExpectRomIs(WithPower(romLayout.dataOffset, 5, 90));
}

TEST_F(LocateTest, OffsetsGivenByHandAreCheckedAsAProfilesValues)
{
    Hack(false);
    // The three number forms, both sides.
    for (const char* given : {"0x5000:0x6400", "&H5000:25600", "20480:&h6400"}) {
        SCOPED_TRACE(given);
        const Result r = Run({"list", rom, "--tables", given});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("5\tMoved\n"), std::string::npos);
    }
    Result r = Run({"set", rom, "5", "--power", "90", "--tables", "0x5000:0x6400"});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectRomIs(WithPower(kMovedData, 5, 90));
    // Takes the edit into image, so that the later comparisons look for the ROM as it is after
    // this write.
    image = WithPower(kMovedData, 5, 90);
    r = Run({"info", rom, "--tables", "0x5000:0x6400"});
    EXPECT_NE(r.out.find("name offset: &H5000 (20480), given with --tables\n"), std::string::npos) << r.out;

    // Names that do not look right: the name check and --force as for a profile.
    ExpectRefused(
        Run({"set", rom, "5", "--power", "1", "--tables", "0x5001:0x6400"}),
        "the attack names at the offsets given with --tables do not look right. Writing could damage "
        "the ROM, so nothing was written (--force writes anyway).");
    r = Run({"show", rom, "5", "--tables", "0x5001:0x6400"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("warning: the attack names at the offsets given with --tables do not look right."),
              std::string::npos)
        << r.err;
    // Tables outside the file.
    ExpectRefused(Run({"list", rom, "--tables", "0x7000:0x6400"}), "does not lie inside the ROM file");
    ExpectRomUnchanged();

    // Each breaks the form in its own way: nothing, one number alone, letters, three parts, a
    // minus sign, a value one above the 32-bit signed maximum, a prefix without digits, spaces
    // beside a number, and a keyword in capitals.
    for (const char* bad :
         {"", "5000", "0x5000", "a:b", "1:2:3", "-1:5", "2147483648:0", "0x:5", " 1:2", "1 :2", "PROFILE"}) {
        SCOPED_TRACE(bad);
        r = Run({"list", rom, "--tables", bad});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--tables is profile, auto or NAME:DATA"), std::string::npos) << r.err;
    }
    ExpectRomUnchanged();
}

TEST_F(LocateTest, EveryRomCommandTakesTables)
{
    Hack(false);
    const std::string table = folder.file("table.json");
    // Exported with auto so that the file holds the moved tables' contents. An export of the
    // profile's copy would have "Move 5" for attack 5, and the import at the end would then change
    // the ROM.
    ASSERT_EQ(Run({"export", rom, "--tables", "auto", "-o", table}).status, 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info", rom},
                                                 {"list", rom},
                                                 {"show", rom, "1"},
                                                 {"export", rom},
                                                 {"import", rom, table, "--dry-run"},
                                                 {"set", rom, "1", "--power", "1"},
                                                 {"rename", rom, "1", "Ab"}}) {
        SCOPED_TRACE(args[0]);
        // The option goes after the command's own arguments, on a copy because the list is const.
        std::vector<std::string> withTables = args;
        withTables.insert(withTables.end(), {"--tables", "bogus"});
        EXPECT_EQ(Run(withTables).status, 2) << "the option is known and its value checked";
    }
    // import with auto writes nothing: the table came from the same tables.
    const Result r = Run({"import", rom, table, "--tables", "auto"});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectRomUnchanged();
}

// The name table's start given for NAME (as other tools show it) instead of attack 1's entry:
// every name would be read one off. The game's code does not point 13 bytes before it, so it is
// refused for writing, saying what NAME is and what lies there; reading warns; --force writes.
TEST_F(LocateTest, GivenTheNameTablesStartForNameIsRefusedSayingWhatNameIs)
{
    romLayout.gameRecords = true; // so that the locator finds the tables, and says where
    WriteImage(MakeRom(romLayout));
    const std::string tables = "0xFF3:0x3000"; // the fixture's name table starts 13 bytes before &H1000
    // Has no closing punctuation, because the refusal goes on with a semicolon and the warning
    // ends with a full stop. The start named in it is 13 bytes before the NAME given: 0xFF3 - 13 =
    // 0xFE6.
    const std::string what =
        "the game's code does not point at the attack tables at the offsets given with --tables (0 aligned "
        "words point at the name table's start &H0FE6 and 12 at the records; 8 each are needed); NAME is "
        "attack 1's entry (the name table's start plus 13), as in profiles; attack 1 there reads '-'; the "
        "locator found names at &H1000, records at &H3000 (--tables auto opens them). Edits there may never "
        "reach the game";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"set", rom, "5", "--power", "90"},
                                                 std::vector<std::string>{"rename", rom, "5", "Zap"}}) {
        SCOPED_TRACE(args[0]);
        std::vector<std::string> given = args;
        given.insert(given.end(), {"--tables", tables});
        ExpectRefused(Run(given), what + "; nothing was written (--force writes there anyway).");
        ExpectRomUnchanged();
    }
    Result r = Run({"list", rom, "--tables", tables});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "orvandel-cli: warning: " + what + ".\n");
    // Entry 0 of the table, '-', appears as attack 1, and attack 1's own name moves to attack 2.
    EXPECT_NE(r.out.find("1\t-\n2\tMove 1\n"), std::string::npos) << "read one off, as given";
    r = Run({"set", rom, "5", "--power", "90", "--tables", tables, "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = image;
    // DATA was given correctly, so the power goes into the right record, at 0x303D, even though
    // the names are read one off.
    expected[static_cast<std::size_t>(romLayout.dataOffset + 12 * 5 + 1)] = static_cast<char>(90);
    ExpectRomIs(expected);
}

// --force writes where offsets given by hand say, whatever the name check and the locator find
// there, as long as the file is still what it was when the command opened it.
TEST_F(LocateTest, GivenOffsetsWithForceWriteWhereTheySay)
{
    Hack(false);
    // The first pair has its names one byte off in the moved table. The second gives the start of
    // the old name table and the old records, which the game no longer points at.
    for (const char* tables : {"0x5001:0x6400", "0xFF3:0x3000"}) {
        SCOPED_TRACE(tables);
        const Result r = Run({"set", rom, "5", "--power", "7", "--tables", tables, "--force"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("warning: "), std::string::npos) << r.err;
        // Compared as a string_view, since comparing the two pointers would not compare the text.
        const std::int64_t data = std::string_view(tables) == "0x5001:0x6400" ? kMovedData : 0x3000;
        // Hack ran once before the loop, so the edits add up: 0x643D after the first pass, and
        // 0x303D as well after the second. With image updated, the check below expects both.
        image = WithPower(data, 5, 7);
        ExpectRomUnchanged();
    }
}
