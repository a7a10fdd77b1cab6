// Which ROMs the window offers again, and what a drop of files on it opens.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orvandel {

inline constexpr std::size_t kRecentRomsKept = 8;

// The recent list after path was opened: path first, any older entry of the same path dropped,
// at most kRecentRomsKept entries; empty entries are dropped too.
[[nodiscard]] std::vector<std::string> WithRecentRom(const std::vector<std::string>& recent,
                                                     const std::string& path);

// The recent list as read back from the settings file: empty and repeated entries dropped, at
// most kRecentRomsKept kept, the newest first as written.
[[nodiscard]] std::vector<std::string> CleanRecentRoms(const std::vector<std::string>& stored);

// What dropping paths on the window does: the one ROM file to open, or the message saying why
// nothing is opened. An empty path stands for something that is no file on this computer.
struct DropChoice {
    std::optional<std::string> rom;
    std::string message;
};
[[nodiscard]] DropChoice ChooseDroppedRom(const std::vector<std::string>& paths);

} // namespace orvandel
