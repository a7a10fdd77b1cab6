// The built orvandel-cli as a user runs it: it finds the profiles and settings lists beside its
// executable (also when started through a link) and speaks through its exit status.
#include "clifixture.h"

#include "cinifile.h"
#include "romopen.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

namespace {

struct Outcome {
    int status = -1;
    std::string out;
};

// Runs the command line through the shell and collects its standard output.
Outcome Shell(const std::string& command)
{
    Outcome o;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return o;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        o.out.append(buffer, n);
    const int status = ::pclose(pipe);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

class ExecutableTest : public ::testing::Test {
protected:
    ExecutableTest()
    {
        // A ROM laid out as the shipped Emerald profile says, so that the real profile fits it.
        orvandel::cInifile reader;
        const auto offsets =
            orvandel::ReadProfileOffsets(reader, (programDir / "ini" / "BPEE.ini").string(), 0);
        romLayout.nameOffset = offsets.nameOffset;
        romLayout.dataOffset = offsets.dataOffset;
        romLayout.size = offsets.dataOffset + 355 * 12 + 64;
        image = testsupport::MakeRom(romLayout);
        rom = (dir.path() / "game.gba").string();
        testsupport::WriteFile(rom, image);
    }

    const std::filesystem::path exe = ORVANDEL_CLI;
    const std::filesystem::path programDir = exe.parent_path();
    testsupport::TempDir dir;
    testsupport::RomLayout romLayout;
    std::string image;
    std::string rom;
};

TEST_F(ExecutableTest, UsesTheProgramFolderBesideItself)
{
    const Outcome info = Shell(Quote(exe) + " info " + Quote(rom) + " 2>/dev/null");
    ASSERT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("profile: " + (programDir / "ini" / "BPEE.ini").string() + "\n"),
              std::string::npos)
        << info.out;
    // Effect 1 of the shipped list, the fixture's effect for attack 1.
    const Outcome show = Shell(Quote(exe) + " show " + Quote(rom) + " 1 2>/dev/null");
    ASSERT_EQ(show.status, 0);
    EXPECT_NE(show.out.find("effect: 1 Sleep\n"), std::string::npos) << show.out;
    EXPECT_EQ(testsupport::ReadFile(rom), image);
}

TEST_F(ExecutableTest, FollowsALinkToItsRealFolder)
{
    const auto link = dir.path() / "orvandel-cli";
    std::filesystem::create_symlink(exe, link);
    const Outcome r = Shell(Quote(link.string()) + " list " + Quote(rom) + " 2>/dev/null");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("0\tNo Attack\n1\tMove 1\n", 0), 0u);
}

TEST_F(ExecutableTest, ExitStatusTellsSuccessRefusalAndUsage)
{
    EXPECT_EQ(Shell(Quote(exe) + " --help >/dev/null").status, 0);
    EXPECT_EQ(Shell(Quote(exe) + " set " + Quote(rom) + " 1 --pp 100 2>/dev/null").status, 1);
    EXPECT_EQ(Shell(Quote(exe) + " set " + Quote(rom) + " 1 2>/dev/null").status, 2);
    EXPECT_EQ(testsupport::ReadFile(rom), image);
}

// A large batch goes through in one run, every line answered in order.
TEST_F(ExecutableTest, DecodesTensOfThousandsOfLines)
{
    std::string input;
    for (int i = 0; i < 50000; ++i)
        input += (i % 2 ? "CAC9CFC8BE\n" : "\n");
    const auto file = dir.path() / "in.txt";
    testsupport::WriteFile(file.string(), input);
    const Outcome r = Shell(Quote(exe) + " decode < " + Quote(file.string()) + " 2>/dev/null");
    ASSERT_EQ(r.status, 0);
    std::string expected;
    for (int i = 0; i < 50000; ++i)
        expected += (i % 2 ? "POUND\n" : "\n");
    EXPECT_EQ(r.out, expected);
}

} // namespace
