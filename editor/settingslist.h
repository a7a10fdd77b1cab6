// Start-up rules: the profile folder and the two settings lists that name effects and targets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

inline constexpr const char* kEffectsFile = "Effects.dat";
inline constexpr const char* kTargetsFile = "Targets.dat";
inline constexpr const char* kProfileFolder = "ini";
// A settings list larger than this is damaged, and is refused before it is read.
inline constexpr std::int64_t kMaxSettingsListSize = std::int64_t{1} << 20;

// The lines of a settings list, as the file's bytes (8-bit text). CR LF, a lone CR and a lone
// LF each end a line; an empty line is an entry, a last line without an end is one too, and a
// line end after the last line adds nothing.
[[nodiscard]] std::vector<std::string> SplitSettingsLines(std::string_view bytes);

// Reads a whole settings list and splits it. Throws EditorError when it cannot be read or is
// over 1 MiB.
[[nodiscard]] std::vector<std::string> ReadSettingsList(const std::string& path);

// Creates the profile folder inside the program folder when nothing of that name exists.
// Throws EditorError when it cannot be created.
void EnsureProfileFolder(const std::string& programDir);

// The message for each settings list missing from the program folder, Effects.dat first.
[[nodiscard]] std::vector<std::string> MissingSettingsMessages(const std::string& programDir);

} // namespace orvandel
