// Which ROMs the window offers again, and what a drop of files on it opens.
#include "recentroms.h"

#include <algorithm>
#include <sys/stat.h>

namespace orvandel {

std::vector<std::string> CleanRecentRoms(const std::vector<std::string>& stored)
{
    std::vector<std::string> clean;
    for (const std::string& path : stored) {
        if (clean.size() == kRecentRomsKept) break;
        if (!path.empty() && std::find(clean.begin(), clean.end(), path) == clean.end())
            clean.push_back(path);
    }
    return clean;
}

std::vector<std::string> WithRecentRom(const std::vector<std::string>& recent, const std::string& path)
{
    std::vector<std::string> list{path};
    list.insert(list.end(), recent.begin(), recent.end());
    return CleanRecentRoms(list);
}

DropChoice ChooseDroppedRom(const std::vector<std::string>& paths)
{
    if (paths.empty()) return {std::nullopt, "Nothing that was dropped is a file. Drop one ROM file."};
    if (paths.size() > 1)
        return {std::nullopt, std::to_string(paths.size()) +
                                  " files were dropped. Drop one ROM file at a time, and it is opened."};
    const std::string& path = paths.front();
    if (path.empty())
        return {std::nullopt, "What was dropped is no file on this computer. Drop a ROM file from a folder."};
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return {std::nullopt, "'" + path + "' is a folder. Drop one ROM file from it, and it is opened."};
    // Anything else goes the way of a file chosen in the open dialog, with that load's messages.
    return {path, {}};
}

} // namespace orvandel
