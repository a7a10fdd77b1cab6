// Snapshots of everything below a folder, so that a test can prove that no byte, file, link or
// permission anywhere changed.
#pragma once

#include "tempdir.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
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

// The bytes of a file, or for a file too large to hold twice in memory (the sparse giants of
// the bad-input catalogue) its size and a digest of its data regions with their offsets, read
// piece by piece; holes read as nothing, so a 3 GiB sparse file costs only its data.
[[nodiscard]] inline std::string FileContentKey(const std::string& path)
{
    constexpr std::uintmax_t kWholeUpTo = 64u << 20;
    const std::uintmax_t size = std::filesystem::file_size(path);
    if (size <= kWholeUpTo) return testsupport::ReadFile(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a
    auto mix = [&hash](const unsigned char* p, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k)
            hash = (hash ^ p[k]) * 1099511628211ull;
    };
    std::string buffer(1u << 20, '\0');
    off_t at = 0;
    const auto end = static_cast<off_t>(size);
    while (at < end) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0) break; // only a hole is left
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) hole = end;
        const auto where = static_cast<std::uint64_t>(data);
        mix(reinterpret_cast<const unsigned char*>(&where), sizeof where);
        for (off_t pos = data; pos < hole;) {
            const auto want =
                static_cast<std::size_t>(std::min<off_t>(hole - pos, static_cast<off_t>(buffer.size())));
            const ssize_t got = ::pread(fd, buffer.data(), want, pos);
            if (got <= 0) {
                ::close(fd);
                throw std::runtime_error("cannot read " + path);
            }
            mix(reinterpret_cast<const unsigned char*>(buffer.data()), static_cast<std::size_t>(got));
            pos += got;
        }
        at = hole;
    }
    ::close(fd);
    return "[" + std::to_string(size) + " bytes, digest " + std::to_string(hash) + "]";
}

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
            e.content = FileContentKey(it->path().string());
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
