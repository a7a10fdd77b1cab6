// Encoding display text into game bytes: tokens before single characters, the hex escape, the
// line-break and quote states, named escapes, and the round trip with the decoder.
#include "latin1.h"
#include "saveloadmodul.h"
#include "textmodule.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

using namespace orvandel;
using texttest::Bytes;
using texttest::Latin1;

namespace {

struct EncodeCase {
    std::string display; // UTF-8 in the source; encoded as Latin-1
    std::string hex;
};

void ExpectEncodings(const std::vector<EncodeCase>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(EncodeText(Latin1(c.display)), c.hex) << "text: " << c.display;
}

} // namespace

TEST(EncodeText, CharactersAndTokens)
{
    ExpectEncodings({
        {"POUND", "CAC9CFC8BE"},
        {"FARFETCH'D", "C0BBCCC0BFCEBDC2B4BE"},
        {"", ""},
        {"[Lv]5", "34A6"},
        {"[U]", "79"},
        {"[u]", "F7"},
        {"[.]", "B0"},
        {"[']", "B3"},
        {"'", "B4"},
        {"·", "AF"},
        {"í", "6F"},
        {"Í", "5A"},
        {"*", "00"},
        {" ", "00"},
        {"[", "00"},
        {"\\", "00"},
        {"\\x", "00EC"},
        {"\x01", "00"},
        // Tokens are exact and case-sensitive; the longest one at a place wins.
        {"[lv]", "00E0EA00"},
        {"[L]v", "7BEA"},
        {"[Lv", "00C6EA"},
        {"[PK][MN][K]", "535459"},
        {"[K][>]", "59EF"},
        {"\\c\\v", "FCFD"},
        {"\\C", "00BD"},
    });
}

TEST(EncodeText, NamedEscapes)
{
    ExpectEncodings({
        {"[PLAYER]", "FD01"},
        {"[RIVAL]", "FD06"},
        {"[VERSION]", "FD07"},
        {"[TEAM1]", "FD08"},
        {"[TEAM2]", "FD09"},
        {"[LEADER1]", "FD0A"},
        {"[LEADER2]", "FD0B"},
        {"[LEGEND1]", "FD0C"},
        {"[LEGEND2]", "FD0D"},
        {"[SMALL]", "FC0602"},
        {"[RED]", "FC0106"},
        {"[BLUE]", "FC0108"},
        {"[BLACK]", "FC0102"},
        {"[POKéBLOCK]", "5556575859"},
        {"[...]", "B0"},
        {"A[PLAYER]B[PLAYER]", "BBFD01BCFD01"},
        {"[player]", "00E4E0D5EDD9E600"},
        // "[POKéBLOCK]" needs its accented e.
        {"[POKEBLOCK]", "00CAC9C5BFBCC6C9BDC500"},
    });
}

TEST(EncodeText, HexEscapes)
{
    ExpectEncodings({
        {"[&H41]", "41"},
        {"[&Hab]", "AB"},
        {"[&HaB]", "AB"},
        {"[&H00]", "00"},
        {"[&HFF]", "FF"},
        {"[&H41x", "41"}, // the sixth character is passed over unseen
        {"[&H41]B", "41BC"},
        {"[&H4", "04"}, // one digit at the very end
        {"[&H41", "41"},
        {"[&H", "002DC2"}, // too short to be an escape
        {"[&HG1]", "002DC2C1A200"},
        {"[&H4]", "002DC2A500"},
        {"[&h41]", "002DDCA5A200"},
        {"\\c[&H06]", "FC06"},
    });
}

TEST(EncodeText, LineBreakState)
{
    ExpectEncodings({
        {"A\r\nB\r\nC\r\n\r\nD\r\nE", "BBFEBCFABDFBBEFEBF"},
        {"\r\n\r\n\r\n", "FBFE"},
        {"\r\n\r\n\r\n\r\n", "FBFB"},
        {"\r\n\r\n\r\n\r\n\r\n", "FBFBFE"},
        {"\r\n", "FE"},
        {"\r\nA\r\nB\r\n", "FEBBFABCFA"},
        {"A\nB", "BBFFBC"},
        {"A\rB", "BB00BC"},
        {"\n\r", "FF00"},
    });
}

TEST(EncodeText, QuoteState)
{
    ExpectEncodings({
        {"\"AB\"", "B1BBBCB2"},
        {"\"A\" \"B\"", "B1BBB200B1BCB2"},
        {"\"", "B1"},
        {"\"\"", "B1B2"},
        {"\"\"\"", "B1B2B1"},
        // The bracketed quote is a token and leaves the state alone.
        {"[\"]\"", "B1B1"},
        {"\"[\"]\"", "B1B1B2"},
        // Quotes alternate across line breaks and escapes.
        {"\"A\r\nB\"", "B1BBFEBCB2"},
        // The skipped sixth character of a hex escape is not counted as a quote.
        {"[&H41\"\"", "41B1"},
    });
}

TEST(EncodeText, AnyTextGivesHexOfAtMostOneByteACharacter)
{
    // Random text made of the pieces that escapes, tokens and breaks are built from.
    const std::string pieces[] = {"[",  "]",     "&",     "H",    "h",   "4",    "1",    "a",    "G",
                                  "\\", "c",     "v",     "x",    "\r",  "\n",   "\"",   "'",    ".",
                                  "P",  "L",     "K",     "O",    "e",   "\xE9", "\x01", "\x80", "\xFF",
                                  " ",  "[RED]", "[...]", "[Lv]", "[&H", "\\v",  "\r\n"};
    std::mt19937 rng(7);
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        const std::size_t count = rng() % 16;
        for (std::size_t k = 0; k < count; ++k)
            text += pieces[rng() % std::size(pieces)];
        const std::string hex = EncodeText(text);
        ASSERT_EQ(hex.size() % 2, 0u) << text;
        ASSERT_LE(hex.size() / 2, text.size()) << text;
        ASSERT_TRUE(hex.empty() || IsHexText(hex)) << text;
        ASSERT_EQ(hex.find_first_of("abcdef"), std::string::npos) << text;
    }
}

TEST(IsHexDigits, Classification)
{
    const std::pair<const char*, bool> cases[] = {
        {"0", true},   {"9", true},   {"aF", true}, {"0123456789ABCDEFabcdef", true},
        {"", false},   {"G", false},  {"g", false}, {"1g", false},
        {" 1", false}, {"1 ", false}, {"@", false}, {"`", false},
        {"/", false},  {":", false},  {"]", false}, {"4]", false},
    };
    for (const auto& [text, hex] : cases)
        EXPECT_EQ(IsHexDigits(text), hex) << '"' << text << '"';
    EXPECT_FALSE(IsHexDigits(std::string("1\0", 2)));
    EXPECT_FALSE(IsHexDigits(Latin1("Á")));
}

// Codes whose display form the encoder reads back as another code (or as two).
const std::set<unsigned> kNoRoundTrip = {0x2C, 0xB1, 0xB2, 0xB3, 0xFA, 0xFB, 0xFE, 0xFF};

TEST(CodecRoundTrip, EverySingleByte)
{
    for (unsigned b = 0; b < 256; ++b) {
        if (kNoRoundTrip.count(b)) continue;
        const std::string bytes = Bytes({b});
        EXPECT_EQ(EncodeText(DecodeText(bytes, 0)), BytesToHex(bytes)) << std::hex << b;
    }
}

TEST(CodecRoundTrip, WhereTheDirectionsDiffer)
{
    const std::pair<unsigned, const char*> cases[] = {
        {0x2C, "AF"}, {0xB1, "B1"}, {0xB2, "B1"}, {0xB3, "B4"},
        {0xFA, "FE"}, {0xFB, "FB"}, {0xFE, "FE"}, {0xFF, "00EC"},
    };
    for (const auto& [b, hex] : cases)
        EXPECT_EQ(EncodeText(DecodeText(Bytes({b}), 0)), hex) << std::hex << b;
}

TEST(CodecRoundTrip, RandomByteStrings)
{
    // Half the strings are drawn from the bytes that take part in escapes and named sequences,
    // so that those meet each other and their neighbours often.
    const unsigned hot[] = {0xFC, 0xFD, 0x01, 0x02, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0D, 0x0E,
                            0x55, 0x56, 0x57, 0x58, 0x59, 0xB0, 0x34, 0xAE, 0x2D, 0xC2, 0xBB};
    std::vector<unsigned> any;
    for (unsigned b = 0; b < 256; ++b)
        if (!kNoRoundTrip.count(b)) any.push_back(b);

    std::mt19937 rng(20240611);
    for (int i = 0; i < 4000; ++i) {
        const bool fromHot = i % 2 == 0;
        const std::size_t length = rng() % 24;
        std::string bytes;
        for (std::size_t k = 0; k < length; ++k) {
            const unsigned b = fromHot ? hot[rng() % std::size(hot)] : any[rng() % any.size()];
            bytes.push_back(static_cast<char>(b));
        }
        const std::string display = DecodeText(bytes, 0);
        ASSERT_EQ(EncodeText(display), BytesToHex(bytes)) << "decoded as: " << display;
    }
}

// The characters the encoding table lacks are the ones written as 0x00 although they are no blank:
// each once, in the order met; characters taken up by a token or an escape are not among them.
TEST(EncodeTextChecked, NamesTheCharactersWrittenAsBlanks)
{
    const std::pair<std::string, std::string> cases[] = {
        {"POUND", ""},
        {"A B", ""},
        {"[Lv][PLAYER]\\c\\v[&H41]", ""},
        {"\r\n\r\n\"x\"", ""},
        {"\n", ""}, // a line feed is the terminator's code, not an unknown character
        {"*", "*"},
        {"[lv]", "[]"},
        {"\\x\\q", "\\"},
        {"A\rB*\x01*\r", "\r*\x01"},
        {"[&HG1]", "[]"},
        {"[PLAYER", "["},
    };
    for (const auto& [text, unknown] : cases) {
        const CheckedEncoding encoded = EncodeTextChecked(Latin1(text));
        EXPECT_EQ(encoded.unknown, Latin1(unknown)) << text;
        EXPECT_EQ(encoded.hex, EncodeText(Latin1(text))) << text;
    }
}
