#include "PasswordInput.h"

#include "EchoOff.h"

#include "engine/EngineError.h"

#include <cerrno>
#include <iostream>
#include <memory>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace vm::tools {

namespace {

using engine::SecretBuffer;

constexpr int kTerminalAttempts = 3;

// One line of standard input, read a byte at a time so nothing past the line is taken from the
// descriptor and nothing of it stays in a buffer of ours. std::nullopt at the end of input.
std::optional<SecretBuffer> ReadLine() {
    SecretBuffer line(std::string_view{});
    bool any = false;
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        any = true;
        if (byte == '\n')
            break;
        line.Append(byte);
    }
    if (!any)
        return std::nullopt;
    if (!line.Empty() && line.View().back() == '\r')
        line.PopBack();
    return line;
}

// Asks on the terminal; echo must already be off. What was typed before the prompt showed is
// dropped: it was typed blind and may be the tail of an earlier answer.
std::optional<SecretBuffer> AskOnTerminal(const std::string& prompt) {
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    std::cerr << prompt << std::flush;
    return ReadLine();
}

} // namespace

bool StandardInputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

SecretBuffer AskNewPassword() {
    std::optional<SecretBuffer> password;
    if (StandardInputIsTerminal()) {
        const EchoOff quiet;
        password = AskOnTerminal("New password: ");
        const std::optional<SecretBuffer> again =
            password ? AskOnTerminal("Repeat the new password: ") : std::nullopt;
        if (password && !(again && again->View() == password->View()))
            throw engine::EngineError(engine::ErrorCode::InvalidValue,
                                      "The two passwords differ; nothing was changed.");
    } else {
        password = ReadLine();
    }
    if (!password)
        throw engine::EngineError(engine::ErrorCode::PasswordCancelled, "No password was given.");
    if (password->Empty())
        throw engine::EngineError(
            engine::ErrorCode::InvalidValue,
            "The password is empty. Give one, or use --no-password for a table without.");
    return std::move(*password);
}

SecretBuffer PasswordLineFromStandardInput() {
    std::optional<EchoOff> quiet;
    if (StandardInputIsTerminal())
        quiet.emplace();
    std::optional<SecretBuffer> line = ReadLine();
    if (!line)
        throw engine::EngineError(engine::ErrorCode::PasswordCancelled,
                                  "No password was given: standard input ended before its line.");
    return std::move(*line);
}

engine::PasswordPrompt CurrentPasswordPrompt(const std::filesystem::path& table) {
    const bool terminal = StandardInputIsTerminal();
    // Echo stays off for the whole sequence: switched back on between two attempts, it would show
    // whatever is typed while the first one is checked.
    auto quiet = std::make_shared<std::unique_ptr<EchoOff>>();
    return [terminal, table, quiet](int attempt) -> std::optional<SecretBuffer> {
        const auto wrong = engine::EngineError(engine::ErrorCode::WrongPassword,
                                               "Wrong password for the table " + table.string() + ".");
        if (!terminal) {
            if (attempt > 1)
                throw wrong;
            return ReadLine();
        }
        if (attempt > kTerminalAttempts)
            throw wrong;
        if (!*quiet)
            *quiet = std::make_unique<EchoOff>();
        return AskOnTerminal(std::string(attempt > 1 ? "Wrong password. " : "") + "Password for " +
                             table.string() + ": ");
    };
}

} // namespace vm::tools
