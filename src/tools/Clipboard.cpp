#include "Clipboard.h"

#include "engine/EngineError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <filesystem>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace vm::tools {

namespace {

constexpr std::chrono::seconds kProgramTimeLimit{5};

std::optional<std::string> InPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + program;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

[[noreturn]] void Fail(const std::string& what) {
    throw engine::EngineError(engine::ErrorCode::Storage, what);
}

// Runs `argv` with `input` on its standard input (and its output captured when `output` is given),
// waits for it and returns its exit status. Standard error and, unless captured, standard output go
// to /dev/null: a clipboard program that stays behind to serve the text must not hold our pipes.
int Run(const std::vector<std::string>& argv, std::string_view input, engine::SecretBuffer* output) {
    int in[2];
    int out[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0 || (output && ::pipe2(out, O_CLOEXEC) != 0))
        Fail(std::string("Could not start ") + argv[0] + ": " + std::strerror(errno) + ".");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    if (output)
        ::close(out[1]);
    if (spawned != 0) {
        ::close(in[1]);
        if (output)
            ::close(out[0]);
        Fail("Could not start " + argv[0] + ": " + std::strerror(spawned) + ".");
    }
    while (!input.empty()) {
        const ssize_t wrote = ::write(in[1], input.data(), input.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        input.remove_prefix(static_cast<std::size_t>(wrote));
    }
    ::close(in[1]);
    // A clipboard program that hangs (a compositor that does not answer) is given up after a
    // while, so the command always ends and takes its copy with it.
    const auto deadline = std::chrono::steady_clock::now() + kProgramTimeLimit;
    const auto left = [&] {
        return static_cast<int>(std::max<std::int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
    };
    bool timedOut = false;
    if (output) {
        for (;;) {
            pollfd ready{out[0], POLLIN, 0};
            const int polled = ::poll(&ready, 1, left());
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled <= 0) {
                timedOut = polled == 0;
                break;
            }
            char byte = 0;
            const ssize_t got = ::read(out[0], &byte, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            output->Append(byte);
        }
        ::close(out[0]);
    }
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR))
            break;
        if (timedOut || left() == 0) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// wl-copy in the foreground, reading `text` from a pipe, as a child that the kernel kills when
// this process ends (PR_SET_PDEATHSIG): a killed tool leaves no program behind serving the copy.
pid_t StartServing(const std::string& program, std::string_view text) {
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        Fail("Could not start " + program + ": " + std::strerror(errno) + ".");
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(in[0]);
        ::close(in[1]);
        Fail("Could not start " + program + ": " + std::strerror(error) + ".");
    }
    if (child == 0) {
        // Async-signal-safe calls only between fork and exec.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127); // the tool is already gone
        const int null = ::open("/dev/null", O_WRONLY);
        if (::dup2(in[0], STDIN_FILENO) < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0 ||
            ::dup2(null, STDERR_FILENO) < 0)
            ::_exit(127);
        char foreground[] = "--foreground";
        char* argv[] = {const_cast<char*>(program.c_str()), foreground, nullptr};
        ::execve(argv[0], argv, environ);
        ::_exit(127);
    }
    ::close(in[0]);
    while (!text.empty()) {
        const ssize_t wrote = ::write(in[1], text.data(), text.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    ::close(in[1]);
    return child;
}

} // namespace

Clipboard Clipboard::OfThisSession() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (wayland && *wayland) {
        const auto copy = InPath("wl-copy");
        const auto paste = InPath("wl-paste");
        if (copy && paste) {
            Clipboard clipboard;
            clipboard.FCopy = *copy;
            clipboard.FPaste = *paste;
            return clipboard;
        }
        if (!x11 || !*x11)
            Fail("No clipboard program was found: install wl-clipboard.");
    }
    if (x11 && *x11) {
        Clipboard clipboard;
        clipboard.FX11 = std::make_unique<X11Clipboard>();
        return clipboard;
    }
    Fail("There is no desktop session here (neither WAYLAND_DISPLAY nor DISPLAY is set), so there is "
         "no clipboard to copy to.");
}

Clipboard::Clipboard(Clipboard&& other) noexcept
    : FX11(std::move(other.FX11)), FCopy(std::move(other.FCopy)), FPaste(std::move(other.FPaste)),
      FServer(std::exchange(other.FServer, -1)), FText(std::move(other.FText)) {}

Clipboard::~Clipboard() {
    Clear();
}

void Clipboard::Put(std::string_view text) {
    if (FX11) {
        FX11->Offer(text);
        return;
    }
    FText.emplace(text);
    // The copy is there once wl-paste reads it back; a wl-copy that ended failed to copy. Without a
    // data-control protocol, wl-copy takes the selection through a surface of its own that must get
    // the focus first: when another client took the focus at that moment, the selection never
    // changes, so a copy that has not shown after a while is made again.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        FServer = StartServing(FCopy, text);
        const auto retry = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < std::min(retry, until)) {
            int status = 0;
            if (::waitpid(FServer, &status, WNOHANG) == FServer) {
                FServer = -1;
                Fail("Could not copy to the clipboard with " + FCopy + ".");
            }
            const std::optional<engine::SecretBuffer> now = ReadWayland();
            if (now && now->View() == text)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(FServer, SIGTERM);
        int status = 0;
        while (::waitpid(FServer, &status, 0) < 0 && errno == EINTR) {
        }
        FServer = -1;
    }
    Fail("Could not copy to the clipboard with " + FCopy + ".");
}

bool Clipboard::Hold(std::chrono::steady_clock::time_point until, const volatile std::sig_atomic_t& stop) {
    if (FX11)
        return FX11->Serve(until, stop);
    // wl-copy ends by itself when another copy replaces ours.
    while (!stop && std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (FServer < 0 || ::waitpid(FServer, &status, WNOHANG) == FServer) {
            FServer = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // wl-copy serves our copy until another replaces it, and then ends: still running, it is ours.
    int status = 0;
    if (FServer < 0 || ::waitpid(FServer, &status, WNOHANG) == FServer) {
        FServer = -1;
        return false;
    }
    return true;
}

std::optional<engine::SecretBuffer> Clipboard::ReadWayland() const {
    engine::SecretBuffer text(std::string_view{});
    if (Run({FPaste, "--no-newline"}, {}, &text) != 0)
        return std::nullopt;
    return text;
}

void Clipboard::Clear() {
    if (FX11) {
        FX11->Clear();
        return;
    }
    if (FServer < 0)
        return;
    // An empty text first, never the copy let go alone: a compositor that keeps the last selection
    // (weston does) would offer the password again once nobody offers anything. The copy then goes
    // with the program that offered it, if the empty text has not ended it already.
    Run({FCopy}, {}, nullptr);
    ::kill(FServer, SIGTERM);
    int status = 0;
    while (::waitpid(FServer, &status, 0) < 0 && errno == EINTR) {
    }
    FServer = -1;
    FText.reset();
}

} // namespace vm::tools
