#pragma once
// The desktop clipboard of this session. Under X the tool owns the clipboard itself
// (X11Clipboard); under Wayland wl-copy serves it, started so that it dies with the tool, and
// wl-paste reads it. The text goes to them through a pipe, never on a command line. Either way a
// copy lasts no longer than the process that made it.

#include "X11Clipboard.h"
#include "engine/SecretBuffer.h"

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vm::tools {

class Clipboard {
public:
    // The clipboard of the session this process runs in; ErrorCode::Storage with a message naming
    // what is missing when there is no display or no clipboard program.
    static Clipboard OfThisSession();
    ~Clipboard();
    Clipboard(Clipboard&&) noexcept;
    Clipboard& operator=(Clipboard&&) = delete;

    void Put(std::string_view text);
    // Keeps the copy on the clipboard until `until`, or until `stop` is set; false as soon as
    // something else was copied meanwhile.
    bool Hold(std::chrono::steady_clock::time_point until, const volatile std::sig_atomic_t& stop);
    // Takes the copy off the clipboard, if it is still there.
    void Clear();

private:
    Clipboard() = default;
    std::optional<engine::SecretBuffer> ReadWayland() const;

    std::unique_ptr<X11Clipboard> FX11;
    std::string FCopy; // Wayland: wl-copy and wl-paste
    std::string FPaste;
    pid_t FServer = -1; // the wl-copy serving the copy
    std::optional<engine::SecretBuffer> FText;
};

} // namespace vm::tools
