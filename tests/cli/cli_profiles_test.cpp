// The profile the tool opens a ROM with: the user's data folder first, then the program's ini/,
// as the window searches; --profiles DIR searches DIR/ini alone.
#include "clifixture.h"
#include "scopedenv.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace clitest;
using testsupport::ProfileText;
using testsupport::RecordAt;
using testsupport::ScopedEnv;
using testsupport::WriteFile;

// The fixture's ROM keeps its data table at 0x5000; the program's profile says 0x3000, which
// looks as right to the name check but is not the table, so whichever profile is used shows.
class ProfileSearchTest : public CliTest {
protected:
    ProfileSearchTest()
    {
        romLayout.dataOffset = 0x5000;
        WriteImage(testsupport::MakeRom(romLayout));
        testsupport::RomLayout wrong = romLayout;
        wrong.dataOffset = 0x3000;
        folder.WriteProfile("BPEE", ProfileText(wrong));
    }

    // Writes the right profile into userFolder (made as needed) and gives its path.
    std::string WriteUserProfile(const std::string& userFolder) const
    {
        std::filesystem::create_directories(userFolder);
        const std::string path = userFolder + "/BPEE.ini";
        WriteFile(path, ProfileText(romLayout));
        return path;
    }

    testsupport::TempDir data;
    testsupport::TempDir home;
};

TEST_F(ProfileSearchTest, InfoNamesTheUsersProfileWhenThereIsOne)
{
    const ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
    const Result before = Run({"info", rom});
    ASSERT_EQ(before.status, 0) << before.err;
    EXPECT_NE(before.out.find("profile: " + folder.profile("BPEE") + "\n"), std::string::npos) << before.out;
    EXPECT_NE(before.out.find("data offset: &H3000"), std::string::npos) << before.out;

    const std::string user = WriteUserProfile(data.file("orvandel/ini"));
    const Result after = Run({"info", rom});
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_NE(after.out.find("profile: " + user + "\n"), std::string::npos) << after.out;
    EXPECT_NE(after.out.find("data offset: &H5000"), std::string::npos) << after.out;
    ExpectRomUnchanged();
}

// XDG_DATA_HOME counts only as an absolute path; otherwise the folder is under HOME.
TEST_F(ProfileSearchTest, HomeStandsInForAnUnsetEmptyOrRelativeDataHome)
{
    const ScopedEnv homeVar("HOME", home.path().string());
    const std::string user = WriteUserProfile(home.file(".local/share/orvandel/ini"));
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("rel/data")}) {
        SCOPED_TRACE(value.value_or("(unset)"));
        const ScopedEnv xdg("XDG_DATA_HOME", value);
        const Result r = Run({"info", rom});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("profile: " + user + "\n"), std::string::npos) << r.out;
    }
}

TEST_F(ProfileSearchTest, WritesGoWhereTheUsersProfileSays)
{
    const ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
    WriteUserProfile(data.file("orvandel/ini"));
    ASSERT_EQ(Run({"set", rom, "6", "--power", "201"}).status, 0);
    const Result r = Run({"import", rom, "-"}, "index;pp\r\n7;12\r\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = image;
    expected[static_cast<std::size_t>(RecordAt(romLayout, 6) + 1)] = static_cast<char>(201);
    expected[static_cast<std::size_t>(RecordAt(romLayout, 7) + 4)] = 12;
    ExpectRomIs(expected);
}

// --profiles names the one folder to take profiles from: the user's is not looked at.
TEST_F(ProfileSearchTest, ProfilesOptionReplacesTheSearch)
{
    const ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
    WriteUserProfile(data.file("orvandel/ini"));
    const Result r = Run({"info", rom, "--profiles", folder.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("profile: " + folder.path() + "/ini/BPEE.ini\n"), std::string::npos) << r.out;

    testsupport::TempDir other;
    std::filesystem::create_directory(other.file("ini"));
    ExpectRefused(Run({"info", rom, "--profiles", other.path().string()}),
                  "there is no profile BPEE.ini in '" + other.file("ini") + "')");
    ExpectRomUnchanged();
}

TEST_F(ProfileSearchTest, WithoutAProfileBothFoldersAreNamed)
{
    const ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
    std::filesystem::remove(folder.profile("BPEE"));
    ExpectRefused(Run({"info", rom}),
                  "No offsets for this game found. (game code 'BPEE': there is no profile "
                  "BPEE.ini in '" +
                      data.file("orvandel/ini") + "' or '" + folder.path() + "/ini')");
    // An invalid game code names no file at all.
    std::string bad = image;
    testsupport::Put(bad, 172, "bp/E");
    WriteImage(bad);
    WriteUserProfile(data.file("orvandel/ini"));
    ExpectRefused(Run({"info", rom}), "it is not four capital letters or digits");
    ExpectRomUnchanged();
}
