// Byte access to the ROM image and the hex helpers. POSIX file calls, so that every step of a
// write (open, write, sync, close) can be checked and nothing is buffered behind our back.
#include "saveloadmodul.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvandel {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

int HexValue(char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string SystemReason(int err)
{
    return std::strerror(err);
}

std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

// Closes the descriptor on every path out of a call; an explicit close() reports its error.
class Fd {
public:
    explicit Fd(int fd) noexcept : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&&) = delete;
    ~Fd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] int get() const noexcept { return fd_; }
    int release() noexcept
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

void CheckPath(const std::string& path)
{
    if (path.empty()) throw RomError("No ROM file has been chosen.");
}

Fd OpenRom(const std::string& path, bool forWriting, struct stat& st)
{
    CheckPath(path);
    // O_NONBLOCK: a named pipe in place of the ROM must be refused below, not wait for a writer.
    // It changes nothing for the regular files that get past the check.
    const int fd = ::open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        throw RomError("The ROM file " + Quoted(path) + " could not be opened" +
                       (forWriting ? " for writing" : "") + ": " + SystemReason(err) + ".");
    }
    Fd file(fd);
    if (::fstat(file.get(), &st) != 0) {
        const int err = errno;
        throw RomError("The ROM file " + Quoted(path) + " could not be examined: " + SystemReason(err) + ".");
    }
    if (!S_ISREG(st.st_mode)) throw RomError(Quoted(path) + " is not a ROM file (it is a folder or a device).");
    return file;
}

void CloseChecked(Fd& file, const std::string& path)
{
    if (::close(file.release()) != 0) {
        const int err = errno;
        throw RomError("The ROM file " + Quoted(path) + " could not be closed: " + SystemReason(err) + ".");
    }
}

std::string OffsetText(std::int64_t position)
{
    std::string hex;
    auto v = static_cast<std::uint64_t>(position);
    do {
        hex.insert(hex.begin(), kDigits[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    return "0x" + hex;
}

} // namespace

bool FileExists(const std::string& path) noexcept
{
    if (path.empty()) return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string CharToHex(unsigned char c) noexcept
{
    return std::string{kDigits[c >> 4], kDigits[c & 0xF]};
}

std::string HexToChar(std::string_view hex)
{
    const std::int32_t v = HexToLong(hex);
    if (v > 255) throw RomError("The hex text '" + std::string(hex) + "' is more than one byte.");
    return std::string(1, static_cast<char>(static_cast<unsigned char>(v)));
}

std::string EvenHex(std::uint32_t n) noexcept
{
    std::string hex;
    do {
        hex.insert(hex.begin(), kDigits[n & 0xF]);
        n >>= 4;
    } while (n != 0);
    if (hex.size() % 2 != 0) hex.insert(hex.begin(), '0');
    return hex;
}

std::int32_t HexToLong(std::string_view hex)
{
    if (hex.size() > 8) throw RomError("The hex number '" + std::string(hex) + "' has more than eight digits.");
    std::uint32_t v = 0;
    for (const char c : hex) {
        const int d = HexValue(c);
        if (d < 0) throw RomError("'" + std::string(hex) + "' is not a hex number.");
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    if (v > 0x7FFFFFFFu) throw RomError("The hex number '" + std::string(hex) + "' is larger than 7FFFFFFF.");
    return static_cast<std::int32_t>(v);
}

bool IsHexText(std::string_view text) noexcept
{
    if (text.empty()) return false;
    for (const char c : text)
        if (HexValue(c) < 0) return false;
    return true;
}

std::string HexToBytes(std::string_view hex)
{
    std::string bytes;
    bytes.reserve((hex.size() + 1) / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexValue(hex[i]);
        const int lo = i + 1 < hex.size() ? HexValue(hex[i + 1]) : 0;
        if (hi < 0 || lo < 0) throw RomError("The data '" + std::string(hex) + "' is not hex text.");
        // An odd last digit is a byte of its own value ("ABC" is AB then 0C).
        const int value = i + 1 < hex.size() ? (hi << 4) | lo : hi;
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(value)));
    }
    return bytes;
}

std::string BytesToHex(std::string_view bytes) noexcept
{
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 0xF]);
    }
    return hex;
}

void SaveLoadModul::WriteHexAt(std::string_view offsetHex, std::string_view dataHex) const
{
    const std::int32_t position = HexToLong(offsetHex);
    const std::string bytes = HexToBytes(dataHex); // the whole run is built before the file is touched
    WriteBytes(position, bytes);
}

std::string SaveLoadModul::ReadHexAt(std::string_view offsetHex, std::int16_t count) const
{
    const std::int32_t position = HexToLong(offsetHex);
    return BytesToHex(ReadBytes(position, count < 0 ? 0 : count));
}

void SaveLoadModul::WriteBytes(std::int64_t position, std::string_view bytes) const
{
    CheckPath(romPath_);
    if (position < 0) throw RomError("A write at a negative offset was refused.");
    // A ROM with no write bit at all was protected on purpose: say so, for every user (root could
    // open it for writing, others would only hear "permission denied").
    const auto protectedRom = [this] {
        return RomError("The ROM file " + Quoted(romPath_) + " is write-protected: nothing was written.");
    };
    struct stat st {};
    if (::stat(romPath_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
        throw protectedRom();
    Fd file = OpenRom(romPath_, true, st);
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) throw protectedRom();
    const std::int64_t size = st.st_size;
    const auto length = static_cast<std::int64_t>(bytes.size());
    if (position > size || length > size - position)
        throw RomError("Writing " + std::to_string(length) + " bytes at offset " + OffsetText(position) +
                       " would reach past the end of the ROM file " + Quoted(romPath_) + " (" +
                       std::to_string(size) + " bytes): nothing was written.");
    if (length > 0) {
        // A file size limit that ends inside the run would let its first bytes through and
        // refuse the rest; refuse the whole run before anything is written.
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            static_cast<std::uint64_t>(position + length) > static_cast<std::uint64_t>(limit.rlim_cur))
            throw RomError("Writing to the ROM file " + Quoted(romPath_) + " failed: " + SystemReason(EFBIG) +
                           " (the file size limit of this process is " + std::to_string(limit.rlim_cur) +
                           " bytes): nothing was written.");
        // What the run holds now, so that a write cut short can be undone.
        std::string before(bytes.size(), '\0');
        if (::pread(file.get(), before.data(), before.size(), static_cast<off_t>(position)) != length) {
            const int err = errno;
            throw RomError("Reading the ROM file " + Quoted(romPath_) + " before writing failed: " +
                           SystemReason(err) + ": nothing was written.");
        }
        ssize_t n = 0;
        do {
            n = ::pwrite(file.get(), bytes.data(), bytes.size(), static_cast<off_t>(position));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            const int err = errno;
            throw RomError("Writing to the ROM file " + Quoted(romPath_) + " failed: " + SystemReason(err) + ".");
        }
        if (n != length) {
            // Put back the bytes that did get through; they lie where the write just succeeded.
            const bool restored =
                ::pwrite(file.get(), before.data(), static_cast<std::size_t>(n), static_cast<off_t>(position)) == n;
            throw RomError("Writing to the ROM file " + Quoted(romPath_) + " stopped after " + std::to_string(n) +
                           " of " + std::to_string(length) + " bytes" +
                           (restored ? "; the bytes written were put back as they were."
                                     : "; the bytes written could not be put back."));
        }
        if (::fsync(file.get()) != 0) {
            const int err = errno;
            throw RomError("The ROM file " + Quoted(romPath_) + " could not be flushed to disk: " +
                           SystemReason(err) + ".");
        }
    }
    CloseChecked(file, romPath_);
}

std::string SaveLoadModul::ReadBytes(std::int64_t position, std::int64_t count, bool allowShort) const
{
    CheckPath(romPath_);
    if (position < 0) throw RomError("A read at a negative offset was refused.");
    struct stat st {};
    Fd file = OpenRom(romPath_, false, st);
    std::string bytes;
    if (count > 0) {
        const std::int64_t size = st.st_size;
        if (!allowShort && (position > size || count > size - position))
            throw RomError("Reading " + std::to_string(count) + " bytes at offset " + OffsetText(position) +
                           " would reach past the end of the ROM file " + Quoted(romPath_) + " (" +
                           std::to_string(size) + " bytes).");
        bytes.resize(static_cast<std::size_t>(count));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::pread(file.get(), bytes.data() + got, bytes.size() - got,
                                      static_cast<off_t>(position + static_cast<std::int64_t>(got)));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const int err = errno;
                throw RomError("Reading the ROM file " + Quoted(romPath_) + " failed: " + SystemReason(err) + ".");
            }
            if (n == 0) break; // end of file
            got += static_cast<std::size_t>(n);
        }
        if (got < bytes.size() && !allowShort)
            throw RomError("The ROM file " + Quoted(romPath_) + " ended before offset " +
                           OffsetText(position + count) + ".");
        bytes.resize(got);
    }
    CloseChecked(file, romPath_);
    return bytes;
}

std::int64_t SaveLoadModul::FileSize() const
{
    struct stat st {};
    Fd file = OpenRom(romPath_, false, st);
    CloseChecked(file, romPath_);
    return st.st_size;
}

} // namespace orvandel
