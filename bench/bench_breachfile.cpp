// Looking passwords up in a Pwned Passwords file of several gigabytes, as `velmoran-db report
// --hibp` does: the file is made here (evenly spread hashes, so it is quick to write and every
// lookup's answer is known), its pages are dropped from the cache, then hashes that are listed and
// hashes that are not are looked up. Reports the time per lookup, cold and warm, and the bytes read
// per lookup beside the file's size: the bisection must read a few kilobytes, never the file.
//   bench_breachfile [GIB] [LOOKUPS]     VELMORAN_BENCH_DIR (default /tmp); defaults 4 GiB, 200

#include "tools/BreachFile.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

long long MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Bytes this process has read through read(2) and pread(2) so far.
long long BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string name;
    long long value = 0;
    while (io >> name >> value)
        if (name == "rchar:")
            return value;
    return -1;
}

constexpr std::uint64_t kStride = 16; // line i has the hash of i * kStride; numbers between are absent

// The 40 hex digits of the line for `n`: n in the first 16 digits, zeros after.
std::string HashOf(std::uint64_t n) {
    char hash[41];
    std::snprintf(hash, sizeof hash, "%016" PRIX64 "000000000000000000000000", n);
    return hash;
}

// Writes `lines` lines "HASH:COUNT\r\n" of 63 bytes in big blocks.
bool WriteFile(const std::string& path, std::uint64_t lines) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    std::string block;
    block.reserve(64 << 20);
    for (std::uint64_t i = 0; i < lines; ++i) {
        char line[80];
        const int size = std::snprintf(line, sizeof line, "%s:%020" PRIu64 "\r\n",
                                       HashOf(i * kStride).c_str(), i % 100000 + 1);
        block.append(line, static_cast<std::size_t>(size));
        if (block.size() >= (64u << 20) || i + 1 == lines) {
            if (::write(file, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
                ::close(file);
                return false;
            }
            block.clear();
        }
    }
    // Written to disk and dropped from the page cache, so the first lookups read the disk.
    ::fsync(file);
    ::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
    ::close(file);
    return true;
}

struct Pass {
    double MicrosecondsPerLookup = 0;
    double BytesPerLookup = 0;
    bool Right = true;
};

Pass LookUp(vm::tools::BreachFile& file, const std::vector<std::uint64_t>& numbers) {
    Pass pass;
    const long long bytesBefore = BytesRead();
    const long long start = MonotonicNanoseconds();
    for (const std::uint64_t n : numbers) {
        const std::optional<std::uint64_t> count = file.Count(HashOf(n));
        const bool listed = n % kStride == 0;
        if (listed != count.has_value() || (listed && *count != (n / kStride) % 100000 + 1))
            pass.Right = false;
    }
    const long long elapsed = MonotonicNanoseconds() - start;
    pass.MicrosecondsPerLookup = static_cast<double>(elapsed) / 1000.0 / static_cast<double>(numbers.size());
    pass.BytesPerLookup =
        static_cast<double>(BytesRead() - bytesBefore) / static_cast<double>(numbers.size());
    return pass;
}

} // namespace

int main(int argc, char** argv) {
    const double gib = argc > 1 ? std::atof(argv[1]) : 4.0;
    const int lookups = argc > 2 ? std::atoi(argv[2]) : 200;
    const char* dir = std::getenv("VELMORAN_BENCH_DIR");
    const std::string path =
        std::string(dir ? dir : "/tmp") + "/bench-pwned-" + std::to_string(::getpid()) + ".txt";
    const std::uint64_t lines = static_cast<std::uint64_t>(gib * 1024 * 1024 * 1024 / 63);

    const long long writeStart = MonotonicNanoseconds();
    if (!WriteFile(path, lines)) {
        std::perror(path.c_str());
        ::unlink(path.c_str());
        return 1;
    }
    std::printf("breach file: %.2f GiB, %" PRIu64 " lines, written in %.1f s\n",
                static_cast<double>(lines * 63) / (1024.0 * 1024 * 1024), lines,
                static_cast<double>(MonotonicNanoseconds() - writeStart) / 1e9);

    // Listed hashes (multiples of the stride) and absent ones between them, first and last included.
    std::mt19937_64 random(24);
    std::vector<std::uint64_t> numbers = {0, (lines - 1) * kStride, 1, (lines - 1) * kStride + 1};
    while (static_cast<int>(numbers.size()) < lookups) {
        const std::uint64_t line = random() % lines;
        numbers.push_back(line * kStride + (numbers.size() % 2 == 0 ? 0 : random() % (kStride - 1) + 1));
    }

    int status = 0;
    try {
        vm::tools::BreachFile file(path);
        const Pass cold = LookUp(file, numbers);
        const Pass warm = LookUp(file, numbers);
        std::printf("%d lookups, half listed: cold %.1f us and %.0f bytes read per lookup; warm %.1f us\n",
                    lookups, cold.MicrosecondsPerLookup, cold.BytesPerLookup, warm.MicrosecondsPerLookup);
        std::printf("bytes read per lookup / file size: %.2g\n",
                    cold.BytesPerLookup / static_cast<double>(lines * 63));
        if (!cold.Right || !warm.Right) {
            std::printf("WRONG: a lookup gave a wrong answer\n");
            status = 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    ::unlink(path.c_str());
    return status;
}
