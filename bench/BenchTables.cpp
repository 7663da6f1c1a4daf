/*
 * Builds the benchmark tables in a fresh temporary folder. Each protected table is filled from a
 * fixed seed in one transaction, then copied, and the copy loses its password. The whole build is
 * timed and then synced to disk. Fixed seeds give the same records and probes on every run.
 */
#include "BenchTables.h"

#include "engine/Table.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <unistd.h>

namespace vm::bench {

namespace {

std::string Base36(unsigned value) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    // A do-while loop, so 0 still gives "0"; 1295 gives digit 35 twice, so "zz".
    do {
        text.insert(text.begin(), kDigits[value % 36]);
        value /= 36;
    } while (value);
    return text;
}

void Fill(const std::filesystem::path& file, int count) {
    engine::Table::Create(file, std::string(kPassword), engine::KdfCost::Cheapest());
    auto table = engine::Table::Open(file, [](int) { return std::optional<engine::SecretBuffer>(engine::SecretBuffer(kPassword)); });
    std::mt19937 random(1234);
    table->InTransaction([&] {
        for (int code = 1; code <= count; ++code) {
            // A braced initializer evaluates its elements left to right, so the website draw
            // always precedes the password draw. User names repeat every 5,000 codes, and only
            // codes divisible by 10 get a memo.
            table->Insert(engine::Record{code, WebSiteFor(random()), "user" + std::to_string(code % 5000),
                                         "pw-" + Base36(random()),
                                         code % 10 ? std::nullopt : std::optional<std::string>("memo")});
        }
    });
}

void PlainCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::copy_file(from, to);
    auto table = engine::Table::Open(
        to, [](int) { return std::optional<engine::SecretBuffer>(engine::SecretBuffer(kPassword)); }, engine::OpenMode::Exclusive);
    // Opened exclusively and given no password, which leaves the copy unprotected.
    table->ChangePassword(std::nullopt);
}

} // namespace

std::string WebSiteFor(unsigned random) {
    if (random % 100 == 0)
        return {}; // stored as NULL
    // There are at most 150,000 distinct names, so a large table repeats them. For example, 12345
    // gives name 123, which is divisible by 3, so the result is "Site-3f".
    const unsigned name = (random / 100) % 150000;
    std::string text = (name % 3 ? "site-" : "Site-") + Base36(name);
    return text;
}

std::vector<std::string> NearestProbes(int count) {
    // Seed 99 differs from Fill's seed 1234, so the probes are drawn independently of the stored
    // rows.
    std::mt19937 random(99);
    std::vector<std::string> probes;
    for (int i = 0; i < count; ++i) {
        std::string probe = WebSiteFor(random());
        if (i % 16 == 0)
            probe = "zzz"; // past every name
        else if (probe.size() > 7)
            probe.resize(probe.size() - 1); // a prefix
        probes.push_back(probe);
    }
    return probes;
}

BenchTables BuildBenchTables(int bigCount, int smallCount) {
    const char* base = std::getenv("VELMORAN_BENCH_DIR");
    std::string pattern = std::string(base ? base : "/var/tmp") + "/velmoran-bench-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the new folder's name.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a folder for the benchmark tables in " + pattern);
    BenchTables tables;
    tables.Dir = pattern;
    tables.Big = tables.Dir / "big.DB";
    tables.BigPlain = tables.Dir / "big-plain.DB";
    tables.Small = tables.Dir / "small.DB";
    tables.SmallPlain = tables.Dir / "small-plain.DB";

    const auto start = std::chrono::steady_clock::now();
    std::cerr << "Building a table of " << bigCount << " records in " << tables.Dir << " ..." << std::endl;
    Fill(tables.Big, bigCount);
    Fill(tables.Small, smallCount);
    PlainCopy(tables.Big, tables.BigPlain);
    PlainCopy(tables.Small, tables.SmallPlain);
    tables.BuildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::sync(); // the build's dirty pages would otherwise be written back during the first timings
    std::cerr << "Built in " << tables.BuildSeconds << " s." << std::endl;
    return tables;
}

void RemoveBenchTables(const BenchTables& tables) {
    std::error_code ignored;
    // Errors are ignored, so a folder that cannot be removed is left behind without notice.
    std::filesystem::remove_all(tables.Dir, ignored);
}

} // namespace vm::bench
