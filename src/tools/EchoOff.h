#pragma once
// Terminal echo off on a terminal (standard input unless told otherwise) while a password is typed, and back on by every way out:
// the end of the prompt, an exception, or a signal that ends the process (Ctrl-C, Ctrl-\, a kill,
// a hang-up), which would otherwise leave the user's terminal blind.

#include <termios.h>
#include <unistd.h>

namespace vm::tools {

class EchoOff {
public:
    explicit EchoOff(int fd = STDIN_FILENO);
    ~EchoOff();
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int FFd;
    termios FSaved{};
    bool FActive = false;
};

} // namespace vm::tools
