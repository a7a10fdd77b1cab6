// ROM images built to order (a header with game code and revision, a name table and a data
// table at chosen offsets) and program folders with the settings lists and a profile folder.
#pragma once

#include "tempdir.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Plain letters, digits and blanks in the games' Latin character set (A = BB, a = D5, 0 = A1,
// blank = 00). Anything else is a test's own mistake and throws.
[[nodiscard]] std::string GameText(std::string_view ascii);

struct RomLayout {
    std::string gameCode = "BPEE";
    std::uint8_t revision = 0;
    std::int64_t size = 0x8000;
    std::int32_t nameOffset = 0x1000; // name entry of attack 1
    std::int32_t dataOffset = 0x3000; // record of attack 0
    unsigned seed = 7;                // the filler bytes everywhere else
    // As a game holds them: 12 aligned words pointing at each table (at entry 0 of the names,
    // at record 0), in the first stretch after the header clear of the tables, and a
    // well-formed entry 0. false gives the image without them, which nothing points into.
    bool pointerWords = true;
    // Records as the games hold them (see GameRecord), so that the locator takes the table for one.
    bool gameRecords = false;
    // A hack's repointing: the tables again at these offsets (entry of attack 1, record 0) and the
    // pointer words aimed there; -1 leaves them where they are. The old tables stay unless
    // wipeOldTables fills them with 00.
    std::int32_t movedNameOffset = -1;
    std::int32_t movedDataOffset = -1;
    bool wipeOldTables = false;
};

inline constexpr int kFixturePointers = 12; // pointer words to each table

inline constexpr int kFixtureEffects = 20;
inline constexpr int kFixtureTargets = 8;

// The name the fixture gives attack i (1..354): "Move <i>".
[[nodiscard]] std::string FixtureName(int attack);

// The 12 bytes the fixture gives the record of attack i (0..354): effect i % 20, power i % 256,
// type i % 18, accuracy (7i) % 101, PP i % 41, target i % 8; bytes 5 and 7..11 filler.
[[nodiscard]] std::string FixtureRecord(int attack, unsigned seed = 7);

// A record as the games hold one: record 0 all zero; else effect i % 20, power i % 256, type
// i % 18, accuracy (7i) % 101, PP 1 + i % 40, target 0, 1, 2 or 4 (i % 4), bytes 5, 7 and 8
// filler, bytes 9..11 zero.
[[nodiscard]] std::string GameRecord(int attack, unsigned seed = 7);

// The record that MakeRom writes for attack i: FixtureRecord or GameRecord.
[[nodiscard]] std::string RecordOf(const RomLayout& romLayout, int attack);

// Filler bytes, the header fields, 354 name entries (FixtureName in game text, FF, 00 up to
// 13 bytes) and 355 records, and the pointer words, moved tables and wiped copies that
// romLayout asks for. Tables that would not fit are cut at the end of the image.
[[nodiscard]] std::string MakeRom(const RomLayout& romLayout);

// The 355 name entries (entry 0 "-") and the 355 records as MakeRom writes them.
[[nodiscard]] std::string NameTableBytes();
[[nodiscard]] std::string DataTableBytes(const RomLayout& romLayout);

// The four bytes of an aligned word that points at a ROM offset (0x08000000 + offset, little-endian).
[[nodiscard]] std::string PointerWord(std::int64_t offset);
// count such words pointing at target, one in every 8 bytes from at, as a literal pool holds them.
void PutPointerWords(std::string& rom, std::int64_t at, std::int64_t target, int count);

// Where MakeRom put its pointer words (-1: nowhere, the image had no room clear of the tables).
[[nodiscard]] std::int64_t PointerWordsAt(const RomLayout& romLayout);

// Offsets of an attack's name entry and record in an image made from romLayout.
[[nodiscard]] std::int64_t NameEntryAt(const RomLayout& romLayout, int attack);
[[nodiscard]] std::int64_t RecordAt(const RomLayout& romLayout, int attack);

// Overwrites bytes of an image in place (the image must be long enough).
void Put(std::string& rom, std::int64_t offset, std::string_view bytes);

// The usual profile text for romLayout's two offsets, in "&H" hex for names and decimal for data.
[[nodiscard]] std::string ProfileText(const RomLayout& romLayout);

// The description the fixture gives attack i (1..354): "Text <i>", a line break, "Line two".
[[nodiscard]] std::string FixtureDescription(int attack);
// Its bytes in game text, the break as FE, and the end mark FF.
[[nodiscard]] std::string FixtureDescriptionBytes(int attack);

// A description table put into an image: 354 pointer words at table aimed at the fixture's
// descriptions, which lie back to back from textsAt; one aligned word at referenceAt points at
// the table (none when -1). Returns where each text went (attack 1 first).
std::vector<std::int64_t> PutDescriptions(std::string& rom, std::int64_t table, std::int64_t textsAt,
                                          std::int64_t referenceAt);

// A program folder in a temporary folder: Effects.dat ("Effect 0".."Effect 19") and
// Targets.dat ("Target 0".."Target 7") with CR LF line ends, and ini/ with no profiles.
class ProgramFolder {
public:
    ProgramFolder();

    [[nodiscard]] std::string path() const { return dir_.path().string(); }
    [[nodiscard]] std::string file(std::string_view name) const { return dir_.file(name); }
    [[nodiscard]] std::string profile(std::string_view gameCode) const;

    void WriteProfile(std::string_view gameCode, std::string_view text) const;
    // Writes a ROM image into the folder and returns its path.
    std::string WriteRom(std::string_view name, std::string_view bytes) const;

private:
    TempDir dir_;
};

} // namespace testsupport
