// The engine's cost against raw SQLite: medians of open, first, next, prior, last, nearest key and post
// on a table of 1,000,000 records, each beside the same statements run directly on SQLite in the same
// run, then the open time at 1,000,000 against 1,000 records and the peak memory at both sizes.
//
//   bench_engine [benchmark options]     VELMORAN_BENCH_RECORDS (default 1000000), VELMORAN_BENCH_DIR

#include "BenchTables.h"
#include "RawTable.h"

#include "engine/Table.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sys/resource.h>

using namespace vm;
using namespace vm::bench;

namespace {

// Times the engine's table operations against the same statements run directly on SQLite, using
// Google Benchmark. main builds the tables and opens both the engine and the raw view on the big
// protected file into globals that the benchmark functions share, so these must be set before the
// benchmarks run. Each operation is registered in an engine and a raw pair, with five repetitions
// and only aggregates reported. MedianReporter keeps the median rows by name, and PrintSummary
// pairs the engine and raw names into ratios. Peak memory comes from re-running this executable in
// --rss-probe mode, once per table size.
BenchTables gTables;
std::unique_ptr<engine::Table> gEngine; // the protected 1,000,000-record table
std::unique_ptr<RawTable> gRaw;         // the same file, raw
std::vector<std::string> gProbes;

// The prompt ignores its int argument and always returns kPassword. It is used for the protected
// Big and Small files.
engine::PasswordPrompt Password() {
    return [](int) { return std::optional<engine::SecretBuffer>(engine::SecretBuffer(kPassword)); };
}

// The plain file is opened with an empty prompt, so no key is derived. The table goes out of scope
// inside each iteration, so its close is timed along with the open.
void EngineOpen(benchmark::State& state, const std::filesystem::path* file) {
    for (auto _ : state) {
        auto table = engine::Table::Open(*file, {});
        benchmark::DoNotOptimize(table.get());
    }
}

// The raw counterpart opens the same plain file with no key.
void RawOpen(benchmark::State& state, const std::filesystem::path* file) {
    for (auto _ : state) {
        RawTable table(*file, std::nullopt);
        benchmark::DoNotOptimize(&table);
    }
}

void EngineFirst(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(gEngine->First());
}

void RawFirst(benchmark::State& state) {
    RawRow row;
    for (auto _ : state)
        benchmark::DoNotOptimize(gRaw->First(row));
}

void EngineLast(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(gEngine->Last());
}

void RawLast(benchmark::State& state) {
    RawRow row;
    for (auto _ : state)
        benchmark::DoNotOptimize(gRaw->Last(row));
}

// Starts on the first record. When Next returns nothing at the end, the loop wraps to First, so
// runs with more iterations than records keep moving. The wrapping iteration times a First instead
// of a Next.
void EngineNext(benchmark::State& state) {
    gEngine->First();
    for (auto _ : state) {
        auto record = gEngine->Next();
        if (!record)
            record = gEngine->First();
        benchmark::DoNotOptimize(record);
    }
}

// Same walk as EngineNext: on reaching the end, the row is reset with First.
void RawNext(benchmark::State& state) {
    RawRow row;
    gRaw->First(row);
    for (auto _ : state)
        if (!gRaw->Next(row))
            gRaw->First(row);
    benchmark::DoNotOptimize(row);
}

// Mirror of EngineNext: starts at Last and wraps back to Last when Prior returns nothing at the
// beginning.
void EnginePrior(benchmark::State& state) {
    gEngine->Last();
    for (auto _ : state) {
        auto record = gEngine->Prior();
        if (!record)
            record = gEngine->Last();
        benchmark::DoNotOptimize(record);
    }
}

void RawPrior(benchmark::State& state) {
    RawRow row;
    gRaw->Last(row);
    for (auto _ : state)
        if (!gRaw->Prior(row))
            gRaw->Last(row);
    benchmark::DoNotOptimize(row);
}

// Cycles through the shared probes. With 4096 of them, iteration 4096 reuses probe 0.
void EngineNearest(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(gEngine->Nearest(gProbes[i++ % gProbes.size()]));
}

void RawNearest(benchmark::State& state) {
    RawRow row;
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(gRaw->Nearest(gProbes[i++ % gProbes.size()], row));
}

// The static counter survives across the five repetitions, so every insert gets a fresh code. With
// 200 iterations per repetition, codes run from 2,000,001 to 2,001,000.
void EnginePost(benchmark::State& state) {
    static std::int32_t code = 2000000;
    for (auto _ : state) {
        ++code;
        gEngine->Insert(
            engine::Record{code, WebSiteFor(static_cast<unsigned>(code)), "user", "password", std::nullopt});
    }
}

// Starts at 3,000,000, a range apart from EnginePost's. Both benchmarks insert into the same Big
// file.
void RawPost(benchmark::State& state) {
    static std::int32_t code = 3000000;
    for (auto _ : state) {
        ++code;
        gRaw->Insert(code, WebSiteFor(static_cast<unsigned>(code)));
    }
}

// Keeps the median of every benchmark while the console shows them as usual.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by the registered name, such as "engine/next". Values are in the unit set at
    // registration, microseconds here.
    std::map<std::string, double> RealMedians; // microseconds
    std::map<std::string, double> CpuMedians;

    // Keeps only the median aggregate rows. Every row, mean and deviation included, still goes to
    // the console.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                RealMedians[run.run_name.function_name] = run.GetAdjustedRealTime();
                CpuMedians[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

// A fresh process walks the table; its peak resident memory in KiB.
int RssProbe(const char* file) {
    // Runs in the child process. It walks up to 100,000 records, does 1,000 nearest lookups, moves
    // to Last and steps back 1,000 times, then refreshes. It prints two numbers for
    // MeasurePeakMemory: ru_maxrss, which is in KiB on Linux, and SQLite's high-water mark
    // converted from bytes to KiB.
    auto table = engine::Table::Open(file, Password());
    int walked = 0;
    for (auto record = table->First(); record && walked < 100000; record = table->Next())
        ++walked;
    for (const std::string& probe : NearestProbes(1000))
        table->Nearest(probe);
    table->Last();
    for (int i = 0; i < 1000; ++i)
        table->Prior();
    table->Refresh();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld %lld\n", usage.ru_maxrss, static_cast<long long>(sqlite3_memory_highwater(0) / 1024));
    return 0;
}

// A value of -1 in either field means the probe's output could not be read.
struct PeakMemory {
    long RssKiB = -1;
    long long SqliteHeapKiB = -1; // SQLite's own allocations, the page cache among them
};

// Launches a fresh process through /proc/self/exe, so the parent's open tables and benchmark
// allocations are not counted in the peak.
PeakMemory MeasurePeakMemory(const std::filesystem::path& file) {
    const std::string command = "'" + std::filesystem::read_symlink("/proc/self/exe").string() +
                                "' --rss-probe '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    PeakMemory peak;
    if (pipe) {
        // If popen fails, or the output does not parse as two numbers, both fields stay at -1.
        if (std::fscanf(pipe, "%ld %lld", &peak.RssKiB, &peak.SqliteHeapKiB) != 2)
            peak = PeakMemory{};
        ::pclose(pipe);
    }
    return peak;
}

// An iterations value of 0 leaves the library to choose the count. Only the post benchmarks fix
// it, at 200.
void Register(const char* name, void (*fn)(benchmark::State&), int iterations = 0) {
    auto* benchmark = benchmark::RegisterBenchmark(name, fn);
    benchmark->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
    if (iterations)
        benchmark->Iterations(iterations);
}

void RegisterOpen(const char* name, void (*fn)(benchmark::State&, const std::filesystem::path*),
                  const std::filesystem::path* file) {
    benchmark::RegisterBenchmark(name, fn, file)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
}

void PrintSummary(const MedianReporter& reporter, std::int64_t records, PeakMemory big, PeakMemory small) {
    // A missing name reads as 0. ratio also yields 0 whenever the divisor is not positive, so an
    // absent raw median prints a ratio of 0 rather than dividing by zero.
    const auto median = [](const std::map<std::string, double>& medians, const std::string& name) {
        const auto it = medians.find(name);
        return it == medians.end() ? 0.0 : it->second;
    };
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf(
        "\nMedians at %lld records in microseconds, engine beside raw SQLite (wall clock, then CPU):\n",
        static_cast<long long>(records));
    std::printf("  %-8s %10s %10s %7s   %10s %10s %7s\n", "", "engine", "raw", "ratio", "engine cpu",
                "raw cpu", "ratio");
    for (const char* op : {"open", "first", "next", "prior", "last", "nearest", "post"}) {
        // Open is the only operation registered per size, so its names carry "/big". For example,
        // "open" is looked up as "engine/open/big" and "raw/open/big".
        const std::string suffix = std::strcmp(op, "open") == 0 ? "/big" : "";
        const std::string e = std::string("engine/") + op + suffix, r = std::string("raw/") + op + suffix;
        const double er = median(reporter.RealMedians, e), rr = median(reporter.RealMedians, r);
        const double ec = median(reporter.CpuMedians, e), rc = median(reporter.CpuMedians, r);
        std::printf("  %-8s %10.2f %10.2f %7.2f   %10.2f %10.2f %7.2f\n", op, er, rr, ratio(er, rr), ec, rc,
                    ratio(ec, rc));
    }
    const double openBig = median(reporter.RealMedians, "engine/open/big");
    const double openSmall = median(reporter.RealMedians, "engine/open/small");
    std::printf("Open (no key derivation): %.1f us at %lld records, %.1f us at 1,000: ratio %.2f\n", openBig,
                static_cast<long long>(records), openSmall, ratio(openBig, openSmall));
    std::printf("Peak RSS walking the table: %ld KiB at %lld records, %ld KiB at 1,000: difference %ld KiB\n",
                big.RssKiB, static_cast<long long>(records), small.RssKiB, big.RssKiB - small.RssKiB);
    std::printf("SQLite's peak heap (page cache included, up to 2,000 KiB of pages): %lld KiB and %lld KiB: "
                "difference %lld KiB\n",
                big.SqliteHeapKiB, small.SqliteHeapKiB, big.SqliteHeapKiB - small.SqliteHeapKiB);
    std::printf("Tables built in %.1f s.\n", gTables.BuildSeconds);
}

} // namespace

int main(int argc, char** argv) {
    // Probe mode is checked before benchmark::Initialize, so the child only measures memory and
    // never runs the benchmarks.
    if (argc == 3 && std::strcmp(argv[1], "--rss-probe") == 0)
        return RssProbe(argv[2]);
    benchmark::Initialize(&argc, argv);
    const char* records = std::getenv("VELMORAN_BENCH_RECORDS");
    const int bigCount = records ? std::atoi(records) : 1000000;
    try {
        gTables = BuildBenchTables(bigCount, 1000);
        // The engine and raw handles open the same protected Big file, which is why the two post
        // benchmarks use separate code ranges.
        gEngine = engine::Table::Open(gTables.Big, Password());
        gRaw = std::make_unique<RawTable>(gTables.Big, std::string(kPassword));
        gProbes = NearestProbes(4096);

        RegisterOpen("engine/open/big", EngineOpen, &gTables.BigPlain);
        RegisterOpen("raw/open/big", RawOpen, &gTables.BigPlain);
        RegisterOpen("engine/open/small", EngineOpen, &gTables.SmallPlain);
        RegisterOpen("raw/open/small", RawOpen, &gTables.SmallPlain);
        Register("engine/first", EngineFirst);
        Register("raw/first", RawFirst);
        Register("engine/next", EngineNext);
        Register("raw/next", RawNext);
        Register("engine/prior", EnginePrior);
        Register("raw/prior", RawPrior);
        Register("engine/last", EngineLast);
        Register("raw/last", RawLast);
        Register("engine/nearest", EngineNearest);
        Register("raw/nearest", RawNearest);
        Register("engine/post", EnginePost, 200);
        Register("raw/post", RawPost, 200);

        MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // Memory is probed only after all timings are done, so the child processes never run
        // alongside a timed benchmark.
        const PeakMemory big = MeasurePeakMemory(gTables.Big);
        const PeakMemory small = MeasurePeakMemory(gTables.Small);
        PrintSummary(reporter, bigCount, big, small);
    } catch (const std::exception& error) {
        std::cerr << "bench_engine: " << error.what() << "\n";
        // Both tables are closed before RemoveBenchTables, so their files are released before they
        // are deleted. The error path follows the same order.
        gEngine.reset();
        gRaw.reset();
        RemoveBenchTables(gTables);
        return 1;
    }
    gEngine.reset();
    gRaw.reset();
    RemoveBenchTables(gTables);
    benchmark::Shutdown();
    return 0;
}
