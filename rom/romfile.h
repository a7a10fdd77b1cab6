// One open descriptor on the ROM for a checked write: the file's identity, its lock, and reads
// and writes through that same descriptor, so the file checked is the file written.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

// A ROM read or write that failed, or hex text that names no number. The message is written
// for the user and names the file and the system's reason where there is one.
class RomError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kRomReplacedMessage =
    "The ROM file was replaced or changed since it was opened (another program may have saved over "
    "it). Load it again before saving.";

// The file at the ROM path is no longer the one that was loaded (another file, size, game code
// or revision). Nothing was written.
class RomReplacedError : public RomError {
public:
    RomReplacedError() : RomError(kRomReplacedMessage) {}
};

// Bytes on disk differ from those the write expected there (another program changed them since
// they were read). Nothing was written.
class RomChangedError : public RomError {
public:
    RomChangedError(const std::string& message, std::int64_t offset) : RomError(message), offset_(offset) {}
    // The first offset whose byte differs.
    [[nodiscard]] std::int64_t offset() const noexcept { return offset_; }

private:
    std::int64_t offset_;
};

// The ROM's lock could not be had in time: another program is writing the ROM. Nothing was written.
class RomBusyError : public RomError {
public:
    using RomError::RomError;
};

// A write that failed after some of its bytes reached the file (or may have: a failed flush or
// close after the write), and that could not be undone. The message says what the file holds;
// a caller must not report that nothing was written.
class RomWrittenError : public RomError {
public:
    using RomError::RomError;
};

// What identifies the file that was loaded: the game code is header bytes 172..175 and the
// revision byte 0xBC. A file too short for its header has a shorter game code (and revision 0
// when byte 0xBC lies beyond it).
struct RomIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::string gameCode;
    std::uint8_t revision = 0;
    friend bool operator==(const RomIdentity&, const RomIdentity&) = default;
};

// A run of bytes at an offset of the file: bytes to write, or the bytes expected there.
struct ByteRun {
    std::int64_t offset = 0;
    std::string bytes;
    friend bool operator==(const ByteRun&, const ByteRun&) = default;
};

// Each maximal run of bytes that differ between oldBytes and newBytes (of equal length), with
// its bytes from newBytes, at base plus its position. Swapping the arguments gives the same runs
// with the old bytes, which is what a write expects to find on disk.
[[nodiscard]] std::vector<ByteRun> ChangedRuns(std::int64_t base, std::string_view oldBytes,
                                               std::string_view newBytes);

// A file's modification and change times, to the nanosecond: what moves when anyone writes it,
// even in place and without changing its size.
struct FileTimes {
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    friend bool operator==(const FileTimes&, const FileTimes&) = default;
};

class RomFile;

// What the caller of a checked write does on its descriptor, under its lock: a check of its own
// once the identity holds, before anything is written (it refuses by throwing), and a look once
// the change is synced.
struct WriteHooks {
    std::function<void(const RomFile&)> beforeWrite;
    std::function<void(const RomFile&)> afterSync;
};

inline constexpr std::chrono::milliseconds kLockPatience{2000};

// An open descriptor on a ROM file. Closed when it goes out of scope; Close() reports a failed
// close. The lock, when taken, lasts until the descriptor is closed.
class RomFile {
public:
    // Opened for reading and writing, with the refusals of every ROM write: no path, no such
    // file, not a plain file (a folder, device or pipe), write-protected. Throws RomError.
    [[nodiscard]] static RomFile OpenForWrite(const std::string& path);
    // Opened for reading only (a reader takes no lock). Throws RomError.
    [[nodiscard]] static RomFile OpenForRead(const std::string& path);

    RomFile(RomFile&& other) noexcept;
    RomFile& operator=(RomFile&&) = delete;
    RomFile(const RomFile&) = delete;
    RomFile& operator=(const RomFile&) = delete;
    ~RomFile();

    // An exclusive lock of the whole file, owned by this open file description (so it also
    // keeps out another descriptor of this process), retried until patience runs out. Throws
    // RomBusyError then, and RomError when the file system cannot lock at all.
    void LockExclusive(std::chrono::milliseconds patience = kLockPatience);

    // Device, inode and size of the open file, and its header read through this descriptor.
    [[nodiscard]] RomIdentity Identity() const;
    // The file's times now, from this descriptor. Throws RomError.
    [[nodiscard]] FileTimes Times() const;
    // Throws RomReplacedError when Identity() is not expected, or when the path no longer names
    // the file of this descriptor.
    void CheckIdentity(const RomIdentity& expected) const;

    // count bytes from offset, all of them inside the file. Throws RomError.
    [[nodiscard]] std::string Read(std::int64_t offset, std::int64_t count) const;
    // The same into bytes, whose memory is reused when it holds count bytes already: a copy of
    // a whole ROM read again costs the read alone, not 32 MiB of new pages. Throws RomError;
    // bytes then holds no part of the file that could pass for it (it is emptied).
    void ReadInto(std::int64_t offset, std::int64_t count, std::string& bytes) const;
    // Throws RomChangedError when the bytes at the run's offset are not its bytes.
    void Expect(const ByteRun& expected) const;
    // Throws RomError, before anything is written, when a run of count bytes at offset would
    // not lie inside the file or reach past this process's file size limit.
    void CheckRange(std::int64_t offset, std::int64_t count) const;

    // Writes the whole run inside the file (checked as CheckRange does). A write cut short puts
    // back the bytes that got through and says whether that worked. Throws RomError, or
    // RomWrittenError when bytes of the run stay in the file.
    void Write(std::int64_t offset, std::string_view bytes);
    // fsync, checked. After a write through this descriptor a failure is RomWrittenError.
    void Sync();
    // close, checked; the descriptor is gone either way. After a write through this descriptor
    // a failure is RomWrittenError.
    void Close();
    // True once bytes were written through this descriptor.
    [[nodiscard]] bool wrote() const noexcept { return wrote_; }

    [[nodiscard]] int fd() const noexcept { return fd_; }
    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    // The size at open (a ROM never grows or shrinks under our writes).
    [[nodiscard]] std::int64_t size() const noexcept { return size_; }

private:
    RomFile(int fd, std::string path, std::int64_t size, bool forWriting) noexcept
        : fd_(fd), path_(std::move(path)), size_(size), forWriting_(forWriting)
    {
    }
    [[nodiscard]] std::string ReadFailure(int err) const;

    int fd_ = -1;
    std::string path_;
    std::int64_t size_ = 0;
    bool forWriting_ = false;
    bool wrote_ = false;
};

} // namespace orvandel
