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
// Every signal whose default action ends the process and that a handler can catch: sent by a
// user or the system (INT, TERM, HUP, QUIT, USR1, USR2, ALRM, ...), raised by a fault of the
// process itself (SEGV, BUS, FPE, ILL, ABRT, SYS, TRAP) or by a limit (XFSZ, XCPU). A fault's
// handler returns to the faulting instruction, which faults again and ends the process. The
// real-time signals end the process as well and are added at run time (SIGRTMIN is not a constant).
constexpr std::array kSignals = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGABRT, SIGSEGV,  SIGBUS,  SIGFPE,
                                 SIGILL,  SIGSYS,    SIGTRAP, SIGUSR1, SIGUSR2, SIGALRM,  SIGPIPE, SIGXFSZ,
                                 SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT};

// The signals above and the real-time ones, in one set: each handler runs with all of them
// blocked, so a second signal cannot cut the removal short.
sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignals)
        sigaddset(&set, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset(&set, signal);
    return set;
}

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
        const sigset_t ending = EndingSignals();
        for (int signal = 1; signal < NSIG; ++signal) {
            if (sigismember(&ending, signal) != 1)
                continue;
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0)
                continue;
            // A signal the user chose to ignore (nohup) does not end the process: nothing to do.
            // A handler that wants the fault's details is a crash reporter's (the sanitizers'),
            // left to report.
            if (current.sa_handler == SIG_IGN || (current.sa_flags & SA_SIGINFO) != 0)
                continue;
            struct sigaction handler {};
            handler.sa_handler = RemoveAndEnd;
            handler.sa_mask = ending;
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
