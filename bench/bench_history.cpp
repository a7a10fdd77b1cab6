// Undo of an import of all 354 attacks on the sample ROM: the history read and replayed, every
// run checked against the disk, written through the journal and synced, and the undo's own
// entry appended; beside the fastest way to put the same old bytes back.
#include "benchsupport.h"

#include "history.h"
#include "romsession.h"
#include "undo.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

class Yes final : public orvandel::LoadQuestions {
public:
    bool Ask(const orvandel::LoadQuestion&) override { return true; }
    void Notice(const std::string&) override {}
};

// The sample ROM with an import of every attack's power and PP in its history, both files kept
// as the import left them, so that each iteration undoes the same import.
struct Imported {
    // full: the history holds as many earlier writes of the same size as its bound lets it keep,
    // the import the newest of them.
    explicit Imported(bool full = false)
    {
        rom = folder.WriteSampleRom("undo.gba", 16u << 20);
        state = folder.path().toStdString() + "/state";
        Yes yes;
        session = orvandel::RomSession::Open(rom, {folder.path().toStdString() + "/ini"}, {}, yes);
        session->setHistory({true, state, "cli"});
        orvandel::ChangePlan plan{"import", {}, true};
        for (int i = 1; i <= orvandel::kAttackCount; ++i) {
            const std::string before = session->ReadRecord(i).raw;
            std::string after = before;
            after[1] = static_cast<char>(after[1] ^ 0x55);
            after[4] = static_cast<char>(1 + i % 99);
            if (after[4] == before[4]) after[4] = static_cast<char>(after[4] + 1);
            plan.changes.push_back(session->RecordChange(i, before, after, false));
        }
        importRuns = session->Write(plan).runs;
        runs = importRuns.size();
        history = orvandel::HistoryPath(state, session->identity());
        historyAfterImport = Read(history);
        if (full) {
            orvandel::HistoryEntry entry = orvandel::ReadHistory(history).entries.back();
            std::string text;
            for (std::int64_t n = 1;; ++n) {
                entry.number = n;
                const std::string line = orvandel::EncodeHistoryEntry(entry) + "\n";
                if (static_cast<std::int64_t>(text.size() + 2 * line.size()) > orvandel::kHistoryMaxBytes) {
                    text += line;
                    break;
                }
                text += line;
            }
            historyAfterImport = text;
            std::ofstream(history, std::ios::binary | std::ios::trunc) << historyAfterImport;
        }
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Back to the imported state: the import's bytes put back in place (the ROM keeps its inode,
    // and with it its history) and synced, so that no dirty page of the restore is left for the
    // timed sync to flush.
    void Restore() const
    {
        const int fd = ::open(rom.c_str(), O_RDWR | O_CLOEXEC);
        for (const orvandel::JournalRun& run : importRuns)
            (void)!::pwrite(fd, run.after.data(), run.after.size(), run.offset);
        ::fsync(fd);
        ::close(fd);
        std::ofstream(history, std::ios::binary | std::ios::trunc) << historyAfterImport;
    }

    bench::ProgramFolder folder;
    std::string rom, state, history, historyAfterImport;
    std::unique_ptr<orvandel::RomSession> session;
    std::vector<orvandel::JournalRun> importRuns;
    std::size_t runs = 0;
};

Imported& Shared()
{
    static Imported imported;
    return imported;
}

Imported& SharedFull()
{
    static Imported imported(true);
    return imported;
}

void Undo(benchmark::State& state, Imported& s)
{
    for (auto _ : state) {
        s.Restore();
        const bench::Stopwatch watch;
        const orvandel::UndoOutcome outcome = orvandel::UndoNewest(*s.session, false);
        state.SetIterationTime(watch.Seconds());
        if (outcome.runs.size() != s.runs) state.SkipWithError("the undo did not take back the whole import");
    }
    state.counters["runs"] = static_cast<double>(s.runs);
    state.counters["history_bytes"] = static_cast<double>(s.historyAfterImport.size());
}

void BM_Undo_Import354(benchmark::State& state)
{
    Undo(state, Shared());
}
BENCHMARK(BM_Undo_Import354)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();

// The same undo on a ROM this session wrote last (the redo that puts the import back goes
// through it, outside the timing), as a command that has just opened the ROM finds it: the
// file's times are the ones the session saw, so the tables are not checked again.
void BM_Undo_Import354_TimesUnchanged(benchmark::State& state)
{
    Imported& s = Shared();
    s.Restore();
    (void)orvandel::UndoNewest(*s.session, false);
    (void)orvandel::UndoNewest(*s.session, true);
    for (auto _ : state) {
        std::ofstream(s.history, std::ios::binary | std::ios::trunc) << s.historyAfterImport;
        const bench::Stopwatch watch;
        const orvandel::UndoOutcome outcome = orvandel::UndoNewest(*s.session, false);
        state.SetIterationTime(watch.Seconds());
        if (outcome.runs.size() != s.runs) state.SkipWithError("the undo did not take back the whole import");
        (void)orvandel::UndoNewest(*s.session, true);
    }
}
BENCHMARK(BM_Undo_Import354_TimesUnchanged)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();

// The same undo with the history at its bound: every line of it read and checked first.
void BM_Undo_Import354_FullHistory(benchmark::State& state)
{
    Undo(state, SharedFull());
}
BENCHMARK(BM_Undo_Import354_FullHistory)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();

// The same old bytes put back the fastest way: one open, a pwrite a run, one fsync, close.
void BM_Undo_Baseline_PwriteRunsFsync(benchmark::State& state)
{
    Imported& s = Shared();
    const orvandel::HistoryLog log = orvandel::ReadHistory(s.history);
    const std::vector<orvandel::JournalRun> runs = orvandel::UndoRuns(log.entries.back());
    for (auto _ : state) {
        s.Restore();
        const bench::Stopwatch watch;
        const int fd = ::open(s.rom.c_str(), O_RDWR | O_CLOEXEC);
        for (const orvandel::JournalRun& run : runs)
            if (::pwrite(fd, run.after.data(), run.after.size(), run.offset) !=
                static_cast<ssize_t>(run.after.size()))
                state.SkipWithError("short write");
        ::fsync(fd);
        ::close(fd);
        state.SetIterationTime(watch.Seconds());
    }
}
BENCHMARK(BM_Undo_Baseline_PwriteRunsFsync)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();

// A history at its bound read and checked line by line, as every undo, every showing of the
// window's menu and `history` do; beside reading its bytes alone.
void BM_History_ReadFull(benchmark::State& state)
{
    Imported& s = SharedFull();
    s.Restore();
    for (auto _ : state) {
        const orvandel::HistoryLog log = orvandel::ReadHistory(s.history);
        if (log.entries.empty() || log.damagedLine != 0) state.SkipWithError("the history did not read");
        benchmark::DoNotOptimize(log);
    }
    state.counters["history_bytes"] = static_cast<double>(s.historyAfterImport.size());
}
BENCHMARK(BM_History_ReadFull)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_History_Baseline_ReadBytes(benchmark::State& state)
{
    Imported& s = SharedFull();
    s.Restore();
    for (auto _ : state) {
        const std::string bytes = Imported::Read(s.history);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_History_Baseline_ReadBytes)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
