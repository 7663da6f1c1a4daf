#pragma once
// The X clipboard owned by this process itself, with no helper program: other programs' requests
// for the text are answered while the process serves them, the copy offers the marker that asks
// clipboard managers to keep no history of it, and the X server takes the clipboard back the
// moment the process ends, however it ends (even SIGKILL), so nothing stays behind to serve it.

#include "engine/SecretBuffer.h"

#include <chrono>
#include <csignal>
#include <memory>
#include <string_view>

namespace vm::tools {

class X11Clipboard {
public:
    // Connects to the display DISPLAY names; ErrorCode::Storage with a message when it cannot.
    X11Clipboard();
    ~X11Clipboard();
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    // Takes the clipboard, offering `text` (UTF-8) and the marker; ErrorCode::Storage when the
    // display does not give it.
    void Offer(std::string_view text);
    // Answers requests for the text until `until`, or until `stop` is set; false as soon as another
    // program took the clipboard (it holds that program's copy then).
    bool Serve(std::chrono::steady_clock::time_point until, const volatile std::sig_atomic_t& stop);
    // Gives the clipboard up while it is still ours: it is left empty.
    void Clear();

private:
    struct State;
    std::unique_ptr<State> FState;
};

} // namespace vm::tools
