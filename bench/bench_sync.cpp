// The synced folder's two jobs at 1,000, 100,000 and 1,000,000 records, each a whole process, beside
// yardsticks in the same run:
//   publish      this copy's file written whole (SyncCopies::Publish), beside `velmoran-db backup` of
//                the same table and a plain copy of its file (cp), and an open of the table alone;
//   fold-in      another machine's file folded in for the first time (same records: a merge that
//                finds nothing to change), then again unchanged (skipped by its stamp: next to nothing
//                beyond the open), then after that machine changed 10 records;
//   post         another program's change of one record made while such a fold-in runs, beside the
//                same change made alone: the fold-in reads both copies before it takes the write lock.
// Prints wall seconds, CPU seconds (user and system) and peak memory, the median of three runs. The table's
// key at the cheapest cost. Usage: bench_sync [N ...] (default 1000 100000 1000000).

#include "BenchProcess.h"
#include "engine/SyncCopies.h"
#include "engine/Table.h"
#include "import/CsvRecords.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vm::engine::Record;
using vm::bench::Measured;
using vm::bench::RunChild;

constexpr const char* kPassword = "bench-password";

// Median of three, by time.
template <typename F> Measured Median(F run) {
    std::vector<Measured> runs = {run(), run(), run()};
    std::sort(runs.begin(), runs.end(),
              [](const Measured& a, const Measured& b) { return a.Seconds < b.Seconds; });
    return runs[1];
}

void WriteCsv(const fs::path& file, int count) {
    std::ofstream out(file, std::ios::binary);
    vm::import::CsvRecordWriter writer(out);
    std::mt19937 random(20261216);
    for (int i = 1; i <= count; ++i) {
        Record record;
        record.Code = i;
        record.WebSite = "site-" + std::to_string(random() % 100000000);
        record.UserName = "user" + std::to_string(i);
        record.Password = "pw-" + std::to_string(random());
        if (i % 10 == 0)
            record.Memo = "memo of record " + std::to_string(i) + "\nsecond line";
        writer.Write(record);
    }
}

std::unique_ptr<vm::engine::Table> OpenBenchTable(const fs::path& file) {
    return vm::engine::Table::Open(file,
                                   [](int) { return std::optional<vm::engine::SecretBuffer>(kPassword); });
}

// The children's jobs: each opens the table as a program would, does one thing and ends.
int ChildJob(const std::string& job, const fs::path& table, const fs::path& dir, const std::string& extra) {
    const auto opened = OpenBenchTable(table);
    if (job == "open")
        return 0;
    if (job == "identify") {
        opened->SetSyncCopy({vm::engine::NewSyncCopyIdentity(), extra});
        return 0;
    }
    if (job == "publish")
        return vm::engine::SyncCopies(*opened, dir).Publish(true) ? 0 : 1;
    if (job == "fold-in") {
        const vm::engine::FoldInReport report = vm::engine::SyncCopies(*opened, dir).FoldIn();
        // The fold-in must have done what the figure says it measures.
        const vm::engine::MergeOutcome& merged = report.Merged;
        const bool expected = report.Refused.empty() && merged.Added == 0 && merged.Deleted == 0 &&
                              merged.ConflictsKept == 0 && std::to_string(merged.Updated) == extra;
        if (!expected)
            std::fprintf(stderr,
                         "fold-in: %lld added, %lld updated, %lld deleted, %lld conflicts, %zu refused\n",
                         static_cast<long long>(merged.Added), static_cast<long long>(merged.Updated),
                         static_cast<long long>(merged.Deleted), static_cast<long long>(merged.ConflictsKept),
                         report.Refused.size());
        return expected ? 0 : 1;
    }
    if (job == "post") {
        auto record = opened->Locate(2);
        record->Password = "posted-" + std::to_string(::getpid());
        opened->Modify(2, *record);
        return 0;
    }
    if (job == "edit") {
        // 10 records spread over the table, each a new password: a change of that machine.
        const int count = std::stoi(extra);
        static int round = 0;
        opened->InTransaction([&] {
            for (int i = 0; i < 10; ++i) {
                const std::int32_t code = 1 + i * (count / 10);
                if (auto record = opened->Locate(code)) {
                    record->Password = "edited-" + std::to_string(::getpid()) + "-" + std::to_string(++round);
                    opened->Modify(code, *record);
                }
            }
        });
        return 0;
    }
    return 2;
}

void Report(const char* what, int count, const Measured& measured, const char* note) {
    std::printf("%-22s %9d  %8.3f s  cpu %8.3f s %9ld KiB   %s\n", what, count, measured.Seconds,
                measured.CpuSeconds, measured.PeakKiB, note);
}

} // namespace

int main(int argc, char** argv) {
    const std::string self = fs::canonical("/proc/self/exe").string();
    if (argc == 5 && std::string(argv[1]).rfind("job-", 0) == 0)
        return ChildJob(std::string(argv[1]).substr(4), argv[2], argv[3], argv[4]);

    const char* tool = std::getenv("VELMORAN_DB");
    const std::string velmoranDb =
        tool ? tool : (fs::path(self).parent_path().parent_path() / "src/tools/velmoran-db").string();
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 100000, 1000000};

    char pattern[] = "/tmp/bench_sync-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    const std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + (dir / "config").string(),
                                                  "XDG_DATA_HOME=" + (dir / "data").string()};
    const std::string password = std::string(kPassword) + "\n";
    const fs::path table = dir / "data/velmoran/Tavik.DB";
    const fs::path synced = dir / "synced";
    // The other machine: its own table (a copy of this one), publishing into the same folder.
    const fs::path otherTable = dir / "other/Tavik.DB";
    const fs::path otherDir = dir / "other-synced";
    const auto job = [&](const char* name, const fs::path& at, const fs::path& folder,
                         const std::string& extra) {
        return RunChild({self, std::string("job-") + name, at.string(), folder.string(), extra}, "",
                        environment);
    };

    std::printf("Each figure is a whole process (open, work, close), the median of three runs.\n");
    for (const int count : sizes) {
        fs::remove_all(dir / "data");
        fs::remove_all(dir / "config");
        fs::remove_all(synced);
        fs::remove_all(otherDir);
        fs::remove_all(otherTable.parent_path());
        fs::create_directories(synced);
        fs::create_directories(otherDir);
        fs::create_directories(otherTable.parent_path());
        RunChild({velmoranDb, "init", "--kdf-cost", "cheapest"}, password, environment);
        const fs::path csv = dir / "records.csv";
        WriteCsv(csv, count);
        RunChild({velmoranDb, "import", "--csv", csv.string()}, password, environment);
        fs::remove(csv);
        fs::copy_file(table, otherTable);
        job("identify", table, synced, "here");
        job("identify", otherTable, otherDir, "there");

        const Measured open = Median([&] { return job("open", table, synced, ""); });
        Report("open", count, open, "(yardstick: the open every job below pays)");
        const Measured publish = Median([&] { return job("publish", table, synced, ""); });
        Report("publish", count, publish, "");
        const fs::path backup = dir / "backup.DB";
        const Measured backupRun = Median([&] {
            fs::remove(backup);
            return RunChild({velmoranDb, "backup", backup.string()}, password, environment);
        });
        Report("backup", count, backupRun, "(yardstick: velmoran-db backup of the same table)");
        const Measured plainCopy = Median([&] {
            return RunChild({"/bin/cp", table.string(), backup.string()}, "", environment);
        });
        Report("cp", count, plainCopy, "(yardstick: a plain copy of the table's file)");
        fs::remove(backup);

        // The other machine's file arrives as a sync tool delivers it: renamed into the folder.
        job("publish", otherTable, otherDir, "");
        const auto deliver = [&] {
            for (const auto& entry : fs::directory_iterator(otherDir)) {
                if (entry.path().filename().string().rfind("Tavik.", 0) != 0 ||
                    entry.path().extension() != ".DB")
                    continue;
                const fs::path arriving = synced / ".arriving";
                fs::copy_file(entry.path(), arriving, fs::copy_options::overwrite_existing);
                fs::rename(arriving, synced / entry.path().filename());
            }
        };
        deliver();
        // The first fold-in runs once: after it the file is known, and every later one is skipped.
        Report("fold-in, first", count, job("fold-in", table, synced, "0"),
               "(the same records: nothing changes)");
        const Measured unchanged = Median([&] { return job("fold-in", table, synced, "0"); });
        Report("fold-in, unchanged", count, unchanged, "(the file did not change since)");
        // The other machine changes 10 records, publishes them, and its file arrives here.
        const auto tenChangesArrive = [&] {
            job("edit", otherTable, otherDir, std::to_string(count));
            job("publish", otherTable, otherDir, "");
            deliver();
        };
        const Measured ten = Median([&] {
            tenChangesArrive();
            return job("fold-in", table, synced, "10");
        });
        Report("fold-in, 10 changed", count, ten, "(the other machine changed 10 records)");
        const Measured alone = Median([&] { return job("post", table, synced, ""); });
        Report("post", count, alone, "(yardstick: one record changed, nothing else running)");
        const Measured during = Median([&] {
            tenChangesArrive();
            std::thread folding([&] { job("fold-in", table, synced, "10"); });
            std::this_thread::sleep_for(std::chrono::duration<double>(ten.Seconds / 4));
            const Measured posted = job("post", table, synced, "");
            folding.join();
            return posted;
        });
        Report("post during fold-in", count, during, "(the same change, a quarter into a fold-in of 10 changes)");
    }
    // Kept for profiling a job by hand (bench_sync job-fold-in TABLE DIR 10).
    if (std::getenv("VELMORAN_BENCH_KEEP"))
        std::printf("kept: %s\n", dir.c_str());
    else
        fs::remove_all(dir);
    return 0;
}
