/*
 * Runs a job as a forked child: a pipe feeds `input` to its standard input, and its output goes to
 * /dev/null. The parent then waits with wait4 to collect its resource use, alongside the wall time
 * measured from just before the fork.
 */
#include "BenchProcess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vm::bench {

Measured RunChild(const std::vector<std::string>& argv, const std::string& input,
                  const std::vector<std::string>& environment) {
    int in[2];
    if (::pipe(in) != 0)
        std::exit(1);
    // Flushed before forking so that buffered output is not written a second time when the child's
    // freopen closes its copy of stdout.
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::close(in[1]);
        std::freopen("/dev/null", "w", stdout);
        for (const std::string& variable : environment)
            ::putenv(const_cast<char*>(variable.c_str()));
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << " failed\n";
        std::exit(1);
    }
    // For example, user time 1 s 250000 us plus system time 0 s 500000 us gives 1 + 0.75 = 1.75 s.
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return {seconds, cpu, usage.ru_maxrss};
}

} // namespace vm::bench
