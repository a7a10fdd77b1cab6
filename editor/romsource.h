// Where the rules of opening a ROM read its bytes: the file at a path, opened for each read, or
// one descriptor held open for a whole load, so that every check of that load sees one file.
#pragma once

#include "descriptions.h"
#include "locator.h"
#include "romfile.h"
#include "saveloadmodul.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace orvandel {

class RomSource {
public:
    virtual ~RomSource() = default;
    // The path the ROM was opened by, for messages and the checks made on the path itself.
    [[nodiscard]] virtual const std::string& path() const = 0;
    [[nodiscard]] virtual std::int64_t Size() const = 0;
    // count bytes from position in one read; with allowShort a read that reaches the end of the
    // file returns what lies before it. Throws RomError.
    [[nodiscard]] virtual std::string Read(std::int64_t position, std::int64_t count,
                                           bool allowShort = false) const = 0;
    // Aligned words pointing at two positions (see CountReferencesIn). Throws RomError.
    [[nodiscard]] virtual std::array<int, 2> CountReferences(std::int64_t first,
                                                             std::int64_t second) const = 0;
    // The locator's answer for the whole file (see LocateTables). Throws RomError.
    [[nodiscard]] virtual LocateResult Locate() const = 0;
    // Aligned words pointing at one position, and the description table's locator (see
    // CountPointersTo, LocateDescriptionTable). Throw RomError.
    [[nodiscard]] virtual int CountPointersTo(std::int64_t position, int atMost) const = 0;
    [[nodiscard]] virtual DescriptionLocateResult LocateDescriptions() const = 0;
};

// The file at a path, opened and closed for every read.
class PathSource final : public RomSource {
public:
    explicit PathSource(const SaveLoadModul& rom) : rom_(rom) {}
    [[nodiscard]] const std::string& path() const override { return rom_.romPath(); }
    [[nodiscard]] std::int64_t Size() const override { return rom_.FileSize(); }
    [[nodiscard]] std::string Read(std::int64_t position, std::int64_t count, bool allowShort) const override
    {
        return rom_.ReadBytes(position, count, allowShort);
    }
    [[nodiscard]] std::array<int, 2> CountReferences(std::int64_t first, std::int64_t second) const override
    {
        return orvandel::CountReferences(rom_, first, second);
    }
    [[nodiscard]] LocateResult Locate() const override { return LocateTables(rom_); }
    [[nodiscard]] int CountPointersTo(std::int64_t position, int atMost) const override
    {
        return orvandel::CountPointersTo(rom_, position, atMost);
    }
    [[nodiscard]] DescriptionLocateResult LocateDescriptions() const override
    {
        return LocateDescriptionTable(rom_);
    }

private:
    const SaveLoadModul& rom_;
};

// One descriptor opened once. The references are counted in pieces read through it; the locator
// reads a file no larger than any ROM (32 MiB) whole once, and later looks at those bytes come
// from that copy; reads of a few bytes go through the descriptor.
class DescriptorSource final : public RomSource {
public:
    // Throws RomError when the file cannot be opened or is no plain file.
    explicit DescriptorSource(const std::string& path) : file_(RomFile::OpenForRead(path)) {}
    [[nodiscard]] const std::string& path() const override { return file_.path(); }
    [[nodiscard]] std::int64_t Size() const override { return file_.size(); }
    [[nodiscard]] std::string Read(std::int64_t position, std::int64_t count, bool allowShort) const override;
    [[nodiscard]] std::array<int, 2> CountReferences(std::int64_t first, std::int64_t second) const override;
    [[nodiscard]] LocateResult Locate() const override;
    [[nodiscard]] int CountPointersTo(std::int64_t position, int atMost) const override;
    [[nodiscard]] DescriptionLocateResult LocateDescriptions() const override;
    // The identity of the open file, read through the descriptor. Throws RomError.
    [[nodiscard]] RomIdentity Identity() const { return file_.Identity(); }
    // Its modification and change times, through the descriptor. Throws RomError.
    [[nodiscard]] FileTimes Times() const { return file_.Times(); }
    // The whole-file copy, when the locator read one, handed over (to be read into again later);
    // the source then reads the file anew if it needs it whole.
    [[nodiscard]] std::string TakeWhole();
    // Closes the descriptor, checked, and lets the whole-file copy go. Throws RomError.
    void Close();

private:
    const std::string& Whole() const;

    RomFile file_;
    mutable std::optional<std::string> whole_;
};

} // namespace orvandel
