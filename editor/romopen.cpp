// Rules for opening a ROM: header, profile, table checks and the attack names.
#include "romopen.h"

#include "cinifile.h"
#include "editorerror.h"
#include "locator.h"
#include "romsource.h"
#include "saveloadmodul.h"
#include "settingslist.h"
#include "textmodule.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace orvandel {
namespace {

// Turns a ROM and a game profile into two checked table offsets, and reads the attack names
// through them. ProbeRom runs the steps in order: the header gives the game code, the code picks
// the profile, the revision picks the key in it, and ProbeTables holds the offsets against the
// file. The span helpers define how far each table reaches, for the profile check and for
// CheckTablesInside alike. ProbeTables works on the offsets already in the RomProbe, so a caller
// with offsets from elsewhere fills them in first. Overloads taking a SaveLoadModul wrap it in a
// PathSource and share the same code.
std::string FileNameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string OffsetText(std::int64_t value)
{
    // A name offset below 13 puts the table's start before the file: offset 5 gives start -8,
    // shown as a minus sign before the hex of 8.
    if (value < 0) return "-&H" + EvenHex(static_cast<std::uint32_t>(-value));
    return "&H" + EvenHex(static_cast<std::uint32_t>(value));
}

// The bytes a table covers, from its first entry to one past its last.
struct TableSpan {
    const char* what;
    std::int64_t offset; // the value that places it
    std::int64_t start;
    std::int64_t end;
};

// The name table begins with the entry of attack 0, 13 bytes before attack 1's, which the
// profile names; nothing reads or writes it, but it is part of the table.
TableSpan NameTableSpan(std::int64_t nameOffset) noexcept
{
    // With nameOffset 1000 the span runs from 987 up to, but not including, 5602: 355 entries of
    // 13 bytes.
    return {"name", nameOffset, nameOffset - kNameEntrySize,
            nameOffset + std::int64_t{kAttackCount} * kNameEntrySize};
}

TableSpan DataTableSpan(std::int64_t dataOffset) noexcept
{
    // The data offset already names attack 0's record, so nothing is subtracted: 355 records of 12
    // bytes are 4260 bytes from dataOffset on.
    return {"data", dataOffset, dataOffset, dataOffset + std::int64_t{kAttackEntries} * kRecordSize};
}

// Why a table cannot lie there in any ROM: inside the header, or beyond the largest ROM there is.
std::optional<std::string> SpanProblem(const TableSpan& span)
{
    const std::string table = std::string("the attack ") + span.what + " table";
    const std::string outside = ", outside the ROM file (no GameBoy Advance ROM is larger than 32 MiB)";
    // Tested first because a value held at kOffsetBeyondRange has lost its real size, and a
    // printed range would be wrong.
    if (span.offset >= kOffsetBeyondRange) return table + " at 2 GiB or beyond" + outside;
    const std::string at = " at " + OffsetText(span.start) + " to " + OffsetText(span.end - 1);
    // Judged by the start, not by the offset: name offset 200 is refused because its table starts
    // at 187, while a data offset of 192 passes.
    if (span.start < kRomHeaderEnd) return table + at + ", inside the ROM header (its first 192 bytes)";
    // The end is exclusive, so a table whose last byte is the last byte of a 32 MiB ROM still
    // passes.
    if (span.end > kMaxRomSize) return table + at + outside;
    return std::nullopt;
}

} // namespace

void CheckIsRomFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw EditorError("'" + path + "' is not a ROM file (it is a folder, a pipe or a device).");
}

RomHeader ReadRomHeader(const SaveLoadModul& rom)
{
    return ReadRomHeader(PathSource(rom));
}

RomHeader ReadRomHeader(const RomSource& rom)
{
    CheckIsRomFile(rom.path());
    const std::int64_t size = rom.Size();
    // 176 is the end of the four code bytes at 172, so a file that passes holds a whole game code.
    if (size < kHeaderSize)
        throw EditorError("The file '" + rom.path() + "' is too short to be a GameBoy Advance ROM (" +
                          std::to_string(size) + " bytes).");
    // A file too short to hold the revision byte cannot hold the tables either; call it 0 and
    // let the table check speak.
    const std::string bytes = rom.Read(kGameCodeOffset, kRevisionOffset - kGameCodeOffset + 1, true);
    if (bytes.size() < 4) throw EditorError("The file '" + rom.path() + "' changed while it was read.");
    RomHeader header;
    header.gameCode = bytes.substr(0, 4);
    // The read covers 172 to 188, 17 bytes, and the revision is the last of them. A file of 180
    // bytes yields 8, whose last byte is something else, so the revision stays 0.
    if (bytes.size() > static_cast<std::size_t>(kRevisionOffset - kGameCodeOffset))
        header.revision = static_cast<std::uint8_t>(bytes.back());
    return header;
}

bool IsValidGameCode(std::string_view code) noexcept
{
    if (code.size() != 4) return false;
    // Plain range comparisons keep the locale out of it: "AB1C" passes, "ab1c" does not.
    for (const char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string UserProfileFolder(const char* xdgDataHome, const char* home)
{
    const std::string data = UserDataFolder(xdgDataHome, home);
    // An empty base stays empty; with the folder appended it would become a path from the root
    // directory.
    return data.empty() ? data : data + "/" + kProfileFolder;
}

std::vector<std::string> ProfileFolders(const std::string& programDir)
{
    std::vector<std::string> folders;
    std::string user = UserProfileFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (!user.empty()) folders.push_back(std::move(user));
    // The program's folder has to stay last: ProfileShownName takes the last folder for the
    // program's own.
    folders.push_back(programDir + "/" + kProfileFolder);
    return folders;
}

std::string FindProfile(const std::vector<std::string>& folders, const std::string& gameCode)
{
    if (!IsValidGameCode(gameCode)) return {};
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + gameCode + ".ini";
        // The first match wins as a whole file, so a user's profile hides the program's one for
        // the same code; keys missing from it are not looked up in the other.
        if (FileExists(path)) return path;
    }
    return {};
}

std::optional<std::int64_t> ParseWideOffsetValue(std::string_view text) noexcept
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    int base = 10;
    if (text.size() >= 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Catches an empty text, one of blanks alone, and a bare "&H".
    if (text.empty()) return std::nullopt;
    // Held at 2^31 at most after each digit, so the next step stays below 2^36 and cannot
    // overflow, however long the text is. "&H1F4" goes 1, 31, 500.
    std::int64_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        // Checked for characters after the cap is reached too, so a huge number with a stray
        // letter gives nothing rather than kOffsetBeyondRange. Signs, inner blanks and hex digits
        // without "&H" end here as well.
        if (digit < 0) return std::nullopt;
        // Leading zeros are harmless; a value past 2 GiB is held there, far outside any ROM.
        value = std::min<std::int64_t>(value * base + digit, kOffsetBeyondRange);
    }
    return value;
}

std::optional<std::int32_t> ParseOffsetValue(std::string_view text) noexcept
{
    const auto value = ParseWideOffsetValue(text);
    // kOffsetBeyondRange is one above this limit, so capped values are refused here and never
    // reach the narrowing cast.
    if (!value || *value > 0x7FFFFFFF) return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

std::string ProfileShownName(const std::vector<std::string>& folders, const std::string& profilePath)
{
    // rfind from position 0 is a prefix test. The added slash keeps a folder "/x/ini" from
    // matching a path in "/x/ini2". With a single folder there is no second copy to tell apart,
    // and the file name is enough.
    if (folders.size() > 1 && profilePath.rfind(folders.back() + "/", 0) != 0) return profilePath;
    return FileNameOf(profilePath);
}

TableOffsets ReadProfileOffsets(cInifile& reader, const std::string& profilePath, std::uint8_t revision,
                                const std::string& shownName)
{
    const std::string name = shownName.empty() ? FileNameOf(profilePath) : shownName;
    struct stat st {};
    const bool found = ::stat(profilePath.c_str(), &st) == 0;
    if (found && !S_ISREG(st.st_mode))
        throw EditorError("The game profile '" + name + "' is not a plain file.", kOffsetErrorTitle);
    // Looked at before anything is read: no profile is anywhere near that size.
    if (found && st.st_size > kMaxProfileSize)
        throw EditorError("The game profile '" + name + "' is damaged: it is " + std::to_string(st.st_size) +
                              " bytes long, and a profile is never over 1 MiB.",
                          kOffsetErrorTitle);
    const std::string revisionKey = "rev" + std::to_string(revision);
    std::string usedKey;
    // Reads one section. Path, section and key are set anew on each call because the reader keeps
    // them between calls, and the key may still be "offset" from the previous section.
    const auto read = [&](const char* section) {
        reader.setPath(profilePath);
        reader.setSection(section);
        reader.setKey(revisionKey);
        std::string value = reader.Value();
        if (value.empty()) {
            reader.setKey("offset");
            value = reader.Value();
        }
        // Whichever key was set last is the one that gave the value.
        usedKey = reader.Key();
        const std::string where = "The game profile '" + name + "', section [" + section + "]";
        if (value.empty())
            throw EditorError(where + ", has no value for the key 'offset'.", kOffsetErrorTitle);
        // A value that fills the reader's whole buffer may have been cut: what is left of it
        // could name any offset.
        if (value.size() >= kProfileValueMax)
            throw EditorError(where + ", holds a value too long to be read whole (" +
                                  std::to_string(kProfileValueMax) +
                                  " characters or more). The profile is damaged.",
                              kOffsetErrorTitle);
        const auto offset = ParseWideOffsetValue(value);
        if (!offset)
            throw EditorError(where + ", holds '" + value +
                                  "', which is not a whole number from 0 up (decimal, or &H and hex digits).",
                              kOffsetErrorTitle);
        // The two sections place their tables differently: the name value points at attack 1, 13
        // bytes into its table, the data value at the start.
        const bool names = std::string_view(section) == "Nameoffset";
        if (const auto problem = SpanProblem(names ? NameTableSpan(*offset) : DataTableSpan(*offset)))
            throw EditorError(where + ", puts " + *problem + ". The profile is damaged or not for this game.",
                              kOffsetErrorTitle);
        // The cast loses nothing, since SpanProblem has refused whatever reaches beyond 32 MiB.
        return static_cast<std::int32_t>(*offset);
    };
    TableOffsets offsets;
    offsets.nameOffset = read("Nameoffset");
    // Copied before the second read, which overwrites usedKey.
    offsets.nameKey = usedKey;
    offsets.dataOffset = read("Dataoffset");
    offsets.dataKey = usedKey;
    return offsets;
}

RomProbe ProbeRom(const SaveLoadModul& rom, const std::vector<std::string>& profileFolders, cInifile& reader)
{
    return ProbeRom(PathSource(rom), profileFolders, reader);
}

RomProbe ProbeRom(const RomSource& rom, const std::vector<std::string>& profileFolders, cInifile& reader)
{
    RomProbe probe;
    // Has to come first: the game code names the profile file, and the revision selects the key
    // read from it.
    probe.header = ReadRomHeader(rom);
    probe.profilePath = FindProfile(profileFolders, probe.header.gameCode);
    probe.hasProfile = !probe.profilePath.empty();
    // The offsets are still 0 here and trusted is false; a caller must look at hasProfile before
    // using them.
    if (!probe.hasProfile) return probe;
    probe.offsets = ReadProfileOffsets(reader, probe.profilePath, probe.header.revision,
                                       ProfileShownName(profileFolders, probe.profilePath));
    ProbeTables(rom, probe);
    return probe;
}

void ProbeTables(const RomSource& rom, RomProbe& probe)
{
    probe.fileSize = rom.Size();
    // Comes before the reads below, so that the name table is read at a place known to lie inside
    // the file.
    CheckTablesInside(probe.fileSize, probe.offsets);
    probe.namesLookRight = NameTableLooksRight(ReadNameTable(rom, probe.offsets.nameOffset));
    // References are counted to the table's first entry, 13 bytes before the offset the profile
    // gives. Passing nameOffset itself would count pointers to attack 1's entry instead.
    const auto references = rom.CountReferences(std::int64_t{probe.offsets.nameOffset} - kNameEntrySize,
                                                probe.offsets.dataOffset);
    probe.nameReferences = references[0];
    probe.dataReferences = references[1];
    // All three conditions are needed. When this is false, RomSession::Load consults the locator
    // and may question the user.
    probe.trusted = probe.namesLookRight && probe.nameReferences >= kMinReferences &&
                    probe.dataReferences >= kMinReferences;
}

void CheckTablesInside(std::int64_t fileSize, const TableOffsets& offsets)
{
    // Repeats the check made on profile values because offsets given by hand reach this function
    // without passing through ReadProfileOffsets.
    for (const TableSpan& span : {NameTableSpan(offsets.nameOffset), DataTableSpan(offsets.dataOffset)})
        if (const auto problem = SpanProblem(span)) throw EditorError("The offsets put " + *problem + ".");
    // One past the last byte, so a table may end exactly at the end of the file: data offset 1000
    // gives 5260, which fits a file of 5260 bytes but not one of 5259.
    const std::int64_t nameEnd =
        std::int64_t{offsets.nameOffset} + std::int64_t{kAttackCount} * kNameEntrySize;
    const std::int64_t dataEnd =
        std::int64_t{offsets.dataOffset} + std::int64_t{kAttackEntries} * kRecordSize;
    const std::string size = " the ROM file (" + std::to_string(fileSize) + " bytes).";
    if (nameEnd > fileSize)
        throw EditorError("The attack name table (" + OffsetText(offsets.nameOffset) + " to " +
                          OffsetText(nameEnd - 1) + ") does not lie inside" + size);
    if (dataEnd > fileSize)
        throw EditorError("The attack data table (" + OffsetText(offsets.dataOffset) + " to " +
                          OffsetText(dataEnd - 1) + ") does not lie inside" + size);
}

std::string ReadNameTable(const RomSource& rom, std::int32_t nameOffset)
{
    return rom.Read(nameOffset, std::int64_t{kAttackCount} * kNameEntrySize);
}

std::string ReadNameTable(const SaveLoadModul& rom, std::int32_t nameOffset)
{
    return ReadNameTable(PathSource(rom), nameOffset);
}

bool NameEntryLooksRight(std::string_view entry) noexcept
{
    const auto end = entry.find('\xFF');
    // Without FF the name would run on into the next entry, and FF in first place means an empty
    // name. Since the terminator must fit in the 13 bytes, a name has at most 12.
    if (end == std::string_view::npos || end == 0) return false;
    // Three letters, FF and nine 00 bytes pass; a letter after the FF fails the entry.
    for (std::size_t k = end + 1; k < entry.size(); ++k)
        if (entry[k] != '\x00' && entry[k] != '\xFF') return false;
    return true;
}

int WellFormedNameEntries(std::string_view tableBytes) noexcept
{
    int good = 0;
    // A partial entry at the end is left out: 30 bytes count as two entries.
    for (std::size_t entry = 0; entry + kNameEntrySize <= tableBytes.size(); entry += kNameEntrySize)
        good += NameEntryLooksRight(tableBytes.substr(entry, kNameEntrySize)) ? 1 : 0;
    return good;
}

bool NameTableLooksRight(std::string_view tableBytes) noexcept
{
    // The threshold is 354 x 95 = 33630, so 337 good entries pass and 336 do not; up to 17 odd
    // ones are tolerated. Bytes cut short lower the count, as the total stays 354.
    return MostAttacksWellFormed(WellFormedNameEntries(tableBytes));
}

OffsetTable NameOffsetTable(std::int32_t nameOffset) noexcept
{
    OffsetTable table{};
    // Starts at 1 because nameOffset belongs to attack 1: from 1000, attack 2 is at 1013 and
    // attack 354 at 5589. Entry 0 keeps its 0 and must not be used as an address.
    for (int i = 1; i < kAttackEntries; ++i)
        table[i] = static_cast<std::int32_t>(std::int64_t{nameOffset} + std::int64_t{i - 1} * kNameEntrySize);
    return table;
}

OffsetTable DataOffsetTable(std::int32_t dataOffset) noexcept
{
    OffsetTable table{};
    // Attack 0 has a record, so the index is used as it is: from 2000, attack 3 is at 2036.
    for (int i = 0; i < kAttackEntries; ++i)
        table[i] = static_cast<std::int32_t>(std::int64_t{dataOffset} + std::int64_t{i} * kRecordSize);
    return table;
}

std::string ReadAttackName(const RomSource& rom, std::int32_t nameOffset)
{
    // As ReadTextBytes reads a text: one window of at most 50 bytes, up to the terminator FF.
    const std::string window = rom.Read(nameOffset, 50, true);
    // With no FF in the window, find gives npos and the whole window is decoded. The window is
    // longer than a 13-byte entry, so a name that lacks its terminator shows text from the entries
    // after it.
    return DecodeText(std::string_view(window).substr(0, window.find('\xFF')), 0);
}

std::string ReadAttackName(const SaveLoadModul& rom, std::int32_t nameOffset)
{
    return ReadAttackName(PathSource(rom), nameOffset);
}

std::vector<std::string> ReadAttackNames(const SaveLoadModul& rom, const OffsetTable& nameOffsets)
{
    return ReadAttackNames(PathSource(rom), nameOffsets);
}

std::vector<std::string> ReadAttackNames(const RomSource& rom, const OffsetTable& nameOffsets)
{
    std::vector<std::string> names;
    names.reserve(kAttackCount);
    // The result starts with attack 1, so attack n is at index n - 1; RomSession relies on that
    // when it replaces a single name.
    for (int i = 1; i < kAttackEntries; ++i)
        names.push_back(ReadAttackName(rom, nameOffsets[i]));
    return names;
}

} // namespace orvandel
