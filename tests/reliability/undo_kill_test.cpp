// An undo of an import stopped at every one of its file-changing system calls (the ROM, its
// journal and the history alike), by SIGKILL or a torn write: the next command finds the ROM
// exactly as the import left it or exactly as before it, never between, and the history readable.
#include "childprocess.h"
#include "clifixture.h"
#include "history.h"
#include "killpoints.h"
#include "romfile.h"
#include "romfixture.h"
#include "scopedenv.h"

#include <gtest/gtest.h>

namespace {

using clitest::Result;
using clitest::RunTool;
using killpoints::Then;
using reliability::ChildOutcome;
using testsupport::ReadFile;
using testsupport::WriteFile;

class UndoKillTest : public ::testing::Test {
protected:
    UndoKillTest()
    {
        folder.WriteProfile(layout.gameCode, testsupport::ProfileText(layout));
        before = testsupport::MakeRom(layout);
        rom = folder.WriteRom("game.gba", before);
        const std::string table = folder.WriteRom("table.json", R"({"attacks": [
            {"index": 1, "name": "Zap", "power": 200, "pp": 7},
            {"index": 41, "type": 9, "accuracy": 0, "target": 2},
            {"index": 354, "power": 0, "padding": "A1B2C3", "name": "Last"}
        ]})");
        const Result r = Run({"import", rom, table});
        EXPECT_EQ(r.status, 0) << r.err;
        after = ReadFile(rom);
        history = orvandel::HistoryPath(folder.path() + "/state/orvandel",
                                        orvandel::RomFile::OpenForRead(rom).Identity());
        imported = ReadFile(history);
    }
    [[nodiscard]] Result Run(const std::vector<std::string>& args) const
    {
        return RunTool(args, folder.path());
    }
    void Imported() const
    {
        WriteFile(rom, after);
        WriteFile(history, imported);
    }
    [[nodiscard]] std::size_t StepsOfAWholeUndo() const
    {
        Imported();
        const ChildOutcome o = reliability::RunInChild([&] {
            killpoints::Arm(PlanAt(0, Then::Nothing));
            const Result r = Run({"undo", rom});
            const std::size_t steps = killpoints::Steps().size();
            killpoints::Disarm();
            return std::to_string(r.status) + " " + std::to_string(steps);
        });
        EXPECT_EQ(o.end, ChildOutcome::End::Returned) << o.text;
        EXPECT_EQ(o.text.substr(0, 2), "0 ") << o.text;
        EXPECT_EQ(ReadFile(rom), before);
        return std::stoul(o.text.substr(2));
    }
    [[nodiscard]] killpoints::Plan PlanAt(int step, Then then) const
    {
        killpoints::Plan p;
        p.folder = folder.path();
        p.step = step;
        p.then = then;
        return p;
    }

    testsupport::RomLayout layout;
    testsupport::ProgramFolder folder;
    // The history lies below the folder the kill points count, so that its writes are stopped too.
    testsupport::ScopedEnv stateHome{"XDG_STATE_HOME", folder.path() + "/state"};
    std::string before, after, rom, history, imported;
};

TEST_F(UndoKillTest, KilledAtAnyStepTheRomIsBeforeOrAfterNeverBetween)
{
    const std::size_t steps = StepsOfAWholeUndo();
    ASSERT_GT(steps, 8u); // the journal, the ROM's runs, the syncs, the history's append
    bool sawBefore = false, sawAfter = false;
    for (const Then then : {Then::Kill, Then::Tear})
        for (std::size_t step = 1; step <= steps; ++step) {
            SCOPED_TRACE(std::to_string(step) + (then == Then::Tear ? " torn" : " killed"));
            Imported();
            const ChildOutcome o = reliability::RunInChild([&] {
                killpoints::Arm(PlanAt(static_cast<int>(step), then));
                const Result r = Run({"undo", rom});
                killpoints::Disarm();
                return std::to_string(r.status);
            });
            if (o.end == ChildOutcome::End::Returned) {
                ASSERT_EQ(then, Then::Tear) << o.text; // a call that writes nothing cannot be torn
            } else {
                ASSERT_EQ(o.signal, SIGKILL);
            }
            // The next command puts back what a journal holds; the ROM is one of the two images.
            const Result next = Run({"list", rom});
            ASSERT_EQ(next.status, 0) << next.err;
            const std::string now = ReadFile(rom);
            ASSERT_TRUE(now == before || now == after) << "the ROM is neither as imported nor as before";
            sawBefore |= now == before;
            sawAfter |= now == after;
            // The history reads, whatever line the kill tore; an undo then either finds the
            // import still to take back, or refuses without writing a byte.
            const Result listed = Run({"history", rom});
            ASSERT_EQ(listed.status, 0) << listed.err;
            EXPECT_EQ(listed.err, "");
            const Result undo = Run({"undo", rom});
            EXPECT_EQ(ReadFile(rom), before) << undo.err;
            EXPECT_EQ(undo.status, now == before ? 1 : 0) << undo.err;
        }
    EXPECT_TRUE(sawBefore);
    EXPECT_TRUE(sawAfter);
}

} // namespace
