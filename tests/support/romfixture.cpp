// ROM images and program folders for the editor's tests.
#include "romfixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

// Each range maps by its distance from the first character, so "Move 1" becomes C7 E3 EA D9 00 A2.
// No end mark is added; callers append FF themselves.
std::string GameText(std::string_view ascii)
{
    std::string bytes;
    for (const char c : ascii) {
        if (c >= 'A' && c <= 'Z')
            bytes.push_back(static_cast<char>(0xBB + (c - 'A')));
        else if (c >= 'a' && c <= 'z')
            bytes.push_back(static_cast<char>(0xD5 + (c - 'a')));
        else if (c >= '0' && c <= '9')
            bytes.push_back(static_cast<char>(0xA1 + (c - '0')));
        else if (c == ' ')
            bytes.push_back('\0');
        else
            throw std::invalid_argument("GameText knows no '" + std::string(1, c) + "'");
    }
    return bytes;
}

std::string FixtureName(int attack)
{
    return "Move " + std::to_string(attack);
}

std::string FixtureRecord(int attack, unsigned seed)
{
    // Attack numbers stay below 1000, so no two pairs of seed and attack share a pattern seed. The
    // bytes not set below keep this filler.
    std::string record = PatternBytes(12, seed * 1000 + static_cast<unsigned>(attack));
    const auto set = [&record](int k, int v) { record[static_cast<std::size_t>(k)] = static_cast<char>(v); };
    set(0, attack % kFixtureEffects);
    set(1, attack % 256);
    set(2, attack % 18);
    set(3, (7 * attack) % 101);
    set(4, attack % 41);
    set(6, attack % kFixtureTargets);
    return record;
}

std::string GameRecord(int attack, unsigned seed)
{
    if (attack == 0) return std::string(12, '\0');
    std::string record = FixtureRecord(attack, seed);
    constexpr int kTargets[] = {0, 1, 2, 4};
    // PP runs from 1 to 40 and is never 0: attack 41 gets 2 here, where FixtureRecord gives it 0.
    record[4] = static_cast<char>(1 + attack % 40);
    // Attack 7 picks index 3 and so target 4, where FixtureRecord would store 7.
    record[6] = static_cast<char>(kTargets[attack % 4]);
    record.replace(9, 3, 3, '\0');
    return record;
}

std::string RecordOf(const RomLayout& romLayout, int attack)
{
    return romLayout.gameRecords ? GameRecord(attack, romLayout.seed) : FixtureRecord(attack, romLayout.seed);
}

std::int64_t NameEntryAt(const RomLayout& romLayout, int attack)
{
    // The offset belongs to attack 1, hence the minus one: with names at 0x1000, attack 3 lies at
    // 0x101A and entry 0 would begin 13 bytes before the table. Moved tables are not considered.
    return romLayout.nameOffset + std::int64_t{13} * (attack - 1);
}

std::int64_t RecordAt(const RomLayout& romLayout, int attack)
{
    // Records count from attack 0, so nothing is subtracted: with data at 0x3000, attack 3 lies at
    // 0x3024.
    return romLayout.dataOffset + std::int64_t{12} * attack;
}

void Put(std::string& rom, std::int64_t offset, std::string_view bytes)
{
    // The size is made signed so that the comparison also works for negative offsets. Without the
    // check a write across the end would lengthen the image.
    if (offset < 0 ||
        offset + static_cast<std::int64_t>(bytes.size()) > static_cast<std::int64_t>(rom.size()))
        throw std::out_of_range("Put outside the image");
    rom.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
}

namespace {

void PutCut(std::string& rom, std::int64_t offset, std::string_view bytes)
{
    const auto size = static_cast<std::int64_t>(rom.size());
    // A start at or past the end writes nothing, and a longer text is cut to the room left. A
    // negative offset still throws, in Put.
    if (offset >= size) return;
    const auto room = static_cast<std::size_t>(size - offset);
    Put(rom, offset, bytes.substr(0, std::min(room, bytes.size())));
}

} // namespace

std::string NameTableBytes()
{
    std::string table = std::string("\xAE\xFF") + std::string(11, '\0'); // "-", as the games have it
    for (int i = 1; i <= 354; ++i) {
        // The longest name, "Move 354", takes 8 bytes and its end mark a ninth, so the resize to
        // 13 only pads and never cuts.
        std::string entry = GameText(FixtureName(i)) + '\xFF';
        entry.resize(13, '\0');
        table += entry;
    }
    return table;
}

std::string DataTableBytes(const RomLayout& romLayout)
{
    std::string table;
    for (int i = 0; i <= 354; ++i)
        table += RecordOf(romLayout, i);
    return table;
}

std::string PointerWord(std::int64_t offset)
{
    // Offset 0x3000 becomes the word 0x08003000, stored as 00 30 00 08.
    const auto w = static_cast<std::uint32_t>(0x08000000 + offset);
    std::string bytes(4, '\0');
    for (int k = 0; k < 4; ++k)
        bytes[static_cast<std::size_t>(k)] = static_cast<char>((w >> (8 * k)) & 0xFF);
    return bytes;
}

void PutPointerWords(std::string& rom, std::int64_t at, std::int64_t target, int count)
{
    // The step of 8 leaves every second word free, which lets MakeRom fit the words for the other
    // table in between, starting 4 bytes later.
    for (int k = 0; k < count; ++k)
        Put(rom, at + 8 * k, PointerWord(target));
}

namespace {

constexpr std::int64_t kHeaderEnd = 0xC0;
// 12 pairs of words make 96 bytes.
constexpr std::int64_t kPointerStretch = kFixturePointers * 8; // both tables' words, interleaved

// A half-open range: from belongs to it, to is the first offset after it.
struct Span {
    std::int64_t from, to;
};

std::int32_t LiveNameOffset(const RomLayout& l)
{
    // Only a negative value means not moved; 0 counts as a real offset.
    return l.movedNameOffset >= 0 ? l.movedNameOffset : l.nameOffset;
}

std::int32_t LiveDataOffset(const RomLayout& l)
{
    return l.movedDataOffset >= 0 ? l.movedDataOffset : l.dataOffset;
}

// Both tables (entry 0 included) where they are and where they were moved to.
std::vector<Span> TableSpans(const RomLayout& l)
{
    // The names start 13 bytes early to take in entry 0, which makes 355 entries, as many as there
    // are records.
    std::vector<Span> spans = {{l.nameOffset - 13, l.nameOffset + 354 * 13},
                               {l.dataOffset, l.dataOffset + 355 * 12}};
    if (l.movedNameOffset >= 0) spans.push_back({l.movedNameOffset - 13, l.movedNameOffset + 354 * 13});
    if (l.movedDataOffset >= 0) spans.push_back({l.movedDataOffset, l.movedDataOffset + 355 * 12});
    return spans;
}

bool Clear(const std::vector<Span>& spans, Span s)
{
    // Ranges that merely touch do not overlap, so pointer words may start right where a table
    // ends.
    for (const Span& t : spans)
        if (s.from < t.to && t.from < s.to) return false;
    return true;
}

} // namespace

std::int64_t PointerWordsAt(const RomLayout& romLayout)
{
    if (!romLayout.pointerWords) return -1;
    const std::vector<Span> spans = TableSpans(romLayout);
    // The start is a multiple of 4 and so is each step, which keeps the words aligned. The jump
    // past a table rounds its end up to a multiple of 4 and takes off 4, because the loop adds it
    // again: a table ending at 0x21FA gives 0x21F8, and the search goes on at 0x21FC.
    for (std::int64_t at = kHeaderEnd; at + kPointerStretch <= romLayout.size; at += 4) {
        if (Clear(spans, {at, at + kPointerStretch})) return at;
        // Past a table that is in the way at once, not word by word.
        for (const Span& t : spans)
            if (at < t.to && t.from < at + kPointerStretch) at = std::max(at, (t.to + 3) / 4 * 4 - 4);
    }
    return -1;
}

std::string MakeRom(const RomLayout& romLayout)
{
    // Filler goes in first and everything else is laid over it; where two pieces overlap, the
    // later one wins.
    std::string rom = PatternBytes(static_cast<std::size_t>(romLayout.size), romLayout.seed);
    PutCut(rom, 172, romLayout.gameCode.substr(0, 4));
    PutCut(rom, 0xBC, std::string(1, static_cast<char>(romLayout.revision)));
    const std::string names = NameTableBytes();
    const std::string records = DataTableBytes(romLayout);
    // The first 13 bytes are entry 0, which is left out because nameOffset is where attack 1
    // belongs.
    PutCut(rom, romLayout.nameOffset, names.substr(13));
    PutCut(rom, romLayout.dataOffset, records);
    // Without pointer words the moved offsets and the wipe have no effect either.
    if (!romLayout.pointerWords) return rom;

    const std::vector<Span> spans = TableSpans(romLayout);
    // Entry 0 lies just before the names, where it could hit the header or a record table. In that
    // case it is left out, so that those bytes stay intact.
    const auto putEntry0 = [&](std::int64_t nameOffset) {
        const Span entry0{nameOffset - 13, nameOffset};
        const bool clearOfRecords =
            Clear({{romLayout.dataOffset, romLayout.dataOffset + 355 * 12}}, entry0) &&
            (romLayout.movedDataOffset < 0 ||
             Clear({{romLayout.movedDataOffset, romLayout.movedDataOffset + 355 * 12}}, entry0));
        if (entry0.from >= kHeaderEnd && clearOfRecords) PutCut(rom, entry0.from, names.substr(0, 13));
    };
    putEntry0(romLayout.nameOffset);
    if (romLayout.movedNameOffset >= 0 || romLayout.movedDataOffset >= 0) {
        if (romLayout.wipeOldTables) {
            // The wipe includes entry 0 but never reaches below 0xC0, so the game code and
            // revision survive.
            const std::int64_t from = std::max<std::int64_t>(kHeaderEnd, romLayout.nameOffset - 13);
            // If the table ended before the header does, the length would be negative and turn
            // into a huge count.
            if (romLayout.nameOffset + 354 * 13 > from)
                PutCut(rom, from,
                       std::string(static_cast<std::size_t>(romLayout.nameOffset + 354 * 13 - from), '\0'));
            PutCut(rom, romLayout.dataOffset, std::string(355 * 12, '\0'));
        }
        // The moved tables are written after the wipe, so one that overlaps an old table is not
        // zeroed.
        if (romLayout.movedNameOffset >= 0) {
            PutCut(rom, romLayout.movedNameOffset, names.substr(13));
            putEntry0(romLayout.movedNameOffset);
        }
        if (romLayout.movedDataOffset >= 0) PutCut(rom, romLayout.movedDataOffset, records);
    }
    // Tests find the words through the same search, so both agree on the place. A negative result
    // leaves the image without any.
    const std::int64_t at = PointerWordsAt(romLayout);
    if (at >= 0) {
        // The name words aim at entry 0, 13 bytes before attack 1, while the data words aim
        // straight at record 0.
        PutPointerWords(rom, at, LiveNameOffset(romLayout) - 13, kFixturePointers);
        PutPointerWords(rom, at + 4, LiveDataOffset(romLayout), kFixturePointers);
    }
    return rom;
}

std::string FixtureDescription(int attack)
{
    return "Text " + std::to_string(attack) + "\r\nLine two";
}

std::string FixtureDescriptionBytes(int attack)
{
    // The two lines are converted separately because GameText would throw on the line break.
    // Attack 1 takes 6 + 1 + 8 + 1 = 16 bytes.
    return GameText("Text " + std::to_string(attack)) + '\xFE' + GameText("Line two") + '\xFF';
}

std::vector<std::int64_t> PutDescriptions(std::string& rom, std::int64_t table, std::int64_t textsAt,
                                          std::int64_t referenceAt)
{
    std::vector<std::int64_t> at;
    // Texts follow each other without padding, so their starts need not be aligned: attack 10
    // begins 144 bytes in and, with its 17 bytes, puts attack 11 at 161.
    std::int64_t next = textsAt;
    for (int i = 1; i <= 354; ++i) {
        const std::string bytes = FixtureDescriptionBytes(i);
        Put(rom, next, bytes);
        // The table has no slot for attack 0; its first word belongs to attack 1.
        Put(rom, table + 4 * (i - 1), PointerWord(next));
        at.push_back(next);
        next += static_cast<std::int64_t>(bytes.size());
    }
    if (referenceAt >= 0) Put(rom, referenceAt, PointerWord(table));
    return at;
}

std::string ProfileText(const RomLayout& romLayout)
{
    char hex[16];
    // The default layout gives &H1000 for the names and 12288 for the data, so a reader of
    // profiles meets both notations.
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(romLayout.nameOffset));
    return "[Nameoffset]\r\noffset=&H" + std::string(hex) +
           "\r\n[Dataoffset]\r\noffset=" + std::to_string(romLayout.dataOffset) + "\r\n";
}

ProgramFolder::ProgramFolder()
{
    std::string effects;
    for (int i = 0; i < kFixtureEffects; ++i)
        effects += "Effect " + std::to_string(i) + "\r\n";
    std::string targets;
    for (int i = 0; i < kFixtureTargets; ++i)
        targets += "Target " + std::to_string(i) + "\r\n";
    WriteFile(file("Effects.dat"), effects);
    WriteFile(file("Targets.dat"), targets);
    std::filesystem::create_directory(dir_.path() / "ini");
}

std::string ProgramFolder::profile(std::string_view gameCode) const
{
    // This only builds the path; the profile need not exist.
    return (dir_.path() / "ini" / (std::string(gameCode) + ".ini")).string();
}

void ProgramFolder::WriteProfile(std::string_view gameCode, std::string_view text) const
{
    WriteFile(profile(gameCode), text);
}

std::string ProgramFolder::WriteRom(std::string_view name, std::string_view bytes) const
{
    const std::string path = file(name);
    WriteFile(path, bytes);
    return path;
}

} // namespace testsupport
