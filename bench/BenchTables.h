#pragma once
// The tables the benchmark reads and writes, built once per run in a temporary folder: 1,000,000 and
// 1,000 records, each protected (at the cheapest key cost) and as an unprotected copy for timing
// opens without the key derivation.

#include <filesystem>
#include <string>
#include <vector>

namespace vm::bench {

inline constexpr const char* kPassword = "bench-password";

struct BenchTables {
    std::filesystem::path Dir;
    std::filesystem::path Big;
    std::filesystem::path BigPlain;
    std::filesystem::path Small;
    std::filesystem::path SmallPlain;
    double BuildSeconds = 0;
};

BenchTables BuildBenchTables(int bigCount, int smallCount);
void RemoveBenchTables(const BenchTables& tables);

// Website names with many duplicates, mixed case and some empty (NULL) ones.
std::string WebSiteFor(unsigned random);
// Search texts spread over the whole index, some past its end.
std::vector<std::string> NearestProbes(int count);

} // namespace vm::bench
