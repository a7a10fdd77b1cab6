// Conversions between UTF-8, which the windows speak, and the codec's Latin-1 display text.
#include "textmodule.h"

namespace orvandel {
namespace {

// Stands in for every character the game cannot show: no token or escape contains it, so it
// encodes to the space code like any other unknown character and never merges with a neighbour.
constexpr char kNotLatin1 = '\x01';
constexpr char32_t kInvalid = 0xFFFFFFFF;

constexpr bool IsContinuation(unsigned char b) noexcept
{
    return (b & 0xC0) == 0x80;
}

// The code point starting at pos, or kInvalid for an ill-formed sequence; pos moves past it.
// An ill-formed sequence counts as one character up to the first byte that cannot continue it,
// so a broken character never swallows the valid one after it.
char32_t NextCodePoint(std::string_view utf8, std::size_t& pos) noexcept
{
    const auto lead = static_cast<unsigned char>(utf8[pos++]);
    if (lead < 0x80) return lead;
    int length = 0;
    char32_t cp = 0;
    unsigned char low = 0x80;  // allowed range of the second byte: rules out overlongs,
    unsigned char high = 0xBF; // surrogates and values above U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return kInvalid;
    }
    for (int k = 1; k < length; ++k) {
        if (pos >= utf8.size()) return kInvalid;
        const auto b = static_cast<unsigned char>(utf8[pos]);
        if (k == 1 ? (b < low || b > high) : !IsContinuation(b)) return kInvalid;
        cp = (cp << 6) | (b & 0x3Fu);
        ++pos;
    }
    return cp;
}

} // namespace

std::string Utf8ToDisplay(std::string_view utf8)
{
    std::string display;
    display.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = NextCodePoint(utf8, pos);
        display.push_back(cp <= 0xFF ? static_cast<char>(static_cast<unsigned char>(cp)) : kNotLatin1);
    }
    return display;
}

std::string DisplayToUtf8(std::string_view display)
{
    std::string utf8;
    utf8.reserve(display.size() * 2);
    for (const char c : display) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            utf8.push_back(c);
        } else {
            utf8.push_back(static_cast<char>(0xC0 | (b >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return utf8;
}

std::vector<std::string> Utf8Characters(std::string_view utf8)
{
    std::vector<std::string> pieces;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t start = pos;
        (void)NextCodePoint(utf8, pos);
        pieces.emplace_back(utf8.substr(start, pos - start));
    }
    return pieces;
}

std::size_t Utf8Length(std::string_view utf8) noexcept
{
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < utf8.size(); ++count)
        (void)NextCodePoint(utf8, pos);
    return count;
}

} // namespace orvandel
