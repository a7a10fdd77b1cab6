// Finding the attack tables by their pointers in a 32 MiB ROM, beside the least any search of
// every aligned word costs: one read of the file and one pass summing its words; and the same
// search on hostile files built to make it slow or large.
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

std::size_t CandidateCount(const orvandel::LocateResult& r)
{
    return r.candidateCount;
}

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
    state.counters["candidates"] = static_cast<double>(CandidateCount(result));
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

// Files made to cost the locator as much as bytes can: every aligned word a pointer to a
// position of its own (the most words to count, no candidate); a million positions pointed at
// eight times each (the most candidates); and a file whose first half points at 512 Ki
// positions in a second half of name entries and records with every nineteenth one spoilt, so
// that each candidate comes within two entries of a table and none can be given up early.
enum class Hostile { Distinct, Million, Crafted };

void PutWord(std::string& image, std::size_t at, std::uint32_t w)
{
    std::memcpy(image.data() + at, &w, 4);
}

std::string BuildHostileRom(Hostile kind)
{
    std::string image(kRomSize, '\0');
    constexpr std::uint32_t kOdd = 2654435761u; // odd: k * kOdd mod 2^n visits every value once
    const std::size_t words = kRomSize / 4;
    if (kind == Hostile::Distinct) {
        for (std::size_t k = 0; k < words; ++k)
            PutWord(image, 4 * k,
                    0x08000000u + ((static_cast<std::uint32_t>(k) * kOdd) & (words - 1)) * 4 + 1);
        return image;
    }
    if (kind == Hostile::Million) {
        constexpr std::uint32_t kPlaces = 1u << 20;
        for (std::size_t k = 0; k < words; ++k)
            PutWord(image, 4 * k,
                    0x08000000u + ((static_cast<std::uint32_t>(k) * kOdd) & (kPlaces - 1)) * 32 + 7);
        return image;
    }
    constexpr std::size_t kNames = 16 * kMiB;
    constexpr std::size_t kRecords = 24 * kMiB;
    const std::string name("\xBB\xBC\xBD\xFF\0\0\0\0\0\0\0\0\0", 13);
    const std::string record("\x01\x50\x00\x64\x23\x1E\x00\x00\x33\x00\x00\x00", 12);
    for (std::size_t i = 0, at = kNames; at + 13 <= kRecords; ++i, at += 13)
        image.replace(at, 13, i % 19 == 18 ? std::string(13, '\xBB') : name);
    for (std::size_t i = 0, at = kRecords; at + 12 <= kRomSize; ++i, at += 12) {
        image.replace(at, 12, record);
        if (i % 19 == 18) image[at + 9] = 1;
    }
    constexpr std::uint32_t kPlaces = 1u << 19; // half name tables, half data tables
    for (std::size_t k = 0; k < kNames / 4; ++k) {
        const std::uint32_t j = (static_cast<std::uint32_t>(k) * kOdd) & (kPlaces - 1);
        const std::size_t at = j % 2 == 0 ? kNames + 13 * j : kRecords + 12 * (j - 1);
        PutWord(image, 4 * k, 0x08000000u + static_cast<std::uint32_t>(at));
    }
    return image;
}

struct HostileFixture {
    bench::ProgramFolder folder;
    std::string path;
    explicit HostileFixture(Hostile kind)
    {
        path = folder.path().toStdString() + "/hostile.gba";
        const std::string image = BuildHostileRom(kind);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
        if (!out) throw std::runtime_error("cannot write " + path);
    }
};

HostileFixture& SharedHostile(Hostile kind)
{
    static HostileFixture distinct(Hostile::Distinct);
    static HostileFixture million(Hostile::Million);
    static HostileFixture crafted(Hostile::Crafted);
    return kind == Hostile::Distinct ? distinct : kind == Hostile::Million ? million : crafted;
}

void LocateHostile(benchmark::State& state, Hostile kind)
{
    const orvandel::SaveLoadModul rom(SharedHostile(kind).path);
    orvandel::LocateResult result;
    for (auto _ : state) {
        result = orvandel::LocateTables(rom);
        benchmark::DoNotOptimize(result);
    }
    if (result.found()) state.SkipWithError("a hostile file must hold no tables");
    state.counters["candidates"] = static_cast<double>(CandidateCount(result));
}
void BM_Locate_Hostile_Distinct(benchmark::State& state)
{
    LocateHostile(state, Hostile::Distinct);
}
void BM_Locate_Hostile_Million(benchmark::State& state)
{
    LocateHostile(state, Hostile::Million);
}
void BM_Locate_Hostile_Crafted(benchmark::State& state)
{
    LocateHostile(state, Hostile::Crafted);
}
BENCHMARK(BM_Locate_Hostile_Distinct)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Locate_Hostile_Million)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Locate_Hostile_Crafted)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What locating adds to a running program: resident memory after it returned minus before, and
// the peak while it ran minus before. Run on its own: --benchmark_filter=Memory.
void BM_Memory_Locate32MiB(benchmark::State& state)
{
    const orvandel::SaveLoadModul rom(Shared().path);
    std::int64_t after = 0, peak = 0;
    bool found = false, reset = false;
    for (auto _ : state) {
        const std::int64_t resident = bench::ResidentBytes();
        reset = bench::ResetPeak();
        found = orvandel::LocateTables(rom).found();
        peak = bench::PeakBytes() - resident;
        after = bench::ResidentBytes() - resident;
    }
    if (!found) state.SkipWithError("the tables were not found");
    if (!reset) state.SkipWithError("the peak could not be reset (/proc/self/clear_refs)");
    state.counters["rss_delta_KiB"] = static_cast<double>(after) / 1024.0;
    state.counters["peak_over_before_KiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["rom_KiB"] = static_cast<double>(kRomSize) / 1024.0;
}
BENCHMARK(BM_Memory_Locate32MiB)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same on the hostile files: the peak minus before, less the file's one copy, is what the
// locator's own tables cost.
void MemoryHostile(benchmark::State& state, Hostile kind)
{
    const orvandel::SaveLoadModul rom(SharedHostile(kind).path);
    std::int64_t after = 0, peak = 0;
    bool reset = false;
    for (auto _ : state) {
        const std::int64_t resident = bench::ResidentBytes();
        reset = bench::ResetPeak();
        benchmark::DoNotOptimize(orvandel::LocateTables(rom));
        peak = bench::PeakBytes() - resident;
        after = bench::ResidentBytes() - resident;
    }
    if (!reset) state.SkipWithError("the peak could not be reset (/proc/self/clear_refs)");
    state.counters["rss_delta_KiB"] = static_cast<double>(after) / 1024.0;
    state.counters["peak_over_before_KiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["peak_over_file_KiB"] =
        static_cast<double>(peak - static_cast<std::int64_t>(kRomSize)) / 1024.0;
}
void BM_Memory_LocateHostile_Distinct(benchmark::State& state)
{
    MemoryHostile(state, Hostile::Distinct);
}
void BM_Memory_LocateHostile_Million(benchmark::State& state)
{
    MemoryHostile(state, Hostile::Million);
}
void BM_Memory_LocateHostile_Crafted(benchmark::State& state)
{
    MemoryHostile(state, Hostile::Crafted);
}
BENCHMARK(BM_Memory_LocateHostile_Distinct)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_LocateHostile_Million)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_LocateHostile_Crafted)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
