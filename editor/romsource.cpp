// The two sources a load reads a ROM from.
#include "romsource.h"

#include <algorithm>

namespace orvandel {

std::string DescriptorSource::Read(std::int64_t position, std::int64_t count, bool allowShort) const
{
    if (position < 0) throw RomError("A read at a negative offset was refused.");
    if (allowShort) count = position >= file_.size() ? 0 : std::min(count, file_.size() - position);
    if (count <= 0) return {};
    return file_.Read(position, count);
}

const std::string& DescriptorSource::Whole() const
{
    if (!whole_) whole_ = file_.Read(0, file_.size());
    return *whole_;
}

std::array<int, 2> DescriptorSource::CountReferences(std::int64_t first, std::int64_t second) const
{
    // A copy of the whole file already read is looked at; otherwise the file is read in pieces.
    if (whole_) return CountReferencesIn(*whole_, first, second);
    return orvandel::CountReferences(
        file_.size(), [this](std::int64_t at, std::int64_t count) { return Read(at, count, true); }, first,
        second);
}

LocateResult DescriptorSource::Locate() const
{
    // Judged on the size alone: a file this large is not read at all.
    if (file_.size() > kMaxRomSize) return TooLargeResult(file_.size());
    return LocateTablesIn(Whole());
}

int DescriptorSource::CountPointersTo(std::int64_t position, int atMost) const
{
    if (file_.size() > kMaxRomSize) return 0;
    return CountPointersIn(Whole(), position, atMost);
}

DescriptionLocateResult DescriptorSource::LocateDescriptions() const
{
    if (file_.size() > kMaxRomSize) return DescriptionsTooLarge();
    return LocateDescriptionTableIn(Whole());
}

std::string DescriptorSource::TakeWhole()
{
    std::string whole = whole_ ? std::move(*whole_) : std::string();
    whole_.reset();
    return whole;
}

void DescriptorSource::Close()
{
    whole_.reset();
    file_.Close();
}

} // namespace orvandel
