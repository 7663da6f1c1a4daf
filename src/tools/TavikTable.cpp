#include "TavikTable.h"

#include "PasswordInput.h"

#include "engine/AliasFile.h"
#include "engine/EngineError.h"
#include "engine/Session.h"
#include "engine/SyncCopies.h"
#include "engine/TavikAlias.h"

#include <iostream>

namespace vm::tools {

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
    TavikTable table(engine::Table::Open(path, prompt, mode).release(), PublishingClose{dir});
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

} // namespace vm::tools
