// The file forms byte for byte: export against files kept from an earlier build, the JSON
// reader's refusals and its bounds on hostile input, and CSV as spreadsheets save it.
#include "clifixture.h"

#include "json.h"
#include "saveloadmodul.h"
#include "textmodule.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

namespace {

// A table file of nearly the most the tool reads (16 MiB), made of one piece repeated between a
// head and a tail.
std::string Hostile(const std::string& head, const std::string& piece, const std::string& tail)
{
    std::string text = head;
    const std::size_t room = (std::size_t{16} << 20) - 4096 - head.size() - tail.size();
    text.reserve(head.size() + room + tail.size());
    for (std::size_t n = room / piece.size(); n > 0; --n)
        text += piece;
    return text + tail;
}

// What the tool says of one file, run in a child whose address space is held to limit bytes, so
// that reading it too greedily ends in "not enough memory" (or the child's death) instead.
Result ImportUnderLimit(const std::string& programDir, const std::string& rom, const std::string& table,
                        rlim_t limit)
{
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const rlimit cap{limit, limit};
        ::setrlimit(RLIMIT_AS, &cap);
        const Result r = RunTool({"import", rom, table}, programDir);
        const std::string report = std::to_string(r.status) + "\n" + r.err;
        (void)!::write(fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Result r;
    const auto end = report.find('\n');
    if (!WIFEXITED(status) || end == std::string::npos) return r; // the child died: status -1
    r.status = std::stoi(report.substr(0, end));
    r.err = report.substr(end + 1);
    return r;
}

} // namespace

// Memory follows the attacks, not the file: each of these 16 MiB files is refused at its first
// fault within an address space of 256 MiB (the test program, the file read whole, and room to
// spare), where a tree of its millions of values or rows needs gigabytes.
TEST_F(CliTest, AHugeTableIsRefusedWithinABoundedMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
    constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
    constexpr bool kAddressSanitizer = false;
#endif
    if (kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow, so no "
                        "address-space limit can hold; the plain build runs this test";
    constexpr rlim_t kLimit = rlim_t{256} << 20;
    struct Case {
        const char* what;
        std::string head, piece, tail; // the file: the piece repeated between head and tail
        std::string says;
    };
    const Case cases[] = {
        {"numbers", "{\"attacks\": [0", ",0", "]}", "line 1: each attack must be a JSON object."},
        {"empty objects", "{\"attacks\": [\n{}", ",{}", "]}", "line 2: an attack has no \"index\"."},
        {"one attack again and again", "{\"attacks\": [\n{\"index\": 1}", ",\n{\"index\": 1}", "]}",
         "line 3: attack 1 appears twice."},
        {"members", "{\"game\": \"BPEE\"", ",\"a\":0", "}",
         "line 1: the member \"a\" is not one of \"game\" (a string), \"revision\" (a number), \"attacks\" "
         "(an "
         "array)."},
        {"CSV rows", "index,power\n1,1", "\n1,1", "\n", "line 3: attack 1 appears twice."},
        {"CSV columns", "index,power", ",power", "\n1,1\n", "line 1: the column 'power' appears twice."},
        {"CSV fields", "index,power\n1", ",1", "\n", "line 2: the row has "},
        // The fault of the JSON itself is still the one refused, wherever it lies.
        {"numbers, then broken", "{\"attacks\": [0", ",0", "]", "JSON line 1: syntax error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made one at a time and gone before the child starts, which inherits what is held here.
        const std::string table = folder.WriteRom("huge.table", Hostile(c.head, c.piece, c.tail));
        const Result r = ImportUnderLimit(folder.path(), rom, table, kLimit);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("orvandel-cli: " + table + ", " + c.says, 0), 0u) << r.err.substr(0, 300);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err.substr(0, 300);
    }
    ExpectRomUnchanged();
}
