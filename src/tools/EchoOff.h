#pragma once
// Terminal echo off on standard input while a password is typed, and back on by every way out:
// the end of the prompt, an exception, or a signal that ends the process (Ctrl-C, Ctrl-\, a kill,
// a hang-up), which would otherwise leave the user's terminal blind.

#include <termios.h>

namespace vm::tools {

class EchoOff {
public:
    EchoOff();
    ~EchoOff();
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios FSaved{};
    bool FActive = false;
};

} // namespace vm::tools
