// The recent ROMs list and what a drop of files opens.
#include "recentroms.h"
#include "tempdir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace orvandel;
using Paths = std::vector<std::string>;

// Checks three functions that decide which ROM path comes next: WithRecentRom puts an opened path
// in front of a list, CleanRecentRoms repairs a list that was read back, and ChooseDroppedRom
// turns a drop into a path to open or a message to show. The list tests work on plain strings, so
// made-up paths will do. Only the drop test makes real entries on disk, because there a folder has
// to be told from a file.
TEST(RecentRoms, TheNewestComesFirstOnceAndTheListStopsAtEight)
{
    struct Case {
        Paths before;
        std::string opened;
        Paths after;
    };
    const Case cases[] = {
        {{}, "/r/a.gba", {"/r/a.gba"}},
        {{"/r/a.gba", "/r/b.gba"}, "/r/b.gba", {"/r/b.gba", "/r/a.gba"}},
        {{"/r/a.gba", "/r/b.gba", "/r/c.gba"}, "/r/c.gba", {"/r/c.gba", "/r/a.gba", "/r/b.gba"}},
        // Names are kept as given: another spelling of a path is another entry.
        {{"/r/A.gba"}, "/r/a.gba", {"/r/a.gba", "/r/A.gba"}},
        {{"1", "2", "3", "4", "5", "6", "7", "8"}, "9", {"9", "1", "2", "3", "4", "5", "6", "7"}},
        {{"1", "2", "3", "4", "5", "6", "7", "8"}, "8", {"8", "1", "2", "3", "4", "5", "6", "7"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithRecentRom(c.before, c.opened), c.after) << c.opened;
}

TEST(RecentRoms, AListReadBackDropsEmptyAndRepeatedEntriesAndKeepsEight)
{
    // The first of two equal entries keeps its place: the later "a" is dropped, so the order stays
    // a, b, c.
    EXPECT_EQ(CleanRecentRoms({"", "a", "b", "a", "", "c"}), (Paths{"a", "b", "c"}));
    EXPECT_EQ(CleanRecentRoms({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}),
              (Paths{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_TRUE(CleanRecentRoms({}).empty());
}

TEST(DroppedRom, OneFileIsOpenedAnythingElseIsExplained)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("game.gba"), "x");
    std::filesystem::create_directory(dir.path() / "roms");
    struct Case {
        Paths dropped;
        bool opens;
        std::string message;
    };
    const Case cases[] = {
        {{dir.file("game.gba")}, true, ""},
        // A missing file is the load's to report, as for a name typed into the open dialog.
        {{dir.file("gone.gba")}, true, ""},
        {{dir.file("roms")},
         false,
         "'" + dir.file("roms") + "' is a folder. Drop one ROM file from it, and it is opened."},
        {{dir.file("game.gba"), dir.file("game.gba")},
         false,
         "2 files were dropped. Drop one ROM file at a time, and it is opened."},
        {{""}, false, "What was dropped is no file on this computer. Drop a ROM file from a folder."},
        {{}, false, "Nothing that was dropped is a file. Drop one ROM file."},
    };
    for (const Case& c : cases) {
        const DropChoice choice = ChooseDroppedRom(c.dropped);
        // An ASSERT, since the dereference below needs a value in choice.rom: a wrong result must
        // end the test here.
        ASSERT_EQ(choice.rom.has_value(), c.opens) << c.message;
        if (c.opens) {
            // The path comes back exactly as it was dropped.
            EXPECT_EQ(*choice.rom, c.dropped.front());
        }
        EXPECT_EQ(choice.message, c.message);
    }
}
