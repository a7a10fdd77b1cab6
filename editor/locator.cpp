// The table locator: counts the aligned words that point into the ROM, and judges every
// position pointed at often enough as a name table and as a data table.
#include "locator.h"
#include "romsource.h"
#include "romword.h"

#include "saveloadmodul.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>

namespace orvandel {
namespace {

constexpr std::int64_t kNameTableBytes = std::int64_t{kAttackEntries} * kNameEntrySize;
constexpr std::int64_t kDataTableBytes = std::int64_t{kAttackEntries} * kRecordSize;
constexpr int kNeeded = (kAttackCount * 95 + 99) / 100; // the fewest well-formed entries that pass
static_assert(MostAttacksWellFormed(kNeeded) && !MostAttacksWellFormed(kNeeded - 1));
// How many candidates a message names before it only counts the rest.
constexpr std::size_t kCandidatesNamed = 8;

std::string OffsetText(std::int64_t value)
{
    return "&H" + EvenHex(static_cast<std::uint32_t>(value));
}

constexpr unsigned kBucketShift = 16;
constexpr std::size_t kBucketSpan = std::size_t{1} << kBucketShift;

// Past this many table entries to read one by one (for all candidates, both kinds), judging
// every entry of the file once is the cheaper way; a sixteenth of the file's bytes keeps the
// one-by-one reading under a tenth of the time a file takes to read.
constexpr std::size_t kDirectShare = 16;

// Positions judged a piece at a time by the one pass; the running sums keep a table's length
// behind the piece.
constexpr std::size_t kPiece = 64 * 1024;
constexpr std::size_t kBehind = kNameTableBytes + 1;

// The one pass looks at the bytes eight at a time, as the lanes of a 64-bit word, and at 64
// positions at a time, as the bits of one: plain integer arithmetic, as fast whether or not
// the compiler turns loops into vector instructions.
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;

// The high bit of each lane that is 00.
constexpr std::uint64_t ZeroLanes(std::uint64_t x) noexcept
{
    return ~(((x & kLow7) + kLow7) | x) & kHigh;
}

// Bit i is the high bit of lane i.
constexpr std::uint64_t Pack(std::uint64_t highs) noexcept
{
    return ((highs >> 7) * 0x0102040810204080ull) >> 56;
}

// The eight bytes at position at as lanes, the first in lane 0; 00 past the end of the file.
std::uint64_t LanesAt(std::string_view file, std::size_t at) noexcept
{
    std::uint64_t x = 0;
    if (at + 8 <= file.size())
        std::memcpy(&x, file.data() + at, 8);
    else if (at < file.size())
        std::memcpy(&x, file.data() + at, file.size() - at);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (int k = 0; k < 8; ++k)
            swapped = (swapped << 8) | ((x >> (8 * k)) & 0xFF);
        x = swapped;
    }
    return x;
}

// Positions a sub-piece at a time, so that its masks stay in the nearest cache.
constexpr std::size_t kSub = 4096;
constexpr std::size_t kMaskWords = kSub / 64 + 2;

// Bits j.. of mask word w and the next: bit i is position 64 w + i + j (0 < j < 64).
constexpr std::uint64_t Shifted(const std::uint64_t* mask, std::size_t w, unsigned j) noexcept
{
    return (mask[w] >> j) | (mask[w + 1] << (64 - j));
}

// The eight flag bytes of each value of eight bits: bit h is byte h.
struct SpreadTable {
    std::array<std::array<std::uint8_t, 8>, 256> bytes{};
    constexpr SpreadTable()
    {
        for (unsigned v = 0; v < 256; ++v)
            for (unsigned h = 0; h < 8; ++h)
                bytes[v][h] = static_cast<std::uint8_t>((v >> h) & 1u);
    }
};
constexpr SpreadTable kSpread;

// flag[i] = bit i of bits, for up to 64 positions.
void Spread(std::uint64_t bits, std::uint8_t* flag, std::size_t n) noexcept
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        std::memcpy(flag + i, kSpread.bytes[(bits >> i) & 0xFF].data(), 8);
    if (i < n) std::memcpy(flag + i, kSpread.bytes[(bits >> i) & 0xFF].data(), n - i);
}

// For each position of [from, from + count) whose entry lies whole in the file, the masks of
// each kind of byte that its rule looks at, then the rule on 64 positions at a time; flag[i]
// = 1 where the entry at from + i keeps the rule, 0 elsewhere.
template <std::size_t kEntry, std::size_t kKinds, typename Masks, typename Rule>
void Flags(std::string_view file, std::size_t from, std::size_t count, std::uint8_t* flag, Masks masks,
           Rule rule) noexcept
{
    const std::size_t whole =
        from + kEntry <= file.size() ? std::min(count, file.size() - kEntry + 1 - from) : 0;
    std::uint64_t mask[kKinds][kMaskWords];
    for (std::size_t sub = 0; sub < whole; sub += kSub) {
        const std::size_t n = std::min(kSub, whole - sub);
        const std::size_t words = (n + 63) / 64 + 1; // and the bytes of the last entries
        for (std::size_t w = 0; w < words; ++w) {
            std::uint64_t bits[kKinds] = {};
            for (unsigned h = 0; h < 8; ++h) {
                std::uint64_t lanes[kKinds];
                masks(LanesAt(file, from + sub + 64 * w + 8 * h), lanes);
                for (std::size_t k = 0; k < kKinds; ++k)
                    bits[k] |= Pack(lanes[k]) << (8 * h);
            }
            for (std::size_t k = 0; k < kKinds; ++k)
                mask[k][w] = bits[k];
        }
        for (std::size_t w = 0; w + 1 < words; ++w)
            Spread(rule(mask, w), flag + sub + 64 * w, std::min<std::size_t>(64, n - 64 * w));
    }
    std::fill(flag + whole, flag + count, std::uint8_t{0});
}

// flag[i] = 1 where the 13 bytes at from + i are a well-formed name (NameEntryLooksRight): byte
// 0 no end mark, an end mark among bytes 1..12, and after the first one only 00 or FF.
void NameFlags(std::string_view file, std::size_t from, std::size_t count, std::uint8_t* flag) noexcept
{
    enum { kEnd, kOther }; // FF; neither 00 nor FF
    Flags<kNameEntrySize, 2>(
        file, from, count, flag,
        [](std::uint64_t x, std::uint64_t* lanes) {
            const std::uint64_t end = ZeroLanes(~x);
            lanes[kEnd] = end;
            lanes[kOther] = ~(end | ZeroLanes(x)) & kHigh;
        },
        [](const std::uint64_t(*mask)[kMaskWords], std::size_t w) {
            std::uint64_t ok = ~mask[kEnd][w];
            std::uint64_t seenEnd = 0;
            for (unsigned j = 1; j < kNameEntrySize; ++j) {
                ok &= ~(seenEnd & Shifted(mask[kOther], w, j));
                seenEnd |= Shifted(mask[kEnd], w, j);
            }
            return ok & seenEnd;
        });
}

// flag[i] = 1 where the 12 bytes at from + i look like an attack record (RecordLooksRight). A
// sub-piece at a time from a copy padded with zeros: a loop of a length known in advance, and
// without branches, is one the compiler does many positions at a time in, at any optimisation.
void RecordFlags(std::string_view file, std::size_t from, std::size_t count, std::uint8_t* flag) noexcept
{
    const std::size_t whole =
        from + kRecordSize <= file.size() ? std::min(count, file.size() - kRecordSize + 1 - from) : 0;
    alignas(64) unsigned char bytes[kSub + kRecordSize];
    alignas(64) std::uint8_t out[kSub];
    for (std::size_t sub = 0; sub < whole; sub += kSub) {
        const std::size_t at = from + sub;
        const std::size_t have = std::min(sizeof bytes, file.size() - at);
        std::memcpy(bytes, file.data() + at, have);
        std::memset(bytes + have, 0, sizeof bytes - have);
        for (std::size_t i = 0; i < kSub; ++i) {
            const unsigned char* r = bytes + i;
            const unsigned char target = r[6];
            // & rather than &&: no branches.
            out[i] = static_cast<std::uint8_t>((r[4] >= 1) & (r[2] <= 17) & (r[3] <= 100) &
                                               (static_cast<unsigned char>(target & (target - 1)) == 0) &
                                               (target <= 64) & ((r[9] | r[10] | r[11]) == 0));
        }
        std::memcpy(flag + sub, out, std::min(kSub, whole - sub));
    }
    std::fill(flag + whole, flag + count, std::uint8_t{0});
}

// NameEntryLooksRight on the 13 bytes at `at`, in the lanes of two words and without a branch
// on them: this runs for every entry of every candidate.
bool NameAt(std::string_view file, std::size_t at) noexcept
{
    const std::uint64_t head = LanesAt(file, at);     // bytes 0..7
    const std::uint64_t tail = LanesAt(file, at + 5); // bytes 5..12
    const std::uint64_t headEnds = ZeroLanes(~head), tailEnds = ZeroLanes(~tail);
    const std::uint64_t ends = Pack(headEnds) | (Pack(tailEnds) << 5);
    const std::uint64_t others =
        Pack(~(headEnds | ZeroLanes(head)) & kHigh) | (Pack(~(tailEnds | ZeroLanes(tail)) & kHigh) << 5);
    const std::uint64_t later = ends & 0x1FFE; // end marks in bytes 1..12
    if ((ends & 1) != 0 || later == 0) return false;
    return (others >> std::countr_zero(later)) == 0;
}

// The well-formed entries 1..354 of a table at t, read one by one; -1 past the end.
int NamesAt(std::string_view file, std::size_t t) noexcept
{
    if (t + kNameTableBytes > file.size()) return -1;
    int good = 0;
    for (std::size_t k = t + kNameEntrySize; k < t + kNameTableBytes; k += kNameEntrySize)
        good += NameAt(file, k) ? 1 : 0;
    return good;
}

int RecordsAt(std::string_view file, std::size_t t) noexcept
{
    if (t + kDataTableBytes > file.size()) return -1;
    int good = 0;
    for (std::size_t k = t + kRecordSize; k < t + kDataTableBytes; k += kRecordSize)
        good += RecordLooksRight(file.substr(k, kRecordSize)) ? 1 : 0;
    return good;
}

// One pass for one kind of table with entries of kStride bytes: every position's flag once,
// and sums running along each of the stride's residues, sum[p] = flag[p] + sum[p - kStride],
// so that the entries 1..354 of a table at t count sum[t + 354 kStride] - sum[t]. Pieces no
// table reaches are skipped.
template <std::size_t kStride,
          void (*kFlags)(std::string_view, std::size_t, std::size_t, std::uint8_t*) noexcept>
void CountInOnePass(std::string_view file, const std::vector<std::uint32_t>& positions,
                    std::vector<std::int16_t>& out)
{
    const std::size_t size = file.size();
    constexpr std::size_t kSpan = kStride * kAttackEntries; // the table's bytes
    constexpr std::size_t kLast = kStride * kAttackCount;   // from the table's start to entry 354
    out.assign(positions.size(), -1);
    std::vector<std::uint32_t> sum(kBehind + kPiece, 0); // sum[kBehind + i] is position from + i
    std::vector<std::uint8_t> flag(kPiece);
    std::size_t next = 0; // the first table not yet counted
    std::size_t from = 0;
    while (next < positions.size() && positions[next] + kSpan <= size) {
        // No table open: go on at the piece that holds the next one. A table's count is a
        // difference of two sums of one run, whatever the run started from.
        if (positions[next] >= from) from = positions[next] / kPiece * kPiece;
        const std::size_t count = std::min(kPiece, size - from);
        kFlags(file, from, count, flag.data());
        std::uint32_t* s = sum.data() + kBehind;
        // One running sum per residue, kept in registers: a sum read back from memory just
        // after it was stored would stall at every position.
        std::array<std::uint32_t, kStride> run;
        for (std::size_t r = 0; r < kStride; ++r)
            run[r] = *(s + r - kStride);
        std::size_t i = 0;
        for (; i + kStride <= count; i += kStride)
            for (std::size_t r = 0; r < kStride; ++r)
                s[i + r] = run[r] += flag[i + r];
        for (std::size_t r = 0; i + r < count; ++r)
            s[i + r] = run[r] += flag[i + r];
        // The tables whose entry 354 lies in this piece.
        const std::size_t end = from + count;
        for (; next < positions.size() && positions[next] + kSpan <= size && positions[next] + kLast < end;
             ++next) {
            const std::ptrdiff_t at =
                static_cast<std::ptrdiff_t>(positions[next]) - static_cast<std::ptrdiff_t>(from);
            out[next] = static_cast<std::int16_t>(s[at + static_cast<std::ptrdiff_t>(kLast)] - s[at]);
        }
        std::copy(sum.end() - static_cast<std::ptrdiff_t>(kBehind), sum.end(), sum.begin());
        from = end;
    }
}

// The positions that the words of file[from, from + 4 * count) point at, those inside the file
// only, into out; returns how many. Without a branch on the bytes, so that a ROM dense with
// pointers costs no more than a sparse one.
std::size_t PointedAt(std::string_view file, std::size_t from, std::size_t count, std::uint32_t* out) noexcept
{
    const auto size = static_cast<std::uint32_t>(file.size());
    std::size_t n = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t p =
            WordAt(file.data() + from + 4 * k) - kRomAddress; // wraps below the ROM's address
        out[n] = p;
        n += p < size ? 1 : 0;
    }
    return n;
}

// Positions with at least least references, in file order. A first pass over the words counts
// how many point into each bucket of 64 Ki positions; a second puts the low two bytes of each
// in its bucket's place; then each bucket is counted in one table of 64 Ki counters. No
// counter is kept for every position of the file. The words are taken a block at a time.
std::vector<ReferencedPosition> Referenced(std::string_view file, std::uint32_t least)
{
    std::vector<ReferencedPosition> found;
    const std::size_t words = file.size() / 4;
    const std::size_t buckets = (file.size() >> kBucketShift) + 1;
    constexpr std::size_t kBlock = 16 * 1024; // words
    std::vector<std::uint32_t> block(kBlock);
    const auto eachBlock = [&](auto&& use) {
        for (std::size_t k = 0; k < words; k += kBlock) {
            const std::size_t n = PointedAt(file, 4 * k, std::min(kBlock, words - k), block.data());
            for (std::size_t i = 0; i < n; ++i)
                use(block[i]);
        }
    };
    std::vector<std::uint32_t> tally(buckets, 0);
    // The first pass keeps what it found while that is no more than one position for every eight
    // words (more than a game's code holds), so that the second reads those, not the file again.
    const std::size_t keepAtMost = words / 8 + kBlock;
    std::vector<std::uint32_t> pointed;
    pointed.reserve(keepAtMost); // only what is written becomes resident
    bool keeping = true;
    for (std::size_t k = 0; k < words; k += kBlock) {
        const std::size_t got = PointedAt(file, 4 * k, std::min(kBlock, words - k), block.data());
        for (std::size_t i = 0; i < got; ++i)
            ++tally[block[i] >> kBucketShift];
        if (keeping && pointed.size() + got > keepAtMost) {
            keeping = false;
            pointed = {};
        }
        if (keeping)
            pointed.insert(pointed.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    }
    std::vector<std::uint32_t> fill(buckets, 0);
    std::uint32_t n = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        fill[b] = n;
        n += tally[b];
    }
    const auto low = std::make_unique_for_overwrite<std::uint16_t[]>(std::size_t{n} + 1);
    // Through a line of staging per bucket: stores to a few hundred places spread over the
    // whole table would miss the cache and its page translations at nearly every word.
    constexpr std::size_t kLine = 32;
    std::vector<std::uint16_t> staged(buckets * kLine);
    std::vector<std::uint8_t> held(buckets, 0);
    const auto put = [&](std::uint32_t p) {
        const std::size_t b = p >> kBucketShift;
        std::uint16_t* line = staged.data() + b * kLine;
        line[held[b]] = static_cast<std::uint16_t>(p & (kBucketSpan - 1));
        if (++held[b] == kLine) {
            std::copy(line, line + kLine, low.get() + fill[b]);
            fill[b] += kLine;
            held[b] = 0;
        }
    };
    if (keeping) {
        for (const std::uint32_t p : pointed)
            put(p);
        pointed = {};
    } else {
        eachBlock(put);
    }
    for (std::size_t b = 0; b < buckets; ++b) {
        std::copy(staged.data() + b * kLine, staged.data() + b * kLine + held[b], low.get() + fill[b]);
        fill[b] += held[b];
    }

    // Room for every position that can be pointed at least times: never copied as it grows.
    found.reserve(n / least + 1);
    std::vector<std::uint32_t> counts(kBucketSpan, 0);
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::uint32_t to = fill[b];
        const std::uint32_t from = to - tally[b];
        if (to - from < least) continue;
        for (std::uint32_t k = from; k < to; ++k)
            ++counts[low[k]];
        const auto base = static_cast<std::uint32_t>(b << kBucketShift);
        if (to - from >= kBucketSpan / 16) {
            // A busy bucket: its counters in order, cheaper than sorting what it found; sixteen
            // at a time passed over while none is high enough.
            for (std::uint32_t q = 0; q < kBucketSpan; q += 16) {
                bool any = false;
                for (std::uint32_t k = q; k < q + 16; ++k)
                    any |= counts[k] >= least;
                if (!any) continue;
                for (std::uint32_t k = q; k < q + 16; ++k)
                    if (counts[k] >= least) found.push_back({base | k, counts[k]});
            }
            std::fill(counts.begin(), counts.end(), 0u);
            continue;
        }
        const std::size_t first = found.size();
        // Every count is taken and cleared at its first reference, so each position is named once.
        for (std::uint32_t k = from; k < to; ++k) {
            std::uint32_t& c = counts[low[k]];
            if (c >= least) found.push_back({base | low[k], c});
            c = 0;
        }
        std::sort(
            found.begin() + static_cast<std::ptrdiff_t>(first), found.end(),
            [](const ReferencedPosition& x, const ReferencedPosition& y) { return x.position < y.position; });
    }
    return found;
}

// The verdict on a table of which good of the entries (or records) of attacks 1..354 follow
// their rule; -1 when the table does not fit in the file.
TableCheck CheckTable(int good, const char* entries, const char* rule)
{
    TableCheck check;
    if (good < 0) {
        check.why = std::string("its 355 ") + entries + " would reach past the end of the file";
        return check;
    }
    check.wellFormed = good;
    check.passes = MostAttacksWellFormed(good);
    if (!check.passes)
        check.why = "only " + std::to_string(good) + " of the 354 " + rule + " (" + std::to_string(kNeeded) +
                    " needed)";
    return check;
}

TableCheck CheckNames(int good)
{
    return CheckTable(good, "name entries", "entries of attacks 1 to 354 are well-formed names");
}

TableCheck CheckRecords(int good)
{
    return CheckTable(good, "records", "records of attacks 1 to 354 look like attack records");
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

// How near a candidate is to a table: the kinds it passes as, then the most well-formed
// entries of either kind, then its references.
std::array<int, 3> Rank(int names, int records, std::uint32_t references) noexcept
{
    const int passes = (MostAttacksWellFormed(names) ? 1 : 0) + (MostAttacksWellFormed(records) ? 1 : 0);
    return {passes, std::max(names, records),
            static_cast<int>(std::min<std::uint32_t>(references, 0x7FFFFFFF))};
}

std::array<int, 3> Rank(const TableCandidate& c) noexcept
{
    return Rank(c.asNames.wellFormed.value_or(-1), c.asRecords.wellFormed.value_or(-1),
                static_cast<std::uint32_t>(c.references));
}

// The candidates that pass come first, then the failed ones nearest to passing; total counts
// those not kept as well.
std::string CandidateList(const std::vector<TableCandidate>& candidates, std::size_t total)
{
    if (total == 0)
        return "No position in the file is pointed at by " + std::to_string(kMinReferences) +
               " or more aligned words.";
    std::vector<const TableCandidate*> order;
    for (const TableCandidate& c : candidates)
        order.push_back(&c);
    std::stable_sort(order.begin(), order.end(),
                     [](const TableCandidate* a, const TableCandidate* b) { return Rank(*a) > Rank(*b); });
    std::string text = std::to_string(total) + " position" + (total == 1 ? " is" : "s are") +
                       " pointed at by " + std::to_string(kMinReferences) + " or more aligned words:";
    for (std::size_t k = 0; k < order.size() && k < kCandidatesNamed; ++k)
        text += "\n  " + Describe(*order[k]);
    if (total > kCandidatesNamed)
        text += "\n  and " + std::to_string(total - kCandidatesNamed) + " more, none nearer to a table.";
    return text;
}

// "&H10 and &H20", "&H10, &H20 and &H30"; past kCandidatesNamed the rest are counted.
std::string Positions(const std::vector<std::int64_t>& at, std::size_t total)
{
    std::string text;
    for (std::size_t k = 0; k < at.size(); ++k)
        text += (k == 0 ? "" : k + 1 == at.size() && total == at.size() ? " and " : ", ") + OffsetText(at[k]);
    if (total > at.size()) text += " and " + std::to_string(total - at.size()) + " more";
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

std::vector<ReferencedPosition> ReferencedPositions(std::string_view file, int least)
{
    if (file.size() > static_cast<std::size_t>(kMaxRomSize)) return {};
    return Referenced(file, static_cast<std::uint32_t>(std::max(least, 1)));
}

bool JudgedInOnePass(std::size_t positions, std::size_t fileSize) noexcept
{
    return positions * kAttackCount * kDirectShare > fileSize;
}

WellFormedCounts CountWellFormed(std::string_view file, const std::vector<std::uint32_t>& positions)
{
    WellFormedCounts counts;
    if (JudgedInOnePass(positions.size(), file.size())) {
        CountInOnePass<kNameEntrySize, NameFlags>(file, positions, counts.names);
        CountInOnePass<kRecordSize, RecordFlags>(file, positions, counts.records);
        return counts;
    }
    counts.names.reserve(positions.size());
    counts.records.reserve(positions.size());
    for (const std::uint32_t t : positions) {
        counts.names.push_back(static_cast<std::int16_t>(NamesAt(file, t)));
        counts.records.push_back(static_cast<std::int16_t>(RecordsAt(file, t)));
    }
    return counts;
}

LocateResult LocateTablesIn(std::string_view file)
{
    LocateResult result;
    result.fileSize = static_cast<std::int64_t>(file.size());
    if (result.fileSize > kMaxRomSize) return TooLargeResult(result.fileSize);

    // Compact tables first (8 bytes a candidate, 4 more for the counts); the candidates' texts
    // only for those kept.
    const std::vector<ReferencedPosition> referenced = ReferencedPositions(file);
    WellFormedCounts counts;
    {
        std::vector<std::uint32_t> positions(referenced.size());
        for (std::size_t k = 0; k < referenced.size(); ++k)
            positions[k] = referenced[k].position;
        counts = CountWellFormed(file, positions);
    }
    const std::size_t n = referenced.size();
    result.candidateCount = n;

    std::vector<std::int64_t> names;
    std::vector<std::int64_t> records;
    std::size_t foundName = 0, foundRecords = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (MostAttacksWellFormed(counts.names[k])) {
            if (result.nameTables++ < kCandidatesNamed) names.push_back(referenced[k].position);
            foundName = k;
        }
        if (MostAttacksWellFormed(counts.records[k])) {
            if (result.dataTables++ < kCandidatesNamed) records.push_back(referenced[k].position);
            foundRecords = k;
        }
    }

    // Which candidates are kept: all, or the nearest to a table, earlier ones first among equals.
    std::vector<std::uint32_t> kept;
    if (n <= kCandidatesKept) {
        for (std::size_t k = 0; k < n; ++k)
            kept.push_back(static_cast<std::uint32_t>(k));
    } else {
        // Each candidate as one number that orders them as Rank does (references beyond a
        // million counted as a million), the earlier of equals higher.
        std::vector<std::uint64_t> order(n);
        for (std::size_t k = 0; k < n; ++k) {
            const auto r = Rank(counts.names[k], counts.records[k], referenced[k].references);
            order[k] = (std::uint64_t(r[0]) << 61) | (std::uint64_t(r[1] + 1) << 52) |
                       (std::uint64_t(std::min(r[2], (1 << 20) - 1)) << 32) | (0xFFFFFFFFu - k);
        }
        std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kCandidatesKept),
                         order.end(), std::greater<>());
        for (std::size_t k = 0; k < kCandidatesKept; ++k)
            kept.push_back(static_cast<std::uint32_t>(0xFFFFFFFFu - (order[k] & 0xFFFFFFFFu)));
        std::sort(kept.begin(), kept.end());
    }
    result.candidates.reserve(kept.size());
    for (const std::uint32_t k : kept) {
        TableCandidate c;
        c.position = referenced[k].position;
        c.references = static_cast<int>(std::min<std::uint32_t>(referenced[k].references, 0x7FFFFFFF));
        c.asNames = CheckNames(counts.names[k]);
        c.asRecords = CheckRecords(counts.records[k]);
        result.candidates.push_back(std::move(c));
    }

    if (result.nameTables == 1 && result.dataTables == 1) {
        result.verdict = LocateVerdict::Found;
        result.offsets.nameOffset = static_cast<std::int32_t>(names[0] + kNameEntrySize);
        result.offsets.dataOffset = static_cast<std::int32_t>(records[0]);
        result.offsets.nameKey.clear(); // no profile key gave them
        result.offsets.dataKey.clear();
        result.nameReferences = static_cast<int>(referenced[foundName].references);
        result.wellFormedNames = counts.names[foundName];
        result.dataReferences = static_cast<int>(referenced[foundRecords].references);
        result.wellFormedRecords = counts.records[foundRecords];
        const auto headerPointsAt = [&file](std::int64_t word, std::int64_t table) {
            return static_cast<std::int64_t>(file.size()) >= word + 4 &&
                   WordAt(file.data() + word) == kRomAddress + static_cast<std::uint32_t>(table);
        };
        result.headerPointsAtNames = headerPointsAt(kHeaderNamePointer, names[0]);
        result.headerPointsAtRecords = headerPointsAt(kHeaderDataPointer, records[0]);
        return result;
    }

    std::string why;
    if (result.nameTables > 1 || result.dataTables > 1) {
        result.verdict = LocateVerdict::Ambiguous;
        why = "The attack tables of this ROM cannot be told apart, so none was chosen:";
        if (result.nameTables > 1)
            why += " " + std::to_string(result.nameTables) + " positions look like the name table (" +
                   Positions(names, result.nameTables) + ").";
        if (result.dataTables > 1)
            why += " " + std::to_string(result.dataTables) + " positions look like the data table (" +
                   Positions(records, result.dataTables) + ").";
    } else {
        result.verdict = LocateVerdict::NotFound;
        why = "No attack tables were found in this ROM: ";
        if (names.empty() && records.empty())
            why += "no position looks like the name table or the data table.";
        else if (names.empty())
            why += "the data table is at " + Positions(records, result.dataTables) +
                   ", but no position looks like the name table.";
        else
            why += "the name table is at " + Positions(names, result.nameTables) +
                   ", but no position looks like the data table.";
    }
    result.message = why + "\n" + CandidateList(result.candidates, n);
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
    return CountReferences(
        rom.FileSize(),
        [&rom](std::int64_t at, std::int64_t count) { return rom.ReadBytes(at, count, true); }, first,
        second);
}

std::array<int, 2> CountReferences(std::int64_t size, const ReadPiece& read, std::int64_t first,
                                   std::int64_t second)
{
    std::array<int, 2> counts{0, 0};
    if (size > kMaxRomSize) return counts;
    const std::uint32_t a = AddressIn(first, size);
    const std::uint32_t b = AddressIn(second, size);
    // In pieces of 1 MiB: a buffer that stays in the cache takes a fraction of the time of one
    // read into fresh memory, and this runs at every open. Whole words in every piece.
    constexpr std::int64_t kPiece = 1024 * 1024;
    for (std::int64_t at = 0; at < size; at += kPiece) {
        const std::int64_t want = std::min(kPiece, size - at);
        const std::string piece = read(at, want);
        CountWords(piece, a, b, counts);
        if (static_cast<std::int64_t>(piece.size()) < want) break; // the file got shorter meanwhile
    }
    return counts;
}

} // namespace orvandel
