#include "TavikTable.h"

#include "PasswordInput.h"

#include "engine/AliasFile.h"
#include "engine/EngineError.h"
#include "engine/Session.h"
#include "engine/SyncCopies.h"
#include "engine/TavikAlias.h"

#include <iostream>
#include <optional>

namespace vm::tools {

namespace {

struct HeldKey {
    std::filesystem::path Table;
    engine::SecretBuffer Key;
};

std::optional<HeldKey>& Held() {
    static std::optional<HeldKey> held;
    return held;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

} // namespace

std::unique_ptr<engine::Table> OpenTable(const std::filesystem::path& path,
                                         const engine::PasswordPrompt& prompt, engine::OpenMode mode) {
    std::optional<HeldKey>& held = Held();
    if (held && SameFile(held->Table, path)) {
        try {
            return engine::Table::OpenWithKey(path, held->Key, mode);
        } catch (const engine::EngineError& error) {
            if (error.Code() != engine::ErrorCode::WrongPassword)
                throw;
        }
    }
    auto table = engine::Table::Open(path, prompt, mode);
    if (held && SameFile(held->Table, path))
        RenewHeldTableKey(table->Path(), table->Key());
    return table;
}

std::unique_ptr<engine::Table> OpenTable(const std::filesystem::path& path, engine::OpenMode mode) {
    return OpenTable(path, CurrentPasswordPrompt(path), mode);
}

void PublishingClose::operator()(engine::Table* table) const {
    const std::unique_ptr<engine::Table> closing(table);
    if (!table || !SyncDir || table->ReadOnly() || !table->SyncCopy())
        return;
    try {
        engine::SyncCopies(*table, *SyncDir).Publish();
    } catch (const std::exception& error) {
        std::cerr << "velmoran-db: the table was not published to " << SyncDir->string() << ": "
                  << error.what() << " The next command publishes it again.\n";
    }
}

std::optional<std::filesystem::path> TavikSyncFolder() {
    return engine::ReadAliasSyncFolder(engine::Session::DefaultConfigFile(), engine::kTavikAlias);
}

void FoldInSyncedCopies(engine::Table& table, const std::optional<std::filesystem::path>& dir) {
    if (!dir || table.ReadOnly() || !table.SyncCopy())
        return;
    const engine::FoldInReport report = engine::SyncCopies(table, *dir).FoldIn();
    for (const auto& renumbering : report.Merged.Renumbered)
        std::cerr << "velmoran-db: the record " << renumbering.From
                  << (renumbering.WebSite.empty() ? "" : " (" + renumbering.WebSite + ")")
                  << " now has the Code " << renumbering.To << ": another machine's copy gave "
                  << renumbering.From << " to another record.\n";
    for (const engine::SyncCopyStatus& copy : report.Refused) {
        std::cerr << "velmoran-db: " << (copy.ConflictCopy ? "the conflict copy " : "the copy ")
                  << (copy.Machine.empty() ? "" : "of " + copy.Machine + " ") << "(" << copy.File << ") "
                  << engine::CopyProblemSummary(copy.Problem.value_or(engine::ErrorCode::Storage))
                  << "; it was not folded in. See 'velmoran-db sync --status'.\n";
    }
}

std::string StartSyncing(engine::Table& table, const std::filesystem::path& dir,
                         const std::optional<std::string>& machine) {
    std::optional<engine::SyncIdentity> identity = table.SyncCopy();
    if (!identity)
        identity = engine::SyncIdentity{engine::NewSyncCopyIdentity(), engine::ThisMachineName()};
    if (machine)
        identity->Machine = *machine;
    table.SetSyncCopy(*identity);
    engine::WriteAliasSyncFolder(engine::Session::DefaultConfigFile(), engine::kTavikAlias, dir);
    FoldInSyncedCopies(table, dir);
    engine::SyncCopies copies(table, dir);
    copies.Publish(true);
    return "The table " + table.Path().string() + " syncs through " + dir.string() + " as the copy " +
           identity->Copy + " (machine " + identity->Machine + "), file " +
           copies.OwnFile().filename().string() + ".";
}

TavikTable OpenTavikTable(const engine::PasswordPrompt& prompt, engine::OpenMode mode, bool foldIn) {
    const engine::Session session = engine::Session::Start();
    const std::filesystem::path path = engine::TavikTablePath(session);
    const std::optional<std::filesystem::path> dir = TavikSyncFolder();
    TavikTable table(OpenTable(path, prompt, mode).release(), PublishingClose{dir});
    if (foldIn)
        FoldInSyncedCopies(*table, dir);
    return table;
}

TavikTable OpenTavikTable() {
    const engine::Session session = engine::Session::Start();
    const std::filesystem::path path = engine::TavikTablePath(session);
    return OpenTavikTable(CurrentPasswordPrompt(path), engine::OpenMode::Shared);
}

TavikTable OpenTavikTableAskingOnTerminal(const std::string& stdinUse) {
    const engine::Session session = engine::Session::Start();
    const std::filesystem::path path = engine::TavikTablePath(session);
    return OpenTavikTable(TerminalPasswordPrompt(path, stdinUse), engine::OpenMode::Shared);
}

void HoldTableKey(const std::filesystem::path& table, engine::SecretBuffer key) {
    Held() = HeldKey{table, std::move(key)};
}

void ForgetTableKey() {
    Held().reset();
}

void RenewHeldTableKey(const std::filesystem::path& table, engine::SecretBuffer key) {
    if (Held())
        HoldTableKey(table, std::move(key));
}

} // namespace vm::tools
