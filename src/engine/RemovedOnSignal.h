#pragma once
// Files that must not outlive the process if it is interrupted: while a RemovedOnSignal lives, its
// path is unlinked when any signal that can be caught ends the process (INT, TERM, HUP, QUIT, ABRT,
// SEGV, USR1, ALRM, PIPE, XFSZ, the real-time signals...), and the signal then ends it as it would
// have. SIGKILL cannot be caught; callers that can avoid a name (an unnamed file) do, and the
// engine removes the few named leftovers it can recognise on its next open.

#include <filesystem>

namespace vm::engine {

class RemovedOnSignal {
public:
    RemovedOnSignal() = default;
    explicit RemovedOnSignal(const std::filesystem::path& file);
    ~RemovedOnSignal();
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;
    RemovedOnSignal(RemovedOnSignal&& other) noexcept;
    RemovedOnSignal& operator=(RemovedOnSignal&& other) noexcept;

    // The file stays where it is when the process is interrupted from now on (it was committed).
    void Release();

private:
    int FSlot = -1;
};

} // namespace vm::engine
