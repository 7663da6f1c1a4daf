#pragma once
// A benchmark job as its own process, measured as a whole: wall time, the processor time it used
// (what it cost on a machine that others share) and its peak memory.

#include <string>
#include <vector>

namespace vm::bench {

struct Measured {
    double Seconds = 0;
    double CpuSeconds = 0; // user and system
    long PeakKiB = 0;
};

// Runs argv with `input` on standard input, its output thrown away and `environment` ("NAME=value")
// added; a job that fails ends the benchmark.
Measured RunChild(const std::vector<std::string>& argv, const std::string& input,
                  const std::vector<std::string>& environment);

} // namespace vm::bench
