// Every step of a ROM read and write failing under the real window, and a settings list that
// cannot be read at start-up: the open for writing on a
// read-only mount, the read of the old bytes, the write itself (a failing disk, a full disk, a
// quota, a write cut short, with and without the old bytes put back), the flush and the close.
// The user gets the system's reason in an error box and never a success message, and the file
// holds exactly what the failed step left in it.
#include "cli.h"
#include "syscallfaults.h"
#include "windowharness.h"

#include <atomic>
#include <csignal>
#include <sstream>

namespace {

using reliability::Call;
using reliability::Describe;
using reliability::SyscallFault;
using testsupport::NameEntryAt;
using testsupport::Put;
using testsupport::RecordAt;
using Icon = Dialogs::Icon;

// What the user does in the window while the faults are armed.
enum class Action { Save, Rename, Select, Load };

// What the file must hold afterwards.
enum class Left { Nothing, Everything, FirstThreeBytes };

// One row of the table: the faults to arm, a piece of the message they must lead to, and what the
// action leaves in the ROM file.
struct Case {
    const char* name;
    Action action;
    std::vector<SyscallFault> faults;
    const char* reason; // nullptr: the action succeeds in the end
    Left left = Left::Nothing;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Makes the nth call of its kind, counted from 1, fail with error. The -1 in the last place means
// that no byte count is imposed, where 0 would stand for a write of nothing.
SyscallFault Fails(Call call, int error, int nth = 1)
{
    return {call, nth, error, -1};
}
// Cuts the first pwrite down to this many bytes. The error stays 0, because a short write is a
// success as far as the system call goes.
SyscallFault WritesOnly(int bytes)
{
    return {Call::Pwrite, 1, 0, bytes};
}

// Looked for after a short write whose bytes were restored, on top of the case's own reason.
const char kPutBack[] = "; the bytes written were put back as they were.";

// The run lengths in the reasons come from the test body: a save changes 4 adjacent bytes, a
// rename writes 13. A change to the values typed there has to be carried over to these texts.
std::vector<Case> Cases()
{
    // Where a case lists two pwrite faults, the second hits the write that puts the old bytes
    // back, so the 3 new bytes stay. EINTR is met once and the write is tried again, so that case
    // ends in success. A failing flush or close comes after the bytes are written, so the file
    // holds the whole change although the user sees an error.
    return {
        {"ReadOnlyMountThenSave",
         Action::Save,
         {Fails(Call::OpenForWriting, EROFS)},
         "could not be opened for writing: Read-only file system."},
        {"NoDescriptorsLeftThenSave",
         Action::Save,
         {Fails(Call::OpenForWriting, EMFILE)},
         "could not be opened for writing: Too many open files."},
        {"OldBytesUnreadableThenSave",
         Action::Save,
         {Fails(Call::Pread, EIO)},
         "before writing failed: Input/output error: nothing was written."},
        {"DiskErrorThenSave", Action::Save, {Fails(Call::Pwrite, EIO)}, "failed: Input/output error."},
        {"DiskFullThenSave", Action::Save, {Fails(Call::Pwrite, ENOSPC)}, "failed: No space left on device."},
        {"QuotaExceededThenSave",
         Action::Save,
         {Fails(Call::Pwrite, EDQUOT)},
         "failed: Disk quota exceeded."},
        {"WriteCutShortThenSave", Action::Save, {WritesOnly(3)}, "stopped after 3 of 4 bytes"},
        {"WriteOfNothingThenSave", Action::Save, {WritesOnly(0)}, "stopped after 0 of 4 bytes"},
        {"WriteCutShortAndNotPutBackThenSave",
         Action::Save,
         {WritesOnly(3), Fails(Call::Pwrite, EIO, 2)},
         "stopped after 3 of 4 bytes; the bytes written could not be put back.",
         Left::FirstThreeBytes},
        {"WriteInterruptedOnceThenSave",
         Action::Save,
         {Fails(Call::Pwrite, EINTR)},
         nullptr,
         Left::Everything},
        {"FlushFailsThenSave",
         Action::Save,
         {Fails(Call::Fsync, EIO)},
         "could not be flushed to disk: Input/output error.",
         Left::Everything},
        {"CloseFailsThenSave",
         Action::Save,
         {Fails(Call::Close, EIO)},
         "could not be closed: Input/output error.",
         Left::Everything},
        {"ReadOnlyMountThenRename",
         Action::Rename,
         {Fails(Call::OpenForWriting, EROFS)},
         "could not be opened for writing: Read-only file system."},
        {"DiskFullThenRename",
         Action::Rename,
         {Fails(Call::Pwrite, ENOSPC)},
         "failed: No space left on device."},
        {"WriteCutShortThenRename", Action::Rename, {WritesOnly(3)}, "stopped after 3 of 13 bytes"},
        {"WriteCutShortAndNotPutBackThenRename",
         Action::Rename,
         {WritesOnly(3), Fails(Call::Pwrite, EIO, 2)},
         "stopped after 3 of 13 bytes; the bytes written could not be put back.",
         Left::FirstThreeBytes},
        {"FlushFailsThenRename",
         Action::Rename,
         {Fails(Call::Fsync, EIO)},
         "could not be flushed to disk: Input/output error.",
         Left::Everything},
        {"DiskErrorThenSelect", Action::Select, {Fails(Call::Pread, EIO)}, "failed: Input/output error."},
        {"CloseFailsThenSelect",
         Action::Select,
         {Fails(Call::Close, EIO)},
         "could not be closed: Input/output error."},
        {"DiskErrorWhileNamesAreRead",
         Action::Load,
         {Fails(Call::Pread, EIO, 50)},
         "failed: Input/output error."},
    };
}

// Each case starts from the same window: a ROM loaded, row 3 selected and no message shown, so
// whatever appears later comes from the action under test.
class StepFails : public testing::TestWithParam<Case>, protected reliability::WindowHarness {
protected:
    // The ROM as it was before the action; the expected contents are built from a copy of it.
    std::string image;

    void SetUp() override
    {
        image = testsupport::MakeRom(romLayout);
        WriteGame(image);
        ASSERT_TRUE(Start());
        Load();
        ASSERT_TRUE(form->romOpen());
        // The row that a failed selection has to fall back to at the end of the test.
        ClickRow(3);
        ASSERT_TRUE(dialogs.messages.empty()) << Describe(dialogs.messages);
    }
    // Runs even when an ASSERT leaves the test early, so armed faults do not carry over into the
    // next case.
    void TearDown() override { reliability::DisarmFaults(); }
};

TEST_P(StepFails, TheUserIsToldAndTheFileHoldsWhatTheStepLeft)
{
    const Case& c = GetParam();
    // Stays 0, with bytes empty, for the actions that write nothing; their cases all expect
    // Left::Nothing, so neither is then used.
    std::int64_t run = 0;
    std::string bytes; // the run the action writes when it succeeds
    switch (c.action) {
    case Action::Save:
        // Power, type, accuracy and PP: a save writes only the bytes that change, here these four.
        Type(form->txtPower, "81");
        form->cmbType->setCurrentIndex(10);
        Type(form->txtAcc, "90");
        Type(form->txtPP, "40");
        // The run begins at the record's second byte. In hexadecimal 81, 10, 90 and 40 are 51, 0A,
        // 5A and 28, and as the four bytes are adjacent they go out in one pwrite.
        run = RecordAt(romLayout, 3) + 1;
        bytes = "\x51\x0A\x5A\x28";
        break;
    case Action::Rename:
        // Done before the faults are armed, so that the calls behind this click do not meet them.
        ClickRow(4);
        run = NameEntryAt(romLayout, 4);
        // The length is given because the text holds zero bytes: without it the string would end
        // after 7 bytes instead of 13.
        bytes = std::string("\xCE\xD5\xD7\xDF\xE0\xD9\xFF\0\0\0\0\0\0", 13);
        break;
    case Action::Select:
    case Action::Load:
        break;
    }
    // The edits must not have caused a message of their own, or the count of one below would prove
    // nothing about the action.
    ASSERT_TRUE(dialogs.messages.empty()) << Describe(dialogs.messages);

    // Armed only now, with the edits made, so that the action itself is what runs into the faults.
    reliability::ArmFaults(romPath, c.faults);
    switch (c.action) {
    case Action::Save:
        Save();
        break;
    case Action::Rename:
        Rename(4, "Tackle");
        break;
    case Action::Select:
        ClickRow(9);
        break;
    case Action::Load:
        Load();
        break;
    }
    // A fault that was not reached would let the case pass without testing its step. The number is
    // read before disarming.
    EXPECT_EQ(reliability::FaultsDelivered(), static_cast<int>(c.faults.size())) << "every fault was met";
    // Disarmed before the ROM is read back below, so the test's own reads do not run into a fault.
    reliability::DisarmFaults();

    // Exactly one message: an error box followed by "Saved!" would fail here.
    ASSERT_EQ(dialogs.messages.size(), 1u) << Describe(dialogs.messages);
    const auto& m = dialogs.messages[0];
    if (c.reason == nullptr) {
        EXPECT_EQ(m.text, "Saved!");
        EXPECT_EQ(m.icon, Icon::None);
    } else {
        EXPECT_TRUE(m.text.contains(QString::fromLatin1(c.reason))) << m.text.toStdString();
        EXPECT_TRUE(m.text.contains(QString::fromStdString(romPath))) << m.text.toStdString();
        EXPECT_EQ(m.icon, Icon::Error);
        EXPECT_EQ(m.title, "Orvandel");
        // Only a write that stopped short has bytes to put back. Where that failed too, the case's
        // reason already holds the other wording, and Left is FirstThreeBytes.
        if (std::string_view(c.reason).find("stopped") != std::string_view::npos && c.left == Left::Nothing) {
            EXPECT_TRUE(m.text.contains(QString::fromLatin1(kPutBack))) << m.text.toStdString();
        }
    }

    std::string expected = image;
    if (c.left == Left::Everything) Put(expected, run, bytes);
    // For a save these are 51, 0A and 5A: power, type and accuracy are new while PP keeps its old
    // byte.
    if (c.left == Left::FirstThreeBytes) Put(expected, run, bytes.substr(0, 3));
    const std::string now = testsupport::ReadFile(romPath);
    // Equal sizes show that the file neither grew nor shrank, and keep the index into expected
    // within range in the loop.
    ASSERT_EQ(now.size(), expected.size());
    // Compared byte by byte so that a failure names the first wrong offset instead of printing two
    // whole ROMs.
    for (std::size_t k = 0; k < now.size(); ++k)
        ASSERT_EQ(now[k], expected[k]) << "byte " << k << "; the run starts at " << run;

    switch (c.action) {
    case Action::Select:
        // The list goes back to the row whose data the fields still show; attack 3 has power 3 in
        // the test ROM.
        EXPECT_EQ(form->List1->currentRow(), 3);
        EXPECT_EQ(form->txtPower->text(), "3");
        break;
    case Action::Load:
        // A load that fails part way leaves no half-filled list and no open ROM, although one was
        // open before it.
        EXPECT_FALSE(form->romOpen());
        EXPECT_TRUE(EditControlsEnabled(false));
        EXPECT_EQ(form->List1->count(), 0);
        break;
    case Action::Rename:
        // The list keeps the old name after any reported error, even in the flush case, where the
        // file already holds the new one.
        EXPECT_EQ(form->List1->item(4)->text(), c.reason ? "Move 4" : "Tackle");
        break;
    case Action::Save:
        break;
    }
}

// A save writes only the bytes that change: none when nothing changed (a failing write is never
// met), and a run of one byte for one field.
TEST(OnlyChangedBytes, ASaveWritesNothingMoreThanItChanges)
{
    reliability::WindowHarness h;
    const std::string image = testsupport::MakeRom(h.romLayout);
    h.WriteGame(image);
    ASSERT_TRUE(h.Start());
    h.Load();
    h.ClickRow(3);
    // Any pwrite at all would meet this fault and turn the success message into an error.
    reliability::ArmFaults(h.romPath, {Fails(Call::Pwrite, EIO)});
    h.Save();
    EXPECT_EQ(reliability::FaultsDelivered(), 0) << "nothing to write, so no write";
    reliability::DisarmFaults();
    EXPECT_EQ(Describe(h.dialogs.messages), "  [Orvandel, icon 0] Saved!\n");
    EXPECT_EQ(testsupport::ReadFile(h.romPath), image);

    // Drops the first save's message, so that the count of one below belongs to the second save.
    h.dialogs.Clear();
    h.form->cmbTarget->setCurrentIndex(7);
    // A write of nothing makes the error message state the length of the run, which is how the
    // test learns that just 1 byte was to be written.
    reliability::ArmFaults(h.romPath, {WritesOnly(0)});
    h.Save();
    EXPECT_EQ(reliability::FaultsDelivered(), 1);
    reliability::DisarmFaults();
    ASSERT_EQ(h.dialogs.messages.size(), 1u);
    EXPECT_TRUE(h.dialogs.messages[0].text.contains("stopped after 0 of 1 bytes"))
        << h.dialogs.messages[0].text.toStdString();
    EXPECT_EQ(testsupport::ReadFile(h.romPath), image);
}

// What a SIGTERM handler of the test saw: how many of the save's pwrites had gone through.
std::atomic<int> pwritesWhenSignalled{-1};
// Tells a signal that was lost (0) from one handled twice (2). Both values are atomics because the
// handler can interrupt the save at any point.
std::atomic<int> signalsHandled{0};
extern "C" void NoteTerm(int)
{
    pwritesWhenSignalled = reliability::PwritesDone();
    ++signalsHandled;
}

// A SIGTERM between the two runs of one save (power and target) waits until the record is whole
// on disk and the file closed; then the program's own handling of it runs, once.
TEST(SignalDuringSave, TheSignalIsHandledOnlyAfterTheWholeRecordIsWritten)
{
    reliability::WindowHarness h;
    const std::string image = testsupport::MakeRom(h.romLayout);
    h.WriteGame(image);
    ASSERT_TRUE(h.Start());
    h.Load();
    h.ClickRow(3);
    const std::string record = testsupport::RecordOf(h.romLayout, 3);
    // Picked to differ from what the record holds, since an unchanged byte would not be written: a
    // power of 77 becomes 78, and anything else becomes 77.
    const int power = record[1] == 77 ? 78 : 77;
    const int target = record[6] == 1 ? 2 : 1;
    reliability::WindowHarness::Type(h.form->txtPower, QString::number(power));
    // Target is byte 6 of the record and power byte 1. The bytes between them do not change, so
    // the save needs two pwrites.
    h.form->cmbTarget->setCurrentIndex(target);

    struct sigaction note {};
    struct sigaction old {};
    note.sa_handler = NoteTerm;
    sigemptyset(&note.sa_mask);
    // The previous handling is kept in old and restored after the save. No ASSERT may come between
    // the two, as leaving early would keep NoteTerm installed for later tests.
    ASSERT_EQ(sigaction(SIGTERM, &note, &old), 0);
    // Reset here because these are globals and would keep their values if the test were repeated
    // in the same process.
    pwritesWhenSignalled = -1;
    signalsHandled = 0;
    // Error 0 and byte count -1 leave the second pwrite itself untouched; all that happens is the
    // signal raised before it.
    SyscallFault raise{Call::Pwrite, 2, 0, -1};
    raise.raise = SIGTERM;
    reliability::ArmFaults(h.romPath, {raise});
    h.Save();
    // Both counters are read while the faults are still armed.
    const int delivered = reliability::FaultsDelivered();
    const int pwrites = reliability::PwritesDone();
    reliability::DisarmFaults();
    sigaction(SIGTERM, &old, nullptr);

    EXPECT_EQ(delivered, 1) << "the signal was raised before the second run";
    EXPECT_EQ(pwrites, 2);
    EXPECT_EQ(signalsHandled.load(), 1);
    // A value of 1 would mean that the handler ran between the two runs, with only the power
    // written.
    EXPECT_EQ(pwritesWhenSignalled.load(), 2) << "handled in the middle of the save";
    EXPECT_EQ(Describe(h.dialogs.messages), "  [Orvandel, icon 0] Saved!\n");
    std::string expected = image;
    Put(expected, RecordAt(h.romLayout, 3) + 1, std::string(1, static_cast<char>(power)));
    Put(expected, RecordAt(h.romLayout, 3) + 6, std::string(1, static_cast<char>(target)));
    EXPECT_EQ(h.Rom(), expected);
}

// A settings list that exists but cannot be read ends the start-up with the system's reason.
TEST(StartUpFails, ASettingsListThatCannotBeReadIsReported)
{
    reliability::WindowHarness h;
    // Taken before the form exists, so the comparison at the end covers everything the start-up
    // does in the folder.
    const auto before = reliability::TakeSnapshot(h.folder.path());
    // The fault is tied to this one file and to read, not to the pread used for the ROM.
    reliability::ArmFaults(h.folder.file("Targets.dat"), {Fails(Call::Read, EIO)});
    h.form = std::make_unique<Form1>(QString::fromStdString(h.folder.path()), h.dialogs);
    EXPECT_FALSE(h.form->Form_Load());
    EXPECT_EQ(reliability::FaultsDelivered(), 1);
    reliability::DisarmFaults();
    ASSERT_EQ(h.dialogs.messages.size(), 1u) << Describe(h.dialogs.messages);
    EXPECT_TRUE(h.dialogs.messages[0].text.contains("Targets.dat' could not be read: Input/output error."))
        << h.dialogs.messages[0].text.toStdString();
    EXPECT_EQ(h.dialogs.messages[0].icon, Icon::Error);
    // The program was asked to end once, with status 1.
    EXPECT_EQ(h.dialogs.endedWith, std::vector<int>{1});
    EXPECT_TRUE(before == reliability::TakeSnapshot(h.folder.path()));
}

// Google Test makes these names part of the test names, so each has to be unique within the table
// and consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Faults, StepFails, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// The command-line tool's writes under the same faults. A set of two fields far apart writes two
// runs; a fault in the second puts back the first, so the file holds all of the change or none.
namespace clifaults {

enum class Command { SetTwoRuns, Rename };
// FirstRun is the state in between: the second run failed and the first could not be undone.
enum class Holds { Nothing, Everything, FirstRun };

// The counterpart of Case for the command line, where the outcome is an exit status and the text
// on the error stream.
struct CliCase {
    const char* name;
    Command command;
    std::vector<SyscallFault> faults;
    const char* reason; // nullptr: the command succeeds
    Holds holds = Holds::Nothing;
};

void PrintTo(const CliCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<CliCase> CliCases()
{
    // In a set, pwrite 1 is the first run, pwrite 2 the second, and pwrite 3 the one that puts the
    // first back after the second failed. So faults on 2 and 3 together leave the first run in the
    // file.
    return {
        {"ReadOnlyMountThenSet",
         Command::SetTwoRuns,
         {Fails(Call::OpenForWriting, EROFS)},
         "could not be opened for writing: Read-only file system."},
        {"DiskErrorInTheFirstRun",
         Command::SetTwoRuns,
         {Fails(Call::Pwrite, EIO)},
         "failed: Input/output error."},
        {"DiskFullInTheSecondRun",
         Command::SetTwoRuns,
         {Fails(Call::Pwrite, ENOSPC, 2)},
         "failed: No space left on device; the bytes written before it were put back as they were."},
        {"SecondRunCutShort",
         Command::SetTwoRuns,
         {{Call::Pwrite, 2, 0, 0}},
         "stopped after 0 of 1 bytes; the bytes written were put back as they were; the bytes written "
         "before it were put back as they were."},
        {"SecondRunFailsAndTheFirstCannotBePutBack",
         Command::SetTwoRuns,
         {Fails(Call::Pwrite, EIO, 2), Fails(Call::Pwrite, EIO, 3)},
         "putting back the bytes written before it failed too",
         Holds::FirstRun},
        {"WriteInterruptedOnceThenSet",
         Command::SetTwoRuns,
         {Fails(Call::Pwrite, EINTR)},
         nullptr,
         Holds::Everything},
        {"FlushFailsThenSet",
         Command::SetTwoRuns,
         {Fails(Call::Fsync, EIO)},
         "could not be flushed to disk: Input/output error.",
         Holds::Everything},
        {"RenameCutShort",
         Command::Rename,
         {WritesOnly(3)},
         "stopped after 3 of 13 bytes; the bytes written were put back as they were."},
        {"DiskFullThenRename",
         Command::Rename,
         {Fails(Call::Pwrite, ENOSPC)},
         "failed: No space left on device."},
    };
}

class CliStepFails : public testing::TestWithParam<CliCase> {
protected:
    // Also covers a test left early by an ASSERT on the file's contents.
    void TearDown() override { reliability::DisarmFaults(); }

    testsupport::RomLayout layout;
    testsupport::ProgramFolder folder;
};

TEST_P(CliStepFails, ExitsWithTheReasonAndTheFileHoldsAllOrNone)
{
    const CliCase& c = GetParam();
    folder.WriteProfile(layout.gameCode, testsupport::ProfileText(layout));
    const std::string image = testsupport::MakeRom(layout);
    const std::string rom = folder.WriteRom("game.gba", image);
    const std::int64_t record = RecordAt(layout, 3);
    std::vector<std::string> args;
    std::string all = image;   // the file after the whole change
    std::string first = image; // after the first run alone
    if (c.command == Command::SetTwoRuns) {
        // Effect is byte 0 of the record and flags byte 8, too far apart for one run. 19 is
        // hexadecimal 13 and 200 is C8.
        args = {"set", rom, "3", "--effect", "19", "--flags", "200"};
        Put(first, record, "\x13");
        all = first;
        Put(all, record + 8, "\xC8");
    } else {
        args = {"rename", rom, "4", "Tackle"};
        // A rename is a single run, so first stays equal to image; no rename case expects
        // FirstRun.
        Put(all, NameEntryAt(layout, 4), std::string("\xCE\xD5\xD7\xDF\xE0\xD9\xFF\0\0\0\0\0\0", 13));
    }
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    reliability::ArmFaults(rom, c.faults);
    // Runs the tool inside this process, which is what lets the armed faults reach its system
    // calls.
    const int status = orvandel::cli::RunCli(args, in, out, err, folder.path());
    EXPECT_EQ(reliability::FaultsDelivered(), static_cast<int>(c.faults.size())) << "every fault was met";
    reliability::DisarmFaults();

    if (c.reason == nullptr) {
        EXPECT_EQ(status, 0) << err.str();
        // A write that was interrupted and repeated is not worth a warning: the error stream stays
        // empty.
        EXPECT_EQ(err.str(), "");
    } else {
        // 1 promises that nothing was written; a fault that leaves any of the change in the
        // file ends with 4.
        EXPECT_EQ(status, c.holds == Holds::Nothing ? 1 : 4) << err.str();
        // Nothing on standard output may look like a success when the command has failed, even if
        // the whole change is in the file.
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find(c.reason), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(rom), std::string::npos) << err.str();
    }
    const std::string expected = c.holds == Holds::Everything ? all
                                 : c.holds == Holds::FirstRun ? first
                                                              : image;
    const std::string now = testsupport::ReadFile(rom);
    ASSERT_EQ(now.size(), expected.size());
    for (std::size_t k = 0; k < now.size(); ++k)
        ASSERT_EQ(now[k], expected[k]) << "byte " << k << "; the record starts at " << record;
}

INSTANTIATE_TEST_SUITE_P(Faults, CliStepFails, testing::ValuesIn(CliCases()),
                         [](const testing::TestParamInfo<CliCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace clifaults

} // namespace
