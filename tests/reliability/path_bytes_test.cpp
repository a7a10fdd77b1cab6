// File names are bytes. A ROM, its journal, a table, an export and a profile folder whose names
// are not UTF-8 and hold a terminal's control sequence: the tool reads and writes exactly the
// files named (nothing appears under a name a lossy decoding would give), and every line it
// prints, on either stream, shows those names escaped, never a raw byte of them.
#include "clifixture.h"

#include "romjournal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using clitest::CliTest;
using clitest::Result;
using testsupport::Put;
using testsupport::ReadFile;
using testsupport::RecordAt;
using testsupport::WriteFile;

// A stray byte, a C1 control (which terminals take for the start of a sequence) and ESC.
const std::string kRomName = "\xFF-hack\x1B[2J\xC2\x9B.gba";
const std::string kRomShown = "\\xFF-hack\\x1B[2J\\xC2\\x9B.gba";

class PathBytes : public CliTest {
protected:
    PathBytes()
    {
        romLayout.gameRecords = true; // so that the locator finds the tables as well
        image = testsupport::MakeRom(romLayout);
        fs::remove(rom);
        rom = folder.WriteRom(kRomName, image);
        shownFolder = folder.path();
        // Shown as itself: the fixture's folder is plain text.
        EXPECT_EQ(shownFolder.find_first_of("\x1B\xFF"), std::string::npos);
    }

    // Nothing of what was printed is a raw byte of the names.
    static void ExpectEscaped(const Result& r)
    {
        for (const std::string* stream : {&r.out, &r.err})
            for (const char raw : {'\xFF', '\xFE', '\xFD', '\x1B'})
                EXPECT_EQ(stream->find(raw), std::string::npos)
                    << "raw byte " << static_cast<int>(static_cast<unsigned char>(raw)) << " in: " << *stream;
        EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("\xC2\x9B"), std::string::npos) << r.err;
    }

    // The names in the folder, so that a file made under another name would show.
    [[nodiscard]] std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string shownFolder;
};

TEST_F(PathBytes, ReadingCommandsShowTheNamesEscaped)
{
    // The profile folder reached through a name of the same kind.
    const std::string profiles = folder.path() + "/\xFD-profiles\x1B";
    ASSERT_EQ(::symlink(folder.path().c_str(), profiles.c_str()), 0);
    const std::string profilesShown = shownFolder + "/\\xFD-profiles\\x1B";

    Result r = Run({"info", rom, "--profiles", profiles});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectEscaped(r);
    EXPECT_NE(r.out.find("file: " + shownFolder + "/" + kRomShown + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("profile: " + profilesShown + "/ini/BPEE.ini\n"), std::string::npos) << r.out;

    r = Run({"locate", rom, "--profiles", profiles});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectEscaped(r);
    EXPECT_NE(r.out.find("profile: agrees (" + profilesShown + "/ini/BPEE.ini)\n"), std::string::npos)
        << r.out;

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show", rom, "3"}, {"list", rom}, {"export", rom}}) {
        r = Run(args);
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
        ExpectEscaped(r);
    }
    ExpectRomUnchanged();
}

TEST_F(PathBytes, WritesGoToTheVeryFilesNamedAndRefusalsNameThemEscaped)
{
    const std::set<std::string> before = Names();
    Result r = Run({"set", rom, "3", "--power", "90"});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectEscaped(r);
    Put(image, RecordAt(romLayout, 3) + 1, "\x5A");
    ExpectRomIs(image);

    // A table of that kind of name, refused and then taken.
    const std::string table = folder.path() + "/\xFE-table\x1B.csv";
    WriteFile(table, "index,power\n4,300\n");
    r = Run({"import", rom, table});
    clitest::ExpectRefused(r, shownFolder + "/\\xFE-table\\x1B.csv, line 2: power must be from 0 to 255");
    ExpectEscaped(r);
    ExpectRomIs(image);
    WriteFile(table, "index,power\n4,33\n");
    r = Run({"import", rom, table});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectEscaped(r);
    Put(image, RecordAt(romLayout, 4) + 1, "\x21");
    ExpectRomIs(image);

    // An export to such a name, and one into a folder that is not there.
    const std::string exported = folder.path() + "/\xFE-out\x1B.json";
    r = Run({"export", rom, "-o", exported});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectEscaped(r);
    EXPECT_EQ(ReadFile(exported).rfind("{\n  \"game\": \"BPEE\"", 0), 0u);
    r = Run({"export", rom, "-o", folder.path() + "/\xFE-none\x1B/out.json"});
    clitest::ExpectRefused(r, shownFolder + "/\\xFE-none\\x1B/out.json");
    ExpectEscaped(r);

    std::set<std::string> expected = before;
    expected.insert({"\xFE-table\x1B.csv", "\xFE-out\x1B.json"});
    EXPECT_EQ(Names(), expected);

    // A ROM that cannot be written.
    ASSERT_EQ(::chmod(rom.c_str(), 0444), 0);
    r = Run({"rename", rom, "5", "Zap"});
    ASSERT_EQ(::chmod(rom.c_str(), 0644), 0);
    clitest::ExpectRefused(r, "'" + shownFolder + "/" + kRomShown + "'");
    ExpectEscaped(r);
    ExpectRomIs(image);
}

// An import into the ROM was interrupted: its journal lies beside it, under the ROM's name and
// the journal's ending. The next command puts the bytes back and says so, with both names escaped.
TEST_F(PathBytes, AJournalBesideSuchANameIsFoundAndNamedEscaped)
{
    const std::int64_t record = RecordAt(romLayout, 5);
    const auto at = static_cast<std::size_t>(record);
    const std::vector<orvandel::JournalRun> runs = {{record + 1, image.substr(at + 1, 1), "\xC8"},
                                                    {record + 4, image.substr(at + 4, 1), "\x07"}};
    std::string partly = image;
    partly[at + 1] = '\xC8';
    WriteFile(rom, partly);
    const std::string journal = orvandel::JournalPath(rom);
    ASSERT_EQ(journal, rom + ".orvandel-journal");
    WriteFile(journal, orvandel::EncodeJournal({static_cast<std::int64_t>(image.size()), romLayout.gameCode,
                                                romLayout.revision, runs}));

    const Result r = Run({"show", rom, "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectEscaped(r);
    const std::string shown = shownFolder + "/" + kRomShown;
    EXPECT_EQ(r.err, "orvandel-cli: An import into the ROM file '" + shown +
                         "' had been interrupted: 1 byte it had changed was put back from its journal '" +
                         shown +
                         ".orvandel-journal', which was deleted. The ROM is as it was before that import.\n");
    ExpectRomUnchanged();
    struct stat st {};
    EXPECT_NE(::lstat(journal.c_str(), &st), 0) << "the journal is still there";
}

} // namespace
