// Renaming an attack: the refusals and the run of bytes written into its 13-byte name entry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvandel {

inline constexpr std::size_t kMaxNameLength = 12;
inline constexpr const char* kNoAttackRefusal = "n00b...";
inline constexpr const char* kBadNameRefusal = "Chill...It's just a n00b...";
inline constexpr const char* kRenamePrompt = "Enter a new attack name\r\nIt can only be 11 characters long.";
inline constexpr const char* kRenameTitle = "New attack name";
inline constexpr const char* kNameSavedMessage = "Name was saved.";

// Throws EditorError ("n00b...") for attack 0, which has no name entry to write.
void CheckRenamable(int attackIndex);

// The hex text written at the attack's name entry: the encoded name, FF, and 00 up to the
// entry's end. charCount is the name's length in characters as the user typed it.
// Throws EditorError ("Chill...") for an empty name or one of more than 12 characters.
[[nodiscard]] std::string BuildNameRun(std::string_view displayName, std::size_t charCount);

} // namespace orvandel
