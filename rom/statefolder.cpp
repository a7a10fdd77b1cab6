// The user's state folder and the identity keys of the files it keeps notes on.
#include "statefolder.h"

#include "romfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace orvandel {

std::string UserStateFolder(const char* xdgStateHome, const char* home)
{
    // A null pointer fails the first test and an empty string the second, so unset and empty
    // variables both fall through to the next choice.
    const auto absolute = [](const char* path) { return path != nullptr && path[0] == '/'; };
    if (absolute(xdgStateHome)) return std::string(xdgStateHome) + "/orvandel";
    if (absolute(home)) return std::string(home) + "/.local/state/orvandel";
    return {};
}

std::string UserStateFolder()
{
    return UserStateFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

std::string IdentityKey(std::uint64_t device, std::uint64_t inode)
{
    // Two 64-bit values take at most 16 hex digits each, so with the hyphen and the closing zero
    // 34 bytes are enough.
    char text[48];
    std::snprintf(text, sizeof text, "%llx-%llx", static_cast<unsigned long long>(device),
                  static_cast<unsigned long long>(inode));
    return text;
}

void MakeStateFolder(const std::string& folder)
{
    if (folder.empty()) throw RomError("There is no state folder: neither XDG_STATE_HOME nor HOME is set.");
    // Each pass makes one longer prefix: "/a/b" gives "/a", then find returns npos and the whole
    // path is the last.
    for (std::size_t slash = 1; slash != std::string::npos;) {
        slash = folder.find('/', slash + 1);
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw RomError("The folder '" + part + "' could not be made: " + std::strerror(errno) + ".");
    }
    // EEXIST is also reported for a plain file of that name, so the end result is checked here.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw RomError("'" + folder + "' is not a folder.");
}

} // namespace orvandel
