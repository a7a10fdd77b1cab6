// Byte access to the open ROM image, carried as hex text, and the number/hex/byte helpers
// every other module uses. Every read and write opens the file, moves the bytes and closes it.
#pragma once

#include "romfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

// True when a file or a folder of that path exists.
[[nodiscard]] bool FileExists(const std::string& path) noexcept;

// The byte's value as exactly two upper-case hex digits.
[[nodiscard]] std::string CharToHex(unsigned char c) noexcept;

// The one-character byte string whose code is the value of one or two hex digits ("" gives
// code 0). Throws RomError for text that is not hex or a value above 255.
[[nodiscard]] std::string HexToChar(std::string_view hex);

// Upper-case hex digits without prefix, padded with one "0" to an even count (0 gives "00").
[[nodiscard]] std::string EvenHex(std::uint32_t n) noexcept;

// Hex text of at most eight digits, either case, read as a number from 0 to 7FFFFFFF; the empty
// text gives 0. Throws RomError for a non-hex character, more than eight digits or a larger value.
[[nodiscard]] std::int32_t HexToLong(std::string_view hex);

// True when every character is a hex digit (and the text is not empty).
[[nodiscard]] bool IsHexText(std::string_view text) noexcept;

// Hex text (two digits a byte, odd count: the last digit is its own byte) to raw bytes.
// Throws RomError for a non-hex character.
[[nodiscard]] std::string HexToBytes(std::string_view hex);

// Raw bytes to upper-case hex text, two digits a byte.
[[nodiscard]] std::string BytesToHex(std::string_view bytes) noexcept;

// The ROM byte layer. It holds the ROM path (the owner of the editor state sets it from the
// open-file dialog) and the identity of the file loaded there, and nothing else: no handle,
// buffer or cache survives a call.
class SaveLoadModul {
public:
    SaveLoadModul() = default;
    explicit SaveLoadModul(std::string romPath) : romPath_(std::move(romPath)) {}

    void setRomPath(std::string romPath) { romPath_ = std::move(romPath); }
    [[nodiscard]] const std::string& romPath() const noexcept { return romPath_; }

    // The identity of the file at the ROM path now, read without a lock. Throws RomError.
    [[nodiscard]] RomIdentity ReadIdentity() const;
    // The identity every write checks, on the descriptor it writes through, after taking the
    // lock; none: writes check no identity (they still lock).
    void setIdentity(std::optional<RomIdentity> id) { identity_ = std::move(id); }
    [[nodiscard]] const std::optional<RomIdentity>& identity() const noexcept { return identity_; }

    // One checked write: opens the ROM, takes its lock, checks the identity (when set), checks
    // that every expected run still holds its bytes (RomChangedError) and that every run lies
    // inside the file, then writes every run, syncs once and closes. Nothing is written when a
    // check fails. A write that fails puts back what the runs before it wrote, and says so.
    // hooks run on the descriptor: beforeWrite after the identity check, afterSync once the
    // runs are synced (or, with nothing to write, once the checks held).
    // Throws RomError (RomReplacedError, RomChangedError, RomBusyError among them).
    void WriteChecked(const std::vector<ByteRun>& expected, const std::vector<ByteRun>& runs,
                      const WriteHooks& hooks = {}) const;

    // Writes the bytes of dataHex at the offset, in one run, as a checked write that expects
    // nothing. The whole run must lie inside the file (a ROM never grows); every step is
    // checked. Empty data writes nothing but still opens and closes the file. Throws RomError;
    // on any error nothing has been written.
    void WriteHexAt(std::string_view offsetHex, std::string_view dataHex) const;

    // count bytes from the offset as hex text, first byte first; count <= 0 gives "".
    // Throws RomError when the file cannot be read or the range reaches past its end.
    [[nodiscard]] std::string ReadHexAt(std::string_view offsetHex, std::int16_t count) const;

    // Up to count raw bytes from position in one read. With allowShort a read that reaches
    // the end of the file returns what lies before it; otherwise that is an error.
    [[nodiscard]] std::string ReadBytes(std::int64_t position, std::int64_t count,
                                        bool allowShort = false) const;

    // Writes raw bytes at position under the same rules as WriteHexAt.
    void WriteBytes(std::int64_t position, std::string_view bytes) const;

    // The size of the file at the ROM path, in bytes.
    [[nodiscard]] std::int64_t FileSize() const;

private:
    std::string romPath_;
    std::optional<RomIdentity> identity_;
};

} // namespace orvandel
