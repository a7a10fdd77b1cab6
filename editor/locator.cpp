// The table locator: counts the aligned words that point into the ROM, and judges every
// position pointed at often enough as a name table and as a data table.
#include "locator.h"
#include "romsource.h"

#include "saveloadmodul.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace orvandel {
namespace {

constexpr std::int64_t kNameTableBytes = std::int64_t{kAttackEntries} * kNameEntrySize;
constexpr std::int64_t kDataTableBytes = std::int64_t{kAttackEntries} * kRecordSize;
constexpr int kNeeded = (kAttackCount * 95 + 99) / 100; // the fewest well-formed entries that pass
static_assert(MostAttacksWellFormed(kNeeded) && !MostAttacksWellFormed(kNeeded - 1));
// How many candidates a message names before it only counts the rest.
constexpr std::size_t kCandidatesNamed = 8;

std::uint32_t WordAt(const char* at) noexcept
{
    std::uint32_t w = 0;
    std::memcpy(&w, at, sizeof w);
    if constexpr (std::endian::native == std::endian::big)
        w = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
    return w;
}

std::string OffsetText(std::int64_t value)
{
    return "&H" + EvenHex(static_cast<std::uint32_t>(value));
}

struct Referenced {
    std::uint32_t position;
    int references;
};

// Positions with at least kMinReferences references, in file order. One pass over the words
// collects the positions they point at (without a branch, so that a ROM dense with pointers
// costs no more than a sparse one); the positions are then sorted into buckets of 64 Ki
// positions by their high bits, two bytes kept for each, and counted bucket by bucket in one
// table of 64 Ki counters. No counter is kept for every position of the file.
std::vector<Referenced> ReferencedPositions(std::string_view file)
{
    const auto size = static_cast<std::uint32_t>(file.size());
    const std::size_t words = file.size() / 4;
    // Room for every word; only the part written becomes resident.
    const auto pointed = std::make_unique_for_overwrite<std::uint32_t[]>(words + 1);
    std::size_t n = 0;
    for (std::size_t k = 0; k < words; ++k) {
        const std::uint32_t p = WordAt(file.data() + 4 * k) - kRomAddress; // wraps below the ROM's address
        pointed[n] = p;
        n += p < size ? 1 : 0;
    }

    constexpr unsigned kShift = 16;
    constexpr std::size_t kBucketSpan = std::size_t{1} << kShift;
    const std::size_t buckets = (file.size() >> kShift) + 1;
    std::vector<std::uint32_t> start(buckets + 1, 0);
    for (std::size_t k = 0; k < n; ++k)
        ++start[(pointed[k] >> kShift) + 1];
    for (std::size_t b = 0; b < buckets; ++b)
        start[b + 1] += start[b];
    const auto low = std::make_unique_for_overwrite<std::uint16_t[]>(n + 1);
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t k = 0; k < n; ++k)
        low[fill[pointed[k] >> kShift]++] = static_cast<std::uint16_t>(pointed[k] & (kBucketSpan - 1));

    std::vector<Referenced> found;
    std::vector<std::uint32_t> counts(kBucketSpan, 0);
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::uint32_t from = start[b];
        const std::uint32_t to = start[b + 1];
        if (to - from < static_cast<std::uint32_t>(kMinReferences)) continue;
        for (std::uint32_t k = from; k < to; ++k)
            ++counts[low[k]];
        const std::size_t first = found.size();
        // Every count is taken and cleared at its first reference, so each position is named once.
        for (std::uint32_t k = from; k < to; ++k) {
            std::uint32_t& c = counts[low[k]];
            if (c >= static_cast<std::uint32_t>(kMinReferences))
                found.push_back({static_cast<std::uint32_t>((b << kShift) | low[k]), static_cast<int>(c)});
            c = 0;
        }
        std::sort(found.begin() + static_cast<std::ptrdiff_t>(first), found.end(),
                  [](const Referenced& x, const Referenced& y) { return x.position < y.position; });
    }
    return found;
}

TableCheck CheckNames(std::string_view file, std::int64_t at)
{
    TableCheck check;
    if (at + kNameTableBytes > static_cast<std::int64_t>(file.size())) {
        check.why = "its 355 name entries would reach past the end of the file";
        return check;
    }
    const std::string_view table = file.substr(static_cast<std::size_t>(at), kNameTableBytes);
    if (!NameEntryLooksRight(table.substr(0, kNameEntrySize))) {
        check.why = "entry 0 is not a well-formed name";
        return check;
    }
    const int good = WellFormedNameEntries(table.substr(kNameEntrySize));
    check.wellFormed = good;
    check.passes = MostAttacksWellFormed(good);
    if (!check.passes)
        check.why = "only " + std::to_string(good) +
                    " of the 354 entries of attacks 1 to 354 are well-formed names (" +
                    std::to_string(kNeeded) + " needed)";
    return check;
}

TableCheck CheckRecords(std::string_view file, std::int64_t at)
{
    TableCheck check;
    if (at + kDataTableBytes > static_cast<std::int64_t>(file.size())) {
        check.why = "its 355 records would reach past the end of the file";
        return check;
    }
    const std::string_view table = file.substr(static_cast<std::size_t>(at), kDataTableBytes);
    if (table.substr(0, kRecordSize).find_first_not_of('\0') != std::string_view::npos) {
        check.why = "record 0 is not all zero";
        return check;
    }
    int good = 0;
    for (std::size_t k = kRecordSize; k < table.size(); k += kRecordSize)
        good += RecordLooksRight(table.substr(k, kRecordSize)) ? 1 : 0;
    check.wellFormed = good;
    check.passes = MostAttacksWellFormed(good);
    if (!check.passes)
        check.why = "only " + std::to_string(good) +
                    " of the 354 records of attacks 1 to 354 look like attack records (" +
                    std::to_string(kNeeded) + " needed)";
    return check;
}

std::string Describe(const TableCandidate& c)
{
    const auto part = [](const TableCheck& check, const char* what) {
        if (check.passes)
            return std::string("a ") + what + " (" + std::to_string(*check.wellFormed) +
                   " of 354 well formed)";
        return std::string("not a ") + what + ": " + check.why;
    };
    return OffsetText(c.position) + " (" + std::to_string(c.references) +
           " references): " + part(c.asNames, "name table") + "; " + part(c.asRecords, "data table");
}

// The candidates that pass come first, then the failed ones nearest to passing.
std::string CandidateList(const std::vector<TableCandidate>& candidates)
{
    if (candidates.empty())
        return "No position in the file is pointed at by " + std::to_string(kMinReferences) +
               " or more aligned words.";
    std::vector<const TableCandidate*> order;
    for (const TableCandidate& c : candidates)
        order.push_back(&c);
    const auto rank = [](const TableCandidate* c) {
        const int passes = (c->asNames.passes ? 1 : 0) + (c->asRecords.passes ? 1 : 0);
        const int nearest =
            std::max(c->asNames.wellFormed.value_or(-1), c->asRecords.wellFormed.value_or(-1));
        return std::array<int, 3>{passes, nearest, c->references};
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](const TableCandidate* a, const TableCandidate* b) { return rank(a) > rank(b); });
    std::string text = std::to_string(candidates.size()) + " position" +
                       (candidates.size() == 1 ? " is" : "s are") + " pointed at by " +
                       std::to_string(kMinReferences) + " or more aligned words:";
    for (std::size_t k = 0; k < order.size() && k < kCandidatesNamed; ++k)
        text += "\n  " + Describe(*order[k]);
    if (order.size() > kCandidatesNamed)
        text +=
            "\n  and " + std::to_string(order.size() - kCandidatesNamed) + " more, none nearer to a table.";
    return text;
}

std::string Positions(const std::vector<std::int64_t>& at)
{
    std::string text;
    for (std::size_t k = 0; k < at.size(); ++k)
        text += (k == 0 ? "" : k + 1 == at.size() ? " and " : ", ") + OffsetText(at[k]);
    return text;
}

std::string ReadWholeRom(const SaveLoadModul& rom, std::int64_t size)
{
    return rom.ReadBytes(0, size, true);
}

// The address a word holds to point at position p of a file of size bytes; 0, which no word
// pointing into the file holds, for a position outside it.
std::uint32_t AddressIn(std::int64_t p, std::int64_t size) noexcept
{
    return p >= 0 && p < size ? kRomAddress + static_cast<std::uint32_t>(p) : 0;
}

// Adds the aligned words of bytes equal to a and to b to counts (nothing for an address 0).
void CountWords(std::string_view bytes, std::uint32_t a, std::uint32_t b, std::array<int, 2>& counts) noexcept
{
    int na = 0, nb = 0;
    const std::size_t words = bytes.size() / 4;
    for (std::size_t k = 0; k < words; ++k) {
        const std::uint32_t w = WordAt(bytes.data() + 4 * k);
        na += w == a ? 1 : 0;
        nb += w == b ? 1 : 0;
    }
    counts[0] += a != 0 ? na : 0;
    counts[1] += b != 0 ? nb : 0;
}

} // namespace

LocateResult TooLargeResult(std::int64_t size)
{
    LocateResult result;
    result.fileSize = size;
    result.verdict = LocateVerdict::TooLarge;
    result.message = "The file is " + std::to_string(size) + " bytes, more than the 32 MiB (" +
                     std::to_string(kMaxRomSize) +
                     " bytes) of any GameBoy Advance ROM; no attack tables were looked for.";
    return result;
}

std::optional<LocateResult> LocateUnlessTrusted(const RomSource& rom, const RomProbe& probe)
{
    if (probe.hasProfile && probe.trusted) return std::nullopt;
    return rom.Locate();
}

bool FoundOtherTables(const LocateResult& located, const RomProbe& probe) noexcept
{
    return located.found() && (!probe.hasProfile || !located.agreesWith(probe.offsets));
}

void UseFoundTables(const RomSource& rom, RomProbe& probe, const TableOffsets& found)
{
    probe.offsets = found;
    ProbeTables(rom, probe);
}

std::string FoundTablesText(const TableOffsets& found)
{
    return "names at " + OffsetText(found.nameOffset) + ", records at " + OffsetText(found.dataOffset);
}

std::string OtherTablesQuestion(const TableOffsets& found)
{
    return "The attack tables at the offsets of this game's profile do not look like the ones the game uses, "
           "but attack tables were found at other offsets in this ROM (" +
           FoundTablesText(found) + "). Open the ROM with the tables that were found?";
}

std::string TablesWithoutProfileQuestion(const TableOffsets& found)
{
    return std::string(kNoOffsetsMessage) + " Attack tables were found in this ROM (" +
           FoundTablesText(found) + "). Open the ROM with them?";
}

bool RecordLooksRight(std::string_view record) noexcept
{
    if (record.size() < static_cast<std::size_t>(kRecordSize)) return false;
    const auto byte = [&record](std::size_t k) { return static_cast<unsigned char>(record[k]); };
    const unsigned target = byte(6);
    return byte(4) >= 1 && byte(2) <= 17 && byte(3) <= 100 && (target == 0 || std::has_single_bit(target)) &&
           target <= 64 && byte(9) == 0 && byte(10) == 0 && byte(11) == 0;
}

LocateResult LocateTablesIn(std::string_view file)
{
    LocateResult result;
    result.fileSize = static_cast<std::int64_t>(file.size());
    if (result.fileSize > kMaxRomSize) return TooLargeResult(result.fileSize);

    std::vector<std::int64_t> names;
    std::vector<std::int64_t> records;
    for (const Referenced& r : ReferencedPositions(file)) {
        TableCandidate c;
        c.position = r.position;
        c.references = r.references;
        c.asNames = CheckNames(file, c.position);
        c.asRecords = CheckRecords(file, c.position);
        if (c.asNames.passes) names.push_back(c.position);
        if (c.asRecords.passes) records.push_back(c.position);
        result.candidates.push_back(std::move(c));
    }

    if (names.size() == 1 && records.size() == 1) {
        result.verdict = LocateVerdict::Found;
        result.offsets.nameOffset = static_cast<std::int32_t>(names[0] + kNameEntrySize);
        result.offsets.dataOffset = static_cast<std::int32_t>(records[0]);
        result.offsets.nameKey.clear(); // no profile key gave them
        result.offsets.dataKey.clear();
        for (const TableCandidate& c : result.candidates) {
            if (c.position == names[0]) {
                result.nameReferences = c.references;
                result.wellFormedNames = *c.asNames.wellFormed;
            }
            if (c.position == records[0]) {
                result.dataReferences = c.references;
                result.wellFormedRecords = *c.asRecords.wellFormed;
            }
        }
        const auto headerPointsAt = [&file](std::int64_t word, std::int64_t table) {
            return static_cast<std::int64_t>(file.size()) >= word + 4 &&
                   WordAt(file.data() + word) == kRomAddress + static_cast<std::uint32_t>(table);
        };
        result.headerPointsAtNames = headerPointsAt(kHeaderNamePointer, names[0]);
        result.headerPointsAtRecords = headerPointsAt(kHeaderDataPointer, records[0]);
        return result;
    }

    std::string why;
    if (names.size() > 1 || records.size() > 1) {
        result.verdict = LocateVerdict::Ambiguous;
        why = "The attack tables of this ROM cannot be told apart, so none was chosen:";
        if (names.size() > 1)
            why += " " + std::to_string(names.size()) + " positions look like the name table (" +
                   Positions(names) + ").";
        if (records.size() > 1)
            why += " " + std::to_string(records.size()) + " positions look like the data table (" +
                   Positions(records) + ").";
    } else {
        result.verdict = LocateVerdict::NotFound;
        why = "No attack tables were found in this ROM: ";
        if (names.empty() && records.empty())
            why += "no position looks like the name table or the data table.";
        else if (names.empty())
            why +=
                "the data table is at " + Positions(records) + ", but no position looks like the name table.";
        else
            why +=
                "the name table is at " + Positions(names) + ", but no position looks like the data table.";
    }
    result.message = why + "\n" + CandidateList(result.candidates);
    return result;
}

LocateResult LocateTables(const SaveLoadModul& rom)
{
    const std::int64_t size = rom.FileSize();
    // Judged on the size alone: a file this large is not read at all.
    if (size > kMaxRomSize) return TooLargeResult(size);
    return LocateTablesIn(ReadWholeRom(rom, size));
}

std::array<int, 2> CountReferencesIn(std::string_view file, std::int64_t first, std::int64_t second) noexcept
{
    std::array<int, 2> counts{0, 0};
    const auto size = static_cast<std::int64_t>(file.size());
    if (size > kMaxRomSize) return counts;
    CountWords(file, AddressIn(first, size), AddressIn(second, size), counts);
    return counts;
}

std::array<int, 2> CountReferences(const SaveLoadModul& rom, std::int64_t first, std::int64_t second)
{
    const std::int64_t size = rom.FileSize();
    std::array<int, 2> counts{0, 0};
    if (size > kMaxRomSize) return counts;
    const std::uint32_t a = AddressIn(first, size);
    const std::uint32_t b = AddressIn(second, size);
    // In pieces of 1 MiB: a buffer that stays in the cache takes a fraction of the time of one
    // read into fresh memory, and this runs at every open. Whole words in every piece.
    constexpr std::int64_t kPiece = 1024 * 1024;
    for (std::int64_t at = 0; at < size; at += kPiece) {
        const std::int64_t want = std::min(kPiece, size - at);
        const std::string piece = rom.ReadBytes(at, want, true);
        CountWords(piece, a, b, counts);
        if (static_cast<std::int64_t>(piece.size()) < want) break; // the file got shorter meanwhile
    }
    return counts;
}

} // namespace orvandel
