// Loading a profile file whole and replacing it atomically: the new contents go to a temporary
// file beside it that is renamed over the old one, so no failure leaves half a profile.
#pragma once

#include "profileengine.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace orvandel::profile {

struct LoadedFile {
    enum class State { Missing, NoFolder, Present, Failed };
    State state = State::Failed;
    std::string target; // the real file behind the path, symbolic links followed
    std::string bytes;  // contents when present
    bool writable = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

// The file at path. Missing means it does not exist in a folder that does; NoFolder that its
// folder does not exist either; Failed that it exists but cannot be read as a regular file, or is
// larger than any profile (kMaxProfileBytes), in which case it is not read at all.
[[nodiscard]] LoadedFile loadFile(const std::string& path);

// Writes bytes in place of the file (or as a new one when it was missing), through a temporary
// file in the same folder. False when any step fails; the old file is then untouched and the
// temporary file removed.
[[nodiscard]] bool replaceFile(const LoadedFile& file, std::string_view bytes, const ProfileFileOps& ops);

} // namespace orvandel::profile
