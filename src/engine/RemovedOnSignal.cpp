#include "RemovedOnSignal.h"

#include "EngineError.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <utility>
#include <unistd.h>

namespace vm::engine {

namespace {

// The handler may only touch memory that is ready before a slot is marked used: fixed arrays, no
// allocation, a flag published after the path is written.
constexpr int kSlots = 16;
std::array<std::array<char, PATH_MAX>, kSlots> gPaths{};
std::array<std::atomic<bool>, kSlots> gUsed{};
std::mutex gClaim;
constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

extern "C" void RemoveAndEnd(int signal) {
    for (int i = 0; i < kSlots; ++i)
        if (gUsed[i].load(std::memory_order_acquire))
            ::unlink(gPaths[i].data());
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

void InstallHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : kSignals) {
            struct sigaction current {};
            ::sigaction(signal, nullptr, &current);
            // A signal the user chose to ignore (nohup) does not end the process: nothing to do.
            if (current.sa_handler == SIG_IGN)
                continue;
            struct sigaction handler {};
            handler.sa_handler = RemoveAndEnd;
            sigemptyset(&handler.sa_mask);
            for (const int other : kSignals)
                sigaddset(&handler.sa_mask, other);
            ::sigaction(signal, &handler, nullptr);
        }
    });
}

} // namespace

RemovedOnSignal::RemovedOnSignal(const std::filesystem::path& file) {
    const std::string text = std::filesystem::absolute(file).string();
    if (text.size() >= PATH_MAX)
        throw EngineError(ErrorCode::Storage, "The path " + text + " is too long.");
    InstallHandlers();
    std::lock_guard lock(gClaim);
    for (int i = 0; i < kSlots; ++i) {
        if (gUsed[i].load(std::memory_order_relaxed))
            continue;
        std::memcpy(gPaths[i].data(), text.c_str(), text.size() + 1);
        gUsed[i].store(true, std::memory_order_release);
        FSlot = i;
        return;
    }
    throw EngineError(ErrorCode::Storage, "Too many temporary files are open at once.");
}

RemovedOnSignal::~RemovedOnSignal() {
    Release();
}

RemovedOnSignal::RemovedOnSignal(RemovedOnSignal&& other) noexcept : FSlot(std::exchange(other.FSlot, -1)) {}

RemovedOnSignal& RemovedOnSignal::operator=(RemovedOnSignal&& other) noexcept {
    if (this != &other) {
        Release();
        FSlot = std::exchange(other.FSlot, -1);
    }
    return *this;
}

void RemovedOnSignal::Release() {
    if (FSlot < 0)
        return;
    std::lock_guard lock(gClaim);
    gUsed[FSlot].store(false, std::memory_order_release);
    FSlot = -1;
}

} // namespace vm::engine
