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
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// wide(p, bits), where the processor has it, makes the masks of 64 bytes at p in a few vector
// instructions and returns true; the lanes of 64-bit words are the way everywhere else and at
// the end of the file.
template <std::size_t kEntry, std::size_t kKinds, typename Masks, typename Wide, typename Rule>
void Flags(std::string_view file, std::size_t from, std::size_t count, std::uint8_t* flag, Masks masks,
           Wide wide, Rule rule) noexcept
{
    const std::size_t whole =
        from + kEntry <= file.size() ? std::min(count, file.size() - kEntry + 1 - from) : 0;
    std::uint64_t mask[kKinds][kMaskWords];
    for (std::size_t sub = 0; sub < whole; sub += kSub) {
        const std::size_t n = std::min(kSub, whole - sub);
        const std::size_t words = (n + 63) / 64 + 1; // and the bytes of the last entries
        for (std::size_t w = 0; w < words; ++w) {
            std::uint64_t bits[kKinds] = {};
            const std::size_t at = from + sub + 64 * w;
            if (at + 64 <= file.size() && wide(file.data() + at, bits)) {
                for (std::size_t k = 0; k < kKinds; ++k)
                    mask[k][w] = bits[k];
                continue;
            }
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
        [](const char* p, std::uint64_t* bits) {
#if defined(__SSE2__)
            const __m128i ff = _mm_set1_epi8(-1), zero = _mm_setzero_si128();
            std::uint64_t end = 0, fill = 0;
            for (unsigned h = 0; h < 4; ++h) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * h));
                const __m128i isEnd = _mm_cmpeq_epi8(x, ff);
                end |= std::uint64_t(static_cast<std::uint16_t>(_mm_movemask_epi8(isEnd))) << (16 * h);
                fill |= std::uint64_t(static_cast<std::uint16_t>(
                            _mm_movemask_epi8(_mm_or_si128(isEnd, _mm_cmpeq_epi8(x, zero)))))
                        << (16 * h);
            }
            bits[kEnd] = end;
            bits[kOther] = ~fill;
            return true;
#else
            (void)p;
            (void)bits;
            return false;
#endif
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

// The positions of tables to judge: plain, or those of the counted references, read in place.
class PositionList {
public:
    explicit PositionList(const std::vector<std::uint32_t>& plain) : plain_(plain.data()), size_(plain.size()) {}
    explicit PositionList(const std::vector<ReferencedPosition>& referenced)
        : referenced_(referenced.data()), size_(referenced.size())
    {
    }
    std::uint32_t operator[](std::size_t k) const noexcept
    {
        return referenced_ != nullptr ? referenced_[k].position : plain_[k];
    }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }

private:
    const std::uint32_t* plain_ = nullptr;
    const ReferencedPosition* referenced_ = nullptr;
    std::size_t size_ = 0;
};

// One pass for one kind of table with entries of kStride bytes: every position's flag once,
// and sums running along each of the stride's residues, sum[p] = flag[p] + sum[p - kStride],
// so that the entries 1..354 of a table at t count sum[t + 354 kStride] - sum[t]. Pieces no
// table reaches are skipped.
template <std::size_t kStride,
          void (*kFlags)(std::string_view, std::size_t, std::size_t, std::uint8_t*) noexcept>
void CountInOnePass(std::string_view file, const PositionList& positions, std::vector<std::int16_t>& out)
{
    const std::size_t size = file.size();
    constexpr std::size_t kSpan = kStride * kAttackEntries; // the table's bytes
    constexpr std::size_t kLast = kStride * kAttackCount;   // from the table's start to entry 354
    out.assign(positions.size(), -1);
    // Sums of 16 bits: they wrap, but a table's count, at most 354, is their difference taken
    // modulo 2^16 all the same. kLanes more at the end, for the lanes past the piece.
    constexpr std::size_t kLanes = 16;
    static_assert(kStride <= kLanes);
    std::vector<std::uint16_t> sum(kBehind + kPiece + kLanes, 0); // sum[kBehind + i] is position from + i
    std::vector<std::uint8_t> flag(kPiece + kLanes, 0);
    std::size_t next = 0; // the first table not yet counted
    std::size_t from = 0;
    while (next < positions.size() && positions[next] + kSpan <= size) {
        // No table open: go on at the piece that holds the next one. A table's count is a
        // difference of two sums of one run, whatever the run started from.
        if (positions[next] >= from) from = positions[next] / kPiece * kPiece;
        const std::size_t count = std::min(kPiece, size - from);
        kFlags(file, from, count, flag.data());
        std::fill(flag.begin() + static_cast<std::ptrdiff_t>(count), flag.end(), std::uint8_t{0});
        std::uint16_t* s = sum.data() + kBehind;
        // The running sums of kStride positions side by side, in the lanes of one vector: lane
        // r is position i + r, and adds its flag to the lane's sum of position i + r - kStride.
        // The lanes past kStride hold nothing of use; the next step's stores overwrite them.
        std::array<std::uint16_t, kLanes> run{};
        for (std::size_t r = 0; r < kStride; ++r)
            run[r] = *(s + r - kStride);
        for (std::size_t i = 0; i < count; i += kStride) {
            for (std::size_t r = 0; r < kLanes; ++r)
                run[r] = static_cast<std::uint16_t>(run[r] + flag[i + r]);
            std::memcpy(s + i, run.data(), sizeof run);
        }
        // The tables whose entry 354 lies in this piece.
        const std::size_t end = from + count;
        for (; next < positions.size() && positions[next] + kSpan <= size && positions[next] + kLast < end;
             ++next) {
            const std::ptrdiff_t at =
                static_cast<std::ptrdiff_t>(positions[next]) - static_cast<std::ptrdiff_t>(from);
            out[next] = static_cast<std::int16_t>(
                static_cast<std::uint16_t>(s[at + static_cast<std::ptrdiff_t>(kLast)] - s[at]));
        }
        std::copy(s + count - kBehind, s + count, sum.begin());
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

// Positions with at least least references, in file order. One pass over the words puts the
// low two bytes of each pointed position into its bucket of 64 Ki positions, in chunks taken
// from slabs as the bucket fills, so that the file is read once and no more memory is written
// than the words that point into it need; then each bucket is counted in one table of 64 Ki
// counters. No counter is kept for every position of the file.
std::vector<ReferencedPosition> Referenced(std::string_view file, std::uint32_t least)
{
    std::vector<ReferencedPosition> found;
    const std::size_t words = file.size() / 4;
    const std::size_t buckets = (file.size() >> kBucketShift) + 1;
    constexpr std::size_t kBlock = 16 * 1024; // words
    // Through a line of staging per bucket, then a line at a time into the bucket's chunks:
    // stores to a few hundred places spread over the memory would miss the cache and its page
    // translations at nearly every word. Chunks of 4 KiB, read back in order when counted.
    constexpr std::size_t kLine = 32;
    constexpr std::size_t kChunk = 2048;
    constexpr std::size_t kSlabChunks = 256; // 1 MiB of entries at a time
    std::vector<std::unique_ptr<std::uint16_t[]>> slabs;
    std::size_t slabUsed = kSlabChunks;
    std::vector<std::vector<std::uint16_t*>> chunks(buckets);
    std::vector<std::uint32_t> inChunk(buckets, kChunk); // entries in the bucket's last chunk
    std::vector<std::uint16_t> staged(buckets * kLine);
    std::vector<std::uint8_t> held(buckets, 0);
    const auto flush = [&](std::size_t b, std::size_t n) {
        const std::uint16_t* line = staged.data() + b * kLine;
        for (std::size_t done = 0; done < n;) {
            if (inChunk[b] == kChunk) {
                if (slabUsed == kSlabChunks) {
                    slabs.push_back(std::make_unique_for_overwrite<std::uint16_t[]>(kSlabChunks * kChunk));
                    slabUsed = 0;
                }
                chunks[b].push_back(slabs.back().get() + kChunk * slabUsed++);
                inChunk[b] = 0;
            }
            const std::size_t part = std::min<std::size_t>(n - done, kChunk - inChunk[b]);
            std::copy(line + done, line + done + part, chunks[b].back() + inChunk[b]);
            inChunk[b] += static_cast<std::uint32_t>(part);
            done += part;
        }
    };
    std::vector<std::uint32_t> block(kBlock);
    std::size_t pointing = 0;
    for (std::size_t k = 0; k < words; k += kBlock) {
        const std::size_t got = PointedAt(file, 4 * k, std::min(kBlock, words - k), block.data());
        pointing += got;
        for (std::size_t i = 0; i < got; ++i) {
            const std::uint32_t p = block[i];
            const std::size_t b = p >> kBucketShift;
            staged[b * kLine + held[b]] = static_cast<std::uint16_t>(p & (kBucketSpan - 1));
            if (++held[b] == kLine) {
                flush(b, kLine);
                held[b] = 0;
            }
        }
    }
    for (std::size_t b = 0; b < buckets; ++b)
        flush(b, held[b]);
    block = {};
    staged = {};

    // Room for every position that can be pointed at least times: never copied as it grows.
    found.reserve(pointing / least + 1);
    std::vector<std::uint32_t> counts(kBucketSpan, 0);
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::vector<std::uint16_t*>& list = chunks[b];
        if (list.empty()) continue;
        const std::size_t tally = (list.size() - 1) * kChunk + inChunk[b];
        if (tally < least) continue;
        const auto eachEntry = [&](auto&& use) {
            for (std::size_t c = 0; c < list.size(); ++c) {
                const std::uint16_t* chunk = list[c];
                const std::size_t n = c + 1 == list.size() ? inChunk[b] : kChunk;
                for (std::size_t i = 0; i < n; ++i)
                    use(chunk[i]);
            }
        };
        eachEntry([&counts](std::uint16_t q) { ++counts[q]; });
        const auto base = static_cast<std::uint32_t>(b << kBucketShift);
        if (tally >= kBucketSpan / 16) {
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
        eachEntry([&](std::uint16_t q) {
            std::uint32_t& c = counts[q];
            if (c >= least) found.push_back({base | q, c});
            c = 0;
        });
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

namespace {

WellFormedCounts CountWellFormedAt(std::string_view file, const PositionList& positions)
{
    WellFormedCounts counts;
    if (JudgedInOnePass(positions.size(), file.size())) {
        CountInOnePass<kNameEntrySize, NameFlags>(file, positions, counts.names);
        CountInOnePass<kRecordSize, RecordFlags>(file, positions, counts.records);
        return counts;
    }
    counts.names.reserve(positions.size());
    counts.records.reserve(positions.size());
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const std::uint32_t t = positions[k];
        counts.names.push_back(static_cast<std::int16_t>(NamesAt(file, t)));
        counts.records.push_back(static_cast<std::int16_t>(RecordsAt(file, t)));
    }
    return counts;
}

} // namespace

WellFormedCounts CountWellFormed(std::string_view file, const std::vector<std::uint32_t>& positions)
{
    return CountWellFormedAt(file, PositionList(positions));
}

LocateResult LocateTablesIn(std::string_view file)
{
    LocateResult result;
    result.fileSize = static_cast<std::int64_t>(file.size());
    if (result.fileSize > kMaxRomSize) return TooLargeResult(result.fileSize);

    // Compact tables first (8 bytes a candidate, 4 more for the counts); the candidates' texts
    // only for those kept.
    const std::vector<ReferencedPosition> referenced = ReferencedPositions(file);
    const WellFormedCounts counts = CountWellFormedAt(file, PositionList(referenced));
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
        // million counted as a million), the earlier of equals higher; the highest gathered
        // two thousand at a time, so that no table is as long as the candidates.
        std::vector<std::uint64_t> order;
        order.reserve(2 * kCandidatesKept);
        const auto keepHighest = [&order] {
            std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kCandidatesKept),
                             order.end(), std::greater<>());
            order.resize(kCandidatesKept);
        };
        for (std::size_t k = 0; k < n; ++k) {
            const auto r = Rank(counts.names[k], counts.records[k], referenced[k].references);
            order.push_back((std::uint64_t(r[0]) << 61) | (std::uint64_t(r[1] + 1) << 52) |
                            (std::uint64_t(std::min(r[2], (1 << 20) - 1)) << 32) | (0xFFFFFFFFu - k));
            if (order.size() == 2 * kCandidatesKept) keepHighest();
        }
        if (order.size() > kCandidatesKept) keepHighest();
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
