// The settings lists the tool names values with: the user's data folder first, then the
// program folder, as the window reads them; info says which files those are.
#include "clifixture.h"
#include "scopedenv.h"

#include <filesystem>

using namespace clitest;
using testsupport::RecordAt;
using testsupport::ScopedEnv;
using testsupport::WriteFile;

class UserListsTest : public CliTest {
protected:
    testsupport::TempDir data;
    ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
    std::string userFolder = data.file("orvandel");

    std::string WriteUserList(const char* name, const std::string& bytes) const
    {
        std::filesystem::create_directories(userFolder);
        const std::string path = userFolder + "/" + name;
        WriteFile(path, bytes);
        return path;
    }
};

TEST_F(UserListsTest, InfoNamesTheListsInUseAndShowAndSetUseTheUsersNames)
{
    const Result before = Run({"info", rom});
    ASSERT_EQ(before.status, 0) << before.err;
    EXPECT_NE(before.out.find("effects list: " + folder.file("Effects.dat") +
                              "\ntargets list: " + folder.file("Targets.dat") + "\n"),
              std::string::npos)
        << before.out;

    std::string effects;
    for (int i = 0; i < 30; ++i)
        effects += "Hack effect " + std::to_string(i) + "\r\n";
    const std::string userEffects = WriteUserList("Effects.dat", effects);
    const Result after = Run({"info", rom});
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_NE(after.out.find("effects list: " + userEffects +
                             "\ntargets list: " + folder.file("Targets.dat") + "\n"),
              std::string::npos)
        << after.out;

    const Result show = Run({"show", rom, "5"});
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find("\neffect: 5 Hack effect 5\n"), std::string::npos) << show.out;
    ExpectRomUnchanged();

    // A name only the user's list has is a value set can take.
    const Result set = Run({"set", rom, "6", "--effect", "Hack effect 25"});
    ASSERT_EQ(set.status, 0) << set.err;
    std::string expected = image;
    expected[static_cast<std::size_t>(RecordAt(romLayout, 6))] = 25;
    ExpectRomIs(expected);
}

TEST_F(UserListsTest, ADamagedUserListIsNamedByItsPathAndTheProfilesOptionIgnoresIt)
{
    std::filesystem::create_directories(userFolder + "/Targets.dat");
    ExpectRefused(Run({"show", rom, "5"}),
                  "The settings file '" + userFolder + "/Targets.dat' could not be read: Is a directory.");
    // --profiles DIR takes the lists from DIR alone, as it does the profiles.
    const Result r = Run({"show", rom, "5", "--profiles", folder.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Result info = Run({"info", rom, "--profiles", folder.path()});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("targets list: " + folder.file("Targets.dat") + "\n"), std::string::npos)
        << info.out;

    // Missing from both: named with both folders looked in; info only says so.
    std::filesystem::remove(userFolder + "/Targets.dat");
    std::filesystem::remove(folder.file("Targets.dat"));
    ExpectRefused(Run({"show", rom, "5"}),
                  "Settings file 'Targets.dat' not found. Please re-download. (looked in '" + userFolder +
                      "' and '" + folder.path() + "')");
    const Result without = Run({"info", rom});
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_NE(without.out.find("targets list: none found\n"), std::string::npos) << without.out;
    ExpectRomUnchanged();
}
