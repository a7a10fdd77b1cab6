// The shape of the built-in character tables: which codes are assigned, which share a display
// form, how the Japanese table relates to the Latin one, and that the encoding table agrees
// with the Latin table wherever the two directions are meant to meet.
#include "charactertable.h"
#include "latin1.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace orvandel;
using texttest::Latin1;

namespace {

// Checks the character tables by passing codes through DisplayFormOf and comparing the answers
// with lists written out here, then feeds the forms to EncodingCodeOf to check the way back. Form
// is for assigned codes, since value() throws std::bad_optional_access on an empty result; loops
// over the Latin table therefore ask Assigned first or keep to runs without gaps. The tests share
// no state and can run in any order.
std::string Form(CharacterTable table, int code)
{
    return std::string(DisplayFormOf(table, static_cast<std::uint8_t>(code)).value());
}

bool Assigned(CharacterTable table, int code)
{
    return DisplayFormOf(table, static_cast<std::uint8_t>(code)).has_value();
}

// Both ends belong to a range, so {0x2F, 0x33} gives five codes and {0x0A, 0x0A} gives one.
std::set<int> LatinUnassigned()
{
    const std::pair<int, int> ranges[] = {{0x0A, 0x0A}, {0x18, 0x18}, {0x1F, 0x1F},
                                          {0x2F, 0x33}, {0x37, 0x50}, {0x5E, 0x67},
                                          {0x69, 0x6E}, {0x70, 0x78}, {0x7D, 0xA0}};
    std::set<int> codes;
    for (const auto& [first, last] : ranges)
        for (int c = first; c <= last; ++c)
            codes.insert(c);
    return codes;
}

} // namespace

TEST(CharacterTable, LatinAssignsExactlyTheCodesOutsideTheUnassignedRanges)
{
    const std::set<int> unassigned = LatinUnassigned();
    // The ranges hold 1+1+1+5+26+10+6+9+36 = 95 codes. The set would swallow an overlap between
    // them, and this count exposes it; ASSERT stops here because the loop below would otherwise
    // compare with a wrong list.
    ASSERT_EQ(unassigned.size(), 95u);
    int assigned = 0;
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(Assigned(CharacterTable::Latin, c), !unassigned.count(c)) << std::hex << c;
        assigned += Assigned(CharacterTable::Latin, c) ? 1 : 0;
    }
    EXPECT_EQ(assigned, 161);
}

TEST(CharacterTable, JapaneseAssignsEveryCode)
{
    for (int c = 0; c < 256; ++c)
        EXPECT_TRUE(Assigned(CharacterTable::Japanese, c)) << std::hex << c;
}

TEST(CharacterTable, DisplayFormsAreShortLatin1OrLineBreaks)
{
    for (const CharacterTable table : {CharacterTable::Latin, CharacterTable::Japanese}) {
        for (int c = 0; c < 256; ++c) {
            if (!Assigned(table, c)) continue;
            const std::string form = Form(table, c);
            // Line breaks consist of control characters, which the 0x20 limit below would reject.
            if (form == "\r\n" || form == "\r\n\r\n") continue;
            EXPECT_GE(form.size(), 1u);
            EXPECT_LE(form.size(), 5u);
            // Without the cast, a signed char would turn é (0xE9) negative and fail the
            // comparison.
            for (const char ch : form)
                EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << std::hex << c;
        }
    }
}

TEST(CharacterTable, OnlyTheListedLatinCodesShareADisplayForm)
{
    std::map<std::string, std::vector<int>> codesByForm;
    // Codes are added in ascending order, so each vector can be compared directly with the lists
    // below.
    for (int c = 0; c < 256; ++c)
        if (Assigned(CharacterTable::Latin, c)) codesByForm[Form(CharacterTable::Latin, c)].push_back(c);

    const std::map<std::string, std::vector<int>> shared = {
        {Latin1("·"), {0x2C, 0xAF}},
        {"\"", {0xB1, 0xB2}},
        {"'", {0xB3, 0xB4}},
        {"\r\n", {0xFA, 0xFE}},
    };
    for (const auto& [form, codes] : codesByForm) {
        const auto it = shared.find(form);
        if (it == shared.end())
            EXPECT_EQ(codes.size(), 1u) << "form " << form << " is shown by more than one code";
        else
            EXPECT_EQ(codes, it->second) << form;
    }
    // The loop above visits only forms the table has, so it would not notice a listed form that
    // had vanished.
    for (const auto& [form, codes] : shared)
        EXPECT_TRUE(codesByForm.count(form)) << form;
}

TEST(CharacterTable, LatinHoldsEachKindOfCode)
{
    const std::pair<int, const char*> cases[] = {
        {0x00, " "},        {0x01, "À"},     {0x15, "ß"},   {0x1B, "é"},   {0x2A, "º"}, {0x2B, "ª"},
        {0x34, "[Lv]"},     {0x53, "[PK]"},  {0x59, "[K]"}, {0x5A, "Í"},   {0x6F, "í"}, {0x68, "â"},
        {0x79, "[U]"},      {0xB0, "[...]"}, {0xB8, ","},   {0xEF, "[>]"}, {0xF0, ":"}, {0xF7, "[u]"},
        {0xFB, "\r\n\r\n"}, {0xFC, "\\c"},   {0xFD, "\\v"}, {0xFF, "\\x"},
    };
    // The cases are UTF-8 and the table is Latin-1: "À" is the bytes C3 80 here, which Latin1
    // joins into the single byte 0xC0.
    for (const auto& [code, utf8] : cases)
        EXPECT_EQ(Form(CharacterTable::Latin, code), Latin1(utf8)) << std::hex << code;

    // Digits and both alphabets lie in unbroken runs.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Form(CharacterTable::Latin, 0xA1 + i), std::string(1, char('0' + i)));
    // The two runs adjoin: 'Z' is 0xBB + 25 = 0xD4 and 'a' follows at 0xD5, ending with 'z' at
    // 0xEE.
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(Form(CharacterTable::Latin, 0xBB + i), std::string(1, char('A' + i)));
        EXPECT_EQ(Form(CharacterTable::Latin, 0xD5 + i), std::string(1, char('a' + i)));
    }
}

TEST(CharacterTable, JapaneseDiffersFromLatinAboveA0OnlyAtTheBrackets)
{
    const std::map<int, std::string> differences = {
        {0xB0, Latin1("···")}, {0xB1, "["}, {0xB2, "]"}, {0xB3, "["}, {0xB4, "]"}, {0xB8, "."},
    };
    // Starting at 0xA1 keeps to codes that Latin assigns without a gap; 0xA0 is unassigned there,
    // and Form would throw on it.
    for (int c = 0xA1; c < 256; ++c) {
        const auto it = differences.find(c);
        if (it == differences.end())
            EXPECT_EQ(Form(CharacterTable::Japanese, c), Form(CharacterTable::Latin, c)) << std::hex << c;
        else
            EXPECT_EQ(Form(CharacterTable::Japanese, c), it->second) << std::hex << c;
    }
    EXPECT_EQ(Form(CharacterTable::Japanese, 0x00), " ");
}

TEST(CharacterTable, JapaneseUpperBlockMirrorsTheLowerBlock)
{
    // 0x51-0xA0 repeat 0x01-0x50 in upper case, except the small vowels 0x7F-0x83, which stay
    // lower case, and 0x8D "ZI" against 0x3D "ji".
    for (int c = 0x01; c <= 0x50; ++c) {
        const std::string lower = Form(CharacterTable::Japanese, c);
        // Adding 0x50 leads to the partner code: 0x0A "ko" pairs with 0x5A "KO", and the last pair
        // is 0x50 with 0xA0.
        const std::string upper = Form(CharacterTable::Japanese, c + 0x50);
        if (c >= 0x2F && c <= 0x33) {
            EXPECT_EQ(upper, lower) << std::hex << c;
        } else if (c == 0x3D) {
            EXPECT_EQ(lower, "ji");
            EXPECT_EQ(upper, "ZI");
        } else {
            std::string expected = lower;
            for (char& ch : expected)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_EQ(upper, expected) << std::hex << c;
        }
    }
    // Each first code shows the same text as the second, so a Japanese form does not always
    // identify one code. With the mirror rule above, 0x01, 0x2F and 0x7F all show the same vowel.
    const std::pair<int, int> repeats[] = {{0x2F, 0x01}, {0x30, 0x02}, {0x31, 0x03},
                                           {0x32, 0x04}, {0x33, 0x05}, {0x34, 0x24},
                                           {0x35, 0x25}, {0x36, 0x26}, {0x50, 0x12}};
    for (const auto& [code, original] : repeats)
        EXPECT_EQ(Form(CharacterTable::Japanese, code), Form(CharacterTable::Japanese, original))
            << std::hex << code;
    EXPECT_EQ(Form(CharacterTable::Japanese, 0x0A), "ko");
    EXPECT_EQ(Form(CharacterTable::Japanese, 0x0C), "shi");
    EXPECT_EQ(Form(CharacterTable::Japanese, 0x2E), "n");
}

TEST(EncodingTable, TokensAndEscapeIntroducersGiveTheLatinCodeThatShowsThem)
{
    for (int c = 0; c < 256; ++c) {
        if (!Assigned(CharacterTable::Latin, c)) continue;
        // Single characters are left to the next test. A longer form that gets past this line
        // belongs to one code only, since the forms shared by Latin codes are single characters or
        // a line break, so the result can be compared with c itself.
        const std::string form = Form(CharacterTable::Latin, c);
        // Line breaks, "[...]" and "\x" are reached by other rules, not by a table entry.
        if (form.size() < 2 || form == "\r\n" || form == "\r\n\r\n" || form == "[...]" || form == "\\x")
            continue;
        EXPECT_EQ(EncodingCodeOf(form), c) << form;
    }
    EXPECT_EQ(EncodingCodeOf("[.]"), 0xB0);
    EXPECT_EQ(EncodingCodeOf("[\"]"), 0xB1);
    // 0xB3 and 0xB4 both show a bare apostrophe, which encodes as 0xB4; the bracketed spelling is
    // what leads to 0xB3.
    EXPECT_EQ(EncodingCodeOf("[']"), 0xB3);
    // A token must match whole and in the right case: "[K]" has a code but "[k]" has none, and
    // neither has "[PK" without its closing bracket.
    for (const char* none : {"[lv]", "[k]", "[...]", "\\x", "\r\n", "\r\n\r\n", "[&H", "", "[PK", "\\C"})
        EXPECT_FALSE(EncodingCodeOf(none).has_value()) << none;
}

TEST(EncodingTable, EverySingleLatinCharacterHasOneCodeAndNothingElseHasAny)
{
    std::map<unsigned char, int> expected;
    for (int c = 0; c < 256; ++c) {
        if (!Assigned(CharacterTable::Latin, c)) continue;
        const std::string form = Form(CharacterTable::Latin, c);
        if (form.size() == 1) expected.emplace(static_cast<unsigned char>(form[0]), c); // first code wins
    }
    // The shared forms get a fixed code each; the lone line feed stands for the terminator.
    expected[0xB7] = 0xAF;
    // The loop left 0xB3 here, the lower of the two apostrophe codes, just as it left 0x2C for the
    // middle dot, so both entries must be overwritten. The line feed below is a new key, as no
    // one-character form gives it.
    expected['\''] = 0xB4;
    expected['"'] = 0xB1;
    expected['\n'] = 0xFF;
    // Zero is tried too: std::string(1, '\0') has length one, so it is a different input from the
    // empty string.
    for (int ch = 0; ch < 256; ++ch) {
        const auto code = EncodingCodeOf(std::string(1, static_cast<char>(ch)));
        const auto it = expected.find(static_cast<unsigned char>(ch));
        if (it == expected.end())
            EXPECT_FALSE(code.has_value()) << "character " << ch;
        else
            EXPECT_EQ(code, it->second) << "character " << ch;
    }
    for (const char* unknown : {"*", "[", "]", "\\", "\r", "\x01", "@"})
        EXPECT_FALSE(EncodingCodeOf(unknown).has_value()) << unknown;
}
