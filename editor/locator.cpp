// The table locator: counts the aligned words that point into the ROM, and judges every
// position pointed at often enough as a name table and as a data table.
#include "locator.h"
#include "romsource.h"
#include "romword.h"

#include "saveloadmodul.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__unix__)
#include <sys/mman.h>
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

// Zeroed memory for one of the locator's large tables, taken from the system when made and
// given back whole when gone. A hostile file makes these tables nearly as large as the file,
// and memory written for the first time costs most of their time in pages of 4 KiB; so the
// system is asked, where it has them, for pages of 2 MiB, several times cheaper to fill.
// Pages are only taken as they are first written, and the last part of the table that is not
// a whole page of 2 MiB keeps pages of 4 KiB: a table made as large as it can ever need to be
// takes no more than what is written in it, and at most one large page that is partly written.
template <typename T>
class LargeTable {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "a table of zeroed bytes holds plain values only");

public:
    LargeTable() = default;
    explicit LargeTable(std::size_t count)
    {
        if (count == 0) return;
        const std::size_t bytes = count * sizeof(T);
#if defined(__unix__)
        constexpr std::size_t kLarge = std::size_t{2} << 20;
        mapped_ = bytes + kLarge; // room to start on a 2 MiB boundary
        void* at = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) throw std::bad_alloc();
        base_ = at;
        const auto start = (reinterpret_cast<std::uintptr_t>(at) + kLarge - 1) / kLarge * kLarge;
        data_ = reinterpret_cast<T*>(start);
#if defined(MADV_HUGEPAGE)
        // Only advice: a system without such pages gives the usual ones.
        if (const std::size_t whole = bytes / kLarge * kLarge; whole > 0)
            (void)::madvise(reinterpret_cast<void*>(start), whole, MADV_HUGEPAGE);
#endif
#else
        base_ = std::calloc(count, sizeof(T));
        if (base_ == nullptr) throw std::bad_alloc();
        data_ = static_cast<T*>(base_);
#endif
    }
    LargeTable(LargeTable&& other) noexcept { *this = std::move(other); }
    LargeTable& operator=(LargeTable&& other) noexcept
    {
        if (this != &other) {
            Release();
            base_ = std::exchange(other.base_, nullptr);
            mapped_ = std::exchange(other.mapped_, 0);
            data_ = std::exchange(other.data_, nullptr);
        }
        return *this;
    }
    LargeTable(const LargeTable&) = delete;
    LargeTable& operator=(const LargeTable&) = delete;
    ~LargeTable() { Release(); }

    [[nodiscard]] T* data() noexcept { return data_; }
    [[nodiscard]] const T* data() const noexcept { return data_; }
    T& operator[](std::size_t k) noexcept { return data_[k]; }
    const T& operator[](std::size_t k) const noexcept { return data_[k]; }

private:
    void Release() noexcept
    {
        if (base_ == nullptr) return;
#if defined(__unix__)
        ::munmap(base_, mapped_);
#else
        std::free(base_);
#endif
        base_ = nullptr;
    }

    void* base_ = nullptr;
    std::size_t mapped_ = 0;
    T* data_ = nullptr;
};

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

// The positions of tables to judge, those of the counted references, read in place.
class PositionList {
public:
    PositionList(const ReferencedPosition* referenced, std::size_t size)
        : referenced_(referenced), size_(size)
    {
    }
    std::uint32_t operator[](std::size_t k) const noexcept { return referenced_[k].position; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }

private:
    const ReferencedPosition* referenced_ = nullptr;
    std::size_t size_ = 0;
};

// The pass for one kind of table with entries of kStride bytes: every position's flag once,
// and sums running along each of the stride's residues, sum[p] = flag[p] + sum[p - kStride],
// so that the entries 1..177 of a table at t count sum[t + 177 kStride] - sum[t], and entries
// 178..354 sum[t + 354 kStride] - sum[t + 177 kStride]. A piece at a time; pieces no table
// reaches are skipped.
template <std::size_t kStride,
          void (*kFlags)(std::string_view, std::size_t, std::size_t, std::uint8_t*) noexcept>
class OnePass {
public:
    OnePass(std::string_view file, const PositionList& positions, std::int16_t* out)
        : file_(file), positions_(positions), out_(out)
    {
        std::fill(out, out + positions.size(), std::int16_t{-1});
        // The positions are in file order: those of the tables that fit in the file come first.
        while (fit_ > 0 && positions[fit_ - 1] + kSpan > file.size())
            --fit_;
    }

    // Where the next piece this pass needs starts; kDone when no table is left.
    static constexpr std::size_t kDone = static_cast<std::size_t>(-1);
    [[nodiscard]] std::size_t NextPiece() noexcept
    {
        if (next_ >= fit_) return kDone;
        // No table open: go on at the piece that holds the next one. A table's count is a
        // difference of two sums of one run, whatever the run started from.
        if (positions_[next_] >= from_) from_ = positions_[next_] / kPiece * kPiece;
        return from_;
    }

    // The piece at NextPiece().
    void Step() noexcept
    {
        const std::size_t size = file_.size();
        const std::size_t count = std::min(kPiece, size - from_);
        kFlags(file_, from_, count, flag_.data());
        std::fill(flag_.begin() + static_cast<std::ptrdiff_t>(count), flag_.end(), std::uint8_t{0});
        std::uint8_t* s = sum_.data() + kBehind;
        // The running sums of kStride positions side by side, in the lanes of one vector: lane
        // r is position i + r, and adds its flag to the lane's sum of position i + r - kStride.
        // The lanes past kStride hold nothing of use; the next step's stores overwrite them.
        std::array<std::uint8_t, kLanes> run{};
        for (std::size_t r = 0; r < kStride; ++r)
            run[r] = *(s + r - kStride);
#if defined(__SSE2__)
        // The lanes in a register, where the compiler would keep them in memory.
        __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.data()));
        for (std::size_t i = 0; i < count; i += kStride) {
            lanes = _mm_add_epi8(lanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(flag_.data() + i)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(s + i), lanes);
        }
#else
        for (std::size_t i = 0; i < count; i += kStride) {
            for (std::size_t r = 0; r < kLanes; ++r)
                run[r] = static_cast<std::uint8_t>(run[r] + flag_[i + r]);
            std::memcpy(s + i, run.data(), sizeof run);
        }
#endif
        // The tables whose entry 354 lies in this piece.
        const std::size_t end = from_ + count;
        for (; next_ < fit_ && positions_[next_] + kLast < end; ++next_) {
            const std::ptrdiff_t at =
                static_cast<std::ptrdiff_t>(positions_[next_]) - static_cast<std::ptrdiff_t>(from_);
            const std::uint8_t* const t = s + at;
            out_[next_] = static_cast<std::int16_t>(static_cast<std::uint8_t>(t[kHalf] - t[0]) +
                                                    static_cast<std::uint8_t>(t[kLast] - t[kHalf]));
        }
        std::copy(s + count - kBehind, s + count, sum_.begin());
        from_ = end;
    }

private:
    static constexpr std::size_t kSpan = kStride * kAttackEntries; // the table's bytes
    static constexpr std::size_t kLast = kStride * kAttackCount;   // from the table's start to entry 354
    static constexpr std::size_t kHalf = kStride * (kAttackCount / 2); // to entry 177
    // Sums of 8 bits: they wrap, but the count of each half of a table, at most 177, is their
    // difference taken modulo 2^8 all the same. kLanes more at the end, for the lanes past the
    // piece.
    static_assert(kAttackCount / 2 < 256 && kAttackCount - kAttackCount / 2 < 256);
    static constexpr std::size_t kLanes = 16;
    static_assert(kStride <= kLanes);

    std::string_view file_;
    const PositionList& positions_;
    std::int16_t* out_;
    // sum_[kBehind + i] is position from_ + i.
    std::vector<std::uint8_t> sum_ = std::vector<std::uint8_t>(kBehind + kPiece + kLanes, 0);
    std::vector<std::uint8_t> flag_ = std::vector<std::uint8_t>(kPiece + kLanes, 0);
    std::size_t fit_ = positions_.size(); // the tables that fit in the file
    std::size_t next_ = 0;                // the first table not yet counted
    std::size_t from_ = 0;
};

// Both kinds in one pass over the file: a piece that both need is judged for both while it is
// in the cache.
void CountInOnePass(std::string_view file, const PositionList& positions, std::int16_t* names,
                    std::int16_t* records)
{
    OnePass<kNameEntrySize, NameFlags> nameTables(file, positions, names);
    OnePass<kRecordSize, RecordFlags> dataTables(file, positions, records);
    for (;;) {
        const std::size_t a = nameTables.NextPiece();
        const std::size_t b = dataTables.NextPiece();
        const std::size_t piece = std::min(a, b);
        if (piece == decltype(nameTables)::kDone) return;
        if (a == piece) nameTables.Step();
        if (b == piece) dataTables.Step();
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
// from one table as the bucket fills, so that the file is read once and no more memory is written
// than the words that point into it need; then each bucket is counted in one table of 64 Ki
// counters. No counter is kept for every position of the file.
// Bit k is set where counter k of the 32 at c is at least least (at most 65535 for counters
// of 16 bits).
inline std::uint32_t AtLeast(const std::uint16_t* c, std::uint32_t least) noexcept
{
#if defined(__SSE2__)
    // Below least where the difference from least - 1, saturated at 0, is 0.
    const __m128i below = _mm_set1_epi16(static_cast<short>(least - 1));
    const auto under = [&](unsigned k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k));
        return _mm_cmpeq_epi16(_mm_subs_epu16(v, below), _mm_setzero_si128());
    };
    const auto low = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(under(0), under(8))));
    const auto high = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(under(16), under(24))));
    return ~(low | (high << 16));
#else
    std::uint32_t bits = 0;
    for (unsigned k = 0; k < 32; ++k)
        bits |= std::uint32_t{c[k] >= least} << k;
    return bits;
#endif
}

inline std::uint32_t AtLeast(const std::uint32_t* c, std::uint32_t least) noexcept
{
    std::uint32_t bits = 0;
    for (unsigned k = 0; k < 32; ++k)
        bits |= std::uint32_t{c[k] >= least} << k;
    return bits;
}

// The positions found, in file order: count of them in a table with room for more.
struct Referencing {
    LargeTable<ReferencedPosition> at;
    std::size_t count = 0;
    [[nodiscard]] std::size_t size() const noexcept { return count; }
    const ReferencedPosition& operator[](std::size_t k) const noexcept { return at[k]; }
};

Referencing Referenced(std::string_view file, std::uint32_t least)
{
    Referencing found;
    const std::size_t words = file.size() / 4;
    const std::size_t buckets = (file.size() >> kBucketShift) + 1;
    constexpr std::size_t kBlock = 16 * 1024; // words
    // Through a line of staging per bucket, then a line at a time into the bucket's chunks:
    // stores to a few hundred places spread over the memory would miss the cache and its page
    // translations at nearly every word. Chunks of 4 KiB, read back in order when counted.
    constexpr std::size_t kLine = 32;
    constexpr std::size_t kChunk = 2048;
    // The chunks, one after another in one table, with room for every word of the file and a
    // chunk partly filled in every bucket; of that, only what is written is ever taken.
    LargeTable<std::uint16_t> store(words + buckets * kChunk);
    std::size_t chunksUsed = 0;
    std::vector<std::vector<std::uint16_t*>> chunks(buckets);
    std::vector<std::uint32_t> inChunk(buckets, kChunk); // entries in the bucket's last chunk
    std::vector<std::uint16_t> staged(buckets * kLine);
    std::vector<std::uint8_t> held(buckets, 0);
    const auto flush = [&](std::size_t b, std::size_t n) {
        const std::uint16_t* line = staged.data() + b * kLine;
        for (std::size_t done = 0; done < n;) {
            if (inChunk[b] == kChunk) {
                chunks[b].push_back(store.data() + kChunk * chunksUsed++);
                inChunk[b] = 0;
            }
            const std::size_t part = std::min<std::size_t>(n - done, kChunk - inChunk[b]);
            std::uint16_t* const to = chunks[b].back() + inChunk[b];
#if defined(__SSE2__)
            // A whole line past the cache: the chunk is only read again when its bucket is
            // counted, long after, and a store that first reads the line it writes costs twice.
            if (part == kLine && reinterpret_cast<std::uintptr_t>(to) % 16 == 0) {
                for (std::size_t q = 0; q < kLine; q += 8)
                    _mm_stream_si128(reinterpret_cast<__m128i*>(to + q),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + q)));
                inChunk[b] += static_cast<std::uint32_t>(part);
                done += part;
                continue;
            }
#endif
            std::copy(line + done, line + done + part, to);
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
#if defined(__SSE2__)
    _mm_sfence(); // the lines written past the cache are in memory before they are read
#endif
    block = {};
    staged = {};

    // Room for every position that can be pointed at least times.
    found.at = LargeTable<ReferencedPosition>(pointing / least + 1);
    const auto add = [&found](std::uint32_t position, std::uint32_t references) {
        found.at[found.count++] = {position, references};
    };
    // Counters of 16 bits for a bucket of fewer references than they count to, else of 32.
    std::vector<std::uint16_t> narrow(kBucketSpan, 0);
    std::vector<std::uint32_t> wide;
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
        const auto base = static_cast<std::uint32_t>(b << kBucketShift);
        const auto take = [&](auto* counts) {
            eachEntry([counts](std::uint16_t q) { ++counts[q]; });
            if (tally >= kBucketSpan / 16) {
                // A busy bucket: its counters in order, taken and cleared 32 at a time, cheaper
                // than sorting what it found.
                for (std::uint32_t q = 0; q < kBucketSpan; q += 32) {
                    for (std::uint32_t bits = AtLeast(counts + q, least); bits != 0; bits &= bits - 1) {
                        const auto k = q + static_cast<std::uint32_t>(std::countr_zero(bits));
                        add(base | k, counts[k]);
                    }
                    std::fill(counts + q, counts + q + 32, 0);
                }
                return;
            }
            const std::size_t first = found.count;
            // Every count is taken and cleared at its first reference, so each position is
            // named once.
            eachEntry([&](std::uint16_t q) {
                auto& c = counts[q];
                if (c >= least) add(base | q, c);
                c = 0;
            });
            std::sort(found.at.data() + first, found.at.data() + found.count,
                      [](const ReferencedPosition& x, const ReferencedPosition& y) {
                          return x.position < y.position;
                      });
        };
        if (tally <= 0xFFFF) {
            take(narrow.data());
        } else {
            if (wide.empty()) wide.assign(kBucketSpan, 0);
            take(wide.data());
        }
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
    const Referencing found = Referenced(file, static_cast<std::uint32_t>(std::max(least, 1)));
    return {found.at.data(), found.at.data() + found.count};
}

bool JudgedInOnePass(std::size_t positions, std::size_t fileSize) noexcept
{
    return positions * kAttackCount * kDirectShare > fileSize;
}

namespace {

// The counts of CountWellFormed, in large tables.
struct Judged {
    LargeTable<std::int16_t> names;
    LargeTable<std::int16_t> records;
};

Judged CountWellFormedAt(std::string_view file, const PositionList& positions)
{
    Judged counts{LargeTable<std::int16_t>(positions.size()), LargeTable<std::int16_t>(positions.size())};
    if (JudgedInOnePass(positions.size(), file.size())) {
        CountInOnePass(file, positions, counts.names.data(), counts.records.data());
        return counts;
    }
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const std::uint32_t t = positions[k];
        counts.names[k] = static_cast<std::int16_t>(NamesAt(file, t));
        counts.records[k] = static_cast<std::int16_t>(RecordsAt(file, t));
    }
    return counts;
}

} // namespace

WellFormedCounts CountWellFormed(std::string_view file, const std::vector<std::uint32_t>& positions)
{
    std::vector<ReferencedPosition> listed;
    listed.reserve(positions.size());
    for (const std::uint32_t p : positions)
        listed.push_back({p, 0});
    const Judged judged = CountWellFormedAt(file, PositionList(listed.data(), listed.size()));
    WellFormedCounts counts;
    counts.names.assign(judged.names.data(), judged.names.data() + positions.size());
    counts.records.assign(judged.records.data(), judged.records.data() + positions.size());
    return counts;
}

LocateResult LocateTablesIn(std::string_view file)
{
    LocateResult result;
    result.fileSize = static_cast<std::int64_t>(file.size());
    if (result.fileSize > kMaxRomSize) return TooLargeResult(result.fileSize);

    // Compact tables first (8 bytes a candidate, 4 more for the counts); the candidates' texts
    // only for those kept.
    const Referencing referenced = Referenced(file, std::uint32_t{kMinReferences});
    const Judged counts = CountWellFormedAt(file, PositionList(referenced.at.data(), referenced.size()));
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
        // A candidate below the lowest of the highest gathered so far is passed over: that many
        // are higher than it already. Every number is above 0 and no two are equal.
        std::vector<std::uint64_t> order;
        order.reserve(2 * kCandidatesKept);
        std::uint64_t floor = 0;
        const auto keepHighest = [&order, &floor] {
            std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kCandidatesKept),
                             order.end(), std::greater<>());
            order.resize(kCandidatesKept);
            floor = *std::min_element(order.begin(), order.end());
        };
        for (std::size_t k = 0; k < n; ++k) {
            const auto r = Rank(counts.names[k], counts.records[k], referenced[k].references);
            const std::uint64_t key = (std::uint64_t(r[0]) << 61) | (std::uint64_t(r[1] + 1) << 52) |
                                      (std::uint64_t(std::min(r[2], (1 << 20) - 1)) << 32) |
                                      (0xFFFFFFFFu - k);
            if (key < floor) continue;
            order.push_back(key);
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
