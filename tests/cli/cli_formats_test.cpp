// The file forms byte for byte: export against files kept from an earlier build, the JSON
// reader's refusals and its bounds on hostile input, and CSV as spreadsheets save it.
#include "clifixture.h"

#include "json.h"
#include "saveloadmodul.h"
#include "textmodule.h"

#include <fstream>
#include <sstream>

using namespace clitest;
using testsupport::NameEntryAt;
using testsupport::Put;

namespace {

std::string Golden(const std::string& name)
{
    std::ifstream in(std::string(ORVANDEL_CLI_GOLDEN) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// A fixture whose names and list entries hold everything the writers must quote or escape.
class FormatsTest : public CliTest {
protected:
    FormatsTest()
    {
        const auto name = [this](int attack, const std::string& bytes) {
            std::string entry = bytes + "\xFF";
            entry.resize(13, '\0');
            Put(image, NameEntryAt(romLayout, attack), entry);
        };
        name(6, std::string("\xBB\xFD\x01\x0A", 4));                          // an escape and a backslash
        name(8, orvandel::HexToBytes(orvandel::EncodeText("A,B[\"]C")));      // comma and quote
        name(9, orvandel::HexToBytes(orvandel::EncodeText("Dr\xE9n\r\nKo"))); // é and a line break
        name(10, orvandel::HexToBytes(orvandel::EncodeText("B;C")));          // a semicolon
        WriteImage(image);
        // Control characters and Latin-1 in the lists, which export as they are read.
        testsupport::WriteFile(folder.file("Effects.dat"),
                               "Hit\r\nBack\bspace\r\nForm\ffeed\r\nDel\x7F\r\nTab\there\r\n"
                               "Semi;colon\r\nQuote\"d\r\nCaf\xE9\r\nBack\\slash\r\n");
    }
};

TEST_F(FormatsTest, ExportIsByteForByteTheKeptFiles)
{
    for (const char* format : {"json", "csv"}) {
        SCOPED_TRACE(format);
        const Result r = Run({"export", rom, "--format", format});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string expected = Golden(std::string("export.") + format);
        if (r.out != expected) testsupport::WriteFile(std::string("/tmp/orvandel-export.") + format, r.out);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(r.out == expected) << "differs; the output is in /tmp/orvandel-export." << format;
    }
    ExpectRomUnchanged();
}

// decode --json quotes every character the Latin table gives, one value per line.
TEST_F(FormatsTest, CodecJsonOutputIsTheKeptOne)
{
    std::string hex;
    for (int b = 0; b < 256; ++b)
        hex += orvandel::EvenHex(static_cast<std::uint32_t>(b));
    const Result r = Run({"decode", "--json"}, hex + "\n" + hex.substr(0, 40) + "\n\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expected = Golden("decode.jsonl");
    if (r.out != expected) testsupport::WriteFile("/tmp/orvandel-decode.jsonl", r.out);
    EXPECT_EQ(r.out, expected);
}

namespace {

struct BadJson {
    const char* name;
    std::string text;
    int line;
    const char* needle;
    friend void PrintTo(const BadJson& c, std::ostream* os) { *os << c.name; }
};

std::string JsonError(const std::string& text)
{
    try {
        (void)orvandel::cli::ParseJson(text);
    } catch (const orvandel::cli::JsonError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

class BadJsonTest : public ::testing::TestWithParam<BadJson> {};

// Each refusal names the line the document goes wrong on, whatever comes before it.
TEST_P(BadJsonTest, IsRefusedNamingItsLine)
{
    const std::string message = JsonError(GetParam().text);
    EXPECT_EQ(message.rfind("JSON line " + std::to_string(GetParam().line) + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(GetParam().needle), std::string::npos) << message;
    EXPECT_EQ(message.find("json.exception"), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, BadJsonTest,
    ::testing::Values(
        BadJson{"repeatedKey", "{\n\"a\": 1,\n\r\n\"a\": 2}", 4, "the member \"a\" appears twice"},
        BadJson{"trailingComma", "[1,\n2,\n]", 3, "unexpected ']'"},
        BadJson{"endsAfterLineFeed", "\xEF\xBB\xBF[\n1\n", 3, "unexpected end of input"},
        BadJson{"secondDocument", "{}\n\n[]", 3, "expected end of input"},
        BadJson{"badEscape", "[\"a\",\n\"\\x\"]", 2, "invalid string"},
        BadJson{"rawLineFeedInString", "[\"a\nb\"]", 1, "control character"},
        BadJson{"loneSurrogate", "\n\"\\udc00\"", 2, "surrogate"},
        BadJson{"badUtf8", "[1,\n\"\xC3(\"]", 2, "UTF-8"},
        BadJson{"leadingZero", "[\n01]", 2, "unexpected number"},
        BadJson{"bomInTheMiddle", "[1]\xEF\xBB\xBF", 1, "invalid literal"},
        BadJson{"singleQuotes", "{'a': 1}", 1, "invalid literal"},
        BadJson{"tooDeep", std::string(33, '[') + "\n[[]" + std::string(35, ']'), 2, "nesting is too deep"},
        BadJson{"hostileDepth", "\n" + std::string(100000, '['), 2, "nesting is too deep"},
        BadJson{"hostileObjectDepth",
                [] {
                    std::string s;
                    for (int i = 0; i < 100000; ++i)
                        s += "{\"a\":";
                    return s;
                }(),
                1, "nesting is too deep"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliJsonReader, GivesEveryValueItsLineAndNumbersAsWritten)
{
    const auto doc =
        orvandel::cli::ParseJson("{\"a\": [1\n, -0,\n2.50e3, 18446744073709551615],\r\n\"b\":\n\"x\"}");
    ASSERT_EQ(doc.members.size(), 2u);
    const auto& items = doc.members[0].second.items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].line, 1); // the line feed read after the number is not its line
    EXPECT_EQ(items[1].line, 2);
    EXPECT_EQ(items[2].line, 3);
    EXPECT_EQ(items[2].text, "2.50e3");
    EXPECT_EQ(items[3].text, "18446744073709551615");
    EXPECT_EQ(doc.members[1].second.line, 5);
    // Nesting as deep as the limit is still read.
    EXPECT_NO_THROW((void)orvandel::cli::ParseJson(std::string(33, '[') + std::string(33, ']')));
}

// A fault deep inside a long string is shown by its end, not by the whole string.
TEST(CliJsonReader, MessageShowsAShortExcerptOfALongToken)
{
    const std::string message = JsonError("[\"" + std::string(1u << 20, 'a') + "\x01\"]");
    EXPECT_LT(message.size(), 200u) << message.substr(0, 300);
    EXPECT_NE(message.find("last read: '...aaaa"), std::string::npos) << message;
    EXPECT_NE(message.find("aaaa<U+0001>'."), std::string::npos) << message;
}

// Reading is linear in the number of members: these finish at once, where reading them
// member by member against all earlier keys would take minutes (bench_cli.cpp measures it).
TEST(CliJsonReader, ManyMembersAndItemsAreRead)
{
    constexpr int kCount = 200000;
    std::string object = "{";
    std::string array = "[";
    for (int i = 0; i < kCount; ++i) {
        object += (i ? ",\n\"k" : "\n\"k") + std::to_string(i) + "\": " + std::to_string(i);
        array += (i ? ",{\"index\": " : "{\"index\": ") + std::to_string(i % 355) + "}";
    }
    const auto doc = orvandel::cli::ParseJson(object + "}");
    ASSERT_EQ(doc.members.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(doc.members.back().first, "k199999");
    EXPECT_EQ(doc.members.back().second.line, kCount + 1);
    EXPECT_EQ(JsonError(object + ",\n\"k5\": 0}"), "JSON line 200002: the member \"k5\" appears twice.");
    EXPECT_EQ(orvandel::cli::ParseJson(array + "]").items.size(), static_cast<std::size_t>(kCount));
}

TEST_F(CliTest, ImportOfAHugeHostileTableIsRefused)
{
    std::string table = "{\"attacks\": [{\"index\": 1, \"power\": 9}";
    for (int i = 0; i < 200000; ++i)
        table += ",\n{\"index\": 2, \"x" + std::to_string(i) + "\": 0}";
    ExpectRefused(Run({"import", rom, folder.WriteRom("table.json", table + "]}")}),
                  "line 2: an attack has no field \"x0\"");
    ExpectRefused(
        Run({"import", rom, folder.WriteRom("deep.json", "{\"attacks\": " + std::string(100000, '['))}),
        "nesting is too deep");
    ExpectRomUnchanged();
}
