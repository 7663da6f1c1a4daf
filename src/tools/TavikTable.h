#pragma once
// The password table of the alias Tavik, opened as every command that works on its records opens
// it: the password asked as 'passwd' asks it (on a terminal without echo, else one stdin line), or,
// while 'shell' runs, the key the shell derived when it started, so nothing is asked again. When the
// alias has a synced folder, the other copies' files are folded in as the table opens and its own
// file is written again when the table is closed after a change.

#include "engine/SecretBuffer.h"
#include "engine/Table.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vm::tools {

// Closes the table, publishing it first to the alias's synced folder when it changed; a publish
// that fails is told on stderr and left to the next command (the table itself holds every change).
struct PublishingClose {
    std::optional<std::filesystem::path> SyncDir;
    void operator()(engine::Table* table) const;
};
using TavikTable = std::unique_ptr<engine::Table, PublishingClose>;

TavikTable OpenTavikTable();
// The same with the password asked on the terminal, while standard input carries `stdinUse`.
TavikTable OpenTavikTableAskingOnTerminal(const std::string& stdinUse);
// With a prompt and mode of the command's own (merge, passwd, widen). `foldIn` false leaves the
// folding in to the command (passwd, which folds in under the new key).
TavikTable OpenTavikTable(const engine::PasswordPrompt& prompt, engine::OpenMode mode, bool foldIn = true);

// Gives the table its copy identity (kept when it has one; `machine` renames it), makes `dir` the
// alias's synced folder, folds in the copies there and publishes the table's own file. Returns the
// line that tells where the table syncs.
std::string StartSyncing(engine::Table& table, const std::filesystem::path& dir,
                         const std::optional<std::string>& machine);

// The alias's synced folder, if it has one.
std::optional<std::filesystem::path> TavikSyncFolder();
// Folds the synced folder's copies into an open table, telling on stderr, one line each, every copy
// that could not be folded in. Nothing without a synced folder or on a read-only table.
void FoldInSyncedCopies(engine::Table& table, const std::optional<std::filesystem::path>& dir);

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
