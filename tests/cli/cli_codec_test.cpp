// decode and encode: one argument, batches from standard input, --json, refusals, and large
// random batches that round-trip as the codec promises.
#include "clifixture.h"

#include "json.h"
#include "saveloadmodul.h"
#include "textmodule.h"

#include <random>

using namespace clitest;

namespace {

// The program folder named here does not exist, so these tests pass only while decode and encode
// need nothing from it.
Result Tool(const std::vector<std::string>& args, const std::string& in = "")
{
    return RunTool(args, "/nonexistent", in);
}

} // namespace

// Pairs each option with the same input where it matters: 0A is a syllable with --japanese and a
// bracketed hex code without it. FE decodes to CR LF, which --json writes as escapes so that the
// result stays on one line.
TEST(CliCodec, OneArgumentGivesOneResult)
{
    EXPECT_EQ(Tool({"decode", "CAC9CFC8BE"}).out, "POUND\n");
    EXPECT_EQ(Tool({"decode", "cac9cfc8be"}).out, "POUND\n");
    EXPECT_EQ(Tool({"decode", "FD01"}).out, "[PLAYER]\n");
    EXPECT_EQ(Tool({"decode", "--japanese", "0A"}).out, "ko\n");
    EXPECT_EQ(Tool({"decode", "0A"}).out, "[&H0A]\n");
    EXPECT_EQ(Tool({"decode", "--json", "BBFEBC"}).out, "\"A\\r\\nB\"\n");
    EXPECT_EQ(Tool({"decode", "1B"}).out, "\xC3\xA9\n"); // é in UTF-8
    EXPECT_EQ(Tool({"encode", "POUND"}).out, "CAC9CFC8BE\n");
    EXPECT_EQ(Tool({"encode", "\xC3\xAD"}).out, "6F\n"); // í
    EXPECT_EQ(Tool({"encode", "--json", "\"A\\r\\nB\""}).out, "BBFEBC\n");
    // The double dash ends the options. Without it, a text that starts with a dash would be read
    // as one.
    EXPECT_EQ(Tool({"encode", "--", "-x"}).out, orvandel::EncodeText("-x") + "\n");
}

// Empty lines keep their place, so output line n belongs to input line n. A CR before the line
// break is dropped, and a last line without a break still counts.
TEST(CliCodec, BatchesGiveOneLinePerInputLineInOrder)
{
    EXPECT_EQ(Tool({"decode"}, "CAC9\n\nfd01\r\nBB").out, "PO\n\n[PLAYER]\nA\n");
    EXPECT_EQ(Tool({"decode", "--json"}, "CAC9\n\nFE\n").out, "\"PO\"\n\"\"\n\"\\r\\n\"\n");
    // Without --json, quotes are ordinary text: the line "x" gives B1 for the opening quote, EC
    // for x and B2 for the closing one.
    EXPECT_EQ(Tool({"encode"}, "A\r\n\n\"x\"\nB").out, "BB\n\nB1ECB2\nBC\n");
    // With --json, an empty line and an empty string both give an empty result. The lone escaped
    // quote becomes B1, the opening form.
    EXPECT_EQ(Tool({"encode", "--json"}, "\"A\\r\\nB\"\n\n\"\"\n\"\\\"\"\n").out, "BBFEBC\n\n\nB1\n");
    EXPECT_EQ(Tool({"decode"}, "").out, "");
}

// One refused call: its arguments, its standard input and a piece of the expected message.
// GoogleTest finds PrintTo by the argument type and shows the name in place of the raw bytes of
// the struct.
struct CodecRefusal {
    const char* name;
    std::vector<std::string> args;
    std::string in;
    const char* needle;
    friend void PrintTo(const CodecRefusal& c, std::ostream* os) { *os << c.name; }
};

class CodecRefusalTest : public ::testing::TestWithParam<CodecRefusal> {};

TEST_P(CodecRefusalTest, RefusesAndPrintsNothing)
{
    ExpectRefused(Tool(GetParam().args, GetParam().in), GetParam().needle);
}

// A message quotes a huge bad line by its start and length, so that it stays one readable line.
TEST(CodecRefusal, AHugeBadLineIsQuotedShort)
{
    // The brackets form one line of 100000 nested arrays, so this also sends very deep nesting
    // through the JSON reader. The second input is a long line with bad hex digits.
    const std::string nested(100000, '[');
    for (const auto& [args, in] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"encode", "--json"}, nested + "\n"}, {{"decode"}, "CA" + std::string(50000, 'x') + "\n"}}) {
        const Result r = Tool(args, in);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_LT(r.err.size(), 300u) << r.err.substr(0, 300);
        // The length in the message leaves out the line break, hence the minus one. For "CA" and
        // 50000 letters it reads 50002 bytes.
        EXPECT_NE(r.err.find("...' (" + std::to_string(in.size() - 1) + " bytes)"), std::string::npos)
            << r.err.substr(0, 300);
    }
}

// In the batch cases good lines come before the bad one, yet nothing may be printed, so results
// are held back until the whole input has been accepted. The names become parts of test names,
// which must be unique and may hold only letters and digits here.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CodecRefusalTest,
    ::testing::Values(
        CodecRefusal{"oddDigits", {"decode", "ABC"}, "", "odd number of hex digits"},
        CodecRefusal{"notHex", {"decode", "ZZ"}, "", "not hex digits"},
        CodecRefusal{"blankInHex", {"decode", "AB CD"}, "", "not hex digits"},
        CodecRefusal{"badLineInBatch", {"decode"}, "CAC9\nCAC9\nXY\nCAC9\n", "line 3:"},
        CodecRefusal{"encodeBadUtf8", {"encode"}, "A\nB\xC3\n", "line 2: the text is not valid UTF-8"},
        CodecRefusal{"encodeJsonNotString", {"encode", "--json"}, "\"A\"\n42\n", "line 2:"},
        CodecRefusal{"encodeJsonUnquoted", {"encode", "--json", "POUND"}, "", "not a JSON string"}),
    [](const auto& info) { return std::string(info.param.name); });

class CodecRoundTrip : public ::testing::TestWithParam<bool> {};

// Byte strings free of the codes the Latin decoding cannot give back survive decode then encode.
TEST_P(CodecRoundTrip, ThousandsOfRandomInputsComeBack)
{
    const bool json = GetParam();
    // Fixed seeds give the same inputs on each run, and a different set for each mode. The
    // generator's numbers are laid down by the standard, so a failure can be repeated on another
    // machine.
    std::mt19937 random(json ? 11u : 12u);
    std::vector<unsigned char> allowed;
    // Eight codes are left out, so 248 remain. FE, for example, decodes to a line break that would
    // split one plain result over two lines, and the quote codes B1 and B2 are chosen by encode
    // from the position of the quote.
    for (int b = 0; b < 256; ++b)
        if (b != 0x2C && b != 0xB1 && b != 0xB2 && b != 0xB3 && b != 0xFA && b != 0xFB && b != 0xFE &&
            b != 0xFF)
            allowed.push_back(static_cast<unsigned char>(b));
    std::string hexInput;
    std::vector<std::string> hexes;
    for (int i = 0; i < 5000; ++i) {
        std::string bytes;
        const int length = static_cast<int>(random() % 14); // empty inputs too
        for (int k = 0; k < length; ++k)
            bytes.push_back(static_cast<char>(allowed[random() % allowed.size()]));
        // The list keeps the upper-case form that encode prints, while every second input line is
        // turned to lower case. The comparison at the end can therefore be exact.
        hexes.push_back(orvandel::BytesToHex(bytes));
        // Either case is accepted.
        std::string hex = hexes.back();
        if (i % 2)
            for (char& c : hex)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        hexInput += hex + "\n";
    }
    std::vector<std::string> args = {"decode"};
    if (json) args.push_back("--json");
    const Result decoded = Tool(args, hexInput);
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    // Each decoded line is what the library decodes.
    std::size_t start = 0;
    // Walks the output line by line and compares each with the library's own result, so an error
    // that decode and encode share would still have to be in the library. The position must then
    // be at the end, which rules out extra output.
    for (std::size_t i = 0; i < hexes.size(); ++i) {
        const std::size_t end = decoded.out.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string text =
            orvandel::DisplayToUtf8(orvandel::DecodeText(orvandel::HexToBytes(hexes[i]), 0));
        ASSERT_EQ(decoded.out.substr(start, end - start), json ? orvandel::cli::JsonQuote(text) : text) << i;
        start = end + 1;
    }
    ASSERT_EQ(start, decoded.out.size());
    args[0] = "encode";
    // The printed output of decode is fed to encode unchanged, in the same mode, so the quoting
    // and line format of one have to be what the other reads.
    const Result encoded = Tool(args, decoded.out);
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    std::string expected;
    for (const std::string& hex : hexes)
        expected += hex + "\n";
    EXPECT_EQ(encoded.out, expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, CodecRoundTrip, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "json" : "plain"; });
