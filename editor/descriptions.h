// Attack descriptions: the game's table of 354 pointers to the text it shows for each attack.
// Finding and trusting the table, reading the texts, line guidance, and planning a write (in
// place, repointed into the free space at the end of the file, or refused).
#pragma once

#include "romfile.h"
#include "romopen.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

class SaveLoadModul;
class cInifile;
class RomSource;

inline constexpr const char* kDescriptionSection = "Descriptionoffset";
inline constexpr int kDescriptionCount = kAttackCount; // attacks 1..354; attack 0 has none
inline constexpr std::int64_t kDescriptionTableBytes = std::int64_t{4} * kDescriptionCount;
// A text and its end mark FF lie within this many bytes; anything longer is no description.
inline constexpr std::size_t kDescriptionSpan = 512;
// The most bytes a description may encode to, its end mark not counted.
inline constexpr std::size_t kMaxDescriptionBytes = 255;
// Free space starts at least this many bytes after the last byte of the file that is not FF.
inline constexpr std::int64_t kFreeSpaceGap = 16;

// ---- The profile key -------------------------------------------------------------------

// What the profile says of the description table: nothing (no section or key), an offset with
// the key it came from, or why its value cannot be used.
struct ProfileDescriptionOffset {
    bool present = false;    // the profile has a value for it
    std::int64_t offset = 0; // the pointer table's first byte
    std::string key;         // "offset" or "rev<N>"
    std::string problem;     // a value that is no offset: why, in the program's words
};

// [Descriptionoffset], key "rev<N>" for the ROM's revision where it holds a value, else "offset",
// read through the profile reader as the other two offsets are. Never throws for a bad value: a
// damaged description key must not keep the attacks from opening.
[[nodiscard]] ProfileDescriptionOffset ReadProfileDescriptionOffset(cInifile& reader,
                                                                    const std::string& profilePath,
                                                                    std::uint8_t revision,
                                                                    const std::string& shownName = {});

// ---- The text rule ---------------------------------------------------------------------

// The number of bytes before the end mark of the description text that bytes starts with, when
// it follows the rule of the games' descriptions: its FF within the first 512 bytes, and every
// byte before it one the Latin table assigns, or the parameter (not FF) of an escape FC or FD.
// Nothing when it does not.
[[nodiscard]] std::optional<std::size_t> DescriptionTextLength(std::string_view bytes) noexcept;

// One bit for every position of a file.
class PositionBits {
public:
    explicit PositionBits(std::size_t size) : size_(size), words_((size + 63) / 64, 0) {}
    [[nodiscard]] bool operator[](std::size_t p) const noexcept
    {
        return ((words_[p / 64] >> (p % 64)) & 1u) != 0;
    }
    void set(std::size_t p) noexcept { words_[p / 64] |= std::uint64_t{1} << (p % 64); }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    // Bits p to p + 63 of a word-aligned p, set all at once.
    void setWord(std::size_t p, std::uint64_t bits) noexcept { words_[p / 64] = bits; }

private:
    std::size_t size_;
    std::vector<std::uint64_t> words_;
};

// For every position of file, whether a text that follows the rule starts there; in one pass
// from the end, so that the locator stays linear in the file.
[[nodiscard]] PositionBits DescriptionTextStarts(std::string_view file);

// The file position an aligned word points at (word - 0x08000000), or nothing outside the file.
[[nodiscard]] std::optional<std::int64_t> PointedPosition(std::uint32_t word, std::int64_t fileSize) noexcept;

// ---- Finding the table -----------------------------------------------------------------

enum class DescriptionVerdict { Found, NotFound, Ambiguous, TooLarge };

struct DescriptionLocateResult {
    DescriptionVerdict verdict = DescriptionVerdict::NotFound;
    std::int64_t table = -1; // Found: the table's first byte
    int references = 0;      // Found: aligned words pointing at it
    // Every start that passed, in file order (several when ambiguous; at most 16 listed).
    std::vector<std::int64_t> tables;
    std::string message; // not found, ambiguous, too large: why, in the program's words
    [[nodiscard]] bool found() const noexcept { return verdict == DescriptionVerdict::Found; }
};

// 354 consecutive aligned words, each pointing at a text that follows the rule, whose first is
// pointed at by at least one aligned word; found when exactly one such start exists. Linear in
// the file: one pass for the text rule, one for the words.
[[nodiscard]] DescriptionLocateResult LocateDescriptionTableIn(std::string_view file);
// The same on the ROM, read whole once (nothing for a file over 32 MiB). Throws RomError.
[[nodiscard]] DescriptionLocateResult LocateDescriptionTable(const SaveLoadModul& rom);
// The answer for a file larger than any ROM, which is not read.
[[nodiscard]] DescriptionLocateResult DescriptionsTooLarge();

// ---- Reading ---------------------------------------------------------------------------

// The table as the file holds it.
struct DescriptionTexts {
    std::int64_t table = 0;
    std::vector<std::uint32_t> words; // the 354 pointer words, attack 1 first
    std::vector<std::int64_t> textAt; // where each points; -1 outside the file
    std::vector<std::string> bytes;   // each text up to its end mark (empty when it breaks the rule)
    // The first entry that breaks the rule, as a sentence; empty when all 354 follow it.
    std::string problem;
    [[nodiscard]] bool wellFormed() const noexcept { return problem.empty(); }
};

// Reads the pointer table and the texts it points at, in a few reads (texts that lie close
// together are read in one). Throws RomError.
[[nodiscard]] DescriptionTexts ReadDescriptionTexts(const SaveLoadModul& rom, std::int64_t table);
// The same on bytes in memory.
[[nodiscard]] DescriptionTexts ReadDescriptionTextsIn(std::string_view file, std::int64_t table);

// Aligned words of the ROM pointing at position, counted in pieces of 1 MiB, up to atMost (the
// trust check needs one, and the game's code lies near the start). Throws RomError.
[[nodiscard]] int CountPointersTo(const SaveLoadModul& rom, std::int64_t position, int atMost = 1 << 30);
[[nodiscard]] int CountPointersIn(std::string_view file, std::int64_t position,
                                  int atMost = 1 << 30) noexcept;

enum class DescriptionSource { None, Profile, Located };

// Where the descriptions of an open ROM are, as opening decides it: the profile's table when
// the game points at it and every entry follows the rule, else the one the locator finds.
struct DescriptionTable {
    DescriptionSource source = DescriptionSource::None;
    std::int64_t table = -1;
    std::string key; // Profile: the key the offset came from
    // Located: the aligned words pointing at the table; Profile: 1, the one the trust check
    // looks for (CountPointersTo counts them all).
    int references = 0;
    std::string why; // None: why there is no table, one sentence
    DescriptionTexts texts;
    [[nodiscard]] bool found() const noexcept { return source != DescriptionSource::None; }
};

// Throws RomError when the ROM cannot be read.
[[nodiscard]] DescriptionTable OpenDescriptionTable(const SaveLoadModul& rom,
                                                    const ProfileDescriptionOffset& profile);
// The same through the source a load reads from (one descriptor, the file read once).
[[nodiscard]] DescriptionTable OpenDescriptionTable(const RomSource& source,
                                                    const ProfileDescriptionOffset& profile);
// The same on bytes in memory.
[[nodiscard]] DescriptionTable OpenDescriptionTableIn(std::string_view file,
                                                      const ProfileDescriptionOffset& profile);

// "unknown (no description table found: <why>)": what a description shows without a table.
[[nodiscard]] std::string UnknownDescriptionText(const DescriptionTable& table);

// The display text (Latin-1, CR LF line breaks) of attack's description; empty for attack 0.
// The table must have been found.
[[nodiscard]] std::string DescriptionOf(const DescriptionTable& table, int attack);

// The lines of a display text, split at CR LF.
[[nodiscard]] std::vector<std::string> DescriptionLines(std::string_view display);

// ---- Line guidance ---------------------------------------------------------------------

// What the game's own descriptions use: Ruby, Sapphire and Emerald print 2 lines of at most 29
// characters, FireRed and LeafGreen 4 lines of at most 21; other games are guided by 4 of 29.
struct LineGuidance {
    int lines = 4;
    int lineLength = 29;
    std::string games; // who uses these figures, as a message names them
};
[[nodiscard]] LineGuidance LineGuidanceFor(std::string_view gameCode);

// The characters the game shows on each line of encoded text: one for each code, none for a
// line break or an escape with its parameter; FB (a paragraph) leaves an empty line between.
[[nodiscard]] std::vector<int> LineWidths(std::string_view bytes);

// A warning for more lines than guidance allows and one for each line longer than its figure;
// the font is proportional, so these are guidance and never stop a write.
[[nodiscard]] std::vector<std::string> LineWarnings(std::string_view bytes, const LineGuidance& guidance);

// ---- Encoding --------------------------------------------------------------------------

inline constexpr const char* kTerminatorInDescription =
    "A description cannot hold [&HFF]: the game takes that byte as the end of the text.";
inline constexpr const char* kEscapeAtDescriptionEnd =
    "A description cannot end in \\c or \\v (FC or FD): the game would take the text's end mark as "
    "the escape's parameter and read on past the text.";

// The bytes (without the end mark) of a description typed as UTF-8. A line break may be typed
// as LF or as CR LF; both become FE, as in the games' own descriptions. Throws EditorError for
// characters the game cannot show (named as for names), codes its character set does not
// assign, FF, an escape left last, and more than 255 bytes.
[[nodiscard]] std::string EncodeDescription(std::string_view typedUtf8);
// The same for display text (Latin-1) such as the window holds; U+0001 stands for a character
// the display text could not carry.
[[nodiscard]] std::string EncodeDescriptionDisplay(std::string_view display);

// ---- Writing ---------------------------------------------------------------------------

enum class DescriptionPlacement {
    Unchanged, // the text on disk is already this one: nothing to write
    InPlace,   // over the old text, the rest of its bytes up to its end mark set to FF
    Repointed, // into the free space at the end, only the pointer changed
    NoRoom,    // refused: nothing is written
};

// Reads count bytes at offset (fewer at the end of the file).
using ByteReader = std::function<std::string(std::int64_t offset, std::int64_t count)>;

struct DescriptionPlan {
    DescriptionPlacement placement = DescriptionPlacement::NoRoom;
    int attack = 0;
    std::int64_t pointerAt = 0;            // the table entry
    std::int64_t oldTextAt = 0;            // where it points now
    std::string oldBytes;                  // the text there, without its end mark
    std::string newBytes;                  // without the end mark
    std::int64_t newTextAt = 0;            // where the new text goes
    bool shared = false;                   // something else points at or into the old text
    std::vector<std::int64_t> otherPlaces; // the words (or other table entries) that do
    std::int64_t freeStart = -1;           // the free space at the end: first byte, -1 when there is none
    std::int64_t freeBytes = 0;
    std::vector<ByteRun> expected; // what the write checks on disk first
    std::vector<ByteRun> runs;     // what it writes (only changed bytes)
    std::string refusal;           // NoRoom: why, for the user
    [[nodiscard]] bool writes() const noexcept { return !runs.empty(); }
    // The characters (bytes) that fit where the old text is.
    [[nodiscard]] std::size_t fitsInPlace() const noexcept { return oldBytes.size(); }
};

// Plans the write of newBytes (from EncodeDescription) as attack's description, on the bytes
// the file holds now: one pass over the file for the pointers at or into the old text and for
// its last byte that is not FF. In place when the new text with its end mark fits in the old
// one's bytes and nothing else points at or into them, nor at a text before them that has no
// end mark of its own and so reads on into them (with inPlace, also when something does);
// else repointed into the free space: the run of FF at the end of the file from the first
// 4-aligned offset at least 16 bytes after its last byte that is not FF. An empty text repointed
// points at the old text's end mark, so that the free space is not given to two texts. Throws
// EditorError when the table entry no longer points at a text that follows the rule, RomError
// when the file cannot be read.
[[nodiscard]] DescriptionPlan PlanDescriptionWrite(const ByteReader& read, std::int64_t fileSize,
                                                   std::int64_t table, int attack, std::string_view newBytes,
                                                   bool inPlace);
// Several changes planned in one pass, as an import writes them in one go: each on the file as
// it is now, the free space handed out in the order given. Changes whose old texts share bytes
// count as sharing them (never both in place, whatever inPlace says).
struct DescriptionChange {
    int attack = 0;
    std::string bytes; // from EncodeDescription, without the end mark
};
[[nodiscard]] std::vector<DescriptionPlan>
PlanDescriptionWrites(const ByteReader& read, std::int64_t fileSize, std::int64_t table,
                      const std::vector<DescriptionChange>& changes, bool inPlace);
[[nodiscard]] DescriptionPlan PlanDescriptionWriteIn(std::string_view file, std::int64_t table, int attack,
                                                     std::string_view newBytes, bool inPlace);
// On the ROM at its path, read in pieces of 1 MiB.
[[nodiscard]] DescriptionPlan PlanDescriptionWrite(const SaveLoadModul& rom, std::int64_t table, int attack,
                                                   std::string_view newBytes, bool inPlace);

// "&H61C600" for each place, "and N more" past eight.
[[nodiscard]] std::string PlacesText(const std::vector<std::int64_t>& places);

} // namespace orvandel
