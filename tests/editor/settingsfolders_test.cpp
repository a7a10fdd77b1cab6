// Where the settings lists are read from: the user's data folder first, then the program
// folder, for the window and the tool alike.
#include "editorerror.h"
#include "romopen.h"
#include "scopedenv.h"
#include "settingslist.h"
#include "tempdir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace orvandel;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

// Checks where the settings files are looked for and what a reader is told when one is missing or
// unreadable. UserDataFolder builds the user's folder from two environment values,
// SettingsListFolders puts it before the program folder, and FindSettingsList,
// MissingSettingsMessages and ReadSettingsLists walk such a list in order. The later tests hand in
// two temporary folders directly, so they do not depend on the environment.
TEST(SettingsFolders, TheUsersDataFolderFollowsTheXdgRulesAndHoldsTheProfileFolder)
{
    struct Case {
        const char* xdg;
        const char* home;
        std::string folder;
    };
    // An XDG value counts only when it is an absolute path; unset, empty or relative, it gives way
    // to HOME. HOME must be absolute too, so "data" with "home/u" yields no folder at all.
    const Case cases[] = {
        {"/data", "/home/u", "/data/orvandel"},
        {nullptr, "/home/u", "/home/u/.local/share/orvandel"},
        {"", "/home/u", "/home/u/.local/share/orvandel"},
        {"relative/data", "/home/u", "/home/u/.local/share/orvandel"},
        {nullptr, nullptr, ""},
        {"data", "home/u", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
        EXPECT_EQ(UserDataFolder(c.xdg, c.home), c.folder);
        // The profiles live in that folder's ini/: one rule for both.
        EXPECT_EQ(UserProfileFolder(c.xdg, c.home), c.folder.empty() ? "" : c.folder + "/ini");
    }
    {
        // Kept in a block of its own, so that this setting has ended before the same variable is
        // unset below.
        const ScopedEnv xdg("XDG_DATA_HOME", "/x/share");
        EXPECT_EQ(SettingsListFolders("/opt/orvandel"), (Lines{"/x/share/orvandel", "/opt/orvandel"}));
    }
    // With neither variable there is no user folder, and the list holds the program folder alone,
    // without an empty entry in front.
    const ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    const ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(SettingsListFolders("/opt/orvandel"), Lines{"/opt/orvandel"});
}

TEST(SettingsFolders, EachListComesFromTheFirstFolderThatHoldsIt)
{
    TempDir root;
    const std::string user = root.file("user");
    const std::string program = root.file("program");
    std::filesystem::create_directories(user);
    std::filesystem::create_directories(program);
    const Lines folders{user, program};
    const std::string effectsMissing = "Settings file 'Effects.dat' not found.\r\nPlease re-download.";
    const std::string targetsMissing = "Settings file 'Targets.dat' not found.\r\nPlease re-download.";

    // Both messages come at once, effects before targets, so a user learns of every missing list
    // in one go.
    EXPECT_EQ(MissingSettingsMessages(folders), (Lines{effectsMissing, targetsMissing}));
    WriteFile(program + "/Effects.dat", "Hit\r\nSleep\r\n");
    WriteFile(user + "/Targets.dat", "Mine\r\n");
    // The two lists may lie in different folders: nothing is missing as long as each is found
    // somewhere.
    EXPECT_EQ(MissingSettingsMessages(folders), Lines{});
    EXPECT_EQ(FindSettingsList(folders, kEffectsFile), program + "/Effects.dat");
    EXPECT_EQ(FindSettingsList(folders, kTargetsFile), user + "/Targets.dat");

    SettingsListFiles lists = ReadSettingsLists(folders);
    EXPECT_EQ(lists.effects, (Lines{"Hit", "Sleep"}));
    EXPECT_EQ(lists.targets, Lines{"Mine"});
    EXPECT_EQ(lists.effectsPath, program + "/Effects.dat");
    EXPECT_EQ(lists.targetsPath, user + "/Targets.dat");

    // The user's own list, once there, is the one read; the program's is not merged in.
    WriteFile(user + "/Effects.dat", "Hit\r\nSleep\r\nMy effect");
    WriteFile(program + "/Targets.dat", "Shipped\r\n");
    lists = ReadSettingsLists(folders);
    EXPECT_EQ(lists.effects, (Lines{"Hit", "Sleep", "My effect"}));
    EXPECT_EQ(lists.targets, Lines{"Mine"});
    EXPECT_EQ(lists.effectsPath, user + "/Effects.dat");

    // Only the exact name counts.
    std::filesystem::remove(program + "/Targets.dat");
    std::filesystem::remove(user + "/Targets.dat");
    // Differs from the wanted name only in its first letter, so this relies on a file system that
    // tells case apart.
    WriteFile(user + "/targets.dat", "x");
    EXPECT_EQ(FindSettingsList(folders, kTargetsFile), "");
    try {
        (void)ReadSettingsLists(folders);
        ADD_FAILURE() << "read a list that is nowhere";
    } catch (const EditorError& e) {
        // Effects.dat is still there, so the one message is about the targets.
        EXPECT_EQ(std::string(e.what()), targetsMissing);
    }
}

// A damaged list in the user's place is that user's list, refused by its whole path, and not
// passed over for the program's sound one.
TEST(SettingsFolders, ADamagedListInTheUsersFolderIsNamedByItsPath)
{
    TempDir root;
    const std::string user = root.file("user");
    const std::string program = root.file("program");
    // A folder with the list's name: it is found like a file, but reading it fails.
    std::filesystem::create_directories(user + "/Effects.dat");
    std::filesystem::create_directories(program);
    WriteFile(program + "/Effects.dat", "Hit\r\n");
    WriteFile(program + "/Targets.dat", "Foe\r\n");
    // 1048577 bytes, one more than the 1 MiB that is allowed.
    WriteFile(user + "/Targets.dat", std::string((1 << 20) + 1, 'x'));
    const Lines folders{user, program};
    // This check asks only whether something of that name exists, so neither the folder nor the
    // oversized file is reported; the read below is what refuses them.
    EXPECT_EQ(MissingSettingsMessages(folders), Lines{});
    try {
        (void)ReadSettingsLists(folders);
        ADD_FAILURE() << "a folder was read as a list";
    } catch (const EditorError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The settings file '" + user + "/Effects.dat' could not be read: Is a directory.");
    }
    // With the folder gone, the effects come from the program folder, and the read gets as far as
    // the oversized targets.
    std::filesystem::remove(user + "/Effects.dat");
    try {
        (void)ReadSettingsLists(folders);
        ADD_FAILURE() << "a list over 1 MiB was read";
    } catch (const EditorError& e) {
        EXPECT_EQ(std::string(e.what()), "The settings file '" + user +
                                             "/Targets.dat' is damaged: it is larger than 1 MiB, which no "
                                             "settings list is.");
    }
}
