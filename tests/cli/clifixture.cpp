// The in-process runner and the shared fixture of the tool's tests.
#include "clifixture.h"

#include "cli.h"

#include <algorithm>
#include <sstream>

namespace clitest {

Result RunTool(const std::vector<std::string>& args, const std::string& programDir, const std::string& in)
{
    std::istringstream input(in);
    std::ostringstream out;
    std::ostringstream err;
    Result r;
    r.status = orvandel::cli::RunCli(args, input, out, err, programDir);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The profile is filed under the layout's game code and the image is built from the same layout,
// so the offsets the tool reads match the bytes in the ROM file.
CliTest::CliTest()
{
    folder.WriteProfile(romLayout.gameCode, testsupport::ProfileText(romLayout));
    image = testsupport::MakeRom(romLayout);
    rom = folder.WriteRom("game.gba", image);
}

Result CliTest::Run(std::vector<std::string> args, const std::string& in) const
{
    return RunTool(args, folder.path(), in);
}

void CliTest::ExpectRomIs(const std::string& expected) const
{
    const std::string now = testsupport::ReadFile(rom);
    // The sizes must agree first, because std::mismatch runs over now and would read past the end
    // of a shorter expected string.
    ASSERT_EQ(now.size(), expected.size());
    const auto diff = std::mismatch(now.begin(), now.end(), expected.begin());
    EXPECT_TRUE(diff.first == now.end()) << "first difference at offset " << (diff.first - now.begin());
}

// Changes image together with the file, so ExpectRomUnchanged afterwards compares against these
// bytes.
void CliTest::WriteImage(const std::string& bytes)
{
    image = bytes;
    testsupport::WriteFile(rom, image);
}

void ExpectRefused(const Result& r, const std::string& needle)
{
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(needle), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // rfind with position 0 can match only at the very start, so this is a prefix check.
    EXPECT_EQ(r.err.rfind("orvandel-cli: ", 0), 0u) << r.err;
}

} // namespace clitest
