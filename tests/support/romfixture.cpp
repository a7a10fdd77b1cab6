// ROM images and program folders for the editor's tests.
#include "romfixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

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

std::int64_t NameEntryAt(const RomLayout& romLayout, int attack)
{
    return romLayout.nameOffset + std::int64_t{13} * (attack - 1);
}

std::int64_t RecordAt(const RomLayout& romLayout, int attack)
{
    return romLayout.dataOffset + std::int64_t{12} * attack;
}

void Put(std::string& rom, std::int64_t offset, std::string_view bytes)
{
    if (offset < 0 ||
        offset + static_cast<std::int64_t>(bytes.size()) > static_cast<std::int64_t>(rom.size()))
        throw std::out_of_range("Put outside the image");
    rom.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
}

namespace {

void PutCut(std::string& rom, std::int64_t offset, std::string_view bytes)
{
    const auto size = static_cast<std::int64_t>(rom.size());
    if (offset >= size) return;
    const auto room = static_cast<std::size_t>(size - offset);
    Put(rom, offset, bytes.substr(0, std::min(room, bytes.size())));
}

} // namespace

std::string MakeRom(const RomLayout& romLayout)
{
    std::string rom = PatternBytes(static_cast<std::size_t>(romLayout.size), romLayout.seed);
    PutCut(rom, 172, romLayout.gameCode.substr(0, 4));
    PutCut(rom, 0xBC, std::string(1, static_cast<char>(romLayout.revision)));
    for (int i = 1; i <= 354; ++i) {
        std::string entry = GameText(FixtureName(i)) + '\xFF';
        entry.resize(13, '\0');
        PutCut(rom, NameEntryAt(romLayout, i), entry);
    }
    for (int i = 0; i <= 354; ++i)
        PutCut(rom, RecordAt(romLayout, i), FixtureRecord(i, romLayout.seed));
    return rom;
}

std::string ProfileText(const RomLayout& romLayout)
{
    char hex[16];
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
