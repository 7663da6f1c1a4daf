#pragma once
// The password table of the alias Tavik, opened as every command that works on its records opens
// it: the password asked as 'passwd' asks it (on a terminal without echo, else one stdin line), or,
// while 'shell' runs, the key the shell derived when it started, so nothing is asked again.

#include "engine/SecretBuffer.h"
#include "engine/Table.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vm::tools {

std::unique_ptr<engine::Table> OpenTavikTable();
// The same with the password asked on the terminal, while standard input carries `stdinUse`.
std::unique_ptr<engine::Table> OpenTavikTableAskingOnTerminal(const std::string& stdinUse);

// Opens `path` with the held key when it is the table the key was held for; otherwise (or when the
// key no longer opens it: its password was changed meanwhile) asks `prompt`, and a held key is
// renewed from that open.
std::unique_ptr<engine::Table> OpenTable(const std::filesystem::path& path,
                                         const engine::PasswordPrompt& prompt,
                                         engine::OpenMode mode = engine::OpenMode::Shared);
// OpenTable asking for the current password as the commands ask it.
std::unique_ptr<engine::Table> OpenTable(const std::filesystem::path& path,
                                         engine::OpenMode mode = engine::OpenMode::Shared);

// The key a running shell holds, in locked memory, wiped when it is let go or replaced.
void HoldTableKey(const std::filesystem::path& table, engine::SecretBuffer key);
void ForgetTableKey();
// Where a key is held, takes this path and key instead: the table changed its password or moved,
// and the shell's later commands must find it.
void RenewHeldTableKey(const std::filesystem::path& table, engine::SecretBuffer key);

} // namespace vm::tools
