// The shipped game profiles: which games they cover, how they are written, and that their
// figures find the name and data tables of a ROM laid out at the known offsets.
#include "cinifile.h"
#include "datafiles.h"
#include "descriptions.h"
#include "romfixture.h"
#include "saveloadmodul.h"
#include "tempdir.h"
#include "textmodule.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>

using datatest::CrLfProblem;
using datatest::DataPath;
using namespace orvandel;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

constexpr int kNames = 354;   // attacks 1..354 have names
constexpr int kRecords = 355; // attacks 0..354 have records

// nameOffset is where the name of attack 1 starts, one 13-byte slot past the start of the table,
// while dataOffset is where record 0 starts. The two therefore count from different attacks.
struct Figures {
    std::string key; // "offset" for revision 0, "revN" for a revision with tables of its own
    std::int32_t nameOffset;
    std::int32_t dataOffset;
};

// checkedAgainstBuild decides which statement of origin the profile's header must carry; the
// figures are tested the same way either way.
struct Profile {
    std::string code;
    bool checkedAgainstBuild;
    std::vector<Figures> figures;
};

// Built on the first call and shared by the tests. The first figures of each game are those of
// revision 0. AXVE and AXPE list rev1 and rev2 separately although their figures are equal,
// because both differ from revision 0.
const std::vector<Profile>& ExpectedProfiles()
{
    static const std::vector<Profile> profiles = {
        {"BPEE", true, {{"offset", 0x319789, 0x31C898}}},
        {"BPRE", true, {{"offset", 0x2470A1, 0x250C04}, {"rev1", 0x247111, 0x250C74}}},
        {"BPGE", true, {{"offset", 0x24707D, 0x250BE0}, {"rev1", 0x2470ED, 0x250C50}}},
        {"AXVE",
         true,
         {{"offset", 0x1F832D, 0x1FB12C}, {"rev1", 0x1F8345, 0x1FB144}, {"rev2", 0x1F8345, 0x1FB144}}},
        {"AXPE",
         true,
         {{"offset", 0x1F82BD, 0x1FB0BC}, {"rev1", 0x1F82D5, 0x1FB0D4}, {"rev2", 0x1F82D5, 0x1FB0D4}}},
        {"AXVD", true, {{"offset", 0x2052A9, 0x2080FC}}},
        {"AXPD", true, {{"offset", 0x20523D, 0x208090}}},
        {"BPRD", true, {{"offset", 0x246F71, 0x250B28}}},
        {"BPGD", true, {{"offset", 0x246F4D, 0x250B04}}},
        {"BPRF", true, {{"offset", 0x2414AD, 0x24B054}}},
        {"BPGF", true, {{"offset", 0x241489, 0x24B030}}},
        {"BPRI", true, {{"offset", 0x240145, 0x249CE4}}},
        {"BPGI", true, {{"offset", 0x240121, 0x249CC0}}},
        {"BPRS", true, {{"offset", 0x24280D, 0x24C3CC}}},
        {"BPGS", true, {{"offset", 0x2427E9, 0x24C3A8}}},
        {"BPEF", false, {{"offset", 0x3212B9, 0x324408}}},
        {"BPEI", false, {{"offset", 0x31914D, 0x31C298}}},
        {"AXVF", false, {{"offset", 0x200735, 0x203578}}},
        {"AXPF", false, {{"offset", 0x2006C5, 0x203508}}},
        {"AXVI", false, {{"offset", 0x1F9FC9, 0x1FCE04}}},
        {"AXPI", false, {{"offset", 0x1F9F59, 0x1FCD94}}},
        {"AXVS", false, {{"offset", 0x1FD04D, 0x1FFEA8}}},
        {"AXPS", false, {{"offset", 0x1FCFDD, 0x1FFE38}}},
    };
    return profiles;
}

// The description table of the games checked against builds, by key; no other profile has one.
const std::map<std::string, std::map<std::string, std::int64_t>>& ExpectedDescriptionTables()
{
    static const std::map<std::string, std::map<std::string, std::int64_t>> tables = {
        {"AXVE", {{"offset", 0x3C09D8}, {"rev1", 0x3C09F4}, {"rev2", 0x3C09F4}}},
        {"AXPE", {{"offset", 0x3C0A30}, {"rev1", 0x3C0A50}, {"rev2", 0x3C0A50}}},
        {"AXVD", {{"offset", 0x3CC978}}},
        {"AXPD", {{"offset", 0x3CC8E4}}},
        {"BPRE", {{"offset", 0x4886E8}, {"rev1", 0x488748}}},
        {"BPGE", {{"offset", 0x487FC4}, {"rev1", 0x488034}}},
        {"BPEE", {{"offset", 0x61C524}}},
    };
    return tables;
}

std::string ProfilePath(const std::string& code)
{
    return DataPath("ini/" + code + ".ini");
}

// This text does not have the "&H" form, so ParseAmpHex turns it into -1, which equals no expected
// figure.
constexpr const char* kMissing = "<missing>";

std::string ProfileValue(const std::string& code, const std::string& section, const std::string& key)
{
    cInifile ini;
    ini.setDefault(kMissing);
    ini.setPath(ProfilePath(code));
    ini.setSection(section);
    ini.setKey(key);
    return ini.Value();
}

// Returns the keys as a set, so tests can compare them without regard to their order in the
// profile.
std::set<std::string> SectionKeys(const std::string& code, const std::string& section)
{
    cInifile ini;
    ini.setPath(ProfilePath(code));
    ini.setSection(section);
    std::vector<std::string> keys;
    std::int32_t count = 0;
    ini.EnumerateCurrentSection(keys, count);
    std::set<std::string> result;
    // The keys are read from index 1 up to and including count; element 0 is not used.
    for (std::int32_t i = 1; i <= count; ++i)
        result.insert(keys[static_cast<std::size_t>(i)]);
    return result;
}

// "&H" and upper-case hex digits, as the profiles are written; -1 for anything else.
std::int64_t ParseAmpHex(const std::string& value)
{
    // The whole value must match, so lower-case digits, spaces or a missing "&H" give -1. Eight
    // digits at most always fit in 64 bits.
    static const std::regex form("&H[0-9A-F]{1,8}");
    if (!std::regex_match(value, form)) return -1;
    // Skips the two characters of "&H" and reads the rest in base 16: "&H319789" becomes 0x319789.
    return std::stoll(value.substr(2), nullptr, 16);
}

// A name the codec writes and reads back unchanged, different for every attack.
std::string SyntheticName(int attack)
{
    static const char* const stems[] = {"Brask", "Tivo", "Quell", "Morn", "Zephi", "Olt", "Grib"};
    // Stems repeat every seven attacks and the number keeps the names apart: attack 1 is "Tivo1"
    // and attack 8 is "Tivo8". The longest has eight characters, five for the stem and three
    // digits, which matters because RomAt cuts entries to 13 bytes.
    return std::string(stems[attack % 7]) + std::to_string(attack);
}

// A ROM of noise with the name table and the data table where the figures say.
std::string RomAt(const Figures& f, std::vector<std::string>& records)
{
    // Ends 64 bytes after the last record. The name table needs no room of its own, since it lies
    // below the data table.
    const std::size_t end = static_cast<std::size_t>(f.dataOffset) + kRecords * 12 + 64;
    std::string rom = testsupport::PatternBytes(end, 1234);
    const std::string filler = HexToBytes(EncodeText("Zero")) + '\xFF';
    // Fills the start of the slot before attack 1 with a valid name that no attack has, so a
    // figure one slot too low reads "Zero" for attack 1.
    rom.replace(static_cast<std::size_t>(f.nameOffset) - 13, filler.size(), filler);
    for (int i = 1; i <= kNames; ++i) {
        std::string entry = HexToBytes(EncodeText(SyntheticName(i))) + '\xFF';
        // Brings each entry to exactly 13 bytes, so the replace below overwrites one slot and
        // leaves the ROM's length alone. The zeros come after the 0xFF that ends the name.
        entry.resize(13, '\0');
        // Attack 1 lands on nameOffset itself and attack 354 lies 13 * 353 = 4589 bytes further
        // on.
        rom.replace(static_cast<std::size_t>(f.nameOffset) + 13 * static_cast<std::size_t>(i - 1), 13, entry);
    }
    records.clear();
    const std::string table = testsupport::PatternBytes(kRecords * 12, 99);
    for (int i = 0; i < kRecords; ++i)
        records.push_back(table.substr(static_cast<std::size_t>(i) * 12, 12));
    rom.replace(static_cast<std::size_t>(f.dataOffset), table.size(), table);
    return rom;
}

} // namespace

TEST(Profiles, TheProfileFolderHoldsExactlyTheExpectedGames)
{
    std::set<std::string> expected;
    for (const auto& p : ExpectedProfiles())
        expected.insert(p.code + ".ini");
    std::set<std::string> shipped;
    for (const auto& entry : std::filesystem::directory_iterator(DataPath("ini")))
        shipped.insert(entry.path().filename().string());
    // Comparing whole sets catches a missing profile as well as an extra file of any kind in the
    // folder.
    EXPECT_EQ(shipped, expected);
}

TEST(Profiles, AreCrLfTextOpeningWithCommentsThatSayWhereTheFiguresComeFrom)
{
    for (const auto& p : ExpectedProfiles()) {
        SCOPED_TRACE(p.code);
        const std::string text = ReadFile(ProfilePath(p.code));
        EXPECT_EQ(CrLfProblem(text), "");
        EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                                [](char c) { return c == '\r' || c == '\n' || (c >= 0x20 && c <= 0x7E); }));
        // Everything before the first section is comment lines.
        const std::string header = text.substr(0, text.find("\r\n[") + 2);
        ASSERT_FALSE(header.empty());
        // Blank lines fail too, since an empty entry does not start with "; ".
        for (const std::string& line : datatest::SettingsEntries(header))
            EXPECT_TRUE(line.starts_with("; ")) << line;
        EXPECT_NE(header.find("game code " + p.code), std::string::npos);
        EXPECT_NE(header.find("revision"), std::string::npos);
        if (p.checkedAgainstBuild)
            EXPECT_NE(header.find("ROMs built bit-identical from the public decompilation projects"),
                      std::string::npos);
        else
            EXPECT_NE(header.find("not checked against a build"), std::string::npos);
    }
}

TEST(Profiles, GiveTheKnownFiguresForEveryRevisionWithTablesOfItsOwn)
{
    for (const auto& p : ExpectedProfiles()) {
        SCOPED_TRACE(p.code);
        // Gathers the keys this game should have, for comparison with the sections once its
        // figures are checked.
        std::set<std::string> keys;
        for (const auto& f : p.figures) {
            SCOPED_TRACE(f.key);
            keys.insert(f.key);
            const std::string name = ProfileValue(p.code, "Nameoffset", f.key);
            const std::string data = ProfileValue(p.code, "Dataoffset", f.key);
            // ParseAmpHex holds the profile to its strict written form, which the conversion
            // further down does not test by itself.
            EXPECT_EQ(ParseAmpHex(name), f.nameOffset) << name;
            EXPECT_EQ(ParseAmpHex(data), f.dataOffset) << data;
            // The editor turns the text into a number the same way.
            EXPECT_EQ(cInifile::CLngDefault(name, -1), f.nameOffset);
            EXPECT_EQ(cInifile::CLngDefault(data, -1), f.dataOffset);
        }
        // No key for a revision that shares revision 0's tables, and nothing else in either section.
        EXPECT_EQ(SectionKeys(p.code, "Nameoffset"), keys);
        EXPECT_EQ(SectionKeys(p.code, "Dataoffset"), keys);
    }
}

TEST(Profiles, FiguresLeaveTheNameTableBeforeTheDataTableInsideACartridge)
{
    constexpr std::int64_t kLargestRom = 32 * 1024 * 1024;
    for (const auto& p : ExpectedProfiles()) {
        for (const auto& f : p.figures) {
            SCOPED_TRACE(p.code + " " + f.key);
            // Takes in the slot before attack 1, which belongs to the table although nameOffset
            // points past it.
            const std::int64_t tableStart = f.nameOffset - 13;
            // One past the last name. For BPEE this is 0x319789 + 4602 = 0x31A983, below the data
            // table at 0x31C898.
            const std::int64_t namesEnd = f.nameOffset + 13 * kNames;
            EXPECT_GE(tableStart, 0xC0) << "the name table would overlap the ROM header";
            EXPECT_LE(namesEnd, f.dataOffset) << "the name table would run into the data table";
            EXPECT_LE(f.dataOffset + 12 * kRecords, kLargestRom);
        }
    }
}

// The ROM is laid out from the known figures and read back through the shipped profile the way
// the editor reads it; a figure that is off by anything shows as wrong names and records.
TEST(Profiles, FindTheNamesAndRecordsOfARomLaidOutAtTheirOffsets)
{
    TempDir dir;
    for (const auto& p : ExpectedProfiles()) {
        for (const auto& f : p.figures) {
            SCOPED_TRACE(p.code + " " + f.key);
            std::vector<std::string> records;
            // Game code and key together are unique, so no two layouts share a file.
            const std::string path = dir.file(p.code + "-" + f.key + ".gba");
            WriteFile(path, RomAt(f, records));
            const SaveLoadModul rom(path);

            const std::int32_t nameOffset =
                cInifile::CLngDefault(ProfileValue(p.code, "Nameoffset", f.key), -1);
            const std::int32_t dataOffset =
                cInifile::CLngDefault(ProfileValue(p.code, "Dataoffset", f.key), -1);
            // An unreadable figure comes back as -1 and must stop the test here; cast to an
            // unsigned offset below, it would become a huge address.
            ASSERT_GE(nameOffset, 0);
            ASSERT_GE(dataOffset, 0);

            int wrongNames = 0;
            for (int i = 1; i <= kNames; ++i) {
                const auto offset = static_cast<std::uint32_t>(nameOffset + 13 * (i - 1));
                // RomAt closes every name with 0xFF, the byte passed here as "FF". Without it the
                // 50 bytes asked for would run on into the next 13-byte slots.
                const std::string text = DecodeText(ReadTextBytes(rom, EvenHex(offset), 50, "FF"), 0);
                // The count goes up for each wrong name, but only the first three are printed. A
                // shifted figure can spoil all 354 names and would otherwise flood the output.
                if (text != SyntheticName(i) && ++wrongNames <= 3)
                    ADD_FAILURE() << "attack " << i << " reads as '" << text << "'";
            }
            EXPECT_EQ(wrongNames, 0);
            // The first two records, one from the middle and the last. Record 354 starts 354 * 12
            // = 4248 bytes into the table.
            for (int i : {0, 1, 177, 354}) {
                const auto offset = static_cast<std::uint32_t>(dataOffset + 12 * i);
                EXPECT_EQ(rom.ReadHexAt(EvenHex(offset), 12),
                          BytesToHex(records[static_cast<std::size_t>(i)]))
                    << "record " << i;
            }
        }
    }
}

TEST(Profiles, GiveTheDescriptionTableOfTheGamesCheckedAgainstBuildsOnly)
{
    for (const auto& p : ExpectedProfiles()) {
        SCOPED_TRACE(p.code);
        const auto it = ExpectedDescriptionTables().find(p.code);
        // Stays empty for a game without a description table, and the section must then have no
        // keys either.
        std::set<std::string> keys;
        if (it != ExpectedDescriptionTables().end()) {
            for (const auto& [key, offset] : it->second) {
                SCOPED_TRACE(key);
                keys.insert(key);
                const std::string value = ProfileValue(p.code, "Descriptionoffset", key);
                EXPECT_EQ(ParseAmpHex(value), offset) << value;
                EXPECT_EQ(offset % 4, 0) << "a table of aligned words";
                EXPECT_GE(offset, 0xC0);
                // The table holds one four-byte word for each named attack, 1416 bytes in all, and
                // must end within 32 MiB.
                EXPECT_LE(offset + 4 * kNames, 32 * 1024 * 1024);
            }
        }
        EXPECT_EQ(SectionKeys(p.code, "Descriptionoffset"), keys);
        // The editor picks the revision's key where there is one, as for the other two tables.
        for (std::uint8_t revision = 0; revision <= 2; ++revision) {
            // A new reader for each revision, so nothing set while reading one can carry over to
            // the next.
            cInifile reader;
            const ProfileDescriptionOffset read =
                ReadProfileDescriptionOffset(reader, ProfilePath(p.code), revision);
            EXPECT_EQ(read.present, !keys.empty());
            // Holds for profiles without the section as well: having no figure is reported through
            // present, not as a problem.
            EXPECT_EQ(read.problem, "");
            // Without keys, it is the end iterator and must not be followed below.
            if (keys.empty()) continue;
            // Falls back to "offset" when the revision has no key of its own. BPRE has rev1 but no
            // rev2, so revision 1 uses "rev1" and revision 2 uses "offset"; AXVE has a key for
            // each.
            const std::string key = keys.count("rev" + std::to_string(revision))
                                        ? "rev" + std::to_string(revision)
                                        : std::string("offset");
            EXPECT_EQ(read.key, key);
            EXPECT_EQ(read.offset, it->second.at(key));
        }
    }
}

// A ROM with a description table at each figure, and the game's word pointing at it: the
// figure read through the profile finds it and trusts it.
TEST(Profiles, DescriptionFiguresFindATableLaidOutThere)
{
    for (const auto& [code, figures] : ExpectedDescriptionTables()) {
        for (const auto& [key, offset] : figures) {
            SCOPED_TRACE(code + " " + key);
            // Room after the figure for 354 words and an average of 40 bytes of text per attack,
            // 15576 bytes together.
            std::string rom(static_cast<std::size_t>(offset) + 4 * kNames + 40 * kNames, '\0');
            // The texts start directly after the last word of the table.
            testsupport::PutDescriptions(rom, offset, offset + 4 * kNames, 0x100);
            cInifile reader;
            // The digit is the fourth character of the key, so "rev2" gives '2' - '0' = 2. This
            // works for single-digit revisions only.
            const std::uint8_t revision = key == "offset" ? 0 : static_cast<std::uint8_t>(key[3] - '0');
            const DescriptionTable table = OpenDescriptionTableIn(
                rom, ReadProfileDescriptionOffset(reader, ProfilePath(code), revision));
            EXPECT_EQ(table.source, DescriptionSource::Profile) << table.why;
            // Attack 354 is the last entry, so a table read with a shifted start or one entry
            // short shows here.
            EXPECT_EQ(DescriptionOf(table, 354), testsupport::FixtureDescription(354));
        }
    }
}
