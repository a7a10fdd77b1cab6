// Decoding game bytes into display text: table choice, escape introducers, hex escapes, line
// breaks and the named escapes that replace known sequences.
#include "charactertable.h"
#include "latin1.h"
#include "textmodule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace orvandel;
using texttest::Bytes;
using texttest::Latin1;

namespace {

struct DecodeCase {
    std::string bytes;
    std::int16_t selector;
    std::string display; // UTF-8 in the source; compared as Latin-1
};

std::string HexEscape(int code)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "[&H%02X]", code);
    return buf;
}

} // namespace

TEST(DecodeText, Examples)
{
    const DecodeCase cases[] = {
        {Bytes({0xCA, 0xC9, 0xCF, 0xC8, 0xBE}), 0, "POUND"},
        {"", 0, ""},
        {"", 1, ""},
        {Bytes({0xFD, 0xBB}), 0, "\\v[&HBB]"},
        {Bytes({0xFC, 0xFC}), 0, "\\c[&HFC]"},
        {Bytes({0xFC}), 0, "\\c"},
        {Bytes({0xFD}), 1, "\\v"},
        {Bytes({0x0A}), 0, "[&H0A]"},
        {Bytes({0x0A}), 1, "ko"},
        {Bytes({0x0A}), -1, "ko"},
        {Bytes({0x0A}), 32767, "ko"},
        {Bytes({0x06, 0x07, 0x08, 0x09}), 1, "kakikuke"},
        {Bytes({0x06, 0x07, 0x08, 0x09}), 0, "ÉÊËÌ"},
        {Bytes({0xFE, 0xFA, 0xFB}), 0, "\r\n\r\n\r\n\r\n"},
        {Bytes({0xFF}), 0, "\\x"},
        {Bytes({0xB0}), 0, "[...]"},
        {Bytes({0xB0}), 1, "···"},
        {Bytes({0xB1, 0xD5, 0xB2}), 0, "\"a\""},
        {Bytes({0xB1, 0xD5, 0xB2}), 1, "[a]"},
        {Bytes({0x34, 0xA6}), 0, "[Lv]5"},
        {Bytes({0x00, 0x00}), 0, "  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeText(c.bytes, c.selector), Latin1(c.display))
            << c.display << " selector " << c.selector;
}

TEST(DecodeText, KnownSequencesBecomeTheirNames)
{
    const DecodeCase cases[] = {
        {Bytes({0xFD, 0x01}), 0, "[PLAYER]"},
        {Bytes({0xFD, 0x06}), 0, "[RIVAL]"},
        {Bytes({0xFD, 0x07}), 0, "[VERSION]"},
        {Bytes({0xFD, 0x08}), 0, "[TEAM1]"},
        {Bytes({0xFD, 0x09}), 0, "[TEAM2]"},
        {Bytes({0xFD, 0x0A}), 0, "[LEADER1]"},
        {Bytes({0xFD, 0x0B}), 0, "[LEADER2]"},
        {Bytes({0xFD, 0x0C}), 0, "[LEGEND1]"},
        {Bytes({0xFD, 0x0D}), 0, "[LEGEND2]"},
        {Bytes({0xFC, 0x06, 0x02}), 0, "[SMALL]"},
        {Bytes({0xFC, 0x01, 0x06}), 0, "[RED]"},
        {Bytes({0xFC, 0x01, 0x08}), 0, "[BLUE]"},
        {Bytes({0xFC, 0x01, 0x02}), 0, "[BLACK]"},
        {Bytes({0x55, 0x56, 0x57, 0x58, 0x59}), 0, "[POKéBLOCK]"},
        // Sequences made of escapes alone are named with either table.
        {Bytes({0xFD, 0x01}), 1, "[PLAYER]"},
        {Bytes({0xFD, 0x0D}), -1, "[LEGEND2]"},
        // The Japanese table shows other texts, so these stay as they are.
        {Bytes({0xFC, 0x06, 0x02}), 1, "\\c[&H06]i"},
        {Bytes({0x55, 0x56, 0x57, 0x58, 0x59}), 1, "OKAKIKUKE"},
        // Every occurrence, and names amid other text.
        {Bytes({0xFD, 0x01, 0xFD, 0x01}), 0, "[PLAYER][PLAYER]"},
        {Bytes({0xBB, 0xFD, 0x06, 0xAB, 0xFC, 0x01, 0x06, 0xBC}), 0, "A[RIVAL]![RED]B"},
        // Neighbours of a known sequence that are not part of it.
        {Bytes({0xFD, 0x0E}), 0, "\\v[&H0E]"},
        {Bytes({0xFD, 0x00}), 0, "\\v[&H00]"},
        {Bytes({0xFC, 0x01, 0x03}), 0, "\\c[&H01]Â"},
        {Bytes({0xFC, 0x06}), 0, "\\c[&H06]"},
        {Bytes({0x55, 0x56, 0x57, 0x58}), 0, "[PO][Ke][BL][OC]"},
        // An introducer's parameter is never an introducer itself.
        {Bytes({0xFD, 0xFD, 0x01}), 0, "\\v[&HFD]À"},
        {Bytes({0xFC, 0xFD, 0x01}), 0, "\\c[&HFD]À"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeText(c.bytes, c.selector), Latin1(c.display))
            << c.display << " selector " << c.selector;
}

TEST(DecodeText, EverySingleByteShowsItsFormOrItsHexEscape)
{
    for (const CharacterTable table : {CharacterTable::Latin, CharacterTable::Japanese}) {
        const std::int16_t selector = table == CharacterTable::Latin ? 0 : 1;
        for (int b = 0; b < 256; ++b) {
            const auto form = DisplayFormOf(table, static_cast<std::uint8_t>(b));
            const std::string expected = form ? std::string(*form) : HexEscape(b);
            EXPECT_EQ(DecodeText(Bytes({static_cast<unsigned>(b)}), selector), expected) << std::hex << b;
        }
    }
}

TEST(DecodeText, TheByteAfterAnIntroducerIsAlwaysAHexEscape)
{
    for (const unsigned introducer : {0xFCu, 0xFDu}) {
        const std::string prefix = introducer == 0xFC ? "\\c" : "\\v";
        for (unsigned b = 0; b < 256; ++b) {
            const std::string decoded = DecodeText(Bytes({introducer, b, 0xBB}), 0);
            // Named sequences aside, the parameter shows as digits and the next byte decodes again.
            if (decoded.find('[') == 0) continue;
            EXPECT_EQ(decoded, prefix + HexEscape(static_cast<int>(b)) + "A")
                << std::hex << introducer << " " << b;
        }
    }
}
