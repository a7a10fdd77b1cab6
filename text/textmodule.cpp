// Reading game text from the ROM, decoding it into display text and encoding display text back
// into the game's bytes.
#include "textmodule.h"

#include "charactertable.h"

#include <cassert>
#include <stdexcept>

namespace orvandel {
namespace {

// "[POKéBLOCK]" in Latin-1; split so that the B is not read as a third hex digit.
constexpr char kPokeblock[] = "[POK\xE9"
                              "BLOCK]";

struct NamedEscape {
    std::string_view name;
    std::string_view sequence;
    bool encoderOnly;
};

// In the order the encoder substitutes them; the decoder takes the same order and leaves out
// "[...]", since the Latin table already shows 0xB0 by that name.
constexpr NamedEscape kNamedEscapes[] = {
    {"[PLAYER]", "\\v[&H01]", false},
    {"[RIVAL]", "\\v[&H06]", false},
    {kPokeblock, "[PO][Ke][BL][OC][K]", false},
    {"[VERSION]", "\\v[&H07]", false},
    {"[TEAM1]", "\\v[&H08]", false},
    {"[TEAM2]", "\\v[&H09]", false},
    {"[LEADER1]", "\\v[&H0A]", false},
    {"[LEADER2]", "\\v[&H0B]", false},
    {"[LEGEND1]", "\\v[&H0C]", false},
    {"[LEGEND2]", "\\v[&H0D]", false},
    {"[SMALL]", "\\c[&H06]\xC1", false},
    {"[RED]", "\\c[&H01]\xC9", false},
    {"[BLUE]", "\\c[&H01]\xCB", false},
    {"[...]", "[&HB0]", true},
    {"[BLACK]", "\\c[&H01]\xC1", false},
};

constexpr std::uint8_t kColourIntroducer = 0xFC;   // "\c"
constexpr std::uint8_t kVariableIntroducer = 0xFD; // "\v"
constexpr std::uint8_t kParagraphBreak = 0xFB;
constexpr std::uint8_t kFirstLineBreak = 0xFE;
constexpr std::uint8_t kFurtherLineBreak = 0xFA;
constexpr std::uint8_t kOpeningQuote = 0xB1;
constexpr std::uint8_t kClosingQuote = 0xB2;
constexpr std::uint8_t kSpace = 0x00;

constexpr char kUpperDigits[] = "0123456789ABCDEF";

// Upper-case hex without leading zeros: the form ReadTextBytes compares with its terminator.
std::string PlainHex(unsigned char b)
{
    if (b < 0x10) return std::string(1, kUpperDigits[b]);
    return std::string{kUpperDigits[b >> 4], kUpperDigits[b & 0xF]};
}

// Only the form of some byte can ever match, so anything else is a caller's mistake.
bool IsPlainByteHex(std::string_view hex) noexcept
{
    if (hex.empty() || hex.size() > 2 || (hex.size() == 2 && hex.front() == '0')) return false;
    for (const char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

void AppendHexEscape(std::string& out, unsigned char b)
{
    out += "[&H";
    out += CharToHex(b);
    out += ']';
}

// Every occurrence, left to right; the inserted text is not searched again.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, start)) {
        out.append(text.substr(start, hit - start));
        out.append(to);
        start = hit + from.size();
    }
    out.append(text.substr(start));
    return out;
}

} // namespace

std::string ReadTextBytes(const SaveLoadModul& rom, std::string_view offsetHex, std::int16_t maxCount,
                          std::string_view terminatorHex)
{
    assert(IsPlainByteHex(terminatorHex) && "terminatorHex is upper-case hex without leading zeros");
    if (!IsPlainByteHex(terminatorHex))
        throw std::invalid_argument("The text terminator '" + std::string(terminatorHex) +
                                    "' is not the upper-case hex of one byte without leading zeros.");
    const std::int32_t start = HexToLong(offsetHex);
    // One read of the whole window; a window that runs past the end of the file ends there.
    const std::string window = rom.ReadBytes(start, maxCount < 0 ? 0 : maxCount, true);
    std::string text;
    for (const char c : window) {
        if (PlainHex(static_cast<unsigned char>(c)) == terminatorHex) break;
        text.push_back(c);
    }
    return text;
}

std::string DecodeText(std::string_view bytes, std::int16_t tableSelector) noexcept
{
    const CharacterTable table = tableSelector == 0 ? CharacterTable::Latin : CharacterTable::Japanese;
    std::string out;
    bool escapePending = false;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (escapePending) {
            // The byte after an introducer is a parameter, not a character.
            AppendHexEscape(out, b);
            escapePending = false;
        } else if (b == kColourIntroducer) {
            out += "\\c";
            escapePending = true;
        } else if (b == kVariableIntroducer) {
            out += "\\v";
            escapePending = true;
        } else if (const auto form = DisplayFormOf(table, b)) {
            out += *form;
        } else {
            AppendHexEscape(out, b);
        }
    }
    // Most texts hold no escape at all: looked for before a copy is made.
    for (const NamedEscape& escape : kNamedEscapes)
        if (!escape.encoderOnly && out.find(escape.sequence) != std::string::npos)
            out = ReplaceAll(out, escape.sequence, escape.name);
    return out;
}

std::string EncodeText(std::string_view text) noexcept
{
    return EncodeTextChecked(text).hex;
}

CheckedEncoding EncodeTextChecked(std::string_view text) noexcept
{
    std::string expanded(text);
    for (const NamedEscape& escape : kNamedEscapes)
        expanded = ReplaceAll(expanded, escape.name, escape.sequence);

    const std::string_view s = expanded;
    CheckedEncoding result;
    std::string& hex = result.hex;
    hex.reserve(s.size() * 2);
    const auto emit = [&hex](std::uint8_t code) { hex += EvenHex(code); };
    bool lineBreakWritten = false;
    bool quoteOpen = false;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t r = s.size() - pos;
        if (r >= 4) {
            if (const auto code = EncodingCodeOf(s.substr(pos, 4))) {
                emit(*code);
                pos += 4;
                continue;
            }
            // Up to two digits after "[&H"; the sixth character (normally "]") is skipped unseen.
            const std::string_view digits = s.substr(pos + 3, 2);
            if (s.substr(pos, 3) == "[&H" && IsHexDigits(digits)) {
                emit(static_cast<std::uint8_t>(HexToLong(digits))); // one or two digits: never throws
                pos += 6;
                continue;
            }
        }
        if (r >= 3) {
            if (const auto code = EncodingCodeOf(s.substr(pos, 3))) {
                emit(*code);
                pos += 3;
                continue;
            }
        }
        if (r >= 2) {
            // Only the escape introducers are two-character entries.
            if (const auto code = EncodingCodeOf(s.substr(pos, 2))) {
                emit(*code);
                pos += 2;
                continue;
            }
        }
        if (s.substr(pos, 4) == "\r\n\r\n") {
            emit(kParagraphBreak);
            lineBreakWritten = false;
            pos += 4;
        } else if (s.substr(pos, 2) == "\r\n") {
            emit(lineBreakWritten ? kFurtherLineBreak : kFirstLineBreak);
            lineBreakWritten = true;
            pos += 2;
        } else if (s[pos] == '"') {
            emit(quoteOpen ? kClosingQuote : kOpeningQuote);
            quoteOpen = !quoteOpen;
            pos += 1;
        } else {
            const auto code = EncodingCodeOf(s.substr(pos, 1));
            // The named escapes insert only characters the table has, so every unknown one here
            // was in the text as given.
            if (!code && result.unknown.find(s[pos]) == std::string::npos) result.unknown.push_back(s[pos]);
            emit(code.value_or(kSpace));
            pos += 1;
        }
    }
    return result;
}

bool IsHexDigits(std::string_view text) noexcept
{
    return IsHexText(text);
}

} // namespace orvandel
