// The whole attack as the details dialog shows and edits it: what each field offers, the named
// flag bits, the bytes an edit gives, and finding an attack by part of its name.
#pragma once

#include "descriptions.h"
#include "recordmodel.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

class RomSession;

// The flag bits the games test, as the dialog names them; bits 6 and 7 have no use the games
// make of them, and are shown and kept.
struct FlagInfo {
    std::uint8_t bit;
    const char* name;
};
inline constexpr std::array<FlagInfo, 6> kNamedFlags = {{
    {0x01, "Makes contact"},
    {0x02, "Blocked by Protect"},
    {0x04, "Reflected by Magic Coat"},
    {0x08, "Taken by Snatch"},
    {0x10, "Copied by Mirror Move"},
    {0x20, "Triggers King's Rock"},
}};
inline constexpr std::uint8_t kNamedFlagBits = 0x3F;

// The values the dialog offers for a field: power and accuracy 0..255, PP 0..99, chance 0..100
// (a percentage), priority -8..+7, the others their whole byte; widened to take in stored, so
// that a value outside them is shown as it is and kept while it is not touched.
struct OfferedRange {
    int min = 0;
    int max = 0;
};
[[nodiscard]] OfferedRange OfferedRangeOf(Field field, int stored) noexcept;

// A value the user may move a field to: one inside the field's own range, or the stored value
// itself (a PP of 120 read may stay 120, but not become 110).
[[nodiscard]] bool IsOffered(Field field, int stored, int value) noexcept;
// Where a control moved to wanted comes to rest: wanted when it is offered, else the nearer end
// of the field's own range, as the window clamps a typed PP of 150 to 99.
[[nodiscard]] int NearestOffered(Field field, int stored, int wanted) noexcept;

// What the user changed in the dialog: a field's new value, nothing for one not touched. For
// the flags, only the named bits of the value count.
struct DetailsEdit {
    std::array<std::optional<int>, 9> values; // by Field
    std::optional<std::string> description;   // as typed (UTF-8, LF or CR LF breaks); nothing: untouched
};

// What the dialog says beside a description as it is typed: the lines and characters it uses
// against the game's guidance, then each warning (guidance, never a refusal); or, for text the
// game cannot hold, why.
[[nodiscard]] std::vector<std::string> DescriptionGuidance(std::string_view typedUtf8,
                                                           const LineGuidance& guidance);

// The 12 bytes a details save writes over the record read: every field not touched as read,
// the flags' unnamed bits and the last three bytes always as read. Throws EditorError, naming
// the field, for a value the dialog does not offer for it (IsOffered).
[[nodiscard]] std::string ApplyDetailsEdit(const Record& read, const DetailsEdit& edit);

// An attack's name (display text; "No Attack" for attack 0) as the file holds it now, whatever
// the session read at load. Throws RomError.
[[nodiscard]] std::string NameOnDisk(const RomSession& session, int attack);

// An attack's description (display text, empty for attack 0) as the file holds it now: the
// texts of the session's description table read again, since another program may have written
// one after the session read them. The table must have been found. Throws RomError.
[[nodiscard]] std::string DescriptionOnDisk(RomSession& session, int attack);

// "Attack 5 — Pound" (UTF-8).
[[nodiscard]] std::string DetailsTitle(int index, std::string_view utf8Name);

// The next attack after `from` whose name (Latin-1 display text, attack 0 included, in list
// order) contains part, ignoring letter case (Latin-1's letters too), going round past the last
// to the first and ending with `from` itself. Nothing when none does, or part is empty.
[[nodiscard]] std::optional<int> FindAttack(const std::vector<std::string>& names, int from,
                                            std::string_view part);

// The message for a search that found nothing (part as display text).
[[nodiscard]] std::string NotFoundMessage(std::string_view part);

} // namespace orvandel
