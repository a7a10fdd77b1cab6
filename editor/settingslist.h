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

// The user's own data folder: <XDG_DATA_HOME>/orvandel, or <HOME>/.local/share/orvandel when
// XDG_DATA_HOME is unset, empty or not an absolute path (which the XDG base directory rules say
// to ignore). Empty when HOME is no absolute path either. The user's profiles are in its ini/.
[[nodiscard]] std::string UserDataFolder(const char* xdgDataHome, const char* home);

// The folders the settings lists are looked for in, in order: the user's data folder (from this
// process's XDG_DATA_HOME and HOME), then the program folder. The window and the tool both
// search these, so a hack's own lists there take the place of the shipped ones.
[[nodiscard]] std::vector<std::string> SettingsListFolders(const std::string& programDir);

// <folder>/<name> in the first of folders where that name exists; empty when none holds it.
[[nodiscard]] std::string FindSettingsList(const std::vector<std::string>& folders, const std::string& name);

// The message for each settings list that none of folders holds, Effects.dat first.
[[nodiscard]] std::vector<std::string> MissingSettingsMessages(const std::vector<std::string>& folders);

// Both lists, each from the first of folders that holds it, with the paths they were read from.
struct SettingsListFiles {
    std::vector<std::string> effects, targets;
    std::string effectsPath, targetsPath;
};
// Throws EditorError for a list that none of folders holds (the message of MissingSettingsMessages)
// or that cannot be read (naming its whole path, so that the copy to mend is the one named).
[[nodiscard]] SettingsListFiles ReadSettingsLists(const std::vector<std::string>& folders);

} // namespace orvandel
