// Attack descriptions: reading all 354 on open (the 16 MiB sample), and one write that repoints a
// text into the free space of a 32 MiB ROM, each beside the least the same file work costs.
#include "benchsupport.h"

#include "cinifile.h"
#include "descriptions.h"
#include "romsource.h"
#include "samplerom.h"
#include "saveloadmodul.h"
#include "textmodule.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t kMiB = 1024u * 1024u;
constexpr std::int64_t kTable = static_cast<std::int64_t>(samplerom::kDescriptionTableOffset);

void WriteImage(const std::string& path, const std::string& image)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

struct Fixture {
    bench::ProgramFolder folder;
    std::string sample; // 16 MiB
    std::string large;  // 32 MiB: the sample, then free space (FF) to the end
    Fixture()
    {
        const std::string image = samplerom::BuildImage();
        sample = folder.path().toStdString() + "/sample.gba";
        WriteImage(sample, image);
        std::string grown = image;
        grown.resize(32 * kMiB, '\xFF');
        large = folder.path().toStdString() + "/large.gba";
        WriteImage(large, grown);
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// What opening shows: the table, the 354 texts it points at, each decoded.
void BM_Descriptions_ReadOnOpen(benchmark::State& state)
{
    const orvandel::SaveLoadModul rom(Shared().sample);
    std::size_t characters = 0;
    for (auto _ : state) {
        const orvandel::DescriptionTexts texts = orvandel::ReadDescriptionTexts(rom, kTable);
        if (!texts.wellFormed()) {
            state.SkipWithError("the sample's descriptions do not read");
            return;
        }
        characters = 0;
        for (const std::string& bytes : texts.bytes)
            characters += orvandel::DecodeText(bytes, 0).size();
        benchmark::DoNotOptimize(characters);
    }
    state.counters["characters"] = static_cast<double>(characters);
}
BENCHMARK(BM_Descriptions_ReadOnOpen)->Unit(benchmark::kMicrosecond);

// What a load pays when it reads the descriptions through its own source, the file already read
// whole for the attack tables' trust check: the profile's key, the reference count in memory,
// the table and the 354 texts, each decoded.
void BM_Descriptions_OnOpenThroughTheLoad(benchmark::State& state)
{
    orvandel::DescriptorSource source(Shared().sample);
    (void)source.CountReferences(0, 0); // the load's own trust check reads the file whole
    const std::string profile = Shared().folder.path().toStdString() + "/ini/BPEE.ini";
    std::size_t characters = 0;
    for (auto _ : state) {
        orvandel::cInifile reader;
        const orvandel::DescriptionTable table = orvandel::OpenDescriptionTable(
            source, orvandel::ReadProfileDescriptionOffset(reader, profile, 0));
        if (table.source != orvandel::DescriptionSource::Profile) {
            state.SkipWithError("the sample's description table was not trusted");
            return;
        }
        characters = 0;
        for (int i = 1; i <= orvandel::kDescriptionCount; ++i)
            characters += orvandel::DescriptionOf(table, i).size();
        benchmark::DoNotOptimize(characters);
    }
}
BENCHMARK(BM_Descriptions_OnOpenThroughTheLoad)->Unit(benchmark::kMicrosecond);

// The trust check's part of opening: the aligned words pointing at the table, the file read in
// pieces of 1 MiB.
void BM_Descriptions_TrustReferences(benchmark::State& state)
{
    const orvandel::SaveLoadModul rom(Shared().sample);
    int references = 0;
    for (auto _ : state) {
        references = orvandel::CountPointersTo(rom, kTable);
        benchmark::DoNotOptimize(references);
    }
    if (references != samplerom::kDescriptionPointers) state.SkipWithError("the references were not counted");
}
BENCHMARK(BM_Descriptions_TrustReferences)->Unit(benchmark::kMicrosecond);

// The least: one open, one pread of the table, one of the span its texts lie in, close.
void BM_Descriptions_Baseline_TwoPreads(benchmark::State& state)
{
    const orvandel::DescriptionTexts texts =
        orvandel::ReadDescriptionTexts(orvandel::SaveLoadModul(Shared().sample), kTable);
    std::int64_t from = texts.textAt.front(), to = from;
    for (const std::int64_t at : texts.textAt) {
        from = std::min(from, at);
        to = std::max(to, at + 512);
    }
    std::string table(static_cast<std::size_t>(orvandel::kDescriptionTableBytes), '\0');
    std::string span(static_cast<std::size_t>(to - from), '\0');
    for (auto _ : state) {
        const int fd = ::open(Shared().sample.c_str(), O_RDONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && ::pread(fd, table.data(), table.size(), kTable) > 0 &&
                        ::pread(fd, span.data(), span.size(), from) > 0;
        if (fd >= 0) ::close(fd);
        if (!ok) {
            state.SkipWithError("the sample could not be read");
            return;
        }
        benchmark::DoNotOptimize(span.data());
    }
}
BENCHMARK(BM_Descriptions_Baseline_TwoPreads)->Unit(benchmark::kMicrosecond);

// The description table's locator on a 32 MiB ROM (the sample, then free space): one pass from
// the end for the text rule, one over the words, one for the references of the table found.
void BM_Descriptions_Locate_32MiB(benchmark::State& state)
{
    const orvandel::SaveLoadModul rom(Shared().large);
    orvandel::DescriptionLocateResult result;
    for (auto _ : state) {
        result = orvandel::LocateDescriptionTable(rom);
        benchmark::DoNotOptimize(result);
    }
    if (!result.found()) state.SkipWithError("the description table was not found");
}
BENCHMARK(BM_Descriptions_Locate_32MiB)->Unit(benchmark::kMillisecond);

// A text longer than attack 1's own goes into the free space of a 32 MiB ROM: the plan (one
// pass over the file) and the checked write of the pointer and the text. Put back afterwards,
// outside the timing, so that every iteration repoints into the same place.
void BM_DescriptionWrite_Repoint_32MiB(benchmark::State& state)
{
    const orvandel::SaveLoadModul rom(Shared().large);
    const std::string text =
        orvandel::EncodeDescription("A text longer than the one it\nreplaces, on two lines.");
    for (auto _ : state) {
        const orvandel::DescriptionPlan plan = orvandel::PlanDescriptionWrite(rom, kTable, 1, text, false);
        if (plan.placement != orvandel::DescriptionPlacement::Repointed) {
            state.SkipWithError("the text was not repointed");
            return;
        }
        rom.WriteChecked(plan.expected, plan.runs);
        state.PauseTiming();
        std::vector<orvandel::ByteRun> back;
        for (const orvandel::ByteRun& e : plan.expected)
            back.push_back(e);
        rom.WriteChecked(plan.runs, back);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DescriptionWrite_Repoint_32MiB)->Unit(benchmark::kMillisecond);

// The least such a write costs: open, pwrite of the text and of the pointer, fsync, close.
void BM_DescriptionWrite_Baseline_PwriteFsync(benchmark::State& state)
{
    const std::string text(48, '\xBB');
    const std::string word = "\x10\x00\xFC\x09";
    const std::string ff(text.size(), '\xFF');
    for (auto _ : state) {
        const int fd = ::open(Shared().large.c_str(), O_RDWR | O_CLOEXEC);
        const bool ok = fd >= 0 && ::pwrite(fd, text.data(), text.size(), 0x1FF0000) > 0 &&
                        ::pwrite(fd, word.data(), word.size(), 0x1FF1000) > 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (!ok) {
            state.SkipWithError("the ROM could not be written");
            return;
        }
        state.PauseTiming();
        const int back = ::open(Shared().large.c_str(), O_RDWR | O_CLOEXEC);
        if (back >= 0) {
            (void)::pwrite(back, ff.data(), ff.size(), 0x1FF0000);
            (void)::pwrite(back, ff.data(), word.size(), 0x1FF1000);
            ::close(back);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DescriptionWrite_Baseline_PwriteFsync)->Unit(benchmark::kMillisecond);

} // namespace
