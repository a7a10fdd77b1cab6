// An import's journal is found through every name of its ROM file. An import through one name
// (a hard link in another folder, a link to the file, a linked folder, a bind mount of the file
// or of its folder) is killed half-way; a command through the ROM's own name then finds its
// journal and puts the old bytes back, and a later import can never be undone by the journal of
// an earlier one. A ROM changed after the interrupted import refuses the journal instead.
#include "childprocess.h"
#include "clifixture.h"
#include "interruptedimport.h"
#include "romfixture.h"
#include "romjournal.h"
#include "saveloadmodul.h"
#include "scopedenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using clitest::Result;
using clitest::RunTool;
using reliability::ChildOutcome;
using testsupport::ReadFile;
using testsupport::WriteFile;

class JournalNames : public ::testing::Test {
protected:
    JournalNames() : stateHome("XDG_STATE_HOME", state.path())
    {
        folder.WriteProfile(layout.gameCode, testsupport::ProfileText(layout));
        before = testsupport::MakeRom(layout);
        rom = folder.WriteRom("game.gba", before);
        fs::create_directory(Elsewhere());
        table = folder.WriteRom("table.json", R"({"attacks": [
            {"index": 1, "name": "Zap", "power": 200},
            {"index": 40, "effect": 5, "flags": 3},
            {"index": 354, "power": 0, "name": "Last"}
        ]})");
        const Result r = RunTool({"import", rom, table}, folder.path());
        EXPECT_EQ(r.status, 0) << r.err;
        after = ReadFile(rom);
        WriteFile(rom, before);
    }

    [[nodiscard]] std::string Elsewhere() const { return folder.path() + "/elsewhere"; }

    // The ROM as it is: "before", "after" (the whole import), or "partly".
    [[nodiscard]] std::string Image() const
    {
        const std::string now = ReadFile(rom);
        return now == before ? "before" : now == after ? "after" : "partly";
    }
    [[nodiscard]] std::size_t NotesLeft() const
    {
        const fs::path journals = fs::path(state.path()) / "orvandel" / "journals";
        std::error_code ec;
        std::size_t n = 0;
        for (auto it = fs::directory_iterator(journals, ec); !ec && it != fs::directory_iterator(); ++it)
            ++n;
        return n;
    }

    // An import through `through`, killed (SIGKILL) just before its second run reaches the ROM.
    // Gives the offset of the first run, which did; -1 when that did not happen so.
    std::int64_t KillImportHalfWay(const std::string& through) const
    {
        return reliability::KillImportHalfWay(folder.path(), through, table, rom, before);
    }

    static bool Exists(const std::string& path)
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }

    // Killed through one name, read through the ROM's own: what happened, line by line. Plain
    // code, so that it runs in a child process (in a mount namespace of its own) as well.
    [[nodiscard]] std::string KilledThenRead(const std::string& through) const
    {
        std::string facts;
        facts += std::string("killed half-way: ") + (KillImportHalfWay(through) >= 0 ? "yes" : "no") + "\n";
        facts += "rom then: " + Image() + "\n";
        const std::string journal = orvandel::JournalPath(through);
        facts += std::string("journal beside the other name: ") + (Exists(journal) ? "yes" : "no") + "\n";
        const Result show = RunTool({"show", rom, "1"}, folder.path());
        facts += "show through the own name: " + std::to_string(show.status) + "\n";
        // Named as the other name reaches it, or as the own one does when that is the same file
        // (the folder bound elsewhere).
        const bool named =
            show.err.find("were put back from its journal '" + journal + "'") != std::string::npos ||
            (fs::path(through).filename() == fs::path(rom).filename() &&
             show.err.find("were put back from its journal '" + orvandel::JournalPath(rom) + "'") !=
                 std::string::npos);
        facts += std::string("says it put back the bytes from that journal: ") +
                 (named ? "yes" : "no: " + show.err) + "\n";
        facts += "rom now: " + Image() + "\n";
        facts += std::string("journal left: ") + (Exists(journal) ? "yes" : "no") + "\n";
        facts += "notes left: " + std::to_string(NotesLeft()) + "\n";
        return facts;
    }

    // The sequence that once undid a newer import: killed through one name, imported again
    // through the own name, then any command through the first name.
    [[nodiscard]] std::string KilledReimportedThenReadBack(const std::string& through) const
    {
        std::string facts;
        facts += std::string("killed half-way: ") + (KillImportHalfWay(through) >= 0 ? "yes" : "no") + "\n";
        const Result again = RunTool({"import", rom, table}, folder.path());
        facts += "import through the own name: " + std::to_string(again.status) + "\n";
        facts += std::string("it put back the interrupted one first: ") +
                 (again.err.find("had been interrupted") != std::string::npos ? "yes" : "no: " + again.err) +
                 "\n";
        facts += "rom then: " + Image() + "\n";
        const Result show = RunTool({"show", through, "1"}, folder.path());
        facts += "show through the other name: " + std::to_string(show.status) + " " + show.err + "\n";
        facts += "rom now: " + Image() + "\n";
        facts +=
            std::string("journal left: ") + (Exists(orvandel::JournalPath(through)) ? "yes" : "no") + "\n";
        facts += "notes left: " + std::to_string(NotesLeft()) + "\n";
        return facts;
    }

    testsupport::TempDir state;
    testsupport::ScopedEnv stateHome;
    testsupport::RomLayout layout;
    testsupport::ProgramFolder folder;
    std::string before, after, rom, table;
};

constexpr const char* kRecovered = "killed half-way: yes\n"
                                   "rom then: partly\n"
                                   "journal beside the other name: yes\n"
                                   "show through the own name: 0\n"
                                   "says it put back the bytes from that journal: yes\n"
                                   "rom now: before\n"
                                   "journal left: no\n"
                                   "notes left: 0\n";

constexpr const char* kNewerImportStays = "killed half-way: yes\n"
                                          "import through the own name: 0\n"
                                          "it put back the interrupted one first: yes\n"
                                          "rom then: after\n"
                                          "show through the other name: 0 \n"
                                          "rom now: after\n"
                                          "journal left: no\n"
                                          "notes left: 0\n";

// The other names that need no mount: made inside the program folder, so that the kill points
// count their calls too.
struct OtherName {
    const char* what;
    std::string (*make)(const std::string& rom, const std::string& elsewhere);
};
const OtherName kOtherNames[] = {
    {"hard link in another folder",
     [](const std::string& rom, const std::string& elsewhere) {
         const std::string name = elsewhere + "/other.gba";
         return ::link(rom.c_str(), name.c_str()) == 0 ? name : std::string();
     }},
    {"link to the file",
     [](const std::string& rom, const std::string& elsewhere) {
         const std::string name = elsewhere + "/link.gba";
         return ::symlink(rom.c_str(), name.c_str()) == 0 ? name : std::string();
     }},
    {"linked folder",
     [](const std::string& rom, const std::string& elsewhere) {
         const std::string folder = elsewhere + "/linked";
         const std::string romFolder = fs::path(rom).parent_path().string();
         return ::symlink(romFolder.c_str(), folder.c_str()) == 0 ? folder + "/game.gba" : std::string();
     }},
};

TEST_F(JournalNames, AJournalLeftThroughAnyOtherNameIsPutBackThroughTheOwnOne)
{
    for (const OtherName& other : kOtherNames) {
        const std::string name = other.make(rom, Elsewhere());
        ASSERT_FALSE(name.empty()) << other.what;
        EXPECT_EQ(KilledThenRead(name), kRecovered) << other.what;
        EXPECT_EQ(Image(), "before") << other.what;
    }
}

// Once: the import through the other name was killed; the user imported again through the
// ROM's own name, which left the whole import in the ROM; the next command through the other
// name put the old journal back and silently undid it. Now the second import puts it back first
// and the ROM keeps the newer import, byte for byte.
TEST_F(JournalNames, AJournalCanNeverUndoANewerImport)
{
    for (const OtherName& other : kOtherNames) {
        const std::string name = other.make(rom, Elsewhere());
        ASSERT_FALSE(name.empty()) << other.what;
        EXPECT_EQ(KilledReimportedThenReadBack(name), kNewerImportStays) << other.what;
        EXPECT_EQ(Image(), "after") << other.what;
        WriteFile(rom, before);
    }
}

// The ROM renamed, or moved to another folder, after its import was killed: the journal keeps
// the old name beside it, and the ROM under its new name still finds it and is put back.
TEST_F(JournalNames, ARomRenamedAfterTheInterruptedImportStillFindsItsJournal)
{
    const std::string oldName = rom;
    for (const std::string& newName : {folder.path() + "/renamed.gba", Elsewhere() + "/moved.gba"}) {
        SCOPED_TRACE(newName);
        rom = oldName;
        ASSERT_GE(KillImportHalfWay(rom), 0);
        const std::string journal = orvandel::JournalPath(oldName);
        ASSERT_TRUE(Exists(journal));
        ASSERT_EQ(::rename(oldName.c_str(), newName.c_str()), 0);
        rom = newName;
        EXPECT_EQ(Image(), "partly");
        const Result show = RunTool({"show", newName, "1"}, folder.path());
        EXPECT_EQ(show.status, 0) << show.err;
        EXPECT_NE(show.err.find("were put back from its journal '" + journal + "'"), std::string::npos)
            << show.err;
        EXPECT_EQ(Image(), "before");
        EXPECT_FALSE(Exists(journal));
        EXPECT_EQ(NotesLeft(), 0u);
        ASSERT_EQ(::rename(newName.c_str(), oldName.c_str()), 0);
    }
    rom = oldName;
}

// Killed, then renamed away and a copy of the ROM put in its place (a backup, say): the journal
// beside the name belongs to the renamed file. The copy refuses it, both files as they are, until
// the renamed file, opened under its new name, has put its own bytes back; then the copy opens.
TEST_F(JournalNames, AFilePutInPlaceOfTheRenamedRomLeavesItsJournalToIt)
{
    const std::string oldName = rom;
    const std::string renamed = folder.path() + "/broken.gba";
    ASSERT_GE(KillImportHalfWay(rom), 0);
    const std::string journal = orvandel::JournalPath(oldName);
    const std::string journalBytes = ReadFile(journal);
    ASSERT_EQ(::rename(oldName.c_str(), renamed.c_str()), 0);
    const std::string partly = ReadFile(renamed);
    ASSERT_NE(partly, before);
    // The backup was made after the first run's bytes went in, so that putting the journal back
    // into it would change it too.
    WriteFile(oldName, partly);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show", oldName, "1"}, {"set", oldName, "3", "--power", "1"}}) {
        const Result r = RunTool(args, folder.path());
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_NE(r.err.find("The journal '" + journal +
                             "' beside the ROM was left by an interrupted import into another file"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(ReadFile(oldName) == partly) << args[0] << ": the copy changed";
        EXPECT_TRUE(ReadFile(renamed) == partly) << args[0] << ": the renamed file changed";
        EXPECT_TRUE(ReadFile(journal) == journalBytes) << args[0] << ": the journal changed";
    }

    const Result own = RunTool({"show", renamed, "1"}, folder.path());
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_TRUE(ReadFile(renamed) == before) << "the renamed file was not put back";
    EXPECT_FALSE(Exists(journal));
    EXPECT_EQ(NotesLeft(), 0u);
    const Result copy = RunTool({"show", oldName, "1"}, folder.path());
    EXPECT_EQ(copy.status, 0) << copy.err;
    EXPECT_EQ(copy.err, "");
    EXPECT_TRUE(ReadFile(oldName) == partly) << "the copy changed";
}

// A bind mount of the file, and of its folder, in a mount namespace of the test's own.
TEST_F(JournalNames, ABindMountIsAnotherNameAsWell)
{
    const ChildOutcome o = reliability::RunInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0)
            throw reliability::SetupError(std::string("no mount namespace here: ") + std::strerror(errno));
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            throw reliability::SetupError(std::string("mounts cannot be made private: ") +
                                          std::strerror(errno));
        const std::string file = Elsewhere() + "/bound.gba";
        const std::string mounted = Elsewhere() + "/mounted";
        WriteFile(file, "");
        fs::create_directory(mounted);
        const std::string romFolder = fs::path(rom).parent_path().string();
        if (::mount(rom.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(romFolder.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0)
            throw reliability::SetupError(std::string("no bind mount here: ") + std::strerror(errno));
        std::string report;
        for (const std::string& name : {file, mounted + "/game.gba"}) {
            report += KilledThenRead(name) + "--\n";
            report += KilledReimportedThenReadBack(name) + "--\n";
            WriteFile(rom, before);
        }
        return report;
    });
    if (o.end == ChildOutcome::End::SetupFailed) GTEST_SKIP() << o.text;
    ASSERT_EQ(o.end, ChildOutcome::End::Returned) << o.text;
    const std::string one = std::string(kRecovered) + "--\n" + kNewerImportStays + "--\n";
    EXPECT_EQ(o.text, one + one);
}

// Another program changed a byte of the interrupted import's runs to a third value: the journal
// would undo that change, so it is refused, kept as it is, and the ROM stays byte for byte; no
// write goes on top of the pending journal either, through any name.
TEST_F(JournalNames, ARomChangedAfterTheInterruptedImportKeepsItsJournal)
{
    const std::string other = Elsewhere() + "/other.gba";
    ASSERT_EQ(::link(rom.c_str(), other.c_str()), 0);
    const std::int64_t first = KillImportHalfWay(other);
    ASSERT_GE(first, 0);
    const std::string journal = orvandel::JournalPath(other);
    ASSERT_TRUE(Exists(journal));

    // The window, open on the ROM's own name since before the import, saves: refused.
    std::string image = ReadFile(rom);
    try {
        orvandel::SaveLoadModul(rom).WriteChecked({}, {{first + 1, "\x42"}});
        ADD_FAILURE() << "written on top of a pending journal";
    } catch (const orvandel::RomError& e) {
        EXPECT_NE(std::string(e.what()).find("its journal '" + journal + "' still holds the old bytes"),
                  std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("nothing was written"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(ReadFile(rom) == image) << "the ROM changed";

    // Another program changes a byte the import had written.
    const auto at = static_cast<std::size_t>(first);
    char third = static_cast<char>(before[at] ^ 0x55);
    if (third == after[at]) third = static_cast<char>(third ^ 0x0F);
    image[at] = third;
    WriteFile(rom, image);
    const std::string journalBytes = ReadFile(journal);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show", rom, "1"}, {"set", other, "3", "--power", "1"}}) {
        const Result r = RunTool(args, folder.path());
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find("The ROM was changed after the interrupted import; nothing was written; the "
                             "journal is kept at '" +
                             journal + "'."),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_TRUE(ReadFile(rom) == image) << args[0] << ": the ROM changed";
        EXPECT_TRUE(ReadFile(journal) == journalBytes) << args[0] << ": the journal changed";
    }
    EXPECT_EQ(NotesLeft(), 1u);
}

} // namespace
