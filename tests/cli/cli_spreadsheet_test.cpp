// A table exported to CSV, saved again by a spreadsheet, and imported: separators, line ends,
// the byte order mark, quoting, padding without its leading zeros, and names in any letter case.
#include "clifixture.h"

#include "saveloadmodul.h"
#include "textmodule.h"

#include <cctype>
#include <filesystem>

using namespace clitest;
using testsupport::NameEntryAt;
using testsupport::Put;
using testsupport::RecordAt;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The export's own CSV split into cells, independently of the tool's reader: commas, LF row
// ends, fields in quotes with quotes doubled.
Rows SplitExport(const std::string& csv)
{
    Rows rows(1);
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (quoted) {
            if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
                cell.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(cell);
            cell.clear();
        } else if (c == '\n') {
            rows.back().push_back(cell);
            cell.clear();
            rows.emplace_back();
        } else {
            cell.push_back(c);
        }
    }
    rows.pop_back(); // after the last line end
    return rows;
}

// What a spreadsheet in a German locale saves: a byte order mark, semicolons, CR LF row ends,
// quotes around cells that hold a semicolon, a quote or a line break, line breaks inside cells
// as LF, hex that looks like a number without its leading zeros, and a last row left empty.
std::string GermanSpreadsheet(const Rows& rows)
{
    std::string out = "\xEF\xBB\xBF";
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            std::string cell = row[c];
            for (std::size_t p; (p = cell.find("\r\n")) != std::string::npos;)
                cell.replace(p, 2, "\n");
            if (!cell.empty() && cell.find_first_not_of("0123456789") == std::string::npos) {
                const auto nonZero = cell.find_first_not_of('0');
                cell = nonZero == std::string::npos ? "0" : cell.substr(nonZero);
            }
            if (cell.find_first_of(";\"\n") != std::string::npos) {
                std::string q = "\"";
                for (const char ch : cell) {
                    if (ch == '"') q.push_back('"');
                    q.push_back(ch);
                }
                cell = q + "\"";
            }
            out += (c ? ";" : "") + cell;
        }
        out += "\r\n";
    }
    return out + std::string(rows.front().size() - 1, ';') + "\r\n";
}

std::size_t Column(const Rows& rows, const std::string& name)
{
    const auto& header = rows.front();
    const auto at = std::find(header.begin(), header.end(), name);
    EXPECT_NE(at, header.end()) << name;
    return static_cast<std::size_t>(at - header.begin());
}

// The letters of a UTF-8 text in the other case, for ASCII and the Latin-1 letters.
std::string SwapCase(const std::string& text)
{
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (std::isalpha(b)) {
            out[i] = static_cast<char>(std::isupper(b) ? std::tolower(b) : std::toupper(b));
        } else if (b == 0xC3 && i + 1 < out.size()) {
            const auto n = static_cast<unsigned char>(out[i + 1]);
            if (n >= 0x80 && n <= 0x9E && n != 0x97)
                out[i + 1] = static_cast<char>(n + 0x20);
            else if (n >= 0xA0 && n <= 0xBE && n != 0xB7)
                out[i + 1] = static_cast<char>(n - 0x20);
            ++i;
        }
    }
    return out;
}

} // namespace

class SpreadsheetTest : public CliTest {
protected:
    SpreadsheetTest()
    {
        const auto name = [this](int attack, const std::string& display) {
            std::string entry = orvandel::HexToBytes(orvandel::EncodeText(display)) + "\xFF";
            entry.resize(13, '\0');
            Put(image, NameEntryAt(romLayout, attack), entry);
        };
        name(8, "A,B[\"]C");
        name(9, "Dr\xE9n\r\nKo");
        name(10, "B;C");
        // Padding that a spreadsheet reads as numbers: 000000, 001234 and 120000.
        Put(image, RecordAt(romLayout, 3) + 9, std::string(3, '\0'));
        Put(image, RecordAt(romLayout, 4) + 9, std::string("\x00\x12\x34", 3));
        Put(image, RecordAt(romLayout, 5) + 9, std::string("\x12\x00\x00", 3));
        WriteImage(image);
        // Latin-1 capitals whose case the import must see through, and a semicolon in a name.
        std::string effects;
        for (int i = 0; i < testsupport::kFixtureEffects; ++i)
            effects += (i == 3   ? std::string("\xC4ther Schlag")
                        : i == 4 ? "Stich; \"tief\""
                                 : "Effect " + std::to_string(i)) +
                       "\r\n";
        testsupport::WriteFile(folder.file("Effects.dat"), effects);
    }

    std::string ExportCsv() const
    {
        const Result r = Run({"export", rom, "--format", "csv"});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    Result ImportReadOnly(const std::string& table) const
    {
        const std::string path = folder.WriteRom("table.csv", table);
        std::filesystem::permissions(rom, std::filesystem::perms::owner_read);
        Result r = Run({"import", rom, path});
        std::filesystem::permissions(rom, std::filesystem::perms::owner_read |
                                              std::filesystem::perms::owner_write);
        return r;
    }
};

TEST_F(SpreadsheetTest, GermanLocaleSaveImportsToTheSameBytes)
{
    Rows rows = SplitExport(ExportCsv());
    ASSERT_EQ(rows.size(), 356u);
    for (const char* column : {"effect_name", "type_name", "target_name"})
        for (std::size_t r = 1; r < rows.size(); ++r)
            rows[r][Column(rows, column)] = SwapCase(rows[r][Column(rows, column)]);
    EXPECT_EQ(rows[4][Column(rows, "effect_name")], "\xC3\xA4THER sCHLAG");
    const std::string sheet = GermanSpreadsheet(rows);
    // The shapes that used to break the import are all in the file.
    for (const std::string& shape :
         {std::string(";0\r\n4;Move 4;"), std::string(";1234\r\n"), std::string("\"A,B\"\"C\""),
          std::string("\"Dr\xC3\xA9n\nKo\""), std::string("\"B;C\""), std::string("\"sTICH; \"\"TIEF\"\"\"")})
        EXPECT_NE(sheet.find(shape), std::string::npos) << shape;

    const Result r = ImportReadOnly(sheet);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0 changes; nothing written.\n");
    ExpectRomUnchanged();
}

TEST_F(SpreadsheetTest, ChangedCellsOfASpreadsheetLandExactly)
{
    Rows rows = SplitExport(ExportCsv());
    rows[8][Column(rows, "power")] = "123";
    rows[8][Column(rows, "padding")] = "0";
    rows[9][Column(rows, "type_name")] = "fire";
    rows[9][Column(rows, "type")] = "";
    rows[10][Column(rows, "name")] = "Neu\r\nZeile";
    const Result r = Run({"import", rom, folder.WriteRom("table.csv", GermanSpreadsheet(rows))});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = image;
    expected[static_cast<std::size_t>(RecordAt(romLayout, 7) + 1)] = 123;
    Put(expected, RecordAt(romLayout, 7) + 9, std::string(3, '\0'));
    expected[static_cast<std::size_t>(RecordAt(romLayout, 8) + 2)] = 10;
    std::string entry = orvandel::HexToBytes(orvandel::EncodeText("Neu\r\nZeile")) + "\xFF";
    entry.resize(13, '\0');
    Put(expected, NameEntryAt(romLayout, 9), entry);
    ExpectRomIs(expected);
    EXPECT_NE(r.out.find("attack 8 (A,B\"C): type 8 Steel -> 10 Fire\n"), std::string::npos) << r.out;
}

struct SheetCase {
    const char* name;
    std::string text;
    friend void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name; }
};

class SheetFormTest : public CliTest, public ::testing::WithParamInterface<SheetCase> {};

// Each form sets the power of attack 2 to 200 and the padding of attack 3 to 00 00 AB.
TEST_P(SheetFormTest, WritesTheSameBytes)
{
    const Result r = Run({"import", rom, folder.WriteRom("table.csv", GetParam().text)});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = image;
    expected[static_cast<std::size_t>(RecordAt(romLayout, 2) + 1)] = static_cast<char>(200);
    Put(expected, RecordAt(romLayout, 3) + 9, std::string("\x00\x00\xAB", 3));
    ExpectRomIs(expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SheetFormTest,
    ::testing::Values(
        SheetCase{"commaLf", "index,power,padding\n2,200,\n3,,ab\n"},
        SheetCase{"semicolonCrLf", "index;power;padding\r\n2;200;\r\n3;;00ab\r\n"},
        SheetCase{"tabCrOnly", "index\tpower\tpadding\r2\t200\t\r3\t\t0000AB\r"},
        SheetCase{"quotedHeaderAndCells", "\"index\";\"power\";\"padding\"\n\"2\";\"200\";\"\"\n3;;\"AB\""},
        SheetCase{"bomAndEmptyRows",
                  "\xEF\xBB\xBF\r\nindex;power;padding\r\n;;\r\n2;200;\r\n\r\n\"\";;\r\n3;;ab\r\n;;\r\n"},
        SheetCase{"commaInsideSemicolonFile", "index;name;power;padding\n2;\"Move 2\";200;\n3;;;ab\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SheetRefusal {
    const char* name;
    std::string text;
    const char* needle;
    friend void PrintTo(const SheetRefusal& c, std::ostream* os) { *os << c.name; }
};

class SheetRefusalTest : public CliTest, public ::testing::WithParamInterface<SheetRefusal> {
protected:
    SheetRefusalTest()
    {
        // Two entries that differ only in letter case.
        testsupport::WriteFile(folder.file("Effects.dat"), "Hit\r\nSleep\r\nSLEEP\r\nBurn\r\nburn\r\n");
    }
};

// Every file starts with a good change, so a refusal that is not whole would show in the ROM.
TEST_P(SheetRefusalTest, IsRefusedNamingRowAndColumn)
{
    ExpectRefused(Run({"import", rom, folder.WriteRom("table.csv", GetParam().text)}), GetParam().needle);
    ExpectRomUnchanged();
}

INSTANTIATE_TEST_SUITE_P(
    Files, SheetRefusalTest,
    ::testing::Values(
        SheetRefusal{"paddingSevenDigits", "index;power;padding\r\n1;9;\r\n2;;1234567\r\n",
                     "line 3: padding must be a hex number of up to 6 digits (bytes 9 to 11), not '1234567'"},
        SheetRefusal{"paddingNotHex", "index;padding\r1;1\r2;12G\r", "line 3: padding must be"},
        SheetRefusal{"paddingScientific", "index;padding\n1;1\n2;1,2E+05\n", "not '1,2E+05'"},
        SheetRefusal{"valueOnItsLine", "\xEF\xBB\xBFindex;power\r\n1;9\r\n\r\n2;256\r\n",
                     "line 4: power must be from 0 to 255"},
        SheetRefusal{"lineCountedInsideQuotes", "index;name;power\r\n1;\"A\r\nB\";9\r\n2;;300\r\n",
                     "line 4: power must be"},
        SheetRefusal{"rowOfAnotherSeparator", "index;power\n1;9\n2,5\n",
                     "line 3: the row has 1 fields, the header 2"},
        SheetRefusal{"ambiguousEffectName", "index;effect_name\n1;hit\n2;sleep\n",
                     "effect 'sleep' matches several entries of Effects.dat when letter case is left out: "
                     "'Sleep' (1), 'SLEEP' (2); give one exactly, or its number"},
        SheetRefusal{"nameAgainstAnotherNumber", "index;effect;effect_name\n1;0;HIT\n2;3;sleep\n",
                     "effect 3 is 'Burn', but effect_name says 'sleep'"},
        SheetRefusal{"unknownTypeName", "index;type_name\n1;FIRE\n2;Feuer\n", "type 'Feuer' is neither"},
        // A name is what it means on its own: exactly another entry, or case twins, do not agree.
        SheetRefusal{"exactNameOfAnotherEntry", "index;effect;effect_name\n1;0;HIT\n2;1;SLEEP\n",
                     "attack 2: effect 1 is 'Sleep', but effect_name says 'SLEEP', which is entry 2; change "
                     "both or leave one out. Nothing was written."},
        SheetRefusal{
            "caseTwinsBesideTheirNumber", "index;effect;effect_name\n1;0;HIT\n2;1;sleep\n",
            "attack 2: effect 'sleep' matches several entries of Effects.dat when letter case is left "
            "out: 'Sleep' (1), 'SLEEP' (2); give one exactly, or its number."}),
    [](const auto& info) { return std::string(info.param.name); });

// A number and a name that mean the same entry: its exact name, a name in another letter case
// that only texts like it match, the exact text of a duplicate, the export's name of a value
// without an entry.
TEST_F(CliTest, ImportTakesANumberWithANameThatMeansItsEntry)
{
    testsupport::WriteFile(folder.file("Effects.dat"), "Hit\r\nSleep\r\nSLEEP\r\nBurn\r\nBurn\r\n");
    const std::pair<const char*, int> rows[] = {
        {"2;SLEEP", 2}, {"1;Sleep", 1}, {"0;hIT", 0}, {"4;Burn", 4}, {"4;BURN", 4}, {"25;#25", 25},
    };
    for (const auto& [row, effect] : rows) {
        SCOPED_TRACE(row);
        const std::string table =
            folder.WriteRom("table.csv", std::string("index;effect;effect_name\n7;") + row + "\n");
        const Result r = Run({"import", rom, table});
        ASSERT_EQ(r.status, 0) << r.err;
        image[static_cast<std::size_t>(RecordAt(romLayout, 7))] = static_cast<char>(effect);
        ExpectRomIs(image);
    }
}

// The options take names in any letter case as well; an exact name is always that entry.
TEST_F(CliTest, SetTakesNamesInAnyLetterCaseWhenOnlyOneMatches)
{
    testsupport::WriteFile(folder.file("Effects.dat"), "Hit\r\nSleep\r\nSLEEP\r\nBurn\r\nBurn\r\n");
    const Result r = Run({"set", rom, "1", "--type", "fIRE", "--effect", "burn", "--target", "TARGET 5"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = image;
    expected[static_cast<std::size_t>(RecordAt(romLayout, 1) + 0)] = 3; // the first of two "Burn"
    expected[static_cast<std::size_t>(RecordAt(romLayout, 1) + 2)] = 10;
    expected[static_cast<std::size_t>(RecordAt(romLayout, 1) + 6)] = 5;
    ExpectRomIs(expected);
    ASSERT_EQ(Run({"set", rom, "1", "--effect", "SLEEP"}).status, 0);
    expected[static_cast<std::size_t>(RecordAt(romLayout, 1) + 0)] = 2;
    ExpectRomIs(expected);
    image = expected;
    ExpectRefused(Run({"set", rom, "1", "--effect", "sleeP"}), "'Sleep' (1), 'SLEEP' (2)");
    ExpectRomUnchanged();
}

// A list with many texts that differ only in letter case: a few are named, the rest counted.
TEST_F(CliTest, AmbiguousNameNamesAFewCandidates)
{
    std::string effects;
    for (const char* v : {"abcd", "Abcd", "aBcd", "abCd", "abcD", "ABcd", "AbCd", "AbcD", "aBCd", "aBcD"})
        effects += std::string(v) + "\r\n";
    testsupport::WriteFile(folder.file("Effects.dat"), effects);
    ExpectRefused(Run({"set", rom, "1", "--effect", "ABCD"}),
                  "'abcd' (0), 'Abcd' (1), 'aBcd' (2), 'abCd' (3), 'abcD' (4), 'ABcd' (5), 'AbCd' (6), "
                  "'AbcD' (7) and 2 more; give one exactly, or its number.");
    ExpectRomUnchanged();
}
