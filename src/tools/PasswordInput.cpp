/*
 * Reads passwords and single lines without stdio buffering, one byte at a time into SecretBuffer,
 * with terminal echo turned off through EchoOff around prompts. The Ask functions use
 * StandardInputIsTerminal to choose between a prompted terminal read and a bare line of standard
 * input. The two PasswordPrompt factories return callbacks that Table::Open calls with an attempt
 * number from 1. The callbacks keep their echo state and terminal descriptor in shared_ptrs, so
 * every copy shares them.
 */
#include "PasswordInput.h"

#include "EchoOff.h"

#include "engine/EngineError.h"
#include "engine/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace vm::tools {

namespace {

using engine::SecretBuffer;

// Number of prompts the terminal callbacks answer; the next call throws WrongPassword without
// asking.
constexpr int kTerminalAttempts = 3;

// One line of standard input, read a byte at a time so nothing past the line is taken from the
// descriptor and nothing of it stays in a buffer of ours. std::nullopt at the end of input.
std::optional<SecretBuffer> ReadLine(int fd = STDIN_FILENO) {
    // `any` separates a bare "\n", returned as an empty buffer, from end of input, returned as
    // std::nullopt. A read error or end of input after some bytes still returns what was read.
    SecretBuffer line(std::string_view{});
    bool any = false;
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        // A signal interrupting the read retries it instead of ending the line.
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
    // Only one trailing '\r' is removed, for input with CRLF line ends.
    if (!line.Empty() && line.View().back() == '\r')
        line.PopBack();
    return line;
}

// Asks on the terminal; echo must already be off. What was typed before the prompt showed is
// dropped: it was typed blind and may be the tail of an earlier answer.
std::optional<SecretBuffer> AskOnTerminal(const std::string& prompt) {
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    // The prompt goes to standard error, leaving standard output for the command's results.
    std::cerr << prompt << std::flush;
    return ReadLine();
}

// The same on the controlling terminal, while standard input carries something else.
std::optional<SecretBuffer> AskOnControllingTerminal(int tty, const std::string& prompt) {
    ::tcflush(tty, TCIFLUSH);
    // Loops because write may take only part of the prompt; a write failure stops the prompt, but
    // the answer is still read.
    for (std::string_view rest = prompt; !rest.empty();) {
        const ssize_t wrote = ::write(tty, rest.data(), rest.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        rest.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return ReadLine(tty);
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
        // The repeat is asked only when a first answer came; end of input at the repeat counts as
        // a mismatch, not as a cancel.
        const std::optional<SecretBuffer> again =
            password ? AskOnTerminal("Repeat the new password: ") : std::nullopt;
        if (password && !(again && again->View() == password->View()))
            throw engine::EngineError(engine::ErrorCode::InvalidValue,
                                      "The two passwords differ; nothing was changed.");
    } else {
        // Off a terminal the password is read once, without a repeat.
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

std::optional<SecretBuffer> AskFilePassword(const std::filesystem::path& file) {
    // End of input gives std::nullopt, left to the caller, where AskNewFilePassword throws
    // instead.
    if (!StandardInputIsTerminal())
        return ReadLine();
    const EchoOff quiet;
    return AskOnTerminal("Password for " + file.string() + ": ");
}

SecretBuffer AskNewFilePassword(const std::filesystem::path& file) {
    std::optional<SecretBuffer> password;
    if (StandardInputIsTerminal()) {
        const EchoOff quiet;
        password = AskOnTerminal("New password for " + file.string() + ": ");
        const std::optional<SecretBuffer> again =
            password ? AskOnTerminal("Repeat the password for " + file.string() + ": ") : std::nullopt;
        if (password && !(again && again->View() == password->View()))
            throw engine::EngineError(engine::ErrorCode::InvalidValue,
                                      "The two passwords differ; nothing was written.");
    } else {
        password = ReadLine();
    }
    if (!password)
        throw engine::EngineError(engine::ErrorCode::PasswordCancelled,
                                  "No password was given for " + file.string() + "; nothing was written.");
    if (password->Empty())
        throw engine::EngineError(engine::ErrorCode::InvalidValue,
                                  "The password for " + file.string() + " is empty; nothing was written.");
    return std::move(*password);
}

SecretBuffer PasswordLineFromStandardInput() {
    // EchoOff is built only on a terminal; unlike the Ask functions, an empty line is returned as
    // a valid password.
    std::optional<EchoOff> quiet;
    if (StandardInputIsTerminal())
        quiet.emplace();
    std::optional<SecretBuffer> line = ReadLine();
    if (!line)
        throw engine::EngineError(engine::ErrorCode::PasswordCancelled,
                                  "No password was given: standard input ended before its line.");
    return std::move(*line);
}

std::optional<SecretBuffer> LineFromStandardInput() {
    return ReadLine();
}

engine::PasswordPrompt CurrentPasswordPrompt(const std::filesystem::path& table) {
    const bool terminal = StandardInputIsTerminal();
    // Echo stays off for the whole sequence: switched back on between two attempts, it would show
    // whatever is typed while the first one is checked.
    auto quiet = std::make_shared<std::unique_ptr<EchoOff>>();
    // The EchoOff is made at the first terminal attempt and lives in the shared pointer until the
    // last copy of this callback is destroyed, so echo stays off between attempts. Off a terminal
    // only attempt 1 reads a line; attempt 2 throws without reading more.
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

engine::PasswordPrompt TerminalPasswordPrompt(const std::filesystem::path& table,
                                              const std::string& stdinUse) {
    // Opened at the first prompt: an unprotected table needs no terminal.
    struct Terminal {
        engine::FileDescriptor Fd;
        std::unique_ptr<EchoOff> Quiet;
    };
    auto terminal = std::make_shared<Terminal>();
    return [table, stdinUse, terminal](int attempt) -> std::optional<SecretBuffer> {
        if (!terminal->Fd.Valid()) {
            // O_NOCTTY keeps /dev/tty from becoming a controlling terminal, and O_CLOEXEC keeps it
            // out of child processes. When the open fails, Fd stays invalid, so a later call tries
            // again.
            terminal->Fd.Reset(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
            if (!terminal->Fd.Valid())
                throw engine::EngineError(engine::ErrorCode::PasswordCancelled,
                                          "Standard input carries " + stdinUse +
                                              ", so the password of the table " + table.string() +
                                              " is asked on the terminal, and there is none (" +
                                              std::strerror(errno) + ").");
            // Echo is turned off on this descriptor, not on standard input, and stays off while
            // any copy of the callback lives.
            terminal->Quiet = std::make_unique<EchoOff>(terminal->Fd.Get());
        }
        if (attempt > kTerminalAttempts)
            throw engine::EngineError(engine::ErrorCode::WrongPassword,
                                      "Wrong password for the table " + table.string() + ".");
        return AskOnControllingTerminal(terminal->Fd.Get(),
                                        std::string(attempt > 1 ? "Wrong password. " : "") + "Password for " +
                                            table.string() + ": ");
    };
}

} // namespace vm::tools
