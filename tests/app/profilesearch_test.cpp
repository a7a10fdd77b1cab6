// Where a game's profile is looked for: the user's data folder first, then the program's ini/,
// for the window (Form1 opening a ROM) and for the rules both programs share.
#include "formfixture.h"
#include "scopedenv.h"

#include "cinifile.h"
#include "editorerror.h"
#include "romopen.h"
#include "saveloadmodul.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

using testsupport::MakeRom;
using testsupport::ProfileText;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::WriteFile;

TEST(ProfileSearch, UserFolderFollowsTheXdgRules)
{
    struct Case {
        const char* xdg;
        const char* home;
        std::string folder;
    };
    const Case cases[] = {
        {"/data", "/home/u", "/data/orvandel/ini"},
        {nullptr, "/home/u", "/home/u/.local/share/orvandel/ini"},
        {"", "/home/u", "/home/u/.local/share/orvandel/ini"},
        {"relative/data", "/home/u", "/home/u/.local/share/orvandel/ini"},
        {"/data", nullptr, "/data/orvandel/ini"},
        {nullptr, nullptr, ""},
        {"", "", ""},
        {"data", "home/u", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
        EXPECT_EQ(orvandel::UserProfileFolder(c.xdg, c.home), c.folder);
    }
}

TEST(ProfileSearch, FoldersComeFromTheEnvironmentUserFirst)
{
    {
        const ScopedEnv xdg("XDG_DATA_HOME", "/x/share");
        EXPECT_EQ(orvandel::ProfileFolders("/opt/orvandel"),
                  (std::vector<std::string>{"/x/share/orvandel/ini", "/opt/orvandel/ini"}));
    }
    const ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    const ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(orvandel::ProfileFolders("/opt/orvandel"), (std::vector<std::string>{"/opt/orvandel/ini"}));
}

TEST(ProfileSearch, FirstFolderHoldingTheProfileWins)
{
    testsupport::TempDir root;
    const std::string user = root.file("user");
    const std::string program = root.file("program");
    std::filesystem::create_directories(user + "/sub");
    std::filesystem::create_directories(program);
    const std::vector<std::string> folders = {user, program};
    EXPECT_EQ(orvandel::FindProfile(folders, "BPEE"), "");
    WriteFile(program + "/BPEE.ini", "x");
    EXPECT_EQ(orvandel::FindProfile(folders, "BPEE"), program + "/BPEE.ini");
    WriteFile(user + "/BPEE.ini", "x");
    EXPECT_EQ(orvandel::FindProfile(folders, "BPEE"), user + "/BPEE.ini");
    // Only the exact file name counts, and a code that could name another file names none.
    WriteFile(user + "/bpre.ini", "x");
    WriteFile(user + "/sub/A.ini", "x");
    WriteFile(root.file("A.ini"), "x");
    for (const std::string& code :
         std::vector<std::string>{"BPRE", "bpre", "../A", "sub/", std::string("BP\0E", 4), "BPEEE", ""})
        EXPECT_EQ(orvandel::FindProfile(folders, code), "") << code;
}

// A folder in the user's place is that user's profile, and refused as one, rather than passed over;
// the message names it by its whole path, since the program's folder holds a sound BPEE.ini.
TEST(ProfileSearch, SomethingElseInTheUsersPlaceIsRefusedNotSkipped)
{
    testsupport::ProgramFolder folder;
    testsupport::TempDir user;
    const testsupport::RomLayout layout;
    folder.WriteProfile("BPEE", ProfileText(layout));
    std::filesystem::create_directory(user.file("BPEE.ini"));
    orvandel::SaveLoadModul rom;
    rom.setRomPath(folder.WriteRom("game.gba", MakeRom(layout)));
    orvandel::cInifile reader;
    try {
        (void)orvandel::ProbeRom(rom, {user.path().string(), folder.path() + "/ini"}, reader);
        ADD_FAILURE() << "no refusal";
    } catch (const orvandel::EditorError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The game profile '" + user.file("BPEE.ini") + "' is not a plain file.");
    }
}

// The window finds a profile the user added, and prefers it to the program's.
class UserProfile : public FormTest {
protected:
    testsupport::TempDir data;
    ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
    std::string userFolder = data.file("orvandel/ini");

    void WriteUserProfile(const testsupport::RomLayout& layout) const
    {
        std::filesystem::create_directories(userFolder);
        WriteFile(userFolder + "/" + layout.gameCode + ".ini", ProfileText(layout));
    }
};

TEST_F(UserProfile, OpensAGameOnlyTheUserHasAProfileFor)
{
    romLayout.gameCode = "AXVE";
    romLayout.nameOffset = 0x1400;
    const std::string image = MakeRom(romLayout);
    romPath = folder.WriteRom("game.gba", image);
    WriteUserProfile(romLayout);
    ASSERT_TRUE(Start());
    Load();
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(form->List1->count(), 355);
    EXPECT_EQ(form->List1->item(7)->text(), "Move 7");
    EXPECT_EQ(form->nameOffsets()[1], 0x1400);
    EXPECT_EQ(Rom(), image);
    // Start-up still makes the program's own profile folder, and puts nothing in it.
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("ini")));
    EXPECT_FALSE(std::filesystem::exists(folder.profile("AXVE")));
}

TEST_F(UserProfile, UsersProfileComesBeforeTheProgramsAndSavesGoWhereItSays)
{
    romLayout.dataOffset = 0x5000;
    const std::string image = MakeRom(romLayout);
    WriteGame(image);
    // The program's profile points the data table elsewhere; the user's is the right one.
    testsupport::RomLayout wrong = romLayout;
    wrong.dataOffset = 0x3000;
    folder.WriteProfile("BPEE", ProfileText(wrong));
    WriteUserProfile(romLayout);
    ASSERT_TRUE(Start());
    Load();
    ASSERT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(form->dataOffsets()[0], 0x5000);
    ClickRow(4);
    form->txtPower->setText("77");
    Save();
    std::string expected = image;
    expected[static_cast<std::size_t>(testsupport::RecordAt(romLayout, 4) + 1)] = 77;
    EXPECT_EQ(Rom(), expected);
}

// A damaged profile of the user's is named by its path, the program's own by its file name.
TEST_F(UserProfile, ADamagedProfileIsNamedSoThatTheRightCopyIsMended)
{
    WriteGame(MakeRom(romLayout));
    std::filesystem::create_directories(userFolder);
    WriteFile(userFolder + "/BPEE.ini", "[Nameoffset]\noffset=&H12\n[Dataoffset]\noffset=&H5000\n");
    ASSERT_TRUE(Start());
    Load();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, "Offset error");
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QString::fromStdString(
        "The game profile '" + userFolder + "/BPEE.ini', section [Nameoffset], puts ")))
        << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(form->List1->count(), 0);

    std::filesystem::remove(userFolder + "/BPEE.ini");
    folder.WriteProfile("BPEE", "[Nameoffset]\noffset=zz\n");
    Load();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(
        dialogs.messages[1].text.startsWith("The game profile 'BPEE.ini', section [Nameoffset], holds 'zz'"))
        << dialogs.messages[1].text.toStdString();
}

TEST_F(UserProfile, WithoutAnyProfileTheGameIsRefusedAsBefore)
{
    romLayout.gameCode = "AXVE";
    const std::string image = MakeRom(romLayout);
    romPath = folder.WriteRom("game.gba", image);
    ASSERT_TRUE(Start());
    Load();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "No offsets for this game found.");
    EXPECT_EQ(Rom(), image);
}
