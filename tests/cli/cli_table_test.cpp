// export and import: the file forms, a round trip that writes nothing, an edited table that
// writes exactly its differences, and files that are refused whole.
#include "clifixture.h"

#include "json.h"
#include "saveloadmodul.h"
#include "textmodule.h"

#include <filesystem>

using namespace clitest;
using testsupport::NameEntryAt;
using testsupport::Put;
using testsupport::RecordAt;

namespace {

// Swaps the first occurrence of from only, so a search text has to be long enough to hit the
// intended entry first. A text that isn't there fails the test instead of passing the table on
// unedited without notice.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. The test runs on
    // after a miss, so the next line must check again: replace at npos would throw.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

} // namespace

// Tests build on the inherited image: a test that edits it must call WriteImage before running the
// tool, and a test that expects changes starts from a copy of it and patches just the bytes that
// should differ.
class TableTest : public CliTest {
protected:
    // Leaves rom as it is and hands back standard output, so a test can edit the text or feed it
    // straight to import.
    std::string Export(const std::string& format)
    {
        const Result r = Run({"export", rom, "--format", format});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    // The .txt name says nothing about the form, and import gets no --format here, so both JSON
    // and CSV have to be recognised from what the file holds.
    std::string TableFile(const std::string& text) const { return folder.WriteRom("table.txt", text); }
};

TEST_F(TableTest, JsonExportHoldsEveryAttackWithNameAndFields)
{
    // One byte per field in record order: effect 3, power 0x50 = 80, type 10, accuracy 100, pp
    // 0x23 = 35, chance 30, target 7, priority 0xFE = -2 as a signed byte, flags 0x33 = 51, then
    // three padding bytes. All differ, so two swapped fields would show in the exported line.
    Put(image, RecordAt(romLayout, 5), std::string("\x03\x50\x0A\x64\x23\x1E\x07\xFE\x33\x01\x02\x03", 12));
    WriteImage(image);
    const std::string json = Export("json");
    const orvandel::cli::JsonValue doc = orvandel::cli::ParseJson(json);
    // The positions matter below: the game code is read from member 0 and the attacks from member
    // 2.
    ASSERT_EQ(doc.members.size(), 3u);
    EXPECT_EQ(doc.members[0].second.text, "BPEE");
    const auto& attacks = doc.members[2].second.items;
    // Indexes run from 0 to 354, which is why 355 is the first one import refuses.
    ASSERT_EQ(attacks.size(), 355u);
    EXPECT_NE(json.find("{\"index\": 0, \"name\": \"No Attack\", "), std::string::npos);
    EXPECT_NE(
        json.find("    {\"index\": 5, \"name\": \"Move 5\", \"effect\": 3, \"effect_name\": \"Effect 3\", "
                  "\"power\": 80, \"type\": 10, \"type_name\": \"Fire\", \"accuracy\": 100, \"pp\": 35, "
                  "\"chance\": 30, \"target\": 7, \"target_name\": \"Target 7\", \"priority\": -2, "
                  "\"flags\": 51, \"padding\": \"010203\"},\n"),
        std::string::npos);
    ExpectRomUnchanged();
}

TEST_F(TableTest, CsvExportQuotesWhatNeedsQuoting)
{
    // A name with a comma and a double quote in it.
    std::string entry = orvandel::HexToBytes(orvandel::EncodeText("A,B[\"]C")) + "\xFF";
    // A name entry is 13 bytes: up to 12 for the name, the FF that ends it, then zeros.
    entry.resize(13, '\0');
    Put(image, NameEntryAt(romLayout, 8), entry);
    WriteImage(image);
    const std::string csv = Export("csv");
    EXPECT_EQ(
        csv.rfind("index,name,effect,effect_name,power,type,type_name,accuracy,pp,chance,target,target_name,"
                  "priority,flags,padding\n0,No Attack,",
                  0),
        0u);
    // CSV puts the field in quotes because of the comma and doubles the quote inside it, so A,B"C
    // becomes "A,B""C".
    EXPECT_NE(csv.find("\n8,\"A,B\"\"C\",8,Effect 8,"), std::string::npos) << csv.substr(0, 1200);
    // 355 rows and the header, with the last row ended by a line feed too.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 356);
}

TEST_F(TableTest, ExportToAFileWritesItWhole)
{
    const std::string out = folder.file("table.json");
    // An existing file must be replaced, with nothing of the old contents left before or after the
    // table.
    testsupport::WriteFile(out, "old contents");
    const Result r = Run({"export", rom, "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The first run gave no --format, so this also holds JSON to be the default form.
    EXPECT_EQ(testsupport::ReadFile(out), Export("json"));
}

TEST_F(TableTest, ExportRefusesToOverwriteTheRom)
{
    ExpectRefused(Run({"export", rom, "-o", rom}), "is the ROM itself");
    ExpectRomUnchanged();
}

// Export then import of an unchanged table: nothing to write. The ROM is write-protected, so
// any write the tool tried would fail.
TEST_F(TableTest, UnchangedTableImportsWithoutAnyWrite)
{
    // A name that decodes to an escape must round-trip as well.
    std::string entry = std::string("\xBB\xFD\x01\x0A", 4) + "\xFF";
    // Zeros fill the entry after FF, so that Put covers all 13 bytes and nothing of the old name
    // remains.
    entry.resize(13, '\0');
    Put(image, NameEntryAt(romLayout, 6), entry);
    WriteImage(image);
    for (const char* format : {"json", "csv"}) {
        SCOPED_TRACE(format);
        const std::string table = TableFile(Export(format));
        std::filesystem::permissions(rom, std::filesystem::perms::owner_read);
        const Result r = Run({"import", rom, table});
        // Write permission comes back before the checks, so the second format starts from the same
        // state as the first.
        std::filesystem::permissions(rom, std::filesystem::perms::owner_read |
                                              std::filesystem::perms::owner_write);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "0 changes; nothing written.\n");
        ExpectRomUnchanged();
    }
}

// A PP above the window's 99 stored in the ROM survives the round trip; an import may not set one.
TEST_F(TableTest, StoredValueBeyondTheEditingRangeRoundTrips)
{
    // Byte 4 of a record is pp.
    image[static_cast<std::size_t>(RecordAt(romLayout, 6) + 4)] = 120;
    WriteImage(image);
    for (const char* format : {"json", "csv"}) {
        SCOPED_TRACE(format);
        const Result r = Run({"import", rom, TableFile(Export(format))});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "0 changes; nothing written.\n");
    }
    // The limit is on a new value, not on one already there: 120 passes above as attack 6's own
    // value but is refused as a change to attack 7.
    ExpectRefused(Run({"import", rom, TableFile("{\"attacks\": [{\"index\": 7, \"pp\": 120}]}")}),
                  "pp must be from 0 to 99");
    ExpectRomUnchanged();
}

TEST_F(TableTest, EditedJsonWritesExactlyItsDifferences)
{
    std::string json = Export("json");
    json = Replace(
        json,
        "{\"index\": 5, \"name\": \"Move 5\", \"effect\": 5, \"effect_name\": \"Effect 5\", \"power\": 5,",
        "{\"index\": 5, \"name\": \"Move 5\", \"effect\": 5, \"effect_name\": \"Effect 5\", \"power\": 95,");
    // The closing quote in the search text keeps it from matching names such as "Move 90".
    json = Replace(json, "\"name\": \"Move 9\"", "\"name\": \"Blaze\"");
    // Type and type name are changed together, since a pair that disagrees is refused. Accuracy 21
    // is part of the search text because a type alone could match another attack first.
    json = Replace(json, "\"type\": 3, \"type_name\": \"Poison\", \"accuracy\": 21",
                   "\"type\": 10, \"type_name\": \"Fire\", \"accuracy\": 21");
    const std::string table = TableFile(json);
    const Result r = Run({"import", rom, table});
    ASSERT_EQ(r.status, 0) << r.err;
    // The report runs by attack index, not in the order the edits were made above, and the renamed
    // attack is still called by its old name.
    EXPECT_EQ(r.out, "attack 3 (Move 3): type 3 Poison -> 10 Fire\n"
                     "attack 5 (Move 5): power 5 -> 95\n"
                     "attack 9 (Move 9): name \"Move 9\" -> \"Blaze\"\n"
                     "3 changes written.\n");
    std::string expected = image;
    expected[static_cast<std::size_t>(RecordAt(romLayout, 3) + 2)] = 10;
    expected[static_cast<std::size_t>(RecordAt(romLayout, 5) + 1)] = 95;
    // Five letters, FF and seven zeros make up the full 13 bytes.
    Put(expected, NameEntryAt(romLayout, 9), testsupport::GameText("Blaze") + "\xFF" + std::string(7, '\0'));
    ExpectRomIs(expected);
}

TEST_F(TableTest, EditedCsvWritesExactlyItsDifferences)
{
    std::string csv = Export("csv");
    // Attack 10: priority and padding; attack 11: the target by its name alone.
    const std::string row10 = "\n10,Move 10,";
    // The leading line feed ties the match to the start of a row.
    const auto at = csv.find(row10);
    ASSERT_NE(at, std::string::npos);
    const auto end = csv.find('\n', at + 1);
    std::string line = csv.substr(at + 1, end - at - 1);
    // Priority, flags and padding are the last three columns, so their commas are found from the
    // right, where a comma inside a quoted name could not shift the count.
    const auto lastComma = line.rfind(',');
    const auto flagsComma = line.rfind(',', lastComma - 1);
    const auto priorityComma = line.rfind(',', flagsComma - 1);
    // Keeps everything before priority, puts in -6, keeps the flags with their leading comma, and
    // ends with the new padding.
    line =
        line.substr(0, priorityComma) + ",-6" + line.substr(flagsComma, lastComma - flagsComma) + ",0A0B0C";
    csv.replace(at + 1, end - at - 1, line);
    // Searched only now, because the replaced row may have another length and would shift any
    // offset taken earlier.
    const auto row11 = csv.find("\n11,Move 11,");
    ASSERT_NE(row11, std::string::npos);
    // The count reaches from the first digit of the row through its own line feed, so no blank
    // line stays behind.
    csv.erase(row11 + 1, csv.find('\n', row11 + 1) - row11);
    // Eleven commas after the index lead to target_name, the twelfth of 15 columns. Empty cells
    // mean no change, and the row may stand out of index order at the end.
    csv += "11,,,,,,,,,,,Target 1,,,\n";
    const Result r = Run({"import", rom, TableFile(csv)});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = image;
    // Priority is a signed byte, so -6 is stored as FA.
    expected[static_cast<std::size_t>(RecordAt(romLayout, 10) + 7)] = static_cast<char>(-6);
    Put(expected, RecordAt(romLayout, 10) + 9, "\x0A\x0B\x0C");
    expected[static_cast<std::size_t>(RecordAt(romLayout, 11) + 6)] = 1;
    ExpectRomIs(expected);
    EXPECT_NE(r.out.find("attack 11 (Move 11): target 3 Target 3 -> 1 Target 1\n"), std::string::npos)
        << r.out;
}

TEST_F(TableTest, PartialEntriesChangeOnlyWhatTheyGive)
{
    // The entries stand out of index order, and the type is given by name alone: Ghost is value 7.
    const Result r = Run({"import", rom,
                          TableFile("{\"attacks\": [{\"index\": 200, \"pp\": 40}, {\"index\": 1, "
                                    "\"type_name\": \"Ghost\"}]}")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = image;
    expected[static_cast<std::size_t>(RecordAt(romLayout, 200) + 4)] = 40;
    expected[static_cast<std::size_t>(RecordAt(romLayout, 1) + 2)] = 7;
    ExpectRomIs(expected);
}

TEST_F(TableTest, DryRunPrintsTheChangesAndWritesNothing)
{
    const Result r =
        Run({"import", rom, TableFile("{\"attacks\": [{\"index\": 4, \"power\": 1, \"name\": \"Zap\"}]}"),
             "--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Name comes before power in the report although the file gives power first.
    EXPECT_EQ(r.out, "attack 4 (Move 4): name \"Move 4\" -> \"Zap\"\nattack 4 (Move 4): power 4 -> 1\n"
                     "2 changes; dry run, nothing written.\n");
    ExpectRomUnchanged();
}

TEST_F(TableTest, ImportReadsStandardInput)
{
    const Result r = Run({"import", rom, "-"}, "index,power\n2,200\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = image;
    // 200 is above 127, so the cast is needed where char is signed; the byte stored is C8.
    expected[static_cast<std::size_t>(RecordAt(romLayout, 2) + 1)] = static_cast<char>(200);
    ExpectRomIs(expected);
}

// One refused file: the text to import and a piece of the message the refusal must give. The name
// becomes part of the test's name, so it has to be unique and made of letters and digits.
struct BadTable {
    const char* name;
    std::string text;
    const char* needle;
    // googletest finds this by argument lookup and prints the short name instead of the raw bytes
    // of the struct.
    friend void PrintTo(const BadTable& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one from CliTest.
class BadTableTest : public TableTest, public ::testing::WithParamInterface<BadTable> {};

// Each file starts with a valid change, so a refusal that is not whole would show in the ROM.
TEST_P(BadTableTest, IsRefusedWholeBeforeAnyWrite)
{
    ExpectRefused(Run({"import", rom, TableFile(GetParam().text)}), GetParam().needle);
    ExpectRomUnchanged();
}

#define GOOD_JSON "{\"attacks\": [{\"index\": 1, \"power\": 99},\n"
INSTANTIATE_TEST_SUITE_P(
    Files, BadTableTest,
    ::testing::Values(
        BadTable{"truncatedJson", GOOD_JSON "{\"index\": 2", "JSON line 2"},
        BadTable{"unknownField", GOOD_JSON "{\"index\": 2, \"powr\": 3}]}", "no field \"powr\""},
        BadTable{"unknownTopLevel", "{\"atacks\": []}", "\"atacks\""},
        BadTable{"noIndex", GOOD_JSON "{\"power\": 3}]}", "no \"index\""},
        BadTable{"duplicateIndex", GOOD_JSON "{\"index\": 1, \"pp\": 3}]}", "attack 1 appears twice"},
        BadTable{"index355", GOOD_JSON "{\"index\": 355}]}", "there is no attack 355"},
        BadTable{"powerAbove255", GOOD_JSON "{\"index\": 2, \"power\": 256}]}",
                 "power must be from 0 to 255"},
        BadTable{"ppAbove99", GOOD_JSON "{\"index\": 2, \"pp\": 100}]}", "pp must be from 0 to 99"},
        BadTable{"ppAboveByte", GOOD_JSON "{\"index\": 2, \"pp\": 256}]}", "pp must be from 0 to 99"},
        BadTable{"priorityAboveByte", GOOD_JSON "{\"index\": 2, \"priority\": 128}]}", "priority must be"},
        BadTable{"fraction", GOOD_JSON "{\"index\": 2, \"power\": 2.5}]}", "whole number"},
        BadTable{"numberAsString", GOOD_JSON "{\"index\": 2, \"power\": \"3\"}]}", "must be a number"},
        BadTable{"nameTooLong", GOOD_JSON "{\"index\": 2, \"name\": \"ABCDEFGHIJKLM\"}]}", "has 13"},
        BadTable{"nameEmpty", GOOD_JSON "{\"index\": 2, \"name\": \"\"}]}", "Chill..."},
        BadTable{"renameNoAttack", GOOD_JSON "{\"index\": 0, \"name\": \"Struggle\"}]}", "n00b..."},
        BadTable{"nameTheGameCannotShow", GOOD_JSON "{\"index\": 2, \"name\": \"Star \\u2605\"}]}",
                 "attack 2: The game cannot show these characters: \xE2\x98\x85. Nothing was written."},
        BadTable{"nameWithASignOfItsOwnSpelling", GOOD_JSON "{\"index\": 2, \"name\": \"Nidoran\\u2642\"}]}",
                 "attack 2: The game cannot show these characters: \xE2\x99\x82 (type \xE2\x99\x82 as [m]). "
                 "Nothing was written."},
        BadTable{"nameWithALineFeed", GOOD_JSON "{\"index\": 2, \"name\": \"A\\nB\"}]}",
                 "the game takes that byte (FF) as the end of the name. Nothing was written."},
        BadTable{"typeNameMismatch", GOOD_JSON "{\"index\": 2, \"type\": 3, \"type_name\": \"Fire\"}]}",
                 "but type_name says 'Fire'"},
        BadTable{"unknownTargetName", GOOD_JSON "{\"index\": 2, \"target_name\": \"Nobody\"}]}",
                 "Targets.dat"},
        BadTable{"badPadding", GOOD_JSON "{\"index\": 2, \"padding\": \"0102\"}]}",
                 "padding must be 6 hex digits"},
        BadTable{"duplicateKey", GOOD_JSON "{\"index\": 2, \"pp\": 1, \"pp\": 2}]}", "appears twice"},
        BadTable{"csvFieldCount", "index,power\n1,99\n2,3,4\n", "line 3: the row has 3 fields"},
        BadTable{"csvUnknownColumn", "index,speed\n1,99\n", "unknown column 'speed'"},
        BadTable{"csvNoIndexColumn", "power\n99\n", "no 'index' column"},
        BadTable{"csvStrayQuote", "index,name\n1,Ab\"c\n", "a quote inside a field"},
        BadTable{"csvOpenQuote", "index,name\n1,\"Abc\n", "no closing quote"},
        BadTable{"csvHexIndexOutOfRange", "index,power\n1,99\n0x200,1\n", "there is no attack 0x200"},
        BadTable{"csvBadUtf8", "index,power,name\n1,99,\n2,1,A\xC3\n", "not valid UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });
#undef GOOD_JSON

TEST_F(TableTest, UnreadableOrEndlessFileIsRefused)
{
    ExpectRefused(Run({"import", rom, folder.file("none.json")}), "could not be opened");
    // This device never ends, so the limit must stop the reading itself; waiting for the end of
    // the file would hang.
    ExpectRefused(Run({"import", rom, "/dev/zero"}), "larger than 16 MiB");
    // One byte more than 16 MiB, 16777217 in all, so standard input is held to the same limit.
    ExpectRefused(Run({"import", rom, "-"}, std::string((16u << 20) + 1, ' ')), "larger than 16 MiB");
    ExpectRomUnchanged();
}

TEST_F(TableTest, ImportIntoAWriteProtectedRomFailsAtTheFirstWrite)
{
    // Changes to two attacks, one in the records and one in the names, so a write to either table
    // would show.
    const std::string table =
        TableFile("{\"attacks\": [{\"index\": 3, \"power\": 1}, {\"index\": 4, \"name\": \"Zap\"}]}");
    // Reading stays allowed, so the tool can load the ROM and work out the changes before it
    // fails.
    std::filesystem::permissions(rom, std::filesystem::perms::owner_read);
    const Result r = Run({"import", rom, table});
    std::filesystem::permissions(rom,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ExpectRefused(r, "write-protected");
    ExpectRomUnchanged();
}

TEST_F(TableTest, TableOfAnotherGameIsAppliedWithAWarning)
{
    const Result r =
        Run({"import", rom, TableFile("{\"game\": \"BPRE\", \"attacks\": [{\"index\": 3, \"power\": 1}]}")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The warning goes to standard error alone and leaves the status at 0; the power change below
    // still lands.
    EXPECT_EQ(r.err, "orvandel-cli: warning: the table was exported from game BPRE, the ROM is BPEE.\n");
    std::string expected = image;
    expected[static_cast<std::size_t>(RecordAt(romLayout, 3) + 1)] = 1;
    ExpectRomIs(expected);
}
