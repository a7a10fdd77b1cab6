// The window's effect and target choosers from the user's own settings lists, which take the
// place of the program's.
#include "formfixture.h"
#include "scopedenv.h"

#include <filesystem>

using testsupport::ScopedEnv;
using testsupport::WriteFile;

class UserLists : public FormTest {
protected:
    testsupport::TempDir data;
    ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
    std::string userFolder = data.file("orvandel");

    void WriteUserList(const char* name, const std::string& bytes) const
    {
        std::filesystem::create_directories(userFolder);
        WriteFile(userFolder + "/" + name, bytes);
    }
};

TEST_F(UserLists, TheUsersListTakesThePlaceOfTheProgramsAndShowsTheRecords)
{
    // A hack's own effect list: its own names, and more of them than the program's 20.
    std::string effects;
    for (int i = 0; i < 30; ++i)
        effects += "Hack effect " + std::to_string(i) + "\r\n";
    WriteUserList("Effects.dat", effects);
    WriteGame();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(form->cmbEffect->count(), 30);
    EXPECT_EQ(form->cmbEffect->itemText(29), "Hack effect 29");
    // Targets.dat is only in the program's folder, and comes from there.
    ASSERT_EQ(form->cmbTarget->count(), testsupport::kFixtureTargets);
    EXPECT_EQ(form->cmbTarget->itemText(0), "Target 0");

    Load();
    ASSERT_TRUE(form->romOpen());
    ClickRow(13); // effect 13 % 20
    EXPECT_EQ(form->cmbEffect->currentText(), "Hack effect 13");
    Save();
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"Saved!"});
    EXPECT_EQ(Rom(), testsupport::MakeRom(romLayout));
}

TEST_F(UserLists, ADamagedUserListIsNamedByItsPathAndEndsTheStart)
{
    std::filesystem::create_directories(userFolder + "/Targets.dat");
    ASSERT_FALSE(Start());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text.toStdString(),
              "The settings file '" + userFolder + "/Targets.dat' could not be read: Is a directory.");
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(dialogs.endedWith, std::vector<int>{1});
}

TEST_F(UserLists, AListMissingFromBothFoldersIsReportedAsBefore)
{
    WriteUserList("Targets.dat", "Mine\r\n");
    std::filesystem::remove(folder.file("Targets.dat"));
    std::filesystem::remove(folder.file("Effects.dat"));
    ASSERT_FALSE(Start());
    EXPECT_EQ(dialogs.texts(),
              std::vector<QString>{"Settings file 'Effects.dat' not found.\r\nPlease re-download."});
    EXPECT_EQ(dialogs.endedWith, std::vector<int>{1});
}
