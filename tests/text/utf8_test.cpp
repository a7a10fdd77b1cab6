// Conversions between UTF-8 and the codec's Latin-1 display text, and counting characters.
#include "textmodule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvandel;

TEST(Utf8, EveryLatin1CharacterRoundTrips)
{
    std::string all;
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    const std::string utf8 = DisplayToUtf8(all);
    EXPECT_EQ(utf8.size(), 128u + 2u * 128u);
    EXPECT_EQ(Utf8ToDisplay(utf8), all);
    EXPECT_EQ(Utf8Length(utf8), 256u);
}

TEST(Utf8, KnownEncodings)
{
    const std::pair<std::string, std::string> cases[] = {
        {"\xE9", "\xC3\xA9"}, // é
        {"\xB7", "\xC2\xB7"}, // middle dot
        {"\xFF", "\xC3\xBF"}, // ÿ
        {"\x80", "\xC2\x80"}, {"A\r\nB", "A\r\nB"}, {std::string("\0", 1), std::string("\0", 1)}, {"", ""},
    };
    for (const auto& [display, utf8] : cases) {
        EXPECT_EQ(DisplayToUtf8(display), utf8);
        EXPECT_EQ(Utf8ToDisplay(utf8), display);
    }
    EXPECT_EQ(Utf8ToDisplay("[POK\xC3\xA9"
                            "BLOCK]"),
              "[POK\xE9"
              "BLOCK]");
}

TEST(Utf8, CharactersBeyondLatin1AndBrokenBytesBecomeOneControlCharacterEach)
{
    const std::pair<std::string, std::string> cases[] = {
        {"\xE2\x82\xAC", "\x01"}, // €
        {"\xE3\x83\x9D", "\x01"}, // ポ
        {"P\xE3\x83\x9D"
         "K",
         "P\x01K"},
        {"\xF0\x9F\x98\x80", "\x01"}, // an emoji, outside the basic plane
        {"\xC4\x80", "\x01"},         // U+0100, the first one out
        {"\x80", "\x01"},             // a lone continuation byte
        {"\xC3", "\x01"},             // cut off at the end
        {"\xC3"
         "A",
         "\x01"
         "A"},                // the next character survives
        {"\xE2\x82", "\x01"}, // a cut three-byte character counts once
        {"\xE2\x82"
         "A",
         "\x01"
         "A"},
        {"\xC0\xAF", "\x01\x01"},                 // overlong slash
        {"\xE0\x80\xAF", "\x01\x01\x01"},         // overlong, three bytes
        {"\xED\xA0\x80", "\x01\x01\x01"},         // a surrogate
        {"\xF4\x90\x80\x80", "\x01\x01\x01\x01"}, // above U+10FFFF
        {"\xFF\xFE", "\x01\x01"},
    };
    for (const auto& [utf8, display] : cases) {
        EXPECT_EQ(Utf8ToDisplay(utf8), display) << testing::PrintToString(utf8);
        // The length check on a typed name must see what the encoder will get.
        EXPECT_EQ(Utf8Length(utf8), display.size()) << testing::PrintToString(utf8);
    }
}

TEST(Utf8, UnknownCharactersEncodeAsSpacesAndNeverAsQuestionMarks)
{
    EXPECT_EQ(EncodeText(Utf8ToDisplay("\xE2\x82\xAC")), "00");
    EXPECT_EQ(EncodeText(Utf8ToDisplay("A\xE3\x83\x9D"
                                       "B")),
              "BB00BC");
    EXPECT_EQ(EncodeText(Utf8ToDisplay("?")), "AC");
    // A foreign character between "[" and "U]" does not make a token of them.
    EXPECT_EQ(EncodeText(Utf8ToDisplay("[\xE2\x82\xAC"
                                       "U]")),
              "0000CF00");
    EXPECT_EQ(EncodeText(Utf8ToDisplay("\\\xE2\x82\xAC"
                                       "c")),
              "0000D7");
}

TEST(Utf8, LengthCountsCodePoints)
{
    const std::pair<const char*, std::size_t> cases[] = {
        {"", 0},
        {"POUND", 5},
        {"\xC3\xA9", 1},
        {"FARFETCH'D", 10},
        {"\xE3\x83\x9D\xE3\x82\xB1\xE3\x83\xA2\xE3\x83\xB3", 4}, // ポケモン
        {"\xF0\x9F\x98\x80!", 2},
        {"A\r\nB", 4},
    };
    for (const auto& [utf8, length] : cases)
        EXPECT_EQ(Utf8Length(utf8), length) << utf8;
}

// Piece i is what display character i came from, broken sequences included, so that a message
// can name a character as it was typed.
TEST(Utf8, CharactersAreThePiecesDisplayTextIsMadeOf)
{
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {"A\xC3\xA9", {"A", "\xC3\xA9"}},
        {"\xE2\x98\x85 \xF0\x9F\x98\x80", {"\xE2\x98\x85", " ", "\xF0\x9F\x98\x80"}},
        {"\xE2\x98X", {"\xE2\x98", "X"}}, // cut short: the X is its own character
        {"\xC3\xC3\xA9", {"\xC3", "\xC3\xA9"}},
        {"\xFF\x80", {"\xFF", "\x80"}},
    };
    for (const auto& [utf8, pieces] : cases) {
        EXPECT_EQ(Utf8Characters(utf8), pieces) << testing::PrintToString(utf8);
        EXPECT_EQ(Utf8Characters(utf8).size(), Utf8ToDisplay(utf8).size());
    }
}
