// The game text codec: the games' single-byte character set, reading 0xFF-terminated text from
// the ROM, decoding it into display text with bracketed escapes, and encoding display text back.
// Display text here is Latin-1 in a std::string: one char per display character, CR LF as two.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "saveloadmodul.h"

namespace orvandel {

// Reads at most maxCount bytes from offsetHex up to (not including) the terminator byte, with
// one open and close of the ROM file. Reaching the end of the file ends the text there.
// terminatorHex is upper-case hex without leading zeros ("FF"). Throws RomError when the ROM
// cannot be read, and std::invalid_argument for a terminatorHex that is not hex text in that
// form (it could never match a byte).
[[nodiscard]] std::string ReadTextBytes(const SaveLoadModul& rom, std::string_view offsetHex,
                                        std::int16_t maxCount, std::string_view terminatorHex);

// Bytes to display text; tableSelector 0 is the Latin table, anything else the Japanese one.
[[nodiscard]] std::string DecodeText(std::string_view bytes, std::int16_t tableSelector) noexcept;

// Display text to upper-case hex text, at most one byte per character. Never fails.
[[nodiscard]] std::string EncodeText(std::string_view text) noexcept;

// What EncodeText gives, and the characters of the text that the encoding table lacks (each is
// written as 0x00, the space): every such character once, in the order first met.
struct CheckedEncoding {
    std::string hex;
    std::string unknown;
};
[[nodiscard]] CheckedEncoding EncodeTextChecked(std::string_view text) noexcept;

// True when text is not empty and every character is 0-9, A-F or a-f.
[[nodiscard]] bool IsHexDigits(std::string_view text) noexcept;

// UTF-8 to display text. A character above U+00FF becomes U+0001, which no token or escape
// contains and which encodes to 0x00 like every unknown character. Invalid UTF-8 becomes
// U+0001 too: one for each broken sequence, ending at the first byte that cannot continue it.
[[nodiscard]] std::string Utf8ToDisplay(std::string_view utf8);

// Display text to UTF-8.
[[nodiscard]] std::string DisplayToUtf8(std::string_view display);

// A UTF-8 text cut into the characters Utf8ToDisplay sees: piece i is the UTF-8 of display
// character i (a broken sequence is its own piece, as it stands).
[[nodiscard]] std::vector<std::string> Utf8Characters(std::string_view utf8);

// The number of characters of a UTF-8 text as the user sees them (code points); always the
// length of Utf8ToDisplay of the same text.
[[nodiscard]] std::size_t Utf8Length(std::string_view utf8) noexcept;

} // namespace orvandel
