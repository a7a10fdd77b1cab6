// Whole-file load and atomic replace of profile files, with POSIX calls so that every step of a
// write can be checked.
#include "profilefile.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace orvandel {

std::ptrdiff_t ProfileFileOps::write(int fd, const char* data, std::size_t size) const
{
    return ::write(fd, data, size);
}

int ProfileFileOps::fsync(int fd) const
{
    return ::fsync(fd);
}

int ProfileFileOps::close(int fd) const
{
    return ::close(fd);
}

int ProfileFileOps::rename(const char* from, const char* to) const
{
    return ::rename(from, to);
}

namespace profile {
namespace {

// All of the file, or false where it ends beyond limit bytes (it may grow after its size was seen).
bool readAll(int fd, std::string& out, std::size_t limit)
{
    char chunk[16384];
    for (;;) {
        if (out.size() > limit) return false;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A fresh file beside the target, created exclusively so that no other file is ever reused.
int createTemporary(const std::string& target, std::string& tempPath)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Clock and process id suffice for a seed: O_EXCL settles any clash, and unlike
    // std::random_device this cannot throw.
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    std::mt19937 rng(static_cast<std::uint32_t>(ticks) ^ static_cast<std::uint32_t>(::getpid()));
    const std::string stem = folderOf(target) + "/." + nameOf(target) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = stem;
        for (int i = 0; i < 8; ++i)
            candidate += kLetters[rng() % (sizeof kLetters - 1)];
        candidate += ".tmp";
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            tempPath = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool writeAll(int fd, std::string_view bytes, const ProfileFileOps& ops)
{
    while (!bytes.empty()) {
        const std::ptrdiff_t n = ops.write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

LoadedFile loadFile(const std::string& path)
{
    LoadedFile file;
    if (path.empty()) return file;
    file.target = path;

    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return file;
        struct stat folder {};
        const bool inFolder = ::stat(folderOf(path).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
        file.state = inFolder ? LoadedFile::State::Missing : LoadedFile::State::NoFolder;
        return file;
    }
    if (S_ISLNK(info.st_mode)) {
        // Replace the file the link points at, not the link itself.
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) return file;
        file.target = real;
        std::free(real);
    }

    // O_NONBLOCK: a named pipe in place of a profile reads as missing instead of waiting.
    const int fd = ::open(file.target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return file;
    // The size is checked on the descriptor that is read, so a file swapped in meanwhile is caught.
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
                    static_cast<std::uintmax_t>(info.st_size) <= kMaxProfileBytes &&
                    readAll(fd, file.bytes, kMaxProfileBytes);
    ::close(fd);
    if (!ok) {
        file.bytes.clear();
        return file;
    }
    file.state = LoadedFile::State::Present;
    file.mode = info.st_mode & 07777;
    file.owner = info.st_uid;
    file.group = info.st_gid;
    // A file without any write permission bit is read-only for everyone, the super-user included.
    file.writable = (info.st_mode & 0222) != 0 && ::access(file.target.c_str(), W_OK) == 0;
    return file;
}

bool replaceFile(const LoadedFile& file, std::string_view bytes, const ProfileFileOps& ops)
{
    if (file.state == LoadedFile::State::Failed || file.state == LoadedFile::State::NoFolder ||
        file.target.empty())
        return false;
    if (file.state == LoadedFile::State::Present && !file.writable) return false;

    std::string tempPath;
    const int fd = createTemporary(file.target, tempPath);
    if (fd < 0) return false;

    bool ok = true;
    if (file.state == LoadedFile::State::Present) {
        // The new file takes the old one's permissions and, where we may, its owner.
        ok = ::fchmod(fd, file.mode) == 0;
        if (ok && (file.owner != ::geteuid() || file.group != ::getegid())) {
            if (::fchown(fd, file.owner, file.group) != 0) {
                // Not allowed to give it away: the contents matter more than the owner.
            }
        }
    }
    ok = ok && writeAll(fd, bytes, ops) && ops.fsync(fd) == 0;
    const int closed = ops.close(fd);
    ok = ok && closed == 0 && ops.rename(tempPath.c_str(), file.target.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }

    // Make the rename itself durable; the new contents are already safe, so a failure here
    // changes nothing for the caller.
    const int dir = ::open(folderOf(file.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace profile
} // namespace orvandel
