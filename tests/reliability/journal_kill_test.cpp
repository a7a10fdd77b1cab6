// An import stopped at every one of its file-changing system calls, as a crash, a kill or a power
// cut would stop it, torn inside its writes, failing at each of them, and interrupted by the
// terminal's signals: the next command always finds the ROM either exactly as it was or exactly
// as the whole import leaves it, compared byte for byte, and never a journal left over.
#include "childprocess.h"
#include "clifixture.h"
#include "killpoints.h"
#include "romfixture.h"
#include "romjournal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace {

using clitest::Result;
using clitest::RunTool;
using killpoints::Call;
using killpoints::Then;
using reliability::ChildOutcome;
using testsupport::NameEntryAt;
using testsupport::ReadFile;
using testsupport::RecordAt;
using testsupport::WriteFile;

// What the child tells: the tool's exit status, then its standard error.
struct ChildRun {
    ChildOutcome outcome;
    int status = -1;
    std::string err;
};

class JournalKillTest : public ::testing::Test {
protected:
    JournalKillTest()
    {
        folder.WriteProfile(layout.gameCode, testsupport::ProfileText(layout));
        before = testsupport::MakeRom(layout);
        rom = folder.WriteRom("game.gba", before);
        // Names and records far apart, runs of one byte and of several, a record changed in
        // two places: many runs, so that there are many points to stop at.
        table = folder.WriteRom("table.json", R"({"attacks": [
            {"index": 1, "name": "Zap", "power": 200, "pp": 7},
            {"index": 40, "effect": 5, "flags": 3},
            {"index": 41, "type": 9, "accuracy": 0, "target": 2},
            {"index": 200, "name": "Quake", "priority": -3},
            {"index": 354, "power": 0, "padding": "A1B2C3", "name": "Last"}
        ]})");
        const Result r = RunTool({"import", rom, table}, folder.path());
        EXPECT_EQ(r.status, 0) << r.err;
        after = ReadFile(rom);
        EXPECT_NE(after, before);
        WriteFile(rom, before);
    }

    // The import in a child process under the plan.
    [[nodiscard]] ChildRun ImportInChild(const killpoints::Plan& plan) const
    {
        ChildRun run;
        run.outcome = reliability::RunInChild([&] {
            killpoints::Arm(plan);
            const Result r = RunTool({"import", rom, table}, folder.path());
            killpoints::Disarm();
            return std::to_string(r.status) + "\n" + r.err;
        });
        if (run.outcome.end == ChildOutcome::End::Returned) {
            const auto nl = run.outcome.text.find('\n');
            run.status = std::stoi(run.outcome.text.substr(0, nl));
            run.err = run.outcome.text.substr(nl + 1);
        }
        return run;
    }
    [[nodiscard]] killpoints::Plan PlanAt(int step, Then then) const
    {
        killpoints::Plan p;
        p.folder = folder.path();
        p.step = step;
        p.then = then;
        return p;
    }
    [[nodiscard]] bool JournalExists() const
    {
        struct stat st {};
        return ::lstat(orvandel::JournalPath(rom).c_str(), &st) == 0;
    }
    // Which of the two allowed images the ROM holds: 0 as before, 1 as imported, -1 neither.
    [[nodiscard]] int Image() const
    {
        const std::string now = ReadFile(rom);
        return now == before ? 0 : now == after ? 1 : -1;
    }
    // The steps of an import that nothing stops.
    [[nodiscard]] std::vector<killpoints::Step> StepsOfAWholeImport() const
    {
        std::string steps;
        const ChildOutcome o = reliability::RunInChild([&] {
            killpoints::Arm(PlanAt(0, Then::Nothing));
            const Result r = RunTool({"import", rom, table}, folder.path());
            const std::vector<killpoints::Step> log = killpoints::Steps();
            killpoints::Disarm();
            std::string text = std::to_string(r.status) + "\n";
            for (const killpoints::Step& s : log)
                text += std::to_string(static_cast<int>(s.call)) + " " + std::to_string(s.offset) + " " +
                        std::to_string(s.bytes) + " " + s.path + "\n";
            return text;
        });
        EXPECT_EQ(o.end, ChildOutcome::End::Returned) << o.text;
        std::vector<killpoints::Step> log;
        std::istringstream lines(o.text);
        int status = -1;
        lines >> status;
        EXPECT_EQ(status, 0) << o.text;
        for (int call = 0; lines >> call;) {
            killpoints::Step s{static_cast<Call>(call), ""};
            lines >> s.offset >> s.bytes;
            lines.ignore(1);
            std::getline(lines, s.path);
            log.push_back(s);
        }
        EXPECT_EQ(ReadFile(rom), after);
        WriteFile(rom, before);
        return log;
    }

    testsupport::RomLayout layout;
    testsupport::ProgramFolder folder;
    std::string before, after, rom, table;
};

// The ROM is written only by the runs of changed bytes, each once, synced once, and only after
// the journal beside it is synced; the journal is deleted last.
TEST_F(JournalKillTest, ImportWritesOnlyChangedRunsAfterItsJournal)
{
    const std::vector<killpoints::Step> steps = StepsOfAWholeImport();
    const std::string journal = orvandel::JournalPath(rom);
    std::vector<std::pair<std::int64_t, std::size_t>> romWrites;
    int romSyncs = 0;
    std::size_t journalSynced = steps.size(), firstRomWrite = steps.size(), romSynced = 0, journalGone = 0;
    // Where the folder was synced: its entry of the journal must be durable before the ROM changes,
    // and its deletion after.
    std::vector<std::size_t> folderSynced;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const killpoints::Step& s = steps[i];
        if (s.path == rom && s.call == Call::Pwrite) {
            romWrites.emplace_back(s.offset, s.bytes);
            firstRomWrite = std::min(firstRomWrite, i);
        }
        if (s.path == rom && s.call == Call::Fsync) {
            ++romSyncs;
            romSynced = i;
        }
        if (s.path == journal && s.call == Call::Fsync) journalSynced = i;
        if (s.path == journal && s.call == Call::Unlink) journalGone = i;
        if (s.path == folder.path() && s.call == Call::Fsync) folderSynced.push_back(i);
    }
    // Every maximal run of differing bytes, and nothing else.
    std::vector<std::pair<std::int64_t, std::size_t>> runs;
    for (std::size_t i = 0; i < before.size();) {
        if (before[i] == after[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < before.size() && before[j] != after[j])
            ++j;
        runs.emplace_back(static_cast<std::int64_t>(i), j - i);
        i = j;
    }
    std::sort(romWrites.begin(), romWrites.end());
    EXPECT_EQ(romWrites, runs);
    EXPECT_EQ(romSyncs, 1);
    EXPECT_LT(journalSynced, firstRomWrite);
    EXPECT_LT(romSynced, journalGone);
    EXPECT_GT(journalGone, 0u);
    ASSERT_EQ(folderSynced.size(), 2u);
    EXPECT_GT(folderSynced[0], journalSynced);
    EXPECT_LT(folderSynced[0], firstRomWrite);
    EXPECT_GT(folderSynced[1], journalGone);
}

// Killed before any counted call of the import, then the next command: never between.
TEST_F(JournalKillTest, KilledAtAnyStepTheNextCommandFindsOneOfTheTwoImages)
{
    const std::size_t steps = StepsOfAWholeImport().size();
    ASSERT_GT(steps, 10u);
    bool sawBefore = false, sawAfter = false;
    for (const Then then : {Then::Kill, Then::Tear})
        for (std::size_t step = 1; step <= steps; ++step) {
            WriteFile(rom, before);
            const ChildRun run = ImportInChild(PlanAt(static_cast<int>(step), then));
            const bool tearable = run.outcome.end == ChildOutcome::End::Returned && then == Then::Tear;
            if (!tearable) {
                ASSERT_EQ(run.outcome.end, ChildOutcome::End::Signalled) << step << " " << run.outcome.text;
                ASSERT_EQ(run.outcome.signal, SIGKILL);
            }
            const bool journalLeft = JournalExists();
            const Result next = RunTool({"list", rom}, folder.path());
            EXPECT_EQ(next.status, 0) << step << " " << next.err;
            EXPECT_FALSE(JournalExists()) << step;
            const int image = Image();
            ASSERT_NE(image, -1) << "stopped at step " << step << (then == Then::Tear ? " torn" : "");
            if (journalLeft)
                EXPECT_NE(next.err.find(orvandel::JournalPath(rom)), std::string::npos) << next.err;
            else
                EXPECT_EQ(next.err, "");
            sawBefore |= image == 0;
            sawAfter |= image == 1;
        }
    EXPECT_TRUE(sawBefore);
    EXPECT_TRUE(sawAfter);
}

// Every single call failing (a disk error): exit 0 with the whole import, or exit 1 with the ROM
// as it was and a message that says nothing was left of it.
TEST_F(JournalKillTest, AnyOneFailedCallLeavesTheWholeImportOrNone)
{
    const std::size_t steps = StepsOfAWholeImport().size();
    for (std::size_t step = 1; step <= steps; ++step) {
        WriteFile(rom, before);
        killpoints::Plan plan = PlanAt(static_cast<int>(step), Then::Fail);
        plan.error = EIO;
        const ChildRun run = ImportInChild(plan);
        ASSERT_EQ(run.outcome.end, ChildOutcome::End::Returned) << step;
        EXPECT_FALSE(JournalExists()) << step;
        if (run.status == 0) {
            EXPECT_EQ(Image(), 1) << step;
        } else {
            EXPECT_EQ(run.status, 1) << step;
            EXPECT_EQ(Image(), 0) << step << " " << run.err;
            EXPECT_NE(run.err.find("Input/output error"), std::string::npos) << run.err;
            bool saysNoneIsLeft = false;
            for (const char* phrase :
                 {"nothing was written", "Nothing of the change remains", "before it were undone",
                  "All of its writes were undone", "could not be opened for writing", "before it was undone"})
                saysNoneIsLeft |= run.err.find(phrase) != std::string::npos;
            EXPECT_TRUE(saysNoneIsLeft) << step << " " << run.err;
        }
    }
}

// A write fails and so does every call after it: the ROM stays partly changed, the journal is
// kept, the message and the exit status say so; the next command puts the old bytes back.
TEST_F(JournalKillTest, WhenPuttingBackFailsTooTheJournalFinishesIt)
{
    const std::vector<killpoints::Step> steps = StepsOfAWholeImport();
    std::size_t secondRomWrite = 0;
    for (std::size_t i = 0, seen = 0; i < steps.size() && secondRomWrite == 0; ++i)
        if (steps[i].path == rom && steps[i].call == Call::Pwrite && ++seen == 2) secondRomWrite = i + 1;
    ASSERT_GT(secondRomWrite, 0u);
    killpoints::Plan plan = PlanAt(static_cast<int>(secondRomWrite), Then::Fail);
    plan.error = EIO;
    plan.failCount = 1000;
    const ChildRun run = ImportInChild(plan);
    ASSERT_EQ(run.outcome.end, ChildOutcome::End::Returned);
    // Not 1, which promises that nothing was written.
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("Putting back the old bytes failed too"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the ROM is partly changed, and its journal '" + orvandel::JournalPath(rom) +
                           "' was kept"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Image(), -1);
    ASSERT_TRUE(JournalExists());
    const std::string partly = ReadFile(rom);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < partly.size(); ++i)
        changed += partly[i] != before[i];

    const Result next = RunTool({"show", rom, "1"}, folder.path());
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.err.find("had been interrupted: " + std::to_string(changed) +
                            " bytes it had changed were put back"),
              std::string::npos)
        << next.err;
    EXPECT_EQ(Image(), 0);
    EXPECT_FALSE(JournalExists());
}

// SIGINT, SIGTERM or SIGHUP at any point of the write: the import completes, standard error says
// so, and the exit status is the signal's (128 plus its number).
TEST_F(JournalKillTest, TerminalSignalsWaitUntilTheImportIsComplete)
{
    const std::size_t steps = StepsOfAWholeImport().size();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        for (std::size_t step = 1; step <= steps; step += 3) {
            WriteFile(rom, before);
            killpoints::Plan plan = PlanAt(static_cast<int>(step), Then::Raise);
            plan.signal = signal;
            const ChildRun run = ImportInChild(plan);
            ASSERT_EQ(run.outcome.end, ChildOutcome::End::Returned) << signal << " at " << step;
            EXPECT_EQ(run.status, 128 + signal);
            EXPECT_EQ(Image(), 1);
            EXPECT_FALSE(JournalExists());
            const std::string name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
            EXPECT_EQ(run.err,
                      "orvandel-cli: interrupted (" + name +
                          ") while the ROM was written; the signal was held back until the import was "
                          "complete, so all of it is in the ROM.\n");
        }
}

// A signal during an import that then fails and is undone: the failure is told, with the signal,
// and the tool ends by itself with the failure's status.
TEST_F(JournalKillTest, SignalDuringAFailedImportIsToldWithTheFailure)
{
    const std::vector<killpoints::Step> steps = StepsOfAWholeImport();
    std::size_t secondRomWrite = 0;
    for (std::size_t i = 0, seen = 0; i < steps.size() && secondRomWrite == 0; ++i)
        if (steps[i].path == rom && steps[i].call == Call::Pwrite && ++seen == 2) secondRomWrite = i + 1;
    killpoints::Plan plan = PlanAt(static_cast<int>(secondRomWrite), Then::Fail);
    plan.error = ENOSPC;
    plan.signal = SIGTERM;
    plan.raiseStep = 1;
    const ChildRun run = ImportInChild(plan);
    ASSERT_EQ(run.outcome.end, ChildOutcome::End::Returned) << run.outcome.text;
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(
                  "The 1 write before it was undone. (SIGTERM came meanwhile and was held back until now.)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Image(), 0);
    EXPECT_FALSE(JournalExists());
}

// The signals' old handling comes back afterwards, and an ignored one (under nohup) stays ignored
// and is not reported.
TEST_F(JournalKillTest, SignalsAreHandledAsBeforeOnceTheImportIsDone)
{
    const ChildOutcome o = reliability::RunInChild([&] {
        std::signal(SIGHUP, SIG_IGN);
        killpoints::Plan plan = PlanAt(2, Then::Raise);
        plan.signal = SIGHUP;
        killpoints::Arm(plan);
        const Result r = RunTool({"import", rom, table}, folder.path());
        killpoints::Disarm();
        sigset_t mask;
        sigprocmask(SIG_BLOCK, nullptr, &mask);
        const bool blocked = sigismember(&mask, SIGINT) == 1 || sigismember(&mask, SIGTERM) == 1 ||
                             sigismember(&mask, SIGHUP) == 1;
        return std::to_string(r.status) + "|" + r.err + "|" + (blocked ? "blocked" : "open");
    });
    EXPECT_EQ(o.end, ChildOutcome::End::Returned) << o.text;
    EXPECT_EQ(o.text, "0||open");
    EXPECT_EQ(Image(), 1);
}

// A folder where the journal cannot be created refuses the import with nothing written.
TEST_F(JournalKillTest, FolderThatTakesNoJournalRefusesTheImport)
{
    // Run as another user where the test is the super-user, who may create files anywhere.
    ASSERT_EQ(::chmod(rom.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
    const ChildOutcome o = reliability::RunInChild([&] {
        reliability::DropPrivileges();
        const Result r = RunTool({"import", rom, table}, folder.path());
        return std::to_string(r.status) + "|" + r.err;
    });
    ::chmod(folder.path().c_str(), 0755);
    if (o.end == ChildOutcome::End::SetupFailed) GTEST_SKIP() << o.text;
    ASSERT_EQ(o.end, ChildOutcome::End::Returned) << o.text;
    EXPECT_EQ(o.text.substr(0, 2), "1|") << o.text;
    EXPECT_NE(o.text.find("could not be written beside the ROM: Permission denied"), std::string::npos)
        << o.text;
    EXPECT_NE(o.text.find("nothing was written"), std::string::npos) << o.text;
    EXPECT_EQ(Image(), 0);
    EXPECT_FALSE(JournalExists());
}

} // namespace
