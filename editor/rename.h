// Renaming an attack: the refusals and the bytes written into its 13-byte name entry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

inline constexpr std::size_t kMaxNameLength = 12;
inline constexpr const char* kNoAttackRefusal = "n00b...";
inline constexpr const char* kBadNameRefusal = "Chill...It's just a n00b...";
inline constexpr const char* kRenamePrompt = "Enter a new attack name\r\nIt can only be 11 characters long.";
inline constexpr const char* kRenameTitle = "New attack name";
inline constexpr const char* kNameSavedMessage = "Name was saved.";
inline constexpr const char* kUnshowableCharacters = "The game cannot show these characters: ";
inline constexpr const char* kTerminatorInName =
    "A name cannot hold a line feed or [&HFF]: the game takes that byte (FF) as the end of the name.";
inline constexpr const char* kEscapeAtNameEnd =
    "A name cannot end in \\c or \\v (FC or FD): the game would take the name's end mark as the "
    "escape's parameter and read on past the name.";

// Throws EditorError ("n00b...") for attack 0, which has no name entry to write.
void CheckRenamable(int attackIndex);

// The hex text of the whole 13-byte name entry for a name typed as UTF-8: the encoded name, FF,
// and 00 up to the entry's end. Throws EditorError, with nothing to write, for an empty name or
// one of more than 12 characters ("Chill..."), for characters the game's character set lacks
// ("The game cannot show these characters: " and each of them as typed, once, separated by a
// blank; for the male and female signs and the ellipsis, how to type them: "(type ♂ as [m])"),
// and for a name whose bytes would hold the terminator FF before its end.
[[nodiscard]] std::string BuildNameRun(std::string_view typedUtf8);

// The same for a name already in display text (Latin-1) of charCount characters as typed. A
// character the display text could not carry (U+0001 stands for it) is named as U+FFFD.
[[nodiscard]] std::string BuildNameRun(std::string_view displayName, std::size_t charCount);

// "The game cannot show these characters: " and each display character of display that lies
// in unknown (as EncodeTextChecked names them), shown as typed (typed[i] is the UTF-8 of display
// character i), once each, in the order they appear; for the male and female signs and the
// ellipsis, how to type them ("(type ♂ as [m])"). Names and descriptions refuse alike.
[[nodiscard]] std::string UnshowableMessage(std::string_view display, const std::vector<std::string>& typed,
                                            std::string_view unknown);

// The UTF-8 of each character of a display text (Latin-1), U+0001 (which stands for a character
// the display text could not carry) as U+FFFD.
[[nodiscard]] std::vector<std::string> TypedCharactersOf(std::string_view display);

// The refusal of a rename when the name entry on disk is no longer the one read at load:
// another program wrote it since.
[[nodiscard]] std::string NameChangedMessage(int attackIndex);

// The display text (Latin-1) that a name entry's bytes show: the bytes up to the terminator FF,
// decoded with the Latin table, as a load puts it in the list.
[[nodiscard]] std::string NameOfEntry(std::string_view entryBytes);

} // namespace orvandel
