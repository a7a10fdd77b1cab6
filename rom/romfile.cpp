// The ROM descriptor of a checked write. POSIX calls, so that every step (open, lock, read,
// write, sync, close) is checked and nothing is buffered behind our back.
#include "romfile.h"

#include "romwording.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvandel {
namespace {

using romwording::OffsetText;
using romwording::Quoted;
using romwording::SystemReason;

constexpr std::int64_t kCodeOffset = 172;
constexpr std::int64_t kRevisionByte = 0xBC;
// Said when a flush or close fails after bytes went out: the system may have kept them.
constexpr const char* kMayHoldNewBytes =
    " The new bytes had been handed to the system, so the file may hold them.";
constexpr std::int64_t kCodeLength = 4;

int OpenChecked(const std::string& path, bool forWriting, struct stat& st)
{
    if (path.empty()) throw RomError("No ROM file has been chosen.");
    // O_NONBLOCK: a named pipe in place of the ROM must be refused below, not wait for a writer.
    // It changes nothing for the regular files that get past the check.
    const int fd = ::open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        throw RomError("The ROM file " + Quoted(path) + " could not be opened" +
                       (forWriting ? " for writing" : "") + ": " + SystemReason(err) + ".");
    }
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw RomError("The ROM file " + Quoted(path) + " could not be examined: " + SystemReason(err) + ".");
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw RomError(Quoted(path) + " is not a ROM file (it is a folder or a device).");
    }
    return fd;
}

} // namespace

std::vector<ByteRun> ChangedRuns(std::int64_t base, std::string_view oldBytes, std::string_view newBytes)
{
    std::vector<ByteRun> runs;
    const std::size_t n = std::min(oldBytes.size(), newBytes.size());
    std::size_t i = 0;
    while (i < n) {
        if (oldBytes[i] == newBytes[i]) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < n && oldBytes[i] != newBytes[i])
            ++i;
        runs.push_back(
            {base + static_cast<std::int64_t>(start), std::string(newBytes.substr(start, i - start))});
    }
    return runs;
}

RomFile RomFile::OpenForWrite(const std::string& path)
{
    // A ROM with no write bit at all was protected on purpose: say so, for every user (root could
    // open it for writing, others would only hear "permission denied").
    const auto protectedRom = [&path] {
        return RomError("The ROM file " + Quoted(path) + " is write-protected: nothing was written.");
    };
    struct stat st {};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
        throw protectedRom();
    RomFile file(OpenChecked(path, true, st), path, 0, true);
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) throw protectedRom();
    file.size_ = st.st_size;
    return file;
}

RomFile RomFile::OpenForRead(const std::string& path)
{
    struct stat st {};
    const int fd = OpenChecked(path, false, st);
    return RomFile(fd, path, st.st_size, false);
}

RomFile::RomFile(RomFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), size_(other.size_), forWriting_(other.forWriting_),
      wrote_(other.wrote_)
{
    other.fd_ = -1;
}

RomFile::~RomFile()
{
    if (fd_ >= 0) ::close(fd_);
}

void RomFile::LockExclusive(std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0; // the whole file, however long
        if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) return;
        const int err = errno;
        if (err == EINTR) continue;
        if (err != EAGAIN && err != EACCES)
            throw RomError("The ROM file " + Quoted(path_) + " could not be locked for writing: " +
                           SystemReason(err) + ": nothing was written.");
        if (std::chrono::steady_clock::now() >= deadline)
            throw RomBusyError("Another program is writing the ROM file " + Quoted(path_) +
                               " (it kept the file locked for " + std::to_string(patience.count() / 1000) +
                               (patience.count() == 1000 ? " second" : " seconds") +
                               "): nothing was written. Try again when it is done.");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string RomFile::ReadFailure(int err) const
{
    if (forWriting_)
        return "Reading the ROM file " + Quoted(path_) + " before writing failed: " + SystemReason(err) +
               ": nothing was written.";
    return "Reading the ROM file " + Quoted(path_) + " failed: " + SystemReason(err) + ".";
}

RomIdentity RomFile::Identity() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int err = errno;
        throw RomError("The ROM file " + Quoted(path_) + " could not be examined: " + SystemReason(err) +
                       ".");
    }
    RomIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = st.st_size;
    // Game code and revision byte in one read, as far as the file reaches.
    std::string header(static_cast<std::size_t>(kRevisionByte - kCodeOffset + 1), '\0');
    std::size_t got = 0;
    if (id.size > kCodeOffset) {
        while (got < header.size()) {
            const ssize_t n = ::pread(fd_, header.data() + got, header.size() - got,
                                      static_cast<off_t>(kCodeOffset + static_cast<std::int64_t>(got)));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw RomError(ReadFailure(errno));
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
    }
    id.gameCode = header.substr(0, std::min<std::size_t>(got, kCodeLength));
    if (got > static_cast<std::size_t>(kRevisionByte - kCodeOffset))
        id.revision =
            static_cast<std::uint8_t>(header[static_cast<std::size_t>(kRevisionByte - kCodeOffset)]);
    return id;
}

FileTimes RomFile::Times() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int err = errno;
        throw RomError("The ROM file " + Quoted(path_) + " could not be examined: " + SystemReason(err) +
                       ".");
    }
    return {static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec),
            static_cast<std::int64_t>(st.st_ctim.tv_sec), static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
}

void RomFile::CheckIdentity(const RomIdentity& expected) const
{
    if (!(Identity() == expected)) throw RomReplacedError();
    // The descriptor still holds the file loaded, but the path may name another one by now (a
    // file moved over it while we waited for the lock): the user's ROM is the one at the path.
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != expected.device ||
        static_cast<std::uint64_t>(st.st_ino) != expected.inode)
        throw RomReplacedError();
}

std::string RomFile::Read(std::int64_t offset, std::int64_t count) const
{
    std::string bytes;
    ReadInto(offset, count, bytes);
    return bytes;
}

void RomFile::ReadInto(std::int64_t offset, std::int64_t count, std::string& bytes) const
{
    if (offset < 0 || count < 0 || offset > size_ || count > size_ - offset) {
        bytes.clear();
        throw RomError("Reading " + std::to_string(count) + " bytes at offset " + OffsetText(offset) +
                       " would reach past the end of the ROM file " + Quoted(path_) + " (" +
                       std::to_string(size_) + " bytes)" + (forWriting_ ? ": nothing was written." : "."));
    }
    // Every byte is read over below: memory of the right size is taken as it is.
    if (bytes.size() != static_cast<std::size_t>(count)) {
        bytes.clear();
        bytes.resize(static_cast<std::size_t>(count));
    }
    std::size_t got = 0;
    try {
        while (got < bytes.size()) {
            const ssize_t n = ::pread(fd_, bytes.data() + got, bytes.size() - got,
                                      static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw RomError(ReadFailure(errno));
            if (n == 0)
                throw RomError("The ROM file " + Quoted(path_) + " ended before offset " +
                               OffsetText(offset + count) + (forWriting_ ? ": nothing was written." : "."));
            got += static_cast<std::size_t>(n);
        }
    } catch (...) {
        bytes.clear();
        throw;
    }
}

void RomFile::Expect(const ByteRun& expected) const
{
    const std::string now = Read(expected.offset, static_cast<std::int64_t>(expected.bytes.size()));
    for (std::size_t k = 0; k < now.size(); ++k)
        if (now[k] != expected.bytes[k]) {
            const std::int64_t at = expected.offset + static_cast<std::int64_t>(k);
            throw RomChangedError("The ROM file " + Quoted(path_) +
                                      " changed since it was read: the byte at offset " + OffsetText(at) +
                                      " is no longer the one read (another program may have written it): "
                                      "nothing was written.",
                                  at);
        }
}

void RomFile::CheckRange(std::int64_t offset, std::int64_t count) const
{
    if (offset < 0) throw RomError("A write at a negative offset was refused.");
    if (offset > size_ || count > size_ - offset)
        throw RomError("Writing " + std::to_string(count) + " bytes at offset " + OffsetText(offset) +
                       " would reach past the end of the ROM file " + Quoted(path_) + " (" +
                       std::to_string(size_) + " bytes): nothing was written.");
    if (count == 0) return;
    // A file size limit that ends inside the run would let its first bytes through and refuse
    // the rest; refuse the whole run before anything is written.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<std::uint64_t>(offset + count) > static_cast<std::uint64_t>(limit.rlim_cur))
        throw RomError("Writing to the ROM file " + Quoted(path_) + " failed: " + SystemReason(EFBIG) +
                       " (the file size limit of this process is " + std::to_string(limit.rlim_cur) +
                       " bytes): nothing was written.");
}

void RomFile::Write(std::int64_t offset, std::string_view bytes)
{
    if (!forWriting_) throw RomError("The ROM file " + Quoted(path_) + " was opened for reading only.");
    const auto length = static_cast<std::int64_t>(bytes.size());
    CheckRange(offset, length);
    if (length == 0) return;
    // What the run holds now, so that a write cut short can be undone.
    std::string before(bytes.size(), '\0');
    const ssize_t got = ::pread(fd_, before.data(), before.size(), static_cast<off_t>(offset));
    if (got != length) throw RomError(ReadFailure(got < 0 ? errno : EIO));
    ssize_t n = 0;
    do {
        n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        const int err = errno;
        throw RomError("Writing to the ROM file " + Quoted(path_) + " failed: " + SystemReason(err) + ".");
    }
    if (n != length) {
        // Put back the bytes that did get through; they lie where the write just succeeded.
        const bool restored =
            ::pwrite(fd_, before.data(), static_cast<std::size_t>(n), static_cast<off_t>(offset)) == n;
        const std::string message = "Writing to the ROM file " + Quoted(path_) + " stopped after " +
                                    std::to_string(n) + " of " + std::to_string(length) + " bytes" +
                                    (restored ? "; the bytes written were put back as they were."
                                              : "; the bytes written could not be put back.");
        if (restored || n == 0) throw RomError(message);
        wrote_ = true;
        throw RomWrittenError(message);
    }
    wrote_ = true;
}

void RomFile::Sync()
{
    if (::fsync(fd_) != 0) {
        const int err = errno;
        const std::string message =
            "The ROM file " + Quoted(path_) + " could not be flushed to disk: " + SystemReason(err) + ".";
        if (wrote_) throw RomWrittenError(message + kMayHoldNewBytes);
        throw RomError(message);
    }
}

void RomFile::Close()
{
    const int fd = fd_;
    fd_ = -1;
    // Linux releases the descriptor (and with it the lock) even when close reports an error.
    if (fd >= 0 && ::close(fd) != 0) {
        const int err = errno;
        const std::string message =
            "The ROM file " + Quoted(path_) + " could not be closed: " + SystemReason(err) + ".";
        if (wrote_) throw RomWrittenError(message + kMayHoldNewBytes);
        throw RomError(message);
    }
}

} // namespace orvandel
