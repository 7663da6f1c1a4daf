#pragma once
// Passwords for velmoran-db: typed on a terminal without echo, or one line of standard input when
// it is not a terminal (scripts and tests). Input is read unbuffered, straight into locked memory,
// so no copy of a password is left in a stdio buffer.

#include "engine/SecretBuffer.h"
#include "engine/Table.h"

#include <filesystem>
#include <string>
#include <optional>

namespace vm::tools {

bool StandardInputIsTerminal();

// A new password: asked twice on a terminal (refused when the two differ), else one line of stdin.
// Throws EngineError for a mismatch, an empty password or missing input.
engine::SecretBuffer AskNewPassword();

// The password of a file being read (a KDBX import), asked after the table's: on a terminal
// without echo, else the next line of standard input. std::nullopt when the input ended.
std::optional<engine::SecretBuffer> AskFilePassword(const std::filesystem::path& file);

// A new password for a file being written (a KDBX export): asked twice on a terminal (refused when
// the two differ), else one line of stdin. Throws EngineError for a mismatch, an empty password or
// missing input.
engine::SecretBuffer AskNewFilePassword(const std::filesystem::path& file);

// One line of standard input, without its line end, as it is (an empty line is an empty password);
// with echo off when it is a terminal, and no prompt. Throws EngineError at the end of input.
engine::SecretBuffer PasswordLineFromStandardInput();

// One line of standard input read as the passwords are, unbuffered into locked memory, so what
// follows it is left for whoever reads next; std::nullopt at the end of input.
std::optional<engine::SecretBuffer> LineFromStandardInput();

// The prompt Table::Open calls for the current password. On a terminal it asks up to three times,
// with echo off from the first prompt until the prompt is destroyed (also while a wrong answer is
// being checked) and typed-ahead input discarded before each prompt; from stdin it reads one line
// and gives up with ErrorCode::WrongPassword when that was wrong.
engine::PasswordPrompt CurrentPasswordPrompt(const std::filesystem::path& table);

// The same prompt on the controlling terminal (/dev/tty), for a command whose standard input
// carries `stdinUse` ("the file to import"). With no terminal it throws ErrorCode::PasswordCancelled
// saying so; it is opened only when the table asks for a password.
engine::PasswordPrompt TerminalPasswordPrompt(const std::filesystem::path& table,
                                              const std::string& stdinUse);

} // namespace vm::tools
