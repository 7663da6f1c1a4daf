#pragma once
// The desktop clipboard through the programs made for it: wl-copy and wl-paste under Wayland, xclip
// under X. The text goes to them through a pipe, never on a command line.

#include "engine/SecretBuffer.h"

#include <optional>
#include <string>
#include <string_view>

namespace vm::tools {

class Clipboard {
public:
    // The clipboard of the session this process runs in; ErrorCode::Storage with a message naming
    // what to install when there is no display or no clipboard program.
    static Clipboard OfThisSession();

    void Put(std::string_view text) const;
    // What the clipboard holds now; std::nullopt when it cannot be read.
    std::optional<engine::SecretBuffer> Read() const;
    // Empties the clipboard.
    void Clear() const;

    const std::string& ProgramName() const { return FCopy; }

private:
    Clipboard(std::string copy, std::string paste, bool wayland)
        : FCopy(std::move(copy)), FPaste(std::move(paste)), FWayland(wayland) {}

    std::string FCopy;
    std::string FPaste;
    bool FWayland;
};

} // namespace vm::tools
