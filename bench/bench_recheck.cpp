// A write into a ROM that someone else wrote since it was last seen: the tables in use are
// checked again, in one read of the file, before the record is written. Beside it the same
// write when the file's times show nobody did, which skips the check.
#include "benchsupport.h"

#include "romsession.h"
#include "samplerom.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

class YesToAll : public orvandel::LoadQuestions {
public:
    bool Ask(const orvandel::LoadQuestion&) override { return true; }
    void Notice(const std::string&) override {}
};

struct RecheckFixture {
    bench::ProgramFolder folder;
    std::string trusted = folder.WriteSampleRom("recheck32.gba", 32 * kMiB);
    std::string moved = WriteMoved("recheck32-moved.gba");

    std::string WriteMoved(const std::string& name) const
    {
        samplerom::Options options;
        options.tables = samplerom::Options::Tables::MovedKept;
        std::string image = samplerom::BuildImage(options);
        image.resize(32 * kMiB, '\0');
        const std::string path = folder.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(image.data(), static_cast<std::streamsize>(image.size()));
        return path;
    }
};

RecheckFixture& Shared()
{
    static RecheckFixture f;
    return f;
}

// Moves the file's modification time, as another program's write would (its change time moves too).
void Touch(const std::string& path, long n)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000L + n, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Saves attack 1's power, alternating between two values, into the ROM at path opened with
// tables; with touched, after another program seems to have written the file each time.
void SaveRepeatedly(benchmark::State& state, const std::string& path, orvandel::TablesChoice::Mode mode,
                    bool touched)
{
    YesToAll yes;
    orvandel::TablesChoice choice;
    choice.mode = mode;
    std::unique_ptr<orvandel::RomSession> session;
    try {
        session =
            orvandel::RomSession::Open(path, {Shared().folder.path().toStdString() + "/ini"}, choice, yes);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    long n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (touched) Touch(path, ++n);
        const orvandel::Record before = session->ReadRecord(1);
        orvandel::Record after = before;
        orvandel::SetFieldValue(after, orvandel::Field::Power, before.fields.power == 40 ? 41 : 40);
        const orvandel::ChangePlan plan{
            "set", {session->RecordChange(1, before.raw, after.raw, false)}, false};
        state.ResumeTiming();
        try {
            (void)session->Write(plan);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

void BM_Save_TablesRechecked_32MiB(benchmark::State& state)
{
    SaveRepeatedly(state, Shared().trusted, orvandel::TablesChoice::Mode::Profile, true);
}
BENCHMARK(BM_Save_TablesRechecked_32MiB)->Unit(benchmark::kMillisecond);

void BM_Save_TablesRechecked_Located32MiB(benchmark::State& state)
{
    SaveRepeatedly(state, Shared().moved, orvandel::TablesChoice::Mode::Auto, true);
}
BENCHMARK(BM_Save_TablesRechecked_Located32MiB)->Unit(benchmark::kMillisecond);

void BM_Save_TimesUnchanged_32MiB(benchmark::State& state)
{
    SaveRepeatedly(state, Shared().trusted, orvandel::TablesChoice::Mode::Profile, false);
}
BENCHMARK(BM_Save_TimesUnchanged_32MiB)->Unit(benchmark::kMillisecond);

} // namespace
