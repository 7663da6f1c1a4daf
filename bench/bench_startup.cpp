// From process start to the main window shown, on an unprotected table of 1,000,000 records beside
// one of 1,000, in one run: bench_startup_window (the program's own start-up, which reports when its
// main window is exposed and painted) is started again and again, the two sizes taking turns. The
// tables are unprotected so that key derivation stays out of the figure. Goal: start-up at 1,000,000
// records at most 1.1 times start-up at 1,000.
//   bench_startup [RUNS]     VELMORAN_BENCH_RECORDS (default 1000000), VELMORAN_BENCH_DIR

#include "BenchAlias.h"
#include "BenchTables.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace vm::bench;

namespace {

long long MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct StartupRun {
    double Milliseconds = 0;
    std::string Code; // the first record's Code as the window showed it
};

// Starts the probe with XDG_CONFIG_HOME naming the folder's alias; the clock starts just before the
// process is created.
StartupRun RunOnce(const std::string& probe, const AliasFolder& folder) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*e);
    }
    env.push_back("XDG_CONFIG_HOME=" + folder.ConfigHome.string());
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    env.push_back(std::string("QT_QPA_PLATFORM=") + (platform ? platform : "offscreen"));
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = probe;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const long long started = MonotonicNanoseconds();
    const int rc = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + probe + ": " + std::strerror(rc));
    }
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long shown = 0;
    char code[64] = {};
    if (std::sscanf(output.c_str(), "shown %lld %63s", &shown, code) < 1)
        throw std::runtime_error("the probe did not report its window: " + output);
    return {static_cast<double>(shown - started) / 1e6, code};
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const char* recordsText = std::getenv("VELMORAN_BENCH_RECORDS");
    const int bigCount = recordsText ? std::max(1000, std::atoi(recordsText)) : 1000000;
    constexpr int kSmallCount = 1000;
    std::string self = argv[0];
    const std::string probe = self.substr(0, self.find_last_of('/') + 1) + "bench_startup_window";

    const BenchTables tables = BuildBenchTables(bigCount, kSmallCount);
    const AliasFolder small = MakeAliasFolder(tables.Dir, "startup-small", tables.SmallPlain);
    const AliasFolder big = MakeAliasFolder(tables.Dir, "startup-big", tables.BigPlain);
    std::vector<double> smallTimes;
    std::vector<double> bigTimes;
    try {
        // One start of each first, to warm the file cache and the dynamic loader; not counted.
        const StartupRun warmSmall = RunOnce(probe, small);
        const StartupRun warmBig = RunOnce(probe, big);
        std::printf("First record shown: Code %s (%d records), Code %s (%d records)\n",
                    warmSmall.Code.c_str(), kSmallCount, warmBig.Code.c_str(), bigCount);
        for (int i = 0; i < runs; ++i) {
            smallTimes.push_back(RunOnce(probe, small).Milliseconds);
            bigTimes.push_back(RunOnce(probe, big).Milliseconds);
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        RemoveBenchTables(tables);
        return 1;
    }
    const double smallMedian = Quantile(smallTimes, 0.5);
    const double bigMedian = Quantile(bigTimes, 0.5);
    std::printf("Process start to main window shown, unprotected tables, %d starts each (platform %s):\n",
                runs, std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "offscreen");
    std::printf("%9d records: median %7.1f ms  min %7.1f ms  max %7.1f ms\n", kSmallCount, smallMedian,
                Quantile(smallTimes, 0), Quantile(smallTimes, 1));
    std::printf("%9d records: median %7.1f ms  min %7.1f ms  max %7.1f ms\n", bigCount, bigMedian,
                Quantile(bigTimes, 0), Quantile(bigTimes, 1));
    const double ratio = bigMedian / smallMedian;
    std::printf("ratio of medians: %.3f (goal at most 1.1: %s)\n", ratio, ratio <= 1.1 ? "met" : "MISSED");
    RemoveBenchTables(tables);
    return 0;
}
