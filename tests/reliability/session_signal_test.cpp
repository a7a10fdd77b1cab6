// The core's write with nobody holding the signals for it, as the window's Save calls it: a
// SIGTERM that comes before any one of the write's file-changing calls (the ROM's and its
// history's alike) ends the program only once the ROM holds the change and the history the
// entry that takes it back.
#include "childprocess.h"
#include "history.h"
#include "killpoints.h"
#include "romfixture.h"
#include "romsession.h"
#include "scopedenv.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using reliability::ChildOutcome;
using testsupport::ReadFile;
using testsupport::WriteFile;

class YesToAll : public orvandel::LoadQuestions {
public:
    bool Ask(const orvandel::LoadQuestion&) override { return true; }
    void Notice(const std::string&) override {}
};

class SessionSignals : public ::testing::Test {
protected:
    SessionSignals()
    {
        folder.WriteProfile(layout.gameCode, testsupport::ProfileText(layout));
        before = testsupport::MakeRom(layout);
        rom = folder.WriteRom("game.gba", before);
        after = before;
        const std::int64_t at = testsupport::RecordAt(layout, 7);
        // Power and PP of attack 7: two runs of the record.
        testsupport::Put(after, at + 1, "\xC8");
        testsupport::Put(after, at + 4, "\x05");
        EXPECT_NE(after, before);
    }

    // Opens the ROM, then saves attack 7 as the window does (its history on), with the kill
    // points armed for the write alone. Gives the number of counted calls.
    [[nodiscard]] std::string Save(const killpoints::Plan& plan) const
    {
        YesToAll yes;
        const std::unique_ptr<orvandel::RomSession> session =
            orvandel::RomSession::Open(rom, {folder.path() + "/ini"}, {}, yes);
        session->setHistory({true, stateFolder, "window"});
        const orvandel::Record record = session->ReadRecord(7);
        const std::string edited =
            after.substr(static_cast<std::size_t>(testsupport::RecordAt(layout, 7)), 12);
        const orvandel::ChangePlan change{
            "save", {session->RecordChange(7, record.raw, edited, true)}, false};
        killpoints::Arm(plan);
        (void)session->Write(change);
        const std::size_t steps = killpoints::Steps().size();
        killpoints::Disarm();
        return std::to_string(steps);
    }

    [[nodiscard]] std::string HistoryFile() const
    {
        return orvandel::HistoryPath(stateFolder, orvandel::RomFile::OpenForRead(rom).Identity());
    }

    testsupport::RomLayout layout;
    testsupport::ProgramFolder folder;
    // Below the folder the kill points count, so that the history's own calls are stopped too.
    std::string stateFolder = folder.path() + "/state";
    std::string before, after, rom;
};

TEST_F(SessionSignals, ASignalAtAnyCallOfASaveEndsTheProgramOnlyOnceItsHistoryEntryIsIn)
{
    killpoints::Plan counting;
    counting.folder = folder.path();
    const ChildOutcome whole = reliability::RunInChild([&] { return Save(counting); });
    ASSERT_EQ(whole.end, ChildOutcome::End::Returned) << whole.text;
    const std::size_t steps = std::stoul(whole.text);
    // The ROM's open, two runs, its sync and close; then the history's own calls.
    ASSERT_GT(steps, 5u);
    ASSERT_EQ(ReadFile(rom), after);
    const std::string history = HistoryFile();
    ASSERT_EQ(orvandel::ReadHistory(history).entries.size(), 1u);

    for (std::size_t step = 1; step <= steps; ++step) {
        SCOPED_TRACE("SIGTERM before call " + std::to_string(step) + " of " + std::to_string(steps));
        WriteFile(rom, before);
        std::filesystem::remove_all(stateFolder);
        killpoints::Plan plan = counting;
        plan.step = static_cast<int>(step);
        plan.then = killpoints::Then::Raise;
        plan.signal = SIGTERM;
        const ChildOutcome o = reliability::RunInChild([&] {
            (void)Save(plan);
            return std::string("the signal was lost");
        });
        EXPECT_EQ(o.end, ChildOutcome::End::Signalled) << o.text;
        EXPECT_EQ(o.signal, SIGTERM);
        EXPECT_TRUE(ReadFile(rom) == after) << "the whole change is in the ROM";
        const orvandel::HistoryLog log = orvandel::ReadHistory(history);
        ASSERT_EQ(log.entries.size(), 1u) << "the history has the save that the ROM holds";
        const orvandel::HistoryEntry& entry = log.entries[0];
        EXPECT_EQ(entry.command, "save");
        ASSERT_EQ(entry.runs.size(), 2u);
        for (const orvandel::JournalRun& run : entry.runs) {
            const auto at = static_cast<std::size_t>(run.offset);
            EXPECT_EQ(run.before, before.substr(at, run.before.size()));
            EXPECT_EQ(run.after, after.substr(at, run.after.size()));
        }
    }
}

} // namespace
