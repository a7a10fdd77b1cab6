// A journal left beside the ROM by an interrupted import: every command first puts the ROM back
// from it, says so, and then does exactly what it does on the ROM as it was; a damaged journal is
// deleted; one that does not belong to the ROM, or is no plain file, refuses the ROM.
#include "clifixture.h"

#include "romjournal.h"

#include <filesystem>
#include <sys/stat.h>

using namespace clitest;
using testsupport::NameEntryAt;
using testsupport::Put;
using testsupport::ReadFile;
using testsupport::RecordAt;
using testsupport::WriteFile;

namespace {

class JournalTest : public CliTest {
protected:
    JournalTest()
    {
        journal = orvandel::JournalPath(rom);
        // An import stopped after two of its three runs: attack 5's power and PP, and part of
        // attack 7's name.
        const std::int64_t record = RecordAt(romLayout, 5);
        const std::int64_t name = NameEntryAt(romLayout, 7);
        runs = {{record + 1, image.substr(static_cast<std::size_t>(record) + 1, 1), "\xC8"},
                {record + 4, image.substr(static_cast<std::size_t>(record) + 4, 1), "\x07"},
                {name, image.substr(static_cast<std::size_t>(name), 4), "\xD4\xBB\xCA\xFF"}};
        partly = image;
        Put(partly, runs[0].offset, runs[0].after);
        Put(partly, runs[1].offset, runs[1].after);
        Put(partly, runs[2].offset, runs[2].after.substr(0, 2));
    }

    [[nodiscard]] std::string JournalBytes() const
    {
        return orvandel::EncodeJournal(
            {static_cast<std::int64_t>(image.size()), romLayout.gameCode, romLayout.revision, runs});
    }
    // The ROM as the interrupted import left it, with its journal beside it.
    void Interrupted() const
    {
        WriteFile(rom, partly);
        WriteFile(journal, JournalBytes());
    }
    [[nodiscard]] bool JournalExists() const
    {
        struct stat st {};
        return ::lstat(journal.c_str(), &st) == 0;
    }
    [[nodiscard]] std::string Restored() const
    {
        std::size_t changed = 0;
        for (std::size_t i = 0; i < image.size(); ++i)
            changed += partly[i] != image[i];
        return "orvandel-cli: An import into the ROM file '" + rom +
               "' had been interrupted: " + std::to_string(changed) +
               " bytes it had changed were put back from its journal '" + journal +
               "', which was deleted. The ROM is as it was before that import.\n";
    }
    std::string TableFile(const std::string& text) const { return folder.WriteRom("table.json", text); }

    std::string journal;
    std::vector<orvandel::JournalRun> runs;
    std::string partly;
};

// Each command on the interrupted ROM gives what it gives on the ROM as it was (the same output,
// the same bytes on disk afterwards), after one line that says what the journal put back.
TEST_F(JournalTest, EveryCommandPutsTheRomBackFirst)
{
    const std::string table =
        TableFile(R"({"attacks": [{"index": 5, "power": 1}, {"index": 7, "name": "Zzz"}]})");
    const std::vector<std::vector<std::string>> commands = {
        {"info", rom},
        {"list", rom},
        {"show", rom, "5"},
        {"export", rom, "--format", "csv"},
        {"set", rom, "5", "--pp", "9"},
        {"rename", rom, "7", "Kick"},
        {"import", rom, table, "--dry-run"},
        {"import", rom, table},
    };
    for (const auto& command : commands) {
        WriteFile(rom, image);
        const Result plain = Run(command);
        ASSERT_EQ(plain.status, 0) << command[0] << ": " << plain.err;
        const std::string expected = ReadFile(rom);

        Interrupted();
        const Result r = Run(command);
        EXPECT_EQ(r.status, 0) << command[0];
        EXPECT_EQ(r.out, plain.out) << command[0];
        EXPECT_EQ(r.err, Restored() + plain.err) << command[0];
        ExpectRomIs(expected);
        EXPECT_FALSE(JournalExists()) << command[0];
    }
}

TEST_F(JournalTest, RecoveryIsToldAlsoWhenTheCommandThenFails)
{
    Interrupted();
    std::filesystem::remove(folder.profile(romLayout.gameCode));
    const Result r = Run({"list", rom});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // One line for what was put back, then one for why the command failed.
    EXPECT_EQ(r.err.rfind(Restored() + "orvandel-cli: Offset error: No offsets", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    ExpectRomUnchanged();
    EXPECT_FALSE(JournalExists());
}

// A warning after the recovery is a message of its own, on its own line.
TEST_F(JournalTest, RecoveryAndAWarningAreTwoLines)
{
    Interrupted();
    // The name table one byte off: a reading command warns that the names do not look right.
    folder.WriteProfile("BPEE", "[Nameoffset]\noffset=&H1001\n[Dataoffset]\noffset=12288\n");
    const Result r = Run({"show", rom, "5"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind(Restored() + "orvandel-cli: warning: the attack names", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_EQ(r.err.find("\\n"), std::string::npos) << r.err;
    ExpectRomUnchanged();
    EXPECT_FALSE(JournalExists());
}

TEST_F(JournalTest, DamagedJournalIsDeletedAndTheRomLeftAsItIs)
{
    const std::string whole = JournalBytes();
    std::string flipped = whole;
    flipped[whole.size() / 2] ^= 0x10;
    for (const std::string& damaged : {whole.substr(0, whole.size() - 3), flipped, std::string()}) {
        WriteFile(journal, damaged);
        const Result r = Run({"show", rom, "5"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err,
                  "orvandel-cli: The journal '" + journal +
                      "' was incomplete or damaged and was deleted; the ROM was left as it is (an import "
                      "writes to the ROM only once its journal is complete).\n");
        ExpectRomUnchanged();
        EXPECT_FALSE(JournalExists());
    }
}

// Refused, reading and writing commands alike, with the journal named and both files untouched.
TEST_F(JournalTest, JournalOfAnotherRomRefusesIt)
{
    orvandel::Journal other{static_cast<std::int64_t>(image.size()), "AXVE", 0, runs};
    const std::string bytes = orvandel::EncodeJournal(other);
    WriteFile(rom, partly);
    WriteFile(journal, bytes);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"list", rom}, {"set", rom, "5", "--pp", "9"}}) {
        const Result r = Run(command);
        ExpectRefused(r, "The journal '" + journal + "' beside the ROM does not belong to it as it is now");
        EXPECT_NE(r.err.find("left alone"), std::string::npos) << r.err;
        ExpectRomIs(partly);
        EXPECT_EQ(ReadFile(journal), bytes);
    }
}

TEST_F(JournalTest, JournalPathThatIsALinkIsNotFollowed)
{
    WriteFile(rom, partly);
    const std::string real = folder.file("journal-elsewhere");
    WriteFile(real, JournalBytes());
    ASSERT_EQ(::symlink(real.c_str(), journal.c_str()), 0);
    ExpectRefused(Run({"info", rom}), "'" + journal +
                                          "' lies where the journal of an interrupted import is kept, "
                                          "but it is not a plain file");
    ExpectRomIs(partly);
    EXPECT_EQ(ReadFile(real), JournalBytes());
    EXPECT_TRUE(std::filesystem::is_symlink(journal));
}

// After an import the folder holds what it held before: no journal and no other file is left.
TEST_F(JournalTest, ImportLeavesNothingBesideTheRom)
{
    const std::string table =
        TableFile(R"({"attacks": [{"index": 5, "power": 1}, {"index": 7, "name": "Zzz"}]})");
    std::vector<std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
        before.push_back(e.path().filename().string());
    const Result r = Run({"import", rom, table});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> after;
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
        after.push_back(e.path().filename().string());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

} // namespace
