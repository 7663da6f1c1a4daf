#include "EchoOff.h"

#include <array>
#include <csignal>
#include <unistd.h>

namespace vm::tools {

namespace {

// The signals that end the process by default and that a user or the system sends to a program
// waiting at a prompt. SIGKILL cannot be caught; nothing can restore the terminal then.
constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// What the handler gives back: the terminal as the outermost EchoOff found it, and each signal's
// handler from before. Written before the handlers are installed, read only by them afterwards.
int gTerminal = STDIN_FILENO;
termios gTerminalBefore{};
std::array<struct sigaction, kEndingSignals.size()> gHandlersBefore{};
std::array<bool, kEndingSignals.size()> gHandled{};
int gDepth = 0;

// Async-signal-safe only: tcsetattr, sigaction and raise. The signal stays blocked while this
// runs, so the raised one arrives after it returns, at the handler from before (which may remove
// a temporary file and end the process in its turn) or at the default action.
extern "C" void RestoreEchoAndEnd(int signal) {
    ::tcsetattr(gTerminal, TCSANOW, &gTerminalBefore);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
        if (gHandled[i])
            ::sigaction(kEndingSignals[i], &gHandlersBefore[i], nullptr);
    ::raise(signal);
}

void InstallHandlers() {
    struct sigaction handler {};
    handler.sa_handler = RestoreEchoAndEnd;
    sigemptyset(&handler.sa_mask);
    for (const int signal : kEndingSignals)
        sigaddset(&handler.sa_mask, signal);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        ::sigaction(kEndingSignals[i], nullptr, &gHandlersBefore[i]);
        // A signal the user chose to ignore (nohup) does not end the process: leave it so.
        gHandled[i] = gHandlersBefore[i].sa_handler != SIG_IGN;
        if (gHandled[i])
            ::sigaction(kEndingSignals[i], &handler, nullptr);
    }
}

// A handler installed over ours meanwhile (a temporary file's) stays: it is the newer one.
void RestoreHandlers() {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        struct sigaction current {};
        ::sigaction(kEndingSignals[i], nullptr, &current);
        if (gHandled[i] && current.sa_handler == RestoreEchoAndEnd)
            ::sigaction(kEndingSignals[i], &gHandlersBefore[i], nullptr);
    }
    gHandled.fill(false);
}

} // namespace

EchoOff::EchoOff(int fd) : FFd(fd) {
    FActive = ::tcgetattr(FFd, &FSaved) == 0;
    if (!FActive)
        return;
    if (gDepth++ == 0) {
        gTerminal = FFd;
        gTerminalBefore = FSaved;
        InstallHandlers();
    }
    termios quiet = FSaved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(FFd, TCSAFLUSH, &quiet);
}

EchoOff::~EchoOff() {
    if (!FActive)
        return;
    ::tcsetattr(FFd, TCSAFLUSH, &FSaved);
    if (--gDepth == 0)
        RestoreHandlers();
}

} // namespace vm::tools
