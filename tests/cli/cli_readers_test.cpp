// The tool's own readers: strict JSON, CSV, the option parser, and the record write plan.
#include "clierror.h"
#include "csv.h"
#include "editorerror.h"
#include "json.h"
#include "options.h"
#include "recordmodel.h"
#include "tablefile.h"

#include <gtest/gtest.h>

#include <random>

using namespace orvandel;
using namespace orvandel::cli;

// Feeds hand-written and damaged text to the tool's JSON, CSV, option and table readers, and
// checks that record fields are written where the library reads them. Malformed input must end in
// the exception type of the reader concerned, such as JsonError or UsageError. The quoting
// functions are tested through their parsers, so text has to survive the round trip. The last test
// writes good tables with WriteTable, then gives ReadTable cut and scrambled copies of them.
TEST(CliJson, ReadsTheValuesItNeeds)
{
    const JsonValue v =
        ParseJson("\xEF\xBB\xBF {\"a\": [1, -0, 2.5e3, true, null],\n \"b\": \"x\\u00e9\\ud83d\\ude00\\n\"}");
    ASSERT_EQ(v.kind, JsonValue::Kind::Object);
    ASSERT_EQ(v.members.size(), 2u);
    EXPECT_EQ(v.members[0].second.items.size(), 5u);
    EXPECT_EQ(v.members[0].second.items[2].text, "2.5e3");
    EXPECT_EQ(v.members[1].second.text, "x\xC3\xA9\xF0\x9F\x98\x80\n");
    EXPECT_EQ(v.members[1].second.line, 2);
}

TEST(CliJson, RefusesMalformedDocuments)
{
    // Among these are a leading zero, a raw line feed inside a string, lone halves of a surrogate
    // pair, a repeated key, a second document after the first, and UTF-8 that is cut short or
    // encodes a surrogate.
    for (const char* bad :
         {"", "{", "{\"a\":}", "[1,]", "01", "1.", "\"\\x\"", "\"a\nb\"", "\"\\ud800\"", "\"\\udc00\"",
          "{\"a\":1,\"a\":2}", "[1] [2]", "tru", "\"\xC3\"", "\"\xED\xA0\x80\"", "{'a': 1}"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)ParseJson(bad), JsonError);
    }
    // Nesting is bounded rather than recursing until the stack runs out.
    EXPECT_THROW((void)ParseJson(std::string(100000, '[')), JsonError);
}

TEST(CliJson, QuotedTextReadsBackAsItself)
{
    std::string all;
    // Starts at 1, so NUL is left out; the quote, the backslash and the other control characters
    // are all in.
    for (int c = 1; c < 128; ++c)
        all.push_back(static_cast<char>(c));
    all += "\xC3\xA9\xE2\x82\xAC";
    const std::string quoted = JsonQuote(all);
    EXPECT_EQ(quoted.find('\n'), std::string::npos);
    EXPECT_EQ(ParseJson(quoted).text, all);
}

TEST(CliCsv, ReadsQuotedFieldsAndBothLineEnds)
{
    const auto rows = ParseCsv("a,b,c\r\n\"x,1\",\"say \"\"hi\"\"\",\"two\r\nlines\"\n\n,,\nlast");
    // The empty line and the row of empty fields are skipped.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].fields, (std::vector<std::string>{"x,1", "say \"hi\"", "two\r\nlines"}));
    EXPECT_EQ(rows[2].fields, (std::vector<std::string>{"last"}));
    EXPECT_EQ(rows[2].line, 6);
    // The leading "x," keeps the row from counting as empty when the field under test is "".
    for (const std::string field : {"plain", "a,b", "q\"q", "cr\rlf\n", ""})
        EXPECT_EQ(ParseCsv("x," + CsvField(field) + "\n").at(0).fields.at(1), field) << field;
}

TEST(CliOptions, ParsesValuesSwitchesAndTheEndOfOptions)
{
    // "-3" follows an option that takes a value, so it is that value and not an option. After "--"
    // even the known "--pp" is positional.
    const Options o({"ROM", "--priority", "-3", "--type=Fire", "-o", "f", "--force", "--", "--pp"},
                    {{"--priority", true},
                     {"--type", true},
                     {"--output", true, "-o"},
                     {"--force", false},
                     {"--pp", true}});
    EXPECT_EQ(o.value("--priority"), "-3");
    EXPECT_EQ(o.value("--type"), "Fire");
    EXPECT_EQ(o.value("--output"), "f");
    EXPECT_TRUE(o.has("--force"));
    EXPECT_FALSE(o.has("--pp"));
    EXPECT_EQ(o.positional(), (std::vector<std::string>{"ROM", "--pp"}));
    EXPECT_THROW(Options({"--force=1"}, {{"--force", false}}), UsageError);
    EXPECT_THROW(Options({"--pp"}, {{"--pp", true}}), UsageError);
    // The short form and the long form are one option, so giving both is giving it twice.
    EXPECT_THROW(Options({"-o", "a", "--output", "b"}, {{"--output", true, "-o"}}), UsageError);
}

// The tool's record layout is the library's: a field written lands where the library reads it.
TEST(CliRecordWrite, FieldsLandWhereTheLibraryReadsThem)
{
    for (const FieldInfo& info : Fields()) {
        SCOPED_TRACE(info.key);
        Record r = ParseFullRecord(std::string(12, '\0'));
        SetFieldValue(r, info.field, info.max);
        EXPECT_EQ(FieldValue(r, info.field), info.max);
        SetFieldValue(r, info.field, info.min);
        EXPECT_EQ(FieldValue(r, info.field), info.min);
        EXPECT_THROW(SetFieldValue(r, info.field, info.max + 1), orvandel::EditorError);
        EXPECT_THROW(SetFieldValue(r, info.field, info.min - 1), orvandel::EditorError);
    }
    Record r = ParseFullRecord(std::string(12, '\0'));
    SetFieldValue(r, Field::Power, 80);
    SetFieldValue(r, Field::Chance, 30);
    EXPECT_EQ(r.fields.power, 80);
    EXPECT_EQ(r.fields.hidden, 30);
    // Power is byte 1 (80 = 0x50) and chance is byte 5 (30 = 0x1E). The explicit length 12 is
    // needed because the literal holds NULs.
    EXPECT_EQ(r.raw, std::string("\0\x50\0\0\0\x1E\0\0\0\0\0\0", 12));
}

// Damaged table files are refused with the tool's own error, never a crash or another exception.
TEST(CliTableReader, DamagedFilesGiveOnlyRefusals)
{
    std::vector<orvandel::cli::TableRow> rows;
    for (int i = 0; i < 4; ++i)
        rows.push_back({i, i ? "Na,me \"" + std::to_string(i) + "\"" : "No Attack",
                        ParseFullRecord(std::string(12, static_cast<char>(i * 40)))});
    const SettingsLists lists{{"Hit", "Sleep"}, {"Foe"}};
    // The fixed seed gives the same damage on every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (const auto format : {orvandel::cli::TableFormat::Json, orvandel::cli::TableFormat::Csv}) {
        const std::string good = orvandel::cli::WriteTable(format, "BPEE", 0, rows, lists);
        EXPECT_EQ(orvandel::cli::ReadTable(good).entries.size(), 4u);
        // A shortened table may still be readable, so success is accepted too; an exception other
        // than CliError escapes the catch and fails the test.
        for (std::size_t cut = 0; cut < good.size(); cut += 3)
            try {
                (void)orvandel::cli::ReadTable(good.substr(0, cut));
            } catch (const CliError&) {
            }
        for (int round = 0; round < 2000; ++round) {
            std::string bad = good;
            for (int k = 0; k < 3; ++k)
                bad[random() % bad.size()] = static_cast<char>(random() % 256);
            try {
                (void)orvandel::cli::ReadTable(bad);
            } catch (const CliError&) {
            }
        }
    }
}
