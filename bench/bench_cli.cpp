// Reading JSON of many members, as an import or a batch line may bring: the tool's reader
// beside the library's own parser into its own tree, at two sizes, so that the figures show
// the reader stays linear (four times the members, four times the time).
#include "json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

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

} // namespace

BENCHMARK(BM_ParseJson_50kMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJson_200kMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJson_Baseline_Library200k)->Unit(benchmark::kMillisecond);
