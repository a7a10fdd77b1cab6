// The games' single-byte character set: the Latin and Japanese decoding tables and the encoding
// table, as fixed data with one look-up each. Display forms are Latin-1, one char per character.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvandel {

enum class CharacterTable : std::uint8_t { Latin, Japanese };

// The display form of a code in the chosen decoding table, or nullopt when the table leaves the
// code unassigned. The view points into the built-in table and stays valid for the whole run.
[[nodiscard]] std::optional<std::string_view> DisplayFormOf(CharacterTable table, std::uint8_t code) noexcept;

// The code the encoding table gives a token ("[Lv]", "[K]", "\c") or a single character, or
// nullopt when the text has no entry. Line breaks are not in it: the encoder's line-break state
// decides those. A double quote gives the opening 0xB1 here; the encoder alternates it itself.
[[nodiscard]] std::optional<std::uint8_t> EncodingCodeOf(std::string_view text) noexcept;

} // namespace orvandel
