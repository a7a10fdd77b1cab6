// Finding the attack tables by the game's own pointers to them, for hacks that moved them and
// for games without a profile; and the cheap test that the game points at a profile's tables.
#pragma once

#include "romopen.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvandel {

class SaveLoadModul;
class RomSource;

// kMaxRomSize (romopen.h) is the most a GameBoy Advance maps.
inline constexpr std::uint32_t kRomAddress = 0x08000000; // where the game sees byte 0
inline constexpr int kMinReferences = 8;                 // aligned words that make a candidate
// FireRed, LeafGreen and Emerald keep a pointer to each table in these header words.
inline constexpr std::int64_t kHeaderNamePointer = 0x148;
inline constexpr std::int64_t kHeaderDataPointer = 0x1CC;

// One referenced position judged as the start of a table. Entry 0 and record 0 are left out:
// attack 0 is edited like any other, and the pointers already say where the table starts.
struct TableCheck {
    bool passes = false;
    // Entries (or records) 1..354 that follow the rule; nothing when the table does not fit.
    std::optional<int> wellFormed;
    std::string why; // why it is not such a table, in the program's words; empty when it passes
};

struct TableCandidate {
    std::int64_t position = 0; // file position that the words point at
    int references = 0;        // aligned words pointing at it
    TableCheck asNames;        // as entry 0 of the name table
    TableCheck asRecords;      // as record 0 of the data table
};

enum class LocateVerdict {
    Found,     // exactly one name table and exactly one data table
    NotFound,  // no name table or no data table, and neither kind more than once
    Ambiguous, // more than one of either kind: never guessed
    TooLarge,  // the file is larger than any GameBoy Advance ROM, and was not read
};

struct LocateResult {
    LocateVerdict verdict = LocateVerdict::NotFound;
    std::int64_t fileSize = 0;
    // Found: the offsets as a profile gives them (nameOffset is the entry of attack 1).
    TableOffsets offsets;
    // Found: the evidence.
    int nameReferences = 0;
    int dataReferences = 0;
    int wellFormedNames = 0;            // of entries 1..354
    int wellFormedRecords = 0;          // of records 1..354
    bool headerPointsAtNames = false;   // the word at 0x148
    bool headerPointsAtRecords = false; // the word at 0x1CC
    // The positions that at least 8 aligned words point at, in file order: all of them up to
    // kCandidatesKept, else the kCandidatesKept nearest to a table (those that pass first).
    std::vector<TableCandidate> candidates;
    std::size_t candidateCount = 0; // all of them
    std::size_t nameTables = 0;     // candidates that pass as a name table
    std::size_t dataTables = 0;     // and as a data table
    // Not found, ambiguous or too large: why, in the program's words, with the nearest candidates.
    std::string message;

    [[nodiscard]] bool found() const noexcept { return verdict == LocateVerdict::Found; }
    // Found: where the name table starts, entry 0's position (other tools name it so).
    [[nodiscard]] std::int64_t nameTableStart() const noexcept
    {
        return std::int64_t{offsets.nameOffset} - kNameEntrySize;
    }
    // True when found at exactly the given profile offsets.
    [[nodiscard]] bool agreesWith(const TableOffsets& profile) const noexcept
    {
        return found() && offsets.nameOffset == profile.nameOffset &&
               offsets.dataOffset == profile.dataOffset;
    }
};

inline constexpr std::size_t kCandidatesKept = 1024;

// One read of the whole file, then every 4-byte-aligned little-endian word w with
// 0x08000000 <= w < 0x08000000 + file size counted as a reference to position w - 0x08000000.
// Positions with at least 8 references are judged as name table and as data table; found
// when exactly one of each passes. Time linear in the file, and memory besides its copy of at
// most seven eighths of the file's size and 8 MiB, whatever the bytes hold; the copy is gone
// when this returns. Throws RomError when the file cannot be read.
[[nodiscard]] LocateResult LocateTables(const SaveLoadModul& rom);

// The same search on bytes already in memory (the whole file).
[[nodiscard]] LocateResult LocateTablesIn(std::string_view file);

// The answer for a file of size bytes, more than any ROM, which is not read at all.
[[nodiscard]] LocateResult TooLargeResult(std::int64_t size);

// A position and the aligned words (as above) that point at it.
struct ReferencedPosition {
    std::uint32_t position = 0;
    std::uint32_t references = 0;
};

// The positions that at least `least` aligned words point at, in file order: one pass over
// the words and a count by buckets of 64 Ki positions, in time linear in the file. Besides the
// answer, 2 bytes for each word that points into the file (in chunks of 4 KiB, one partly
// filled per bucket) and 128 KiB of counters, 256 KiB more for a bucket pointed into more than
// 65535 times; never a counter per position. At most words / least positions come back.
// Nothing for a file larger than 32 MiB.
[[nodiscard]] std::vector<ReferencedPosition> ReferencedPositions(std::string_view file,
                                                                  int least = kMinReferences);

// For tables starting at each of positions (in file order): how many of entries 1..354 are
// well-formed names, and how many of records 1..354 look like attack records; -1 where the
// table would reach past the end of the file. Each table's entries are read one by one while
// they are few; past JudgedInOnePass, one pass over the file judges every entry once and
// counts the tables' entries by running sums, so the time stays linear in the file.
struct WellFormedCounts {
    std::vector<std::int16_t> names;
    std::vector<std::int16_t> records;
};
[[nodiscard]] WellFormedCounts CountWellFormed(std::string_view file,
                                               const std::vector<std::uint32_t>& positions);
[[nodiscard]] bool JudgedInOnePass(std::size_t positions, std::size_t fileSize) noexcept;

// References (aligned words as above) to two positions, in one pass over the file, read in
// pieces of 1 MiB. A position outside the file, and any in a file larger than 32 MiB, has none.
// Throws RomError when the file cannot be read.
[[nodiscard]] std::array<int, 2> CountReferences(const SaveLoadModul& rom, std::int64_t first,
                                                 std::int64_t second);
// The same for a file of size bytes read through read(offset, count), which may give fewer
// bytes at the end of the file.
using ReadPiece = std::function<std::string(std::int64_t offset, std::int64_t count)>;
[[nodiscard]] std::array<int, 2> CountReferences(std::int64_t size, const ReadPiece& read, std::int64_t first,
                                                 std::int64_t second);
[[nodiscard]] std::array<int, 2> CountReferencesIn(std::string_view file, std::int64_t first,
                                                   std::int64_t second) noexcept;

// Opening's use of the locator: run when the probe has no profile or does not trust its
// offsets; nothing (the locator not run) when the profile's offsets are trusted.
[[nodiscard]] std::optional<LocateResult> LocateUnlessTrusted(const RomSource& rom, const RomProbe& probe);

// True when the locator found tables that opening can offer in place of the profile's: there
// is no profile, or the tables were found at other offsets than the profile's.
[[nodiscard]] bool FoundOtherTables(const LocateResult& located, const RomProbe& probe) noexcept;

// Makes probe one of the tables found: their offsets, checked and counted as a profile's are.
void UseFoundTables(const RomSource& rom, RomProbe& probe, const TableOffsets& found);

// The window's questions, with the found offsets as the profile would give them.
[[nodiscard]] std::string OtherTablesQuestion(const TableOffsets& found);
[[nodiscard]] std::string TablesWithoutProfileQuestion(const TableOffsets& found);

// "names at &H31978A, records at &H31C898"
[[nodiscard]] std::string FoundTablesText(const TableOffsets& found);

// The rule of a data record of attacks 1..354 as the games hold them: PP at least 1, a type up
// to 17, an accuracy up to 100, a target of 0, 1, 2, 4, 8, 16, 32 or 64 and bytes 9..11 zero.
[[nodiscard]] bool RecordLooksRight(std::string_view record) noexcept;

} // namespace orvandel
