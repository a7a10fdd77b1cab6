// Snapshots of everything below a folder, so that a test can prove that no byte, file, link or
// permission anywhere changed.
#pragma once

#include "tempdir.h"

#include <filesystem>
#include <map>
#include <string>

namespace reliability {

// Every entry below a folder: kind, permission bits, contents of files, targets of links.
struct Entry {
    enum class Kind { File, Folder, Link, Other } kind = Kind::Other;
    unsigned perms = 0;
    std::string content; // file bytes, or the link's target
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

[[nodiscard]] inline Snapshot TakeSnapshot(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    Snapshot snapshot;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::file_status st = it->symlink_status();
        Entry e;
        e.perms = static_cast<unsigned>(st.permissions());
        if (fs::is_symlink(st)) {
            e.kind = Entry::Kind::Link;
            e.content = fs::read_symlink(it->path()).string();
        } else if (fs::is_directory(st)) {
            e.kind = Entry::Kind::Folder;
        } else if (fs::is_regular_file(st)) {
            e.kind = Entry::Kind::File;
            e.content = testsupport::ReadFile(it->path().string());
        }
        snapshot[fs::relative(it->path(), root).string()] = e;
    }
    return snapshot;
}

// The differences between two snapshots, one line each, for a failure message.
[[nodiscard]] inline std::string SnapshotDiff(const Snapshot& before, const Snapshot& after)
{
    std::string out;
    for (const auto& [path, e] : before) {
        const auto it = after.find(path);
        if (it == after.end())
            out += "  gone: " + path + "\n";
        else if (it->second.kind != e.kind || it->second.perms != e.perms)
            out += "  kind or permissions changed: " + path + "\n";
        else if (it->second.content != e.content) {
            std::size_t k = 0;
            while (k < e.content.size() && k < it->second.content.size() &&
                   e.content[k] == it->second.content[k])
                ++k;
            out += "  changed: " + path + " from byte " + std::to_string(k) + " (size " +
                   std::to_string(e.content.size()) + " -> " + std::to_string(it->second.content.size()) +
                   ")\n";
        }
    }
    for (const auto& [path, e] : after)
        if (!before.count(path)) out += "  new: " + path + "\n";
    return out;
}

} // namespace reliability
