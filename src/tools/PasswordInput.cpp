#include "PasswordInput.h"

#include "engine/EngineError.h"
#include "engine/SecretBuffer.h"

#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace vm::tools {

namespace {

constexpr int kTerminalAttempts = 3;

// Turns terminal echo off while it lives.
class EchoOff {
public:
    EchoOff() {
        FActive = ::tcgetattr(STDIN_FILENO, &FSaved) == 0;
        if (FActive) {
            termios quiet = FSaved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            quiet.c_lflag |= ECHONL;
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    ~EchoOff() {
        if (FActive)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &FSaved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios FSaved{};
    bool FActive = false;
};

std::optional<std::string> ReadLine() {
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::optional<std::string> ReadHidden(const std::string& prompt) {
    std::cerr << prompt << std::flush;
    EchoOff quiet;
    return ReadLine();
}

} // namespace

bool StandardInputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

std::string AskNewPassword() {
    std::optional<std::string> password;
    if (StandardInputIsTerminal()) {
        password = ReadHidden("New password: ");
        std::optional<std::string> again = password ? ReadHidden("Repeat the new password: ") : std::nullopt;
        const bool same = again && *again == *password;
        if (again)
            engine::SecretBuffer::Wipe(*again);
        if (password && !same) {
            engine::SecretBuffer::Wipe(*password);
            throw engine::EngineError(engine::ErrorCode::InvalidValue,
                                      "The two passwords differ; nothing was changed.");
        }
    } else {
        password = ReadLine();
    }
    if (!password)
        throw engine::EngineError(engine::ErrorCode::PasswordCancelled, "No password was given.");
    if (password->empty())
        throw engine::EngineError(
            engine::ErrorCode::InvalidValue,
            "The password is empty. Give one, or use --no-password for a table without.");
    return *password;
}

engine::PasswordPrompt CurrentPasswordPrompt(const std::filesystem::path& table) {
    const bool terminal = StandardInputIsTerminal();
    return [terminal, table](int attempt) -> std::optional<std::string> {
        const auto wrong = engine::EngineError(engine::ErrorCode::WrongPassword,
                                               "Wrong password for the table " + table.string() + ".");
        if (!terminal) {
            if (attempt > 1)
                throw wrong;
            return ReadLine();
        }
        if (attempt > kTerminalAttempts)
            throw wrong;
        return ReadHidden(std::string(attempt > 1 ? "Wrong password. " : "") + "Password for " +
                          table.string() + ": ");
    };
}

} // namespace vm::tools
