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
};

inline constexpr int kFixtureEffects = 20;
inline constexpr int kFixtureTargets = 8;

// The name the fixture gives attack i (1..354): "Move <i>".
[[nodiscard]] std::string FixtureName(int attack);

// The 12 bytes the fixture gives the record of attack i (0..354): effect i % 20, power i % 256,
// type i % 18, accuracy (7i) % 101, PP i % 41, target i % 8; bytes 5 and 7..11 filler.
[[nodiscard]] std::string FixtureRecord(int attack, unsigned seed = 7);

// Filler bytes, the header fields, 354 name entries (FixtureName in game text, FF, 00 up to
// 13 bytes) and 355 records. Tables that would not fit are cut at the end of the image.
[[nodiscard]] std::string MakeRom(const RomLayout& romLayout);

// Offsets of an attack's name entry and record in an image made from romLayout.
[[nodiscard]] std::int64_t NameEntryAt(const RomLayout& romLayout, int attack);
[[nodiscard]] std::int64_t RecordAt(const RomLayout& romLayout, int attack);

// Overwrites bytes of an image in place (the image must be long enough).
void Put(std::string& rom, std::int64_t offset, std::string_view bytes);

// The usual profile text for romLayout's two offsets, in "&H" hex for names and decimal for data.
[[nodiscard]] std::string ProfileText(const RomLayout& romLayout);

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
