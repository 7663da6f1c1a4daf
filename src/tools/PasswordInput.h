#pragma once
// Passwords for velmoran-db: typed on a terminal without echo, or one line of standard input when
// it is not a terminal (scripts and tests).

#include "engine/Table.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vm::tools {

bool StandardInputIsTerminal();

// A new password: asked twice on a terminal (refused when the two differ), else one line of stdin.
// Throws EngineError for a mismatch, an empty password or missing input.
std::string AskNewPassword();

// The prompt Table::Open calls for the current password. On a terminal it asks up to three times;
// from stdin it reads one line and gives up with ErrorCode::WrongPassword when that was wrong.
engine::PasswordPrompt CurrentPasswordPrompt(const std::filesystem::path& table);

} // namespace vm::tools
