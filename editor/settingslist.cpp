// Start-up rules: profile folder creation and reading the settings lists.
#include "settingslist.h"

#include "editorerror.h"
#include "readwhole.h"
#include "saveloadmodul.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvandel {

namespace {

// Start-up finds its settings lists by name through an ordered set of folders, reads the first
// match of each whole, and cuts the bytes into lines. ReadSettingsLists chains FindSettingsList,
// ReadSettingsList and SplitSettingsLines, so trouble with either list ends the load with an
// EditorError. The two MissingSettingsMessages overloads only look for the names and gather
// messages instead of throwing, with the same wording. Nothing is kept between calls.
std::string MissingMessage(const char* name)
{
    return std::string("Settings file '") + name + "' not found.\r\nPlease re-download.";
}

} // namespace

std::vector<std::string> SplitSettingsLines(std::string_view bytes)
{
    // The bytes "a\r\n\nb" give "a", "" and "b": the CR LF is stepped over as one end, the LF
    // after it closes an empty line, and "b" is added after the loop.
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(bytes.substr(start, i - start));
            // Only CR followed by LF is a pair; LF followed by CR counts as two ends and leaves an
            // empty line between them.
            i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
    return lines;
}

std::vector<std::string> ReadSettingsList(const std::string& path)
{
    const auto failed = [&path](int err) {
        return EditorError("The settings file '" + path + "' could not be read: " + std::strerror(err) + ".");
    };
    // Non-blocking, so that a named pipe in the list's place cannot hang the start-up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw failed(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno before the message is built.
        const int err = errno;
        ::close(fd);
        throw failed(err);
    }
    // Judged on the open descriptor, not the path, so the file checked is the very file read
    // below.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) throw failed(EISDIR);
        throw EditorError("The settings file '" + path + "' could not be read: it is not a plain file.");
    }
    // A list is a few kilobytes; one this large is damaged, and is not read into memory.
    const auto tooLarge = [&path] {
        return EditorError("The settings file '" + path +
                           "' is damaged: it is larger than 1 MiB, which no settings list is.");
    };
    if (st.st_size > kMaxSettingsListSize) {
        ::close(fd);
        throw tooLarge();
    }
    // It may grow while it is read, so the bound holds for the reading too.
    const WholeRead read = ReadToEnd(fd, static_cast<std::size_t>(kMaxSettingsListSize));
    ::close(fd);
    // The descriptor is already closed here, so neither throw can leak it.
    if (read.error != 0) throw failed(read.error);
    if (read.tooLarge) throw tooLarge();
    return SplitSettingsLines(read.bytes);
}

void EnsureProfileFolder(const std::string& programDir)
{
    const std::string folder = programDir + "/" + kProfileFolder;
    if (FileExists(folder)) return;
    // mkdir makes one level only, so the program folder must already exist; the process's umask
    // narrows the 0777.
    if (::mkdir(folder.c_str(), 0777) != 0) {
        const int err = errno;
        throw EditorError("The profile folder '" + folder + "' could not be created: " + std::strerror(err) +
                          ".");
    }
}

std::vector<std::string> MissingSettingsMessages(const std::string& programDir)
{
    std::vector<std::string> messages;
    for (const char* name : {kEffectsFile, kTargetsFile})
        if (!FileExists(programDir + "/" + name)) messages.push_back(MissingMessage(name));
    return messages;
}

std::string UserDataFolder(const char* xdgDataHome, const char* home)
{
    // getenv gives null for an unset variable, so null is tested before the first character; an
    // empty string fails on its terminator.
    const auto absolute = [](const char* path) { return path != nullptr && path[0] == '/'; };
    if (absolute(xdgDataHome)) return std::string(xdgDataHome) + "/orvandel";
    if (absolute(home)) return std::string(home) + "/.local/share/orvandel";
    return {};
}

std::vector<std::string> SettingsListFolders(const std::string& programDir)
{
    std::vector<std::string> folders;
    std::string user = UserDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (!user.empty()) folders.push_back(std::move(user));
    folders.push_back(programDir);
    return folders;
}

std::string FindSettingsList(const std::vector<std::string>& folders, const std::string& name)
{
    for (const std::string& folder : folders) {
        std::string path = folder + "/" + name;
        if (FileExists(path)) return path;
    }
    return {};
}

std::vector<std::string> MissingSettingsMessages(const std::vector<std::string>& folders)
{
    std::vector<std::string> messages;
    for (const char* name : {kEffectsFile, kTargetsFile})
        if (FindSettingsList(folders, name).empty()) messages.push_back(MissingMessage(name));
    return messages;
}

SettingsListFiles ReadSettingsLists(const std::vector<std::string>& folders)
{
    SettingsListFiles lists;
    const auto read = [&folders](const char* name, std::vector<std::string>& lines, std::string& path) {
        path = FindSettingsList(folders, name);
        if (path.empty()) throw EditorError(MissingMessage(name));
        lines = ReadSettingsList(path);
    };
    // Effects.dat is read first, so when both lists are missing this throws for that one alone,
    // while MissingSettingsMessages reports both.
    read(kEffectsFile, lists.effects, lists.effectsPath);
    read(kTargetsFile, lists.targets, lists.targetsPath);
    return lists;
}

} // namespace orvandel
