// velmoran-db move: moves the table of the alias Tavik to another folder and points the alias there.
// Every step leaves exactly one table that the alias names, whole: the copy is written and checked
// before the alias is switched, and the old file goes only after that.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "PasswordInput.h"
#include "TavikTable.h"

#include "engine/AliasFile.h"
#include "engine/EngineError.h"
#include "engine/FileSync.h"
#include "engine/RecordLocks.h"
#include "engine/Session.h"
#include "engine/TavikAlias.h"
#include "engine/WholeFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace vm::tools {

namespace {

// Test hook, not a setting: the move tests set VELMORAN_TEST_MOVE_KILL_AFTER_STEP to a step's
// number to stop the tool there with SIGKILL, as a crash would.
void StepDone(int step) {
    const char* stopAt = std::getenv("VELMORAN_TEST_MOVE_KILL_AFTER_STEP");
    if (stopAt && std::atoi(stopAt) == step)
        ::raise(SIGKILL);
}

[[noreturn]] void Refuse(const std::string& why) {
    throw engine::EngineError(engine::ErrorCode::InvalidValue, why + " Nothing was moved.");
}

void RemoveFile(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        throw engine::EngineError(engine::ErrorCode::Storage,
                                  "The table now lives in its new folder, but the old file " + file.string() +
                                      " could not be removed (" + std::strerror(errno) +
                                      "); remove it yourself.");
}

} // namespace

void PrintMoveHelp() {
    std::cout << "Usage: velmoran-db move [--] DIR\n\n"
                 "Moves the table of the alias Tavik into the folder DIR (created when missing) and\n"
                 "points the alias there. The table is copied whole, the copy is checked (it opens with\n"
                 "the password, passes the integrity check and holds as many records), then the alias\n"
                 "is switched and only then the old file is removed. Stopped at any moment, the alias\n"
                 "names one whole table: the old one until it is switched, the new one after.\n"
                 "No other program may have the table open meanwhile, and a DIR that already holds a\n"
                 "table is refused.\n\n"
                 "Options:\n"
                 "  --help            show this help\n";
}

int RunMove(CommandArgs args) {
    std::optional<std::string> target;
    CommandOptions options(args);
    while (!options.Done()) {
        if (const auto value = !target ? options.Positional() : std::nullopt)
            target = *value;
        else
            options.RejectNext();
    }
    if (!target || target->empty())
        throw UsageError{"give the folder DIR to move the table to"};

    engine::Session session = engine::Session::Start();
    const std::filesystem::path from = engine::TavikTablePath(session);
    const std::filesystem::path dir = std::filesystem::absolute(*target);
    const std::filesystem::path to = dir / engine::kTavikTableFile;
    engine::CheckAliasFolder(dir);
    std::error_code error;
    if (std::filesystem::equivalent(engine::FolderOf(from), dir, error))
        Refuse("The table " + from.string() + " is in " + dir.string() + " already.");
    if (std::filesystem::exists(std::filesystem::symlink_status(to, error)))
        Refuse(dir.string() + " already holds a table " + engine::kTavikTableFile +
               "; it is never replaced. (A move stopped before it switched the alias leaves its copy "
               "there: check that file, remove it and move again.)");

    // Held exclusively to the end, so nobody changes the old file after it was copied.
    const auto table = OpenTable(from, engine::OpenMode::Exclusive);
    const std::int64_t records = table->RecordCount();
    engine::CreateFoldersDurably(dir);
    StepDone(1);

    table->Backup(to, false);
    StepDone(2);

    try {
        // The copy is under the same key: it opens with the key of the table, asking nothing.
        const auto copy = engine::Table::OpenWithKey(to, table->Key(), engine::OpenMode::ReadOnly);
        const std::string findings = copy->IntegrityCheck();
        if (findings != "ok")
            throw engine::EngineError(engine::ErrorCode::TableDamaged,
                                      "The copy " + to.string() + " fails the integrity check: " + findings);
        const std::int64_t copied = copy->RecordCount();
        if (copied != records)
            throw engine::EngineError(engine::ErrorCode::TableDamaged,
                                      "The copy " + to.string() + " holds " + std::to_string(copied) +
                                          " records where the table holds " + std::to_string(records));
    } catch (const engine::EngineError& failure) {
        ::unlink(to.c_str());
        engine::SyncFolder(dir);
        throw engine::EngineError(failure.Code(), std::string(failure.what()) +
                                                      ". The copy was removed; the alias still names " +
                                                      from.string() + ".");
    }
    StepDone(3);

    session.DefineAlias(engine::kTavikAlias, dir);
    RenewHeldTableKey(to, table->Key());
    StepDone(4);

    RemoveFile(from);
    StepDone(5);
    RemoveFile(engine::RecordLocks::FileFor(from));
    engine::SyncFolder(engine::FolderOf(from));
    table->Close();

    std::cout << "Moved the table with its " << records << (records == 1 ? " record" : " records") << " from "
              << from.string() << " to " << to.string() << ".\nThe alias " << engine::kTavikAlias << " names "
              << dir.string() << " now (in " << session.ConfigFile().string() << ").\n";
    return kExitDone;
}

} // namespace vm::tools
