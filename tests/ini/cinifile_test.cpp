// cInifile on real profile files: its buffers, the write result and Success, NUL removal, the
// list texts and name arrays, and the number reading of CLngDefault.
#include "cinifile.h"
#include "tempdir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>

using namespace orvandel;
using namespace std::string_literals;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Runs cInifile against real files in a temporary folder. An object holds a path, a section, a key
// and a default, and its reads and writes work on whatever the setters left there, so a test first
// chooses the section and key and then calls Value, setValue or one of the list methods. A write
// leaves a return code behind, which Success turns into yes or no and which reads must not
// disturb. The last test needs no object: it checks how CLngDefault turns text into a 32-bit
// number.
class Inifile : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("game.ini");
    cInifile ini;

    void SetUp() override { ini.setPath(path); }
    // Points the object at one entry. Nothing is read or written until a later call uses it.
    void at(const char* section, const char* key)
    {
        ini.setSection(section);
        ini.setKey(key);
    }
};

TEST(InifileNew, StartsEmptyWithoutSuccess)
{
    const cInifile ini;
    EXPECT_EQ(ini.Path(), "");
    EXPECT_EQ(ini.Section(), "");
    EXPECT_EQ(ini.Key(), "");
    EXPECT_EQ(ini.Default(), "");
    EXPECT_EQ(ini.LastReturnCode(), 0);
    EXPECT_FALSE(ini.Success());
}

TEST_F(Inifile, SettersStoreTheirTextUnchangedAndTouchNoFile)
{
    ini.setSection(" Name offset ");
    ini.setKey("\tkey ");
    ini.setDefault(" \"d\" ");
    EXPECT_EQ(ini.Section(), " Name offset ");
    EXPECT_EQ(ini.Key(), "\tkey ");
    EXPECT_EQ(ini.Default(), " \"d\" ");
    EXPECT_EQ(ini.Path(), path);
    // Even setPath, called in SetUp, has not created the file.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(Inifile, ReadsTheGameProfileOneObjectManySections)
{
    WriteFile(path, "[Nameoffset]\r\noffset=&H3C8A2\r\n[Dataoffset]\r\noffset=&H3CF70\r\n");
    at("Nameoffset", "offset");
    EXPECT_EQ(ini.Value(), "&H3C8A2");
    // Only the section changes; the key "offset" stays set and is now looked up in the other
    // section.
    ini.setSection("Dataoffset");
    EXPECT_EQ(ini.Value(), "&H3CF70");
    ini.setKey("missing");
    EXPECT_EQ(ini.Value(), "");
    ini.setDefault("fallback");
    EXPECT_EQ(ini.Value(), "fallback");
    // A missing file gives the default, just as a missing key does.
    ini.setPath(dir.file("absent.ini"));
    EXPECT_EQ(ini.Value(), "fallback");
    EXPECT_EQ(ini.LastReturnCode(), 0) << "reads leave the write result alone";
}

// A profile saved as "Unicode" by a Windows editor: the offsets read as from a plain one, and a
// write keeps the file UTF-16.
TEST_F(Inifile, ReadsAndWritesAUtf16GameProfile)
{
    // Puts the byte-order mark FF FE in front and a zero high byte after each character, which is
    // right for ASCII text only.
    const auto utf16le = [](std::string_view ascii) {
        std::string bytes = "\xFF\xFE";
        for (const char c : ascii) {
            bytes += c;
            bytes += '\0';
        }
        return bytes;
    };
    WriteFile(path, utf16le("[Nameoffset]\r\noffset=&H3C8A2\r\n[Dataoffset]\r\noffset=&H3CF70\r\n"));
    at("Nameoffset", "offset");
    EXPECT_EQ(ini.Value(), "&H3C8A2");
    ini.setSection("Dataoffset");
    EXPECT_EQ(ini.Value(), "&H3CF70");
    ini.setValue("&H3D000");
    EXPECT_TRUE(ini.Success());
    EXPECT_EQ(ReadFile(path),
              utf16le("[Nameoffset]\r\noffset=&H3C8A2\r\n[Dataoffset]\r\noffset=&H3D000\r\n"));
}

TEST_F(Inifile, ValueIsReadIntoA255CharacterBuffer)
{
    // Longer than the buffer on purpose: of 255 characters one goes to the closing NUL, so 254 of
    // the 300 come back although the file holds them all.
    const std::string long300(300, 'x');
    at("s", "k");
    ini.setValue(long300);
    ASSERT_TRUE(ini.Success());
    EXPECT_EQ(ReadFile(path), "[s]\r\nk=" + long300 + "\r\n") << "the whole value is stored";
    EXPECT_EQ(ini.Value(), std::string(254, 'x'));

    // 254 is the longest value that is read back whole.
    ini.setValue(std::string(254, 'y'));
    EXPECT_EQ(ini.Value(), std::string(254, 'y'));
    ini.setKey("none");
    // The default passes through the same buffer, so 260 characters are cut to 254 as well.
    ini.setDefault(std::string(260, 'd'));
    EXPECT_EQ(ini.Value(), std::string(254, 'd'));
}

TEST_F(Inifile, SetValueRemovesEveryNul)
{
    at("s", "k");
    // The s suffix matters: as a plain literal the text would end at its first NUL.
    ini.setValue("a\0b\0\0c"s);
    EXPECT_EQ(ReadFile(path), "[s]\r\nk=abc\r\n");
    ini.setValue("\0\0\0"s);
    EXPECT_TRUE(ini.Success());
    EXPECT_EQ(ReadFile(path), "[s]\r\nk=\r\n");
    // With a default set, an empty result can only mean that the key exists and holds nothing.
    ini.setDefault("d");
    EXPECT_EQ(ini.Value(), "") << "stored as the empty text, not missing";
}

TEST_F(Inifile, SuccessReportsTheLastWriteThroughAnyReads)
{
    at("s", "k");
    // The folder does not exist, so the write has nowhere to put the file and fails.
    ini.setPath(dir.file("no/folder/game.ini"));
    ini.setValue("v");
    EXPECT_EQ(ini.LastReturnCode(), 0);
    (void)ini.Value();
    (void)ini.Sections();
    EXPECT_FALSE(ini.Success());

    ini.setPath(path);
    ini.setValue("v");
    EXPECT_NE(ini.LastReturnCode(), 0);
    // Each kind of read runs several times to show that none of them resets the code of the write
    // before.
    for (int i = 0; i < 3; ++i) {
        (void)ini.Value();
        (void)ini.INISection();
        std::vector<std::string> names;
        std::int32_t count = 0;
        ini.EnumerateAllSections(names, count);
    }
    EXPECT_TRUE(ini.Success());

    // The code is nonzero from the write above, so each failed change below has to set it back to
    // 0 itself.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ini.DeleteKey();
    EXPECT_FALSE(ini.Success());
    EXPECT_EQ(ReadFile(path), "[s]\r\nk=v\r\n");
    ini.DeleteSection();
    EXPECT_FALSE(ini.Success());
    ini.setINISection("x");
    EXPECT_FALSE(ini.Success());
    EXPECT_EQ(ReadFile(path), "[s]\r\nk=v\r\n");
}

TEST_F(Inifile, DeleteKeyAndDeleteSection)
{
    WriteFile(path, "[a]\nx=1\ny=2\n[b]\nz=3\n");
    at("a", "x");
    ini.DeleteKey();
    EXPECT_TRUE(ini.Success());
    EXPECT_EQ(ReadFile(path), "[a]\ny=2\n[b]\nz=3\n");
    // The key is already gone; what counts is that it is absent afterwards, so this succeeds too.
    ini.DeleteKey();
    EXPECT_TRUE(ini.Success()) << "deleting what is gone succeeds";
    ini.DeleteSection();
    EXPECT_TRUE(ini.Success());
    EXPECT_EQ(ReadFile(path), "[b]\nz=3\n");
    // Deleting changes the file and not the object: section and key still point where they did, so
    // a setValue now would create both again.
    EXPECT_EQ(ini.Section(), "a");
    EXPECT_EQ(ini.Key(), "x");
}

TEST_F(Inifile, SettingINISectionRemovesTheSectionAndStoresNoText)
{
    WriteFile(path, "[keep]\nk=1\n[drop]\na=1\nb=2\n; note\n[tail]\n");
    ini.setSection("drop");
    // The text is ignored, whatever it holds. The call deletes the section with its keys and
    // comment, and [keep] and [tail] stay as they were.
    ini.setINISection("new=text\0more"s);
    EXPECT_TRUE(ini.Success());
    EXPECT_EQ(ReadFile(path), "[keep]\nk=1\n[tail]\n");
    EXPECT_EQ(ini.INISection(), "");
}

TEST_F(Inifile, ListTexts)
{
    WriteFile(path, "[one]\nb=1\na=2\n[empty]\n; nothing here\n[two]\n");
    // Lists do not fall back on the default: the section without keys below gives an empty text.
    ini.setDefault("ignored by lists");
    ini.setSection("one");
    EXPECT_EQ(ini.INISection(), "b\0a\0"s);
    ini.setSection("empty");
    EXPECT_EQ(ini.INISection(), "");
    EXPECT_EQ(ini.Sections(), "one\0empty\0two\0"s);
}

TEST_F(Inifile, ListsAreReadIntoAn8192CharacterBuffer)
{
    // 100 keys of 99 characters: 10000 characters of list text, cut after 8190 so that two NULs
    // end the buffer.
    std::string file = "[big]\n";
    // What a buffer without a limit would hold, built beside the file so that the expected cut is
    // a plain substr.
    std::string full;
    for (int i = 0; i < 100; ++i) {
        // Four digits and 95 letters make 99 characters, and the NUL makes 100 for each name.
        std::string name = std::to_string(1000 + i) + std::string(95, 'k');
        file += name + "=v\n";
        full += name + '\0';
    }
    WriteFile(path, file);
    ini.setSection("big");
    const std::string list = ini.INISection();
    // 8190 characters are 81 whole entries and the first 90 characters of the 82nd name, which has
    // no NUL after it.
    EXPECT_EQ(list, full.substr(0, 8190));

    // Only names that arrived whole with their NUL are enumerated: 81 of them (81 * 100 = 8100).
    std::vector<std::string> names;
    std::int32_t count = 0;
    ini.EnumerateCurrentSection(names, count);
    ASSERT_EQ(count, 81);
    // One element more than the count, because the names start at index 1.
    ASSERT_EQ(names.size(), 82u);
    EXPECT_EQ(names[1], std::to_string(1000) + std::string(95, 'k'));
    EXPECT_EQ(names[81], std::to_string(1080) + std::string(95, 'k'));

    // The section list at the edge: 8190 characters arrive whole, 8191 are cut by one, so the
    // last name loses its NUL and is no longer enumerated.
    for (const std::size_t lastName : {89u, 90u}) {
        // 81 names of 99 characters take 8100 with their NULs. A last name of 89 adds 90 and ends
        // at 8190 exactly; one of 90 ends at 8191 and its NUL is cut off.
        std::string sectionFile;
        std::string sectionList;
        for (int i = 0; i < 82; ++i) {
            const std::string name = std::to_string(1000 + i) + std::string(i == 81 ? lastName - 4 : 95, 's');
            sectionFile += "[" + name + "]\n";
            sectionList += name + '\0';
        }
        WriteFile(path, sectionFile);
        const std::string sections = ini.Sections();
        // For the shorter list substr returns the whole text, so one expectation serves both
        // lengths.
        EXPECT_EQ(sections, sectionList.substr(0, 8190)) << lastName;
        ini.EnumerateAllSections(names, count);
        EXPECT_EQ(count, lastName == 89 ? 82 : 81) << lastName;
    }
}

// One file and what both enumerations find in it. An empty key name counts as a key, but an empty
// section name is left out of the section names, although its keys can still be listed by choosing
// the section "".
struct EnumCase {
    const char* name;
    std::string file;
    const char* section;
    std::vector<std::string> keys;     // EnumerateCurrentSection, from element 1
    std::vector<std::string> sections; // EnumerateAllSections, from element 1
};

TEST_F(Inifile, EnumerationsAreIndexedFromOne)
{
    const EnumCase cases[] = {
        {"two names", "[s]\na=1\nb=2\n", "s", {"a", "b"}, {"s"}},
        {"empty key name kept, empty section name skipped",
         "[x]\n[]\n[s]\na=1\n=2\nb=3\n[y]\n",
         "s",
         {"a", "", "b"},
         {"x", "s", "y"}},
        {"section without keys", "[s]\n; c\n[t]\n", "s", {}, {"s", "t"}},
        {"missing section", "[t]\nk=1\n", "s", {}, {"t"}},
        {"only an empty section name", "[]\n=1\n", "", {""}, {}},
    };
    for (const auto& c : cases) {
        WriteFile(path, c.file);
        ini.setSection(c.section);
        // Old names and a wrong count go in, so a result that was merely left alone would be
        // noticed.
        std::vector<std::string> names = {"stale", "stale"};
        std::int32_t count = 99;
        ini.EnumerateCurrentSection(names, count);
        EXPECT_EQ(count, static_cast<std::int32_t>(c.keys.size())) << c.name;
        if (c.keys.empty()) {
            // Stricter than empty(): clear() would remove the names but keep their storage, and
            // capacity() would show it.
            EXPECT_EQ(names.capacity(), 0u) << c.name << ": no storage for count 0";
        } else {
            ASSERT_EQ(names.size(), c.keys.size() + 1) << c.name;
            // Element 0 belongs to no name, so the comparison starts after it.
            EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()), c.keys) << c.name;
        }

        names = {"stale"};
        count = 99;
        ini.EnumerateAllSections(names, count);
        EXPECT_EQ(count, static_cast<std::int32_t>(c.sections.size())) << c.name;
        if (c.sections.empty()) {
            EXPECT_EQ(names.capacity(), 0u) << c.name;
        } else {
            ASSERT_EQ(names.size(), c.sections.size() + 1) << c.name;
            EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()), c.sections) << c.name;
        }
    }
}

// A missing file is treated like one without names: the count becomes 0 and the old contents are
// released, so a caller cannot go on using stale names.
TEST_F(Inifile, EnumerationsOfAMissingFileAreEmpty)
{
    ini.setPath(dir.file("absent.ini"));
    std::vector<std::string> names = {"stale"};
    std::int32_t count = 5;
    ini.EnumerateCurrentSection(names, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names.capacity(), 0u);
    names = {"stale"};
    count = 5;
    ini.EnumerateAllSections(names, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names.capacity(), 0u);
}

TEST(CLngDefault, ReadsNumbersOrGivesTheDefault)
{
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The range is checked after
    // rounding, so 2147483647.5 becomes 2147483648 and falls back, while -2147483648.5 rounds to
    // the smallest value and fits. Hex digits are the 32 bits themselves, so &HFFFFFFFF is -1, and
    // leading zeros do not count towards the limit. Text that is not a number as a whole, such as
    // "12abc" or "1e3", gives the fallback. "0.5" has the fallback 9 to show that its 0 was really
    // read.
    const struct {
        const char* text;
        std::int32_t fallback;
        std::int32_t expected;
    } cases[] = {
        {" 42 ", 0, 42},
        {"\t-17\t", 0, -17},
        {"+8", 0, 8},
        {"007", 0, 7},
        {"2.5", 0, 2},
        {"3.5", 0, 4},
        {"-2.5", 0, -2},
        {"-3.5", 0, -4},
        {"2.5000001", 0, 3},
        {"2.4999", 0, 2},
        {"0.5", 9, 0},
        {".5", 9, 0},
        {".51", 9, 1},
        {"5.", 9, 5},
        {"2147483647", 0, kMax},
        {"-2147483648", 0, kMin},
        {"2147483647.4", 0, kMax},
        {"2147483647.5", 5, 5},
        {"-2147483648.5", 5, kMin},
        {"2147483648", 5, 5},
        {"-2147483649", 5, 5},
        {"99999999999999999999", 5, 5},
        {"&H10", 0, 16},
        {"&h1f", 0, 31},
        {" &H3C8A2 ", 0, 0x3C8A2},
        {"&H7FFFFFFF", 0, kMax},
        {"&H80000000", 0, kMin},
        {"&HFFFFFFFF", 0, -1},
        {"&H00000000FF", 0, 255},
        {"&H100000000", 5, 5},
        {"&H", 7, 7},
        {"&H1G", 7, 7},
        {"-&H10", 7, 7},
        {"&H 10", 7, 7},
        {"12abc", 7, 7},
        {"", -1, -1},
        {"   ", -1, -1},
        {"-", 7, 7},
        {".", 7, 7},
        {"1.2.3", 7, 7},
        {"1,000", 7, 7},
        {"1e3", 7, 7},
        {"- 5", 7, 7},
        {"0x10", 7, 7},
        {"abc", 7, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cInifile::CLngDefault(c.text, c.fallback), c.expected) << c.text;
}

} // namespace
