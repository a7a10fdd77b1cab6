// Byte access to the ROM image and the hex helpers. Every write goes through one checked
// RomFile sequence (open, lock, identity, expected bytes, write, sync, close).
#include "saveloadmodul.h"

#include "romjournal.h"
#include "signalhold.h"

#include <algorithm>
#include <sys/stat.h>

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
    if (hex.size() > 8)
        throw RomError("The hex number '" + std::string(hex) + "' has more than eight digits.");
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
    WriteChecked({}, {ByteRun{position, std::string(bytes)}});
}

RomIdentity SaveLoadModul::ReadIdentity() const
{
    RomFile file = RomFile::OpenForRead(romPath_);
    RomIdentity id = file.Identity();
    file.Close();
    return id;
}

void SaveLoadModul::WriteChecked(const std::vector<ByteRun>& expected, const std::vector<ByteRun>& runs,
                                 const WriteHooks& hooks) const
{
    RomFile file = RomFile::OpenForWrite(romPath_);
    file.LockExclusive();
    if (identity_) file.CheckIdentity(*identity_);
    // Bytes written on top of an interrupted import would be undone when its journal is used.
    RefusePendingJournal(file);
    if (hooks.beforeWrite) hooks.beforeWrite(file);
    for (const ByteRun& e : expected)
        file.Expect(e);
    bool any = false;
    for (const ByteRun& r : runs) {
        file.CheckRange(r.offset, static_cast<std::int64_t>(r.bytes.size()));
        any = any || !r.bytes.empty();
    }
    // From the first write to the close the terminal's signals wait: the runs of one change (a
    // record's fields, a name) land together or not at all.
    const SignalHold hold;
    if (any) {
        // What every run replaces, so that a failure after the first run can be undone.
        std::vector<std::string> before;
        if (runs.size() > 1)
            for (const ByteRun& r : runs)
                before.push_back(file.Read(r.offset, static_cast<std::int64_t>(r.bytes.size())));
        for (std::size_t k = 0; k < runs.size(); ++k) {
            try {
                file.Write(runs[k].offset, runs[k].bytes);
            } catch (const RomError& e) {
                if (k == 0) throw;
                std::string undo = "; the bytes written before it were put back as they were.";
                bool partlyChanged = dynamic_cast<const RomWrittenError*>(&e) != nullptr;
                try {
                    for (std::size_t j = k; j-- > 0;)
                        file.Write(runs[j].offset, before[j]);
                    file.Sync();
                } catch (const RomError& again) {
                    undo = "; putting back the bytes written before it failed too (" +
                           std::string(again.what()) + "), so the ROM is partly changed.";
                    partlyChanged = true;
                }
                std::string message = e.what();
                if (!message.empty() && message.back() == '.') message.pop_back();
                if (partlyChanged) throw RomWrittenError(message + undo);
                throw RomError(message + undo);
            }
        }
        file.Sync();
    }
    if (hooks.afterSync) hooks.afterSync(file);
    file.Close();
}

std::string SaveLoadModul::ReadBytes(std::int64_t position, std::int64_t count, bool allowShort) const
{
    if (position < 0) throw RomError("A read at a negative offset was refused.");
    RomFile file = RomFile::OpenForRead(romPath_);
    // A short read takes what lies between the position and the end of the file.
    if (allowShort) count = position >= file.size() ? 0 : std::min(count, file.size() - position);
    std::string bytes;
    if (count > 0) bytes = file.Read(position, count);
    file.Close();
    return bytes;
}

std::int64_t SaveLoadModul::FileSize() const
{
    RomFile file = RomFile::OpenForRead(romPath_);
    const std::int64_t size = file.size();
    file.Close();
    return size;
}

} // namespace orvandel
