// The terminal's signals during a write. A set, a rename or an export stopped by SIGINT, SIGTERM
// or SIGHUP before any one of its file-changing calls completes, says so and ends with the
// signal's status; the checked write with nobody to ask delivers the signal once the change is
// whole; and the hold itself notes signals sent to any thread, and leaves ignored ones, and those
// of a hold inside another, alone.
#include "childprocess.h"
#include "clifixture.h"
#include "killpoints.h"
#include "romfixture.h"
#include "saveloadmodul.h"
#include "signalhold.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

using clitest::Result;
using clitest::RunTool;
using reliability::ChildOutcome;
using testsupport::NameEntryAt;
using testsupport::Put;
using testsupport::ReadFile;
using testsupport::RecordAt;
using testsupport::WriteFile;

class WriteSignals : public clitest::CliTest {
protected:
    // The tool in a child process with every counted call below the folder logged; the signal,
    // when given, raised just before call `step`. Gives the exit status, then standard error and
    // standard output, or how the child ended.
    [[nodiscard]] std::string InChild(const std::vector<std::string>& args, int step, int signal,
                                      std::size_t* steps = nullptr) const
    {
        const ChildOutcome o = reliability::RunInChild([&] {
            killpoints::Plan plan;
            plan.folder = folder.path();
            plan.then = step > 0 ? killpoints::Then::Raise : killpoints::Then::Nothing;
            plan.step = step;
            plan.signal = signal;
            killpoints::Arm(plan);
            const Result r = RunTool(args, folder.path());
            const std::size_t count = killpoints::Steps().size();
            killpoints::Disarm();
            return std::to_string(count) + "|" + std::to_string(r.status) + "|" + r.err + "|" + r.out;
        });
        if (o.end != ChildOutcome::End::Returned)
            return "child ended by " + std::to_string(static_cast<int>(o.end)) + " signal " +
                   std::to_string(o.signal);
        const auto bar = o.text.find('|');
        if (steps != nullptr) *steps = std::stoul(o.text.substr(0, bar));
        return o.text.substr(bar + 1);
    }
};

std::string Interrupted(const char* name, const std::string& during, const std::string& done)
{
    return std::string("orvandel-cli: interrupted (") + name + ") while " + during +
           "; the signal was held back until " + done + ".\n";
}

// A set of three fields (three runs: bytes 1, 4 and 8) and a rename: whichever call the signal
// comes before, the whole change is in the ROM, the report is out, standard error says that it
// was written, and the status is the signal's.
TEST_F(WriteSignals, ASetOrRenameStoppedAtAnyCallCompletesAndEndsWithTheSignal)
{
    struct Case {
        std::vector<std::string> args;
        std::string after;
        std::string report; // the end of standard output
    };
    std::string set = image;
    Put(set, RecordAt(romLayout, 5) + 1, "\xC9");
    Put(set, RecordAt(romLayout, 5) + 4, "\x07");
    Put(set, RecordAt(romLayout, 5) + 8, "\x03");
    ASSERT_NE(set.substr(RecordAt(romLayout, 5) + 1, 1), image.substr(RecordAt(romLayout, 5) + 1, 1));
    ASSERT_NE(set.substr(RecordAt(romLayout, 5) + 4, 1), image.substr(RecordAt(romLayout, 5) + 4, 1));
    ASSERT_NE(set.substr(RecordAt(romLayout, 5) + 8, 1), image.substr(RecordAt(romLayout, 5) + 8, 1));
    std::string renamed = image;
    Put(renamed, NameEntryAt(romLayout, 6), testsupport::GameText("Quake") + "\xFF" + std::string(7, '\0'));
    const Case cases[] = {
        {{"set", rom, "5", "--power", "201", "--pp", "7", "--flags", "3"}, set, "3 fields changed.\n"},
        {{"rename", rom, "6", "Quake"}, renamed, "\"Quake\"\n"},
    };
    for (const Case& c : cases) {
        std::size_t steps = 0;
        const std::string whole = InChild(c.args, 0, 0, &steps);
        ASSERT_EQ(whole.substr(0, 3), "0||") << whole;
        ExpectRomIs(c.after);
        // open, one pwrite per run, fsync, close
        ASSERT_EQ(steps, c.args[0] == "set" ? 6u : 4u) << c.args[0];
        for (const auto& [signal, name] :
             {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"}})
            for (int step = 1; step <= static_cast<int>(steps); ++step) {
                WriteImage(image);
                const std::string text = InChild(c.args, step, signal);
                const std::string expected =
                    std::to_string(128 + signal) + "|" +
                    Interrupted(name, "the ROM was written",
                                "the change was complete, so all of it is in the ROM") +
                    "|";
                ASSERT_EQ(text.substr(0, expected.size()), expected) << c.args[0] << " step " << step;
                EXPECT_TRUE(text.ends_with(c.report)) << text;
                ExpectRomIs(c.after);
            }
        WriteImage(image);
    }
}

// An export stopped while it writes its temporary file finishes it and renames it over the old
// file: nothing is left beside it, and the file is the whole table.
TEST_F(WriteSignals, AnExportStoppedWhileItWritesLeavesTheWholeFileAndNoTemporaryOne)
{
    const std::filesystem::path out = std::filesystem::path(folder.path()) / "out";
    std::filesystem::create_directory(out);
    const std::string table = (out / "table.json").string();
    const Result plain = RunTool({"export", rom}, folder.path());
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::size_t steps = 0;
    WriteFile(table, "last week's");
    ASSERT_EQ(InChild({"export", rom, "-o", table}, 0, 0, &steps).substr(0, 3), "0||");
    ASSERT_GE(steps, 3u); // the temporary file's open, write(s), fsync, close; the folder's fsync
    for (int step = 1; step <= static_cast<int>(steps); ++step) {
        WriteFile(table, "last week's");
        const std::string text = InChild({"export", rom, "-o", table}, step, SIGINT);
        EXPECT_EQ(text, "130|" +
                            Interrupted("SIGINT", "'" + table + "' was written",
                                        "it was complete, so the file is whole") +
                            "|")
            << "step " << step;
        EXPECT_EQ(ReadFile(table), plain.out) << "step " << step;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(out))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"table.json"}) << "step " << step;
    }
    ExpectRomUnchanged();
}

// The window calls the checked write with no hold of its own: the signal is delivered, under its
// old handling (here: the end of the process), only once every run is in and the file closed.
TEST_F(WriteSignals, TheCheckedWriteWithNobodyToAskDeliversTheSignalOnceTheChangeIsWhole)
{
    const std::int64_t at = RecordAt(romLayout, 9);
    const std::vector<orvandel::ByteRun> runs = {{at, "\x11"}, {at + 3, "\x22"}, {at + 6, "\x33"}};
    std::string after = image;
    for (const orvandel::ByteRun& r : runs)
        Put(after, r.offset, r.bytes);
    // The calls: open, three pwrites, fsync, close. The signal comes before the second pwrite.
    const ChildOutcome o = reliability::RunInChild([&] {
        killpoints::Plan plan;
        plan.folder = folder.path();
        plan.then = killpoints::Then::Raise;
        plan.step = 3;
        plan.signal = SIGTERM;
        killpoints::Arm(plan);
        orvandel::SaveLoadModul(rom).WriteChecked({}, runs);
        return std::string("the signal was lost");
    });
    EXPECT_EQ(o.end, ChildOutcome::End::Signalled) << o.text;
    EXPECT_EQ(o.signal, SIGTERM);
    ExpectRomIs(after);
}

TEST(SignalHold, NotesSignalsFromAnyThreadAndLeavesIgnoredAndNestedOnesAlone)
{
    // Sent to the process from another thread, which blocks nothing: still only noted.
    ChildOutcome o = reliability::RunInChild([] {
        orvandel::SignalHold hold;
        std::thread([] { ::kill(::getpid(), SIGTERM); }).join();
        const std::vector<int> came = hold.Release();
        struct sigaction now {};
        sigaction(SIGTERM, nullptr, &now);
        return std::to_string(came.size()) + " " + orvandel::SignalName(came.empty() ? 0 : came[0]) +
               (now.sa_handler == SIG_DFL ? " default again" : " still held");
    });
    EXPECT_EQ(o.end, ChildOutcome::End::Returned) << o.signal;
    EXPECT_EQ(o.text, "1 SIGTERM default again");

    // Ignored (under nohup): it stays ignored, and is not reported.
    o = reliability::RunInChild([] {
        std::signal(SIGHUP, SIG_IGN);
        orvandel::SignalHold hold;
        ::raise(SIGHUP);
        const std::size_t came = hold.Release().size();
        struct sigaction now {};
        sigaction(SIGHUP, nullptr, &now);
        return std::to_string(came) + (now.sa_handler == SIG_IGN ? " ignored" : " not ignored");
    });
    EXPECT_EQ(o.end, ChildOutcome::End::Returned) << o.signal;
    EXPECT_EQ(o.text, "0 ignored");

    // A hold inside another one (the checked write inside the core's) leaves it to the outer one.
    o = reliability::RunInChild([] {
        orvandel::SignalHold outer;
        std::size_t inner = 0;
        {
            orvandel::SignalHold hold;
            ::raise(SIGINT);
            inner = hold.Release().size();
        }
        const std::vector<int> came = outer.Release();
        return std::to_string(inner) + " " + std::to_string(came.size()) + " " +
               orvandel::SignalName(came.empty() ? 0 : came[0]);
    });
    EXPECT_EQ(o.end, ChildOutcome::End::Returned) << o.signal;
    EXPECT_EQ(o.text, "0 1 SIGINT");
}

// A hold that nobody releases ends the process as the signal would have, at the hold's end.
TEST(SignalHold, AHoldNobodyReleasesDeliversItsSignalsAtItsEnd)
{
    testsupport::TempDir dir;
    const std::string marker = dir.file("reached");
    const ChildOutcome o = reliability::RunInChild([&] {
        {
            const orvandel::SignalHold hold;
            ::raise(SIGINT);
            WriteFile(marker, "after the signal, inside the hold");
        }
        return std::string("the signal was lost");
    });
    EXPECT_EQ(o.end, ChildOutcome::End::Signalled) << o.text;
    EXPECT_EQ(o.signal, SIGINT);
    EXPECT_EQ(ReadFile(marker), "after the signal, inside the hold");
}

} // namespace
