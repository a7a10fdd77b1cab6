// The 12-byte attack record: reading it into fields, holding the number fields to their ranges
// while the user types, and building the seven bytes a save writes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

inline constexpr int kByteMax = 255;

// Where each field lives in the 12-byte record. The window saves bytes 0..6; priority and
// flags follow them and are edited only by the command-line tool.
inline constexpr int kEffectByte = 0;
inline constexpr int kPowerByte = 1;
inline constexpr int kTypeByte = 2;
inline constexpr int kAccuracyByte = 3;
inline constexpr int kPPByte = 4;
inline constexpr int kHiddenByte = 5;
inline constexpr int kTargetByte = 6;
inline constexpr int kPriorityByte = 7;
inline constexpr int kFlagsByte = 8;

// The 18 type names; entry n is type value n.
inline constexpr std::array<const char*, 18> kTypeNames = {
    "Normal",  "Fighting", "Flying", "Poison", "Ground",   "Rock",    "Bug", "Ghost",  "Steel",
    "Unknown", "Fire",     "Water",  "Grass",  "Electric", "Psychic", "Ice", "Dragon", "Dark"};
inline constexpr int kPPMax = 99;
inline constexpr const char* kSavedMessage = "Saved!";

struct AttackRecord {
    std::uint8_t effect = 0;
    std::uint8_t power = 0;
    std::uint8_t type = 0;
    std::uint8_t accuracy = 0;
    std::uint8_t pp = 0;
    std::uint8_t hidden = 0; // byte 5, shown nowhere and written back as read
    std::uint8_t target = 0;
};

// The fields of a record read as 24 hex digits (bytes 7..11 are not kept). Throws RomError for
// text that is not 24 hex digits.
[[nodiscard]] AttackRecord ParseRecord(std::string_view recordHex);

// The value of a number field's text: blanks around it, a sign, decimal digits with an optional
// fraction. Anything else (empty text included) gives nothing.
[[nodiscard]] std::optional<double> FieldNumber(std::string_view text) noexcept;

// The clamp applied on every change of a number field: above upper gives the text of upper,
// below 0 gives "0", anything else (text that is no number too) stays as it is.
[[nodiscard]] std::string ClampFieldText(std::string_view text, int upper);

// The byte a number field saves: its number rounded to the nearest whole, half to even. Throws
// EditorError naming the field when the text is no number or the value is outside 0..upper.
[[nodiscard]] std::uint8_t FieldByte(std::string_view text, int upper, std::string_view fieldName);

// What a chooser shows for a stored value that has no entry in its list.
[[nodiscard]] std::string UnlistedChoiceText(std::uint8_t value);

// A chooser as the save sees it: its entries, the position Qt reports as current (-1 for none),
// the text it shows, and the stored value when it shows one without an entry.
struct ChooserState {
    std::vector<std::string> entries;
    int currentIndex = -1;
    std::string text;
    std::optional<std::uint8_t> unlistedValue;
};

// The byte a chooser saves. Its text decides: the current entry when the text is that entry's,
// else the first entry with that text, else the stored unlisted value while its text stands.
// Throws EditorError ("Choose <an effect> from the list.") for any other text, and when the
// entry's position does not fit in a byte.
[[nodiscard]] std::uint8_t ChooserByte(const ChooserState& chooser, std::string_view article);

// The text a number field shows for the byte it was filled from: its decimal value, unclamped.
[[nodiscard]] std::string NumberFieldText(std::uint8_t value);

struct SaveFields {
    ChooserState effect;
    std::string power;
    ChooserState type;
    std::string accuracy;
    std::string pp;
    std::uint8_t hidden = 0;
    ChooserState target;
};

// The refusal of a save when the record on disk no longer holds the bytes its fields were
// filled from: another program wrote it since.
[[nodiscard]] std::string RecordChangedMessage(int attackIndex);

// Bytes 0..6 of the record as 14 hex digits, all fields checked before anything is returned.
// read is the record the fields were filled from (empty for none): a number field whose text is
// still the one it showed for its byte gives that byte back, even beyond the field's range (a PP
// of 120 stays 120); only what the user edited is held to the ranges. Throws EditorError for the
// first edited field that cannot give one byte.
[[nodiscard]] std::string BuildSaveRecord(const SaveFields& fields, std::string_view read = {});

} // namespace orvandel
