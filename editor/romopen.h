// Rules for opening a ROM: the header's game code and revision, the game profile with its two
// table offsets, the checks that both tables lie in the file and look right, and the names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

class SaveLoadModul;
class RomSource;
class cInifile;

inline constexpr int kAttackCount = 354;   // attacks 1..354 have names
inline constexpr int kAttackEntries = 355; // list entries and records, attack 0 included
inline constexpr int kNameEntrySize = 13;
inline constexpr int kRecordSize = 12;
inline constexpr std::int64_t kHeaderSize = 176;
inline constexpr std::int64_t kGameCodeOffset = 172;
inline constexpr std::int64_t kRevisionOffset = 0xBC;
inline constexpr const char* kNoAttack = "No Attack";
inline constexpr const char* kNoOffsetsMessage = "No offsets for this game found.";
inline constexpr const char* kNamesLookWrongQuestion =
    "The attack names at the offsets of this game's profile do not look right. The profile may not fit "
    "this revision of the game, or the ROM is modified. Saving could damage the ROM. Open it anyway?";

using OffsetTable = std::array<std::int32_t, kAttackEntries>;

struct RomHeader {
    std::string gameCode; // the four bytes at 172..175, one char each
    std::uint8_t revision = 0;
};

// Refuses (EditorError) a path that names a folder, a pipe or a device, looked at without
// opening it: opening a named pipe would wait for a writer for ever. A path that names nothing
// is left to the open to refuse.
void CheckIsRomFile(const std::string& path);

// Reads the game code and the revision byte. Throws EditorError for a path that is no ROM file
// (see CheckIsRomFile) or a file too short to hold a header, RomError when it cannot be read.
[[nodiscard]] RomHeader ReadRomHeader(const RomSource& rom);
[[nodiscard]] RomHeader ReadRomHeader(const SaveLoadModul& rom);

// Only four characters from A-Z and 0-9 may name a profile file, so that no ROM can point the
// program at a file outside the profile folder.
[[nodiscard]] bool IsValidGameCode(std::string_view code) noexcept;

// The folder of the profiles a user adds without root: <XDG_DATA_HOME>/orvandel/ini, or
// <HOME>/.local/share/orvandel/ini when XDG_DATA_HOME is unset, empty or not an absolute path
// (which the XDG base directory rules say to ignore). Empty when HOME is no absolute path either.
[[nodiscard]] std::string UserProfileFolder(const char* xdgDataHome, const char* home);

// The folders a game's profile is looked for in, in order: the user's folder (from this
// process's XDG_DATA_HOME and HOME), then <programDir>/ini. The window and the tool both search
// these.
[[nodiscard]] std::vector<std::string> ProfileFolders(const std::string& programDir);

// <folder>/<code>.ini in the first of folders where that name exists; empty when none holds it
// or when code is not a valid game code (no file is named for such a code).
[[nodiscard]] std::string FindProfile(const std::vector<std::string>& folders, const std::string& gameCode);

// How messages name a profile that FindProfile found in folders: by its file name when it lies in
// the last folder (the program's own), by its whole path when an earlier folder (the user's) holds
// it, so that a message about a damaged profile says which of the two copies to mend.
[[nodiscard]] std::string ProfileShownName(const std::vector<std::string>& folders,
                                           const std::string& profilePath);

// No table starts inside the 192-byte ROM header, and none ends beyond the largest GameBoy
// Advance ROM (32 MiB).
inline constexpr std::int64_t kRomHeaderEnd = 0xC0;
inline constexpr std::int64_t kMaxRomSize = std::int64_t{32} * 1024 * 1024;
// A profile value that fills cInifile's whole value buffer (255 with its end) may have been cut.
inline constexpr std::size_t kProfileValueMax = 254;
// A profile or settings list larger than this is damaged, and is not read.
inline constexpr std::int64_t kMaxProfileSize = std::int64_t{1} << 20;
// What ParseWideOffsetValue gives for every value from 2 GiB up.
inline constexpr std::int64_t kOffsetBeyondRange = std::int64_t{1} << 31;

// A profile value: decimal digits, or "&H" and hex digits (either case), blanks around it
// allowed; a whole number from 0 up, any number of leading zeros. Values from 2 GiB up give
// kOffsetBeyondRange, so that they can be told as lying outside any ROM. Anything else gives nothing.
[[nodiscard]] std::optional<std::int64_t> ParseWideOffsetValue(std::string_view text) noexcept;

// The same, for values from 0 to 2147483647 only; anything else gives nothing.
[[nodiscard]] std::optional<std::int32_t> ParseOffsetValue(std::string_view text) noexcept;

struct TableOffsets {
    std::int32_t nameOffset = 0;    // name entry of attack 1
    std::int32_t dataOffset = 0;    // record of attack 0
    std::string nameKey = "offset"; // the profile key each value came from: "offset" or "rev<N>"
    std::string dataKey = "offset";
};

// Reads both offsets through the profile reader: Path, Section, Key, then Value, first for
// "Nameoffset", then for "Dataoffset". The key "rev<N>" for the ROM's revision is used where
// it holds a value, else "offset". Throws EditorError titled "Offset error" naming the profile
// (and the section) when the profile is over 1 MiB, or a value is missing, fills the reader's
// whole buffer, is not a whole non-negative number, or puts its table inside the ROM header or
// beyond 32 MiB.
// shownName is how messages name the profile (see ProfileShownName); empty for its file name.
[[nodiscard]] TableOffsets ReadProfileOffsets(cInifile& reader, const std::string& profilePath,
                                              std::uint8_t revision, const std::string& shownName = {});

// Throws EditorError unless the name table (attack 0's entry included) and the 355 records lie
// inside the file, after the ROM header and within 32 MiB.
void CheckTablesInside(std::int64_t fileSize, const TableOffsets& offsets);

// The raw name table of attacks 1..354 in one read (354 x 13 bytes). Throws RomError.
[[nodiscard]] std::string ReadNameTable(const RomSource& rom, std::int32_t nameOffset);
[[nodiscard]] std::string ReadNameTable(const SaveLoadModul& rom, std::int32_t nameOffset);

// One 13-byte name entry as the games write them: the terminator FF, not as its first byte, and
// only 00 or FF after it. The locator judges table candidates by the same rule.
[[nodiscard]] bool NameEntryLooksRight(std::string_view entry) noexcept;

// How many of the whole 13-byte entries in tableBytes look right.
[[nodiscard]] int WellFormedNameEntries(std::string_view tableBytes) noexcept;

// True when good of the 354 entries (or records) of attacks 1..354 are at least 95% of them.
[[nodiscard]] constexpr bool MostAttacksWellFormed(int good) noexcept
{
    return good * 100 >= kAttackCount * 95;
}

// True when at least 95% of the 354 entries look right (NameEntryLooksRight). tableBytes is
// what ReadNameTable gives.
[[nodiscard]] bool NameTableLooksRight(std::string_view tableBytes) noexcept;

// What opening a ROM learns before it reads any name: the header, the profile, and, when there
// is a profile, both offsets (the tables checked to lie inside the file) and whether the name
// table looks like one.
struct RomProbe {
    RomHeader header;
    std::string profilePath; // the profile used; empty when there is none
    bool hasProfile = false; // a valid game code whose profile file exists in one of the folders
    TableOffsets offsets;
    std::int64_t fileSize = 0;
    bool namesLookRight = false;
    // Aligned words in the ROM pointing at the name table's start (entry 0, 13 bytes before the
    // name offset) and at the data table.
    int nameReferences = 0;
    int dataReferences = 0;
    // The offsets are trusted when the names look right and the game points at both tables at
    // least 8 times: intact names that nothing points at are a copy the game no longer reads.
    bool trusted = false;
};

// The steps of opening a ROM up to the names, in the window's order, the profile being the
// first one found in profileFolders (see ProfileFolders). A game without a profile ends with
// hasProfile false and nothing more read. Throws EditorError for a bad profile or tables
// outside the file, RomError when the file cannot be read.
[[nodiscard]] RomProbe ProbeRom(const RomSource& rom, const std::vector<std::string>& profileFolders,
                                cInifile& reader);
[[nodiscard]] RomProbe ProbeRom(const SaveLoadModul& rom, const std::vector<std::string>& profileFolders,
                                cInifile& reader);

// The table steps of ProbeRom on probe.offsets, whatever gave them: the file size, the check
// that both tables lie inside it, the name check, the references and the trust. Throws as ProbeRom.
void ProbeTables(const RomSource& rom, RomProbe& probe);

// Offsets of the name entries (entry 0 unused, left 0) and of the records of all 355 attacks.
[[nodiscard]] OffsetTable NameOffsetTable(std::int32_t nameOffset) noexcept;
[[nodiscard]] OffsetTable DataOffsetTable(std::int32_t dataOffset) noexcept;

// The display name (Latin-1) of the attack whose name entry is at nameOffset: read up to FF (at
// most 50 bytes) and decoded with the Latin table. Throws RomError.
[[nodiscard]] std::string ReadAttackName(const RomSource& rom, std::int32_t nameOffset);
[[nodiscard]] std::string ReadAttackName(const SaveLoadModul& rom, std::int32_t nameOffset);

// ReadAttackName for attacks 1..354, one read each. Throws RomError.
[[nodiscard]] std::vector<std::string> ReadAttackNames(const RomSource& rom, const OffsetTable& nameOffsets);
[[nodiscard]] std::vector<std::string> ReadAttackNames(const SaveLoadModul& rom,
                                                       const OffsetTable& nameOffsets);

} // namespace orvandel
