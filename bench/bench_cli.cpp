// Reading JSON of many members, as an import or a batch line may bring: the tool's reader
// beside the library's own parser into its own tree, at two sizes, so that the figures show
// the reader stays linear (four times the members, four times the time). And the memory a
// refused import of a 16 MiB table takes at its peak.
#include "benchsupport.h"
#include "cli.h"
#include "json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// {"k0": 0, "k1": 1, ...}, one member a line.
std::string ManyMembers(int count)
{
    std::string doc = "{";
    for (int i = 0; i < count; ++i)
        doc += (i ? ",\n\"k" : "\n\"k") + std::to_string(i) + "\": " + std::to_string(i);
    return doc + "\n}";
}

void ParseOurs(benchmark::State& state, int count)
{
    const std::string doc = ManyMembers(count);
    for (auto _ : state)
        benchmark::DoNotOptimize(orvandel::cli::ParseJson(doc));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(doc.size()));
}

void BM_ParseJson_50kMembers(benchmark::State& state)
{
    ParseOurs(state, 50000);
}

void BM_ParseJson_200kMembers(benchmark::State& state)
{
    ParseOurs(state, 200000);
}

// The library parsing into its own tree (which keeps the last of repeated keys and no lines).
void BM_ParseJson_Baseline_Library200k(benchmark::State& state)
{
    const std::string doc = ManyMembers(200000);
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(doc));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(doc.size()));
}

// A table file of nearly 16 MiB, the most an import reads: head, piece after piece, tail.
std::string HugeTable(const std::string& head, const std::string& piece, const std::string& tail)
{
    std::string text = head;
    const std::size_t room = (std::size_t{16} << 20) - 4096 - head.size() - tail.size();
    for (std::size_t n = room / piece.size(); n > 0; --n)
        text += piece;
    return text + tail;
}

// What `orvandel-cli import ROM FILE` takes at its peak, over what the program held before, for
// a 16 MiB file it refuses: millions of numbers, or of empty objects, where attacks go. Run on
// its own (a fresh process): --benchmark_filter=Memory.
void BM_Memory_RefusedImport16MiB(benchmark::State& state)
{
    const bench::ProgramFolder folder;
    const std::string dir = folder.path().toStdString();
    const std::string rom = folder.WriteSampleRom("sample.gba", std::size_t{16} << 20);
    const std::string numbers = dir + "/numbers.json";
    const std::string objects = dir + "/objects.json";
    std::ofstream(numbers, std::ios::binary) << HugeTable("{\"attacks\": [0", ",0", "]}");
    std::ofstream(objects, std::ios::binary) << HugeTable("{\"attacks\": [{}", ",{}", "]}");
    std::int64_t peaks[2] = {0, 0};
    bool refused = true, reset = true;
    for (auto _ : state) {
        const std::string* tables[] = {&numbers, &objects};
        const char* refusals[] = {"each attack must be a JSON object", "an attack has no \"index\""};
        for (int k = 0; k < 2; ++k) {
            std::istringstream in;
            std::ostringstream out, err;
            const std::int64_t before = bench::ResidentBytes();
            reset = bench::ResetPeak() && reset;
            const int status = orvandel::cli::RunCli({"import", rom, *tables[k]}, in, out, err, dir);
            peaks[k] = bench::PeakBytes() - before;
            refused = refused && status == 1 && err.str().find(refusals[k]) != std::string::npos;
        }
    }
    if (!refused) state.SkipWithError("an import was not refused as it should be");
    if (!reset) state.SkipWithError("the peak could not be reset (/proc/self/clear_refs)");
    state.counters["peak_numbers_KiB"] = static_cast<double>(peaks[0]) / 1024.0;
    state.counters["peak_objects_KiB"] = static_cast<double>(peaks[1]) / 1024.0;
    state.counters["file_KiB"] = 16.0 * 1024.0;
}

} // namespace

BENCHMARK(BM_Memory_RefusedImport16MiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJson_50kMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJson_200kMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJson_Baseline_Library200k)->Unit(benchmark::kMillisecond);
