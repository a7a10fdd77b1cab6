// The import journal: its file format (every cut and every flipped byte is told from a complete
// journal), the all-or-nothing write on real files, and recovery from journals left by a write
// that stopped at any point, from damaged ones, and from ones that do not belong to the ROM.
#include "romfixture.h"
#include "romjournal.h"
#include "saveloadmodul.h"
#include "scopedenv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace orvandel;
using testsupport::MakeRom;
using testsupport::Put;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using State = DecodedJournal::State;

namespace {

Journal SampleJournal()
{
    Journal j;
    j.romSize = 0x8000;
    j.gameCode = "BPEE";
    j.revision = 1;
    j.runs = {{0x3010, std::string("\x01\x02\x03", 3), std::string("\xA1\xA2\xA3", 3)},
              {0x1000, std::string(13, '\xFF'), std::string(13, '\0')},
              {0x7FFF, std::string(1, '\0'), std::string(1, '\x7F')}};
    return j;
}

// The checksum recomputed after a deliberate change, so that only the change itself is judged.
std::string Resealed(std::string bytes)
{
    const std::size_t crcAt = bytes.size() - 12;
    const std::uint32_t crc = Crc32(std::string_view(bytes).substr(0, crcAt));
    for (int i = 0; i < 4; ++i)
        bytes[crcAt + static_cast<std::size_t>(i)] =
            static_cast<char>(static_cast<std::uint8_t>(crc >> (8 * i)));
    return bytes;
}

TEST(JournalFormat, Crc32IsTheStandardOne)
{
    EXPECT_EQ(Crc32(""), 0u);
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32(std::string(32, '\0')), 0x190A55ADu);
}

TEST(JournalFormat, RoundTripsEveryField)
{
    for (Journal j : {SampleJournal(), Journal{176, "AB", 0, {}}, Journal{0, "", 255, {}}}) {
        const DecodedJournal d = DecodeJournal(EncodeJournal(j));
        ASSERT_EQ(d.state, State::Complete) << j.gameCode;
        EXPECT_EQ(d.journal, j);
    }
}

// A journal torn at any length, with any byte changed, or with bytes after its end marker is
// never taken for a complete one.
TEST(JournalFormat, EveryCutFlipOrTailMakesItIncomplete)
{
    const std::string whole = EncodeJournal(SampleJournal());
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_EQ(DecodeJournal(whole.substr(0, n)).state, State::Incomplete) << "cut at " << n;
    for (std::size_t i = 0; i < whole.size(); ++i)
        for (const unsigned char mask : {0x01, 0x80, 0xFF}) {
            std::string flipped = whole;
            flipped[i] = static_cast<char>(static_cast<unsigned char>(flipped[i]) ^ mask);
            EXPECT_EQ(DecodeJournal(flipped).state, State::Incomplete) << "byte " << i << " ^ " << int{mask};
        }
    EXPECT_EQ(DecodeJournal(whole + std::string(1, '\0')).state, State::Incomplete);
    EXPECT_EQ(DecodeJournal(whole + whole).state, State::Incomplete);
}

TEST(JournalFormat, AnotherVersionIsToldApart)
{
    std::string bytes = EncodeJournal(SampleJournal());
    bytes[8] = 2;
    EXPECT_EQ(DecodeJournal(Resealed(bytes)).state, State::OtherVersion);
    // Its marks must still be whole: a torn journal of another version is just torn.
    EXPECT_EQ(DecodeJournal(Resealed(bytes).substr(0, bytes.size() - 1)).state, State::Incomplete);
}

// Sealed correctly but impossible for a journal this program writes: never used.
TEST(JournalFormat, SealedNonsenseIsNotComplete)
{
    struct Case {
        const char* what;
        Journal journal;
    };
    const std::string a(4, 'a'), b(4, 'b');
    const Case cases[] = {
        {"runs overlap", {0x100, "BPEE", 0, {{0x10, a, b}, {0x13, a, b}}}},
        {"run past the ROM's end", {0x100, "BPEE", 0, {{0xFD, a, b}}}},
        {"run beyond the ROM", {0x100, "BPEE", 0, {{0x1000, a, b}}}},
        {"empty run", {0x100, "BPEE", 0, {{0x10, "", ""}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeJournal(EncodeJournal(c.journal)).state, State::Incomplete) << c.what;

    // The game code's padding is zero: nothing unread may hide in a journal.
    std::string padded = EncodeJournal({0x100, "AB", 0, {}});
    padded[31] = 'X';
    EXPECT_EQ(DecodeJournal(Resealed(padded)).state, State::Incomplete);

    // A run count far beyond what the file holds, and a run length beyond it, read nothing.
    std::string bytes = EncodeJournal(SampleJournal());
    for (const std::size_t at : {34u, 38u + 8u}) {
        std::string bad = bytes;
        for (int i = 0; i < 4; ++i)
            bad[at + static_cast<std::size_t>(i)] = '\xFF';
        EXPECT_EQ(DecodeJournal(Resealed(bad)).state, State::Incomplete) << at;
    }
}

// A ROM made by the fixture, a set of runs to change, and the images before and after.
class JournalOnDisk : public ::testing::Test {
protected:
    JournalOnDisk()
    {
        layout.revision = 1;
        before = MakeRom(layout);
        after = before;
        runs = {{0x3011, before.substr(0x3011, 3), "\x10\x20\x30"},
                {0x1000, before.substr(0x1000, 13), std::string("\xC1\xC2\xFF", 3) + std::string(10, '\0')},
                {0x0FFF, before.substr(0x0FFF, 1), std::string(1, static_cast<char>(~before[0x0FFF]))},
                {0x7FF0, before.substr(0x7FF0, 16), std::string(16, '\x5A')}};
        for (const JournalRun& r : runs)
            Put(after, r.offset, r.after);
        rom = dir.file("game.gba");
        WriteFile(rom, before);
        journal = JournalPath(rom);
    }

    [[nodiscard]] Journal JournalOf(const std::string& image) const
    {
        Journal j{static_cast<std::int64_t>(image.size()), layout.gameCode, layout.revision, runs};
        return j;
    }
    [[nodiscard]] bool JournalExists() const
    {
        struct stat st {};
        return ::lstat(journal.c_str(), &st) == 0;
    }

    TempDir dir;
    testsupport::RomLayout layout;
    std::string before, after, rom, journal;
    std::vector<JournalRun> runs;
};

// Beside the file itself, whichever way it is reached: a link to the ROM, or a linked folder.
TEST_F(JournalOnDisk, JournalLiesBesideTheRomFileItself)
{
    EXPECT_EQ(JournalPath("/no/such/folder/game.gba"), "/no/such/folder/game.gba.orvandel-journal");
    const std::string real = std::filesystem::canonical(rom).string();
    EXPECT_EQ(JournalPath(rom), real + ".orvandel-journal");
    const std::string link = dir.file("link.gba");
    ASSERT_EQ(::symlink(rom.c_str(), link.c_str()), 0);
    const std::string linkedFolder = dir.file("linked");
    ASSERT_EQ(::symlink(dir.path().c_str(), linkedFolder.c_str()), 0);
    EXPECT_EQ(JournalPath(link), JournalPath(rom));
    EXPECT_EQ(JournalPath(linkedFolder + "/game.gba"), JournalPath(rom));

    // The journal beside the ROM's own file is found through the link.
    WriteFile(rom, after);
    WriteFile(journal, EncodeJournal(JournalOf(after)));
    EXPECT_EQ(RecoverJournal(link).kind, JournalOutcome::Kind::Restored);
    EXPECT_EQ(ReadFile(rom), before);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_FALSE(JournalExists());
}

TEST_F(JournalOnDisk, WriteLandsWholeAndLeavesNoJournal)
{
    RomIdentity id;
    {
        RomFile f = RomFile::OpenForWrite(rom);
        id = f.Identity();
    }
    EXPECT_EQ(WriteAllOrNothing(rom, id, runs), "");
    EXPECT_EQ(ReadFile(rom), after);
    EXPECT_FALSE(JournalExists());
    EXPECT_EQ(RecoverJournal(rom).kind, JournalOutcome::Kind::None);
    EXPECT_EQ(ReadFile(rom), after);
}

TEST_F(JournalOnDisk, RefusedWritesLeaveTheRomAndNoJournal)
{
    RomIdentity id;
    {
        RomFile f = RomFile::OpenForWrite(rom);
        id = f.Identity();
    }
    RomIdentity otherFile = id;
    otherFile.inode += 1;
    std::vector<JournalRun> stale = runs;
    // What was read then is no longer on disk.
    stale[2].before = std::string(1, static_cast<char>(before[0x0FFF] ^ 1));
    stale[2].after = before.substr(0x0FFF, 1);
    std::vector<JournalRun> overlapping = runs;
    overlapping.push_back({0x1005, before.substr(0x1005, 2), "zz"});
    const std::vector<JournalRun> pastTheEnd = {{0x7FFF, before.substr(0x7FFF, 1) + "?", "ab"}};
    std::vector<JournalRun> uneven = runs;
    uneven[0].after += "x";

    EXPECT_THROW(WriteAllOrNothing(rom, otherFile, runs), RomReplacedError);
    EXPECT_THROW(WriteAllOrNothing(rom, id, stale), RomChangedError);
    EXPECT_THROW(WriteAllOrNothing(rom, id, overlapping), RomError);
    EXPECT_THROW(WriteAllOrNothing(rom, id, pastTheEnd), RomError);
    EXPECT_THROW(WriteAllOrNothing(rom, id, uneven), RomError);
    EXPECT_EQ(ReadFile(rom), before);
    EXPECT_FALSE(JournalExists());
}

// Whatever lies at the journal's path already is not replaced, followed or removed.
TEST_F(JournalOnDisk, OccupiedJournalPathRefusesTheWrite)
{
    const std::string target = dir.file("elsewhere");
    WriteFile(target, "keep me");
    const auto occupy = [&](int kind) {
        std::filesystem::remove_all(journal);
        if (kind == 0) WriteFile(journal, "a journal being written");
        if (kind == 1) {
            ASSERT_EQ(::symlink(target.c_str(), journal.c_str()), 0);
        }
        if (kind == 2) {
            ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), journal.c_str()), 0);
        }
        if (kind == 3) {
            ASSERT_EQ(::mkdir(journal.c_str(), 0755), 0);
        }
        if (kind == 4) {
            ASSERT_EQ(::mkfifo(journal.c_str(), 0644), 0);
        }
    };
    for (int kind = 0; kind < 5; ++kind) {
        occupy(kind);
        try {
            (void)WriteAllOrNothing(rom, std::nullopt, runs);
            ADD_FAILURE() << "written beside occupant " << kind;
        } catch (const RomError& e) {
            EXPECT_NE(std::string(e.what()).find(journal), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("nothing was written"), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadFile(rom), before) << kind;
        EXPECT_TRUE(JournalExists()) << kind;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));
    EXPECT_EQ(ReadFile(target), "keep me");
}

// Every name of the ROM finds an interrupted import through its note in the state folder; an
// import that cannot leave the note is refused before anything is written, and leaves nothing.
TEST_F(JournalOnDisk, AnImportThatCannotNoteItsJournalWritesNothing)
{
    const std::string notAFolder = dir.file("state-file");
    WriteFile(notAFolder, "");
    for (const std::optional<std::string>& state :
         {std::optional<std::string>(notAFolder + "/state"), std::optional<std::string>()}) {
        const testsupport::ScopedEnv xdg("XDG_STATE_HOME", state);
        const testsupport::ScopedEnv home("HOME",
                                          state ? std::optional<std::string>("/nonexistent") : std::nullopt);
        try {
            (void)WriteAllOrNothing(rom, std::nullopt, runs);
            ADD_FAILURE() << "written without a note";
        } catch (const RomError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("could not be noted in the state folder"), std::string::npos) << what;
            EXPECT_NE(what.find("nothing was written"), std::string::npos) << what;
        }
        EXPECT_TRUE(ReadFile(rom) == before);
        EXPECT_FALSE(JournalExists());
    }
}

// A journal pending beside the ROM would put its old bytes back over anything written now: the
// checked write (the window's save, the tool's set and rename) refuses, and writes nothing.
TEST_F(JournalOnDisk, NoCheckedWriteGoesOnTopOfAPendingJournal)
{
    WriteFile(rom, after);
    const std::string bytes = EncodeJournal(JournalOf(after));
    WriteFile(journal, bytes);
    try {
        SaveLoadModul(rom).WriteChecked({}, {{0x2000, "\x01\x02"}});
        ADD_FAILURE() << "written";
    } catch (const RomError& e) {
        EXPECT_NE(std::string(e.what()).find("its journal '" + journal + "' still holds the old bytes"),
                  std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("nothing was written"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(ReadFile(rom) == after);
    EXPECT_EQ(ReadFile(journal), bytes);
}

TEST_F(JournalOnDisk, NoJournalMeansTheRomIsNotEvenOpenedForWriting)
{
    ASSERT_EQ(::chmod(rom.c_str(), 0444), 0);
    const JournalOutcome o = RecoverJournal(rom);
    EXPECT_EQ(o.kind, JournalOutcome::Kind::None);
    EXPECT_EQ(o.message, "");
    EXPECT_EQ(ReadFile(rom), before);
    EXPECT_EQ(RecoverJournal(dir.file("missing.gba")).kind, JournalOutcome::Kind::None);
}

// A write stopped after any number of its runs, or inside one (a torn run), is undone to the
// byte; and so is one stopped before its first run.
TEST_F(JournalOnDisk, CompleteJournalPutsBackWhateverWasWritten)
{
    for (std::size_t done = 0; done <= runs.size(); ++done)
        for (const bool torn : {false, true}) {
            if (torn && done == runs.size()) continue;
            std::string image = before;
            std::size_t changed = 0;
            for (std::size_t k = 0; k < done; ++k)
                Put(image, runs[k].offset, runs[k].after);
            if (torn)
                Put(image, runs[done].offset, runs[done].after.substr(0, runs[done].after.size() / 2 + 1));
            for (std::size_t i = 0; i < image.size(); ++i)
                changed += image[i] != before[i];
            WriteFile(rom, image);
            WriteFile(journal, EncodeJournal(JournalOf(image)));

            const JournalOutcome o = RecoverJournal(rom);
            EXPECT_EQ(o.kind, JournalOutcome::Kind::Restored);
            EXPECT_EQ(ReadFile(rom), before) << done << torn;
            EXPECT_FALSE(JournalExists());
            EXPECT_NE(o.message.find(journal), std::string::npos) << o.message;
            if (changed == 0)
                EXPECT_NE(o.message.find("before it changed anything"), std::string::npos) << o.message;
            else
                EXPECT_NE(o.message.find(changed == 1 ? ": 1 byte it had changed was put back"
                                                      : ": " + std::to_string(changed) +
                                                            " bytes it had changed were put back"),
                          std::string::npos)
                    << o.message;
        }
}

TEST_F(JournalOnDisk, IncompleteJournalIsDeletedAndTheRomLeftAlone)
{
    // The ROM already differs from the journal's old bytes: an incomplete journal must not touch it.
    WriteFile(rom, after);
    const std::string whole = EncodeJournal(JournalOf(before));
    for (const std::size_t cut : {std::size_t{0}, std::size_t{7}, whole.size() / 2, whole.size() - 1}) {
        WriteFile(journal, whole.substr(0, cut));
        const JournalOutcome o = RecoverJournal(rom);
        EXPECT_EQ(o.kind, JournalOutcome::Kind::Discarded) << cut;
        EXPECT_NE(o.message.find(journal), std::string::npos) << o.message;
        EXPECT_NE(o.message.find("incomplete or damaged"), std::string::npos) << o.message;
        EXPECT_EQ(ReadFile(rom), after);
        EXPECT_FALSE(JournalExists());
    }
}

// A journal that does not belong to the ROM as it is now stays, byte for byte, and so does the ROM.
TEST_F(JournalOnDisk, ForeignJournalIsLeftAloneAndTheRomRefused)
{
    struct Case {
        const char* what;
        std::function<void(std::string& image, Journal& j)> change;
        const char* needle;
    };
    const Case cases[] = {
        {"ROM grew", [](std::string& image, Journal&) { image += "x"; }, "size, game code or revision"},
        {"other game", [](std::string&, Journal& j) { j.gameCode = "AXVE"; }, "size, game code or revision"},
        {"other revision", [](std::string&, Journal& j) { j.revision = 0; }, "size, game code or revision"},
        {"byte changed since",
         [](std::string& image, Journal& j) {
             image[static_cast<std::size_t>(j.runs[1].offset + 4)] = '\x42';
         },
         "offset 0x1004 is neither the one before nor the one after"},
    };
    for (const Case& c : cases) {
        std::string image = before;
        Put(image, runs[0].offset, runs[0].after);
        Journal j = JournalOf(image);
        c.change(image, j);
        WriteFile(rom, image);
        const std::string bytes = EncodeJournal(j);
        WriteFile(journal, bytes);
        try {
            (void)RecoverJournal(rom);
            ADD_FAILURE() << c.what << ": used";
        } catch (const RomError& e) {
            EXPECT_NE(std::string(e.what()).find(journal), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.needle), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("left alone"), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadFile(rom), image) << c.what;
        EXPECT_EQ(ReadFile(journal), bytes) << c.what;
    }
}

TEST_F(JournalOnDisk, JournalOfAnotherVersionIsLeftAlone)
{
    std::string bytes = EncodeJournal(JournalOf(before));
    bytes[8] = 9;
    bytes = Resealed(bytes);
    WriteFile(journal, bytes);
    WriteFile(rom, after);
    EXPECT_THROW((void)RecoverJournal(rom), RomError);
    EXPECT_EQ(ReadFile(journal), bytes);
    EXPECT_EQ(ReadFile(rom), after);
}

// A link (even to a valid journal), a folder or a named pipe at the journal's path is not
// followed, opened or removed: the ROM is refused until it is moved away.
TEST_F(JournalOnDisk, JournalThatIsNoPlainFileIsRefusedUnfollowed)
{
    WriteFile(rom, after);
    const std::string elsewhere = dir.file("real-journal");
    const std::string bytes = EncodeJournal(JournalOf(after));
    WriteFile(elsewhere, bytes);
    for (int kind = 0; kind < 3; ++kind) {
        std::filesystem::remove_all(journal);
        if (kind == 0) {
            ASSERT_EQ(::symlink(elsewhere.c_str(), journal.c_str()), 0);
        }
        if (kind == 1) {
            ASSERT_EQ(::mkdir(journal.c_str(), 0755), 0);
        }
        if (kind == 2) {
            ASSERT_EQ(::mkfifo(journal.c_str(), 0644), 0);
        }
        try {
            (void)RecoverJournal(rom);
            ADD_FAILURE() << kind << ": used";
        } catch (const RomError& e) {
            EXPECT_NE(std::string(e.what()).find("is not a plain file"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(journal), std::string::npos) << e.what();
        }
        EXPECT_TRUE(JournalExists());
        EXPECT_EQ(ReadFile(rom), after) << kind;
    }
    EXPECT_EQ(ReadFile(elsewhere), bytes);
}

TEST_F(JournalOnDisk, JournalBesideAWriteProtectedRomIsKept)
{
    WriteFile(rom, after);
    const std::string bytes = EncodeJournal(JournalOf(after));
    WriteFile(journal, bytes);
    ASSERT_EQ(::chmod(rom.c_str(), 0444), 0);
    try {
        (void)RecoverJournal(rom);
        ADD_FAILURE() << "used";
    } catch (const RomError& e) {
        EXPECT_NE(std::string(e.what()).find("is kept until the ROM can be written"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ReadFile(journal), bytes);
    ASSERT_EQ(::chmod(rom.c_str(), 0644), 0);
    EXPECT_EQ(ReadFile(rom), after);
    EXPECT_EQ(RecoverJournal(rom).kind, JournalOutcome::Kind::Restored);
    EXPECT_EQ(ReadFile(rom), before);
}

// Recovery waits for the ROM's lock and looks again: a writer that finishes meanwhile has taken
// its journal away, and its complete change must stay. A writer that keeps the lock makes
// recovery give up with nothing touched.
TEST_F(JournalOnDisk, RecoveryWaitsForTheWriterHoldingTheLock)
{
    WriteFile(rom, after);
    WriteFile(journal, EncodeJournal(JournalOf(after)));
    {
        RomFile writer = RomFile::OpenForWrite(rom);
        writer.LockExclusive();
        std::thread finish([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::unlink(journal.c_str());
            writer.Close();
        });
        const JournalOutcome o = RecoverJournal(rom);
        finish.join();
        EXPECT_EQ(o.kind, JournalOutcome::Kind::None);
    }
    EXPECT_EQ(ReadFile(rom), after);

    const std::string bytes = EncodeJournal(JournalOf(after));
    WriteFile(journal, bytes);
    RomFile writer = RomFile::OpenForWrite(rom);
    writer.LockExclusive();
    EXPECT_THROW((void)RecoverJournal(rom), RomBusyError);
    EXPECT_EQ(ReadFile(rom), after);
    EXPECT_EQ(ReadFile(journal), bytes);
}

} // namespace
