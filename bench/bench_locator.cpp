// Finding the attack tables by their pointers in a 32 MiB ROM, beside the least any search of
// every aligned word costs: one read of the file and one pass summing its words.
#include "benchsupport.h"

#include "locator.h"
#include "samplerom.h"
#include "saveloadmodul.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMiB = 1024u * 1024u;
constexpr std::size_t kRomSize = 32 * kMiB;

// The sample ROM grown to 32 MiB the way hacks grow: the second half is filled with data in
// which one word in eight points somewhere into the ROM and a few thousand positions are
// pointed at eight times or more, so the search has plenty to count and judge.
std::string BuildRom()
{
    std::string image = samplerom::BuildImage();
    const std::size_t half = image.size();
    image.resize(kRomSize, '\0');
    std::uint32_t state = 0x2468ACE1u;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (std::size_t at = half; at < image.size(); at += 4) {
        const std::uint32_t r = next();
        std::uint32_t w = next();
        if (r % 8 == 0) w = 0x08000000u + w % kRomSize;              // a pointer anywhere
        if (r % 64 == 1) w = 0x08000000u + (r >> 8) % 4096 * 0x1000; // one of 4096 busy places
        std::memcpy(image.data() + at, &w, 4);
    }
    return image;
}

struct Fixture {
    bench::ProgramFolder folder;
    std::string path;
    Fixture()
    {
        path = folder.path().toStdString() + "/hack32.gba";
        const std::string image = BuildRom();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
        if (!out) throw std::runtime_error("cannot write " + path);
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_Locate_32MiB(benchmark::State& state)
{
    const orvandel::SaveLoadModul rom(Shared().path);
    orvandel::LocateResult result;
    for (auto _ : state) {
        result = orvandel::LocateTables(rom);
        benchmark::DoNotOptimize(result);
    }
    if (!result.found()) state.SkipWithError("the tables were not found");
    state.counters["candidates"] = static_cast<double>(result.candidates.size());
}
BENCHMARK(BM_Locate_32MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The trust check of every open: references to two known positions.
void BM_CountReferences_32MiB(benchmark::State& state)
{
    const orvandel::SaveLoadModul rom(Shared().path);
    std::array<int, 2> counts{};
    for (auto _ : state) {
        counts = orvandel::CountReferences(rom, samplerom::kNameTableOffset, samplerom::kDataTableOffset);
        benchmark::DoNotOptimize(counts);
    }
    if (counts[0] < 8 || counts[1] < 8) state.SkipWithError("the tables are not referenced");
}
BENCHMARK(BM_CountReferences_32MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Open, fstat, one read of the whole file into a buffer, close; then the sum of its words.
void BM_Locate_Baseline_ReadAndSum(benchmark::State& state)
{
    const std::string& path = Shared().path;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            state.SkipWithError("cannot open the ROM");
            break;
        }
        const auto size = static_cast<std::size_t>(st.st_size);
        const std::unique_ptr<char[]> bytes(new char[size]);
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::pread(fd, bytes.get() + got, size - got, static_cast<off_t>(got));
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        std::uint32_t sum = 0;
        for (std::size_t k = 0; k + 4 <= got; k += 4) {
            std::uint32_t w = 0;
            std::memcpy(&w, bytes.get() + k, 4);
            sum += w;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Locate_Baseline_ReadAndSum)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Peak resident memory (VmHWM) of this process, in bytes; ResetPeak starts it again from now.
std::int64_t PeakBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return -1;
}

bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// What locating adds to a running program: resident memory after it returned minus before, and
// the peak while it ran minus before. Run on its own: --benchmark_filter=Memory.
void BM_Memory_Locate32MiB(benchmark::State& state)
{
    const orvandel::SaveLoadModul rom(Shared().path);
    std::int64_t after = 0, peak = 0;
    bool found = false, reset = false;
    for (auto _ : state) {
        const std::int64_t resident = bench::ResidentBytes();
        reset = ResetPeak();
        found = orvandel::LocateTables(rom).found();
        peak = PeakBytes() - resident;
        after = bench::ResidentBytes() - resident;
    }
    if (!found) state.SkipWithError("the tables were not found");
    if (!reset) state.SkipWithError("the peak could not be reset (/proc/self/clear_refs)");
    state.counters["rss_delta_KiB"] = static_cast<double>(after) / 1024.0;
    state.counters["peak_over_before_KiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["rom_KiB"] = static_cast<double>(kRomSize) / 1024.0;
}
BENCHMARK(BM_Memory_Locate32MiB)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
