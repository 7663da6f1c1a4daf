#include "Clipboard.h"

#include "engine/EngineError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vm::tools {

namespace {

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
    if (output) {
        for (;;) {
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
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

Clipboard Clipboard::OfThisSession() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (wayland && *wayland) {
        const auto copy = InPath("wl-copy");
        const auto paste = InPath("wl-paste");
        if (copy && paste)
            return Clipboard(*copy, *paste, true);
    }
    if (x11 && *x11) {
        if (const auto xclip = InPath("xclip"))
            return Clipboard(*xclip, *xclip, false);
    }
    if ((!wayland || !*wayland) && (!x11 || !*x11))
        Fail("There is no desktop session here (neither WAYLAND_DISPLAY nor DISPLAY is set), so there is "
             "no clipboard to copy to.");
    Fail("No clipboard program was found: install wl-clipboard (Wayland) or xclip (X11).");
}

void Clipboard::Put(std::string_view text) const {
    const std::vector<std::string> argv =
        FWayland ? std::vector<std::string>{FCopy} : std::vector<std::string>{FCopy, "-selection", "clipboard", "-in"};
    if (Run(argv, text, nullptr) != 0)
        Fail("Could not copy to the clipboard with " + FCopy + ".");
}

std::optional<engine::SecretBuffer> Clipboard::Read() const {
    const std::vector<std::string> argv = FWayland ? std::vector<std::string>{FPaste, "--no-newline"}
                                                   : std::vector<std::string>{FPaste, "-selection", "clipboard", "-out"};
    engine::SecretBuffer text(std::string_view{});
    if (Run(argv, {}, &text) != 0)
        return std::nullopt;
    return text;
}

void Clipboard::Clear() const {
    // An empty text, never --clear: a compositor that keeps the last selection (weston does) would
    // offer the password again once the selection is let go.
    const std::vector<std::string> argv =
        FWayland ? std::vector<std::string>{FCopy} : std::vector<std::string>{FCopy, "-selection", "clipboard", "-in"};
    Run(argv, {}, nullptr);
}

} // namespace vm::tools
