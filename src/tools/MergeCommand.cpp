// velmoran-db merge: brings the changes of another copy of the table into the table of the alias,
// for a notebook kept on several machines through a sync tool.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "PasswordInput.h"
#include "RecordOptions.h"
#include "TavikTable.h"

#include "engine/EngineError.h"
#include "engine/Session.h"
#include "engine/TavikAlias.h"

#include <filesystem>
#include <iostream>
#include <memory>

namespace vm::tools {

namespace {

std::string Count(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

void PrintMergeHelp() {
    std::cout << "Usage: velmoran-db merge [--dry-run] [--allow-unprotected] PATH\n\n"
                 "Brings the changes of PATH, another copy of the password table (for example the\n"
                 "conflict copy a sync tool left beside it), into the table of the alias Tavik, in one\n"
                 "step that is either done whole or not at all. PATH itself is only read. Its password\n"
                 "is taken to be the table's; when it is not, it is asked for.\n\n"
                 "Record by record:\n"
                 "  - a record only in one copy arrives, unless the other copy deleted it later;\n"
                 "  - a deletion arrives, unless the other copy changed that record later;\n"
                 "  - a record changed in both copies takes the newer change, and the other version is\n"
                 "    kept as a line at the end of its memo (\"Other version, changed ...\");\n"
                 "  - a new record whose Code is another record's here gets the next free Code.\n"
                 "Merging the same copy again changes nothing. Once merged, PATH can be deleted.\n\n"
                 "A copy that cannot be trusted is refused whole and nothing of it is merged: a change\n"
                 "or deletion dated more than a day ahead of this machine's clock, two records of it\n"
                 "with one identity, or a record both present and deleted; and an unprotected copy into\n"
                 "a protected table, which anyone could have written, unless --allow-unprotected.\n\n"
                 "Options:\n"
                 "  --dry-run         show what would be done, change nothing: both copies are\n"
                 "                    only read, and no file is written or made beside either\n"
                 "  --allow-unprotected  merge an unprotected copy into a protected table\n"
                 "  --help            show this help\n";
}

int RunMerge(CommandArgs args) {
    bool dry = false;
    bool allowUnprotected = false;
    std::optional<std::string> other;
    CommandOptions options(args);
    while (!options.Done()) {
        if (options.Flag("--dry-run"))
            dry = true;
        else if (options.Flag("--allow-unprotected"))
            allowUnprotected = true;
        else if (const auto name = !other ? options.Positional() : std::nullopt)
            other = *name;
        else
            options.RejectNext();
    }
    if (!other || other->empty())
        throw UsageError{"name the PATH of the other copy to merge"};

    const engine::Session session = engine::Session::Start();
    const std::filesystem::path path = engine::TavikTablePath(session);
    const std::filesystem::path otherPath = *other;
    std::error_code error;
    // Checked before opening: one process must not open a table twice (its record locks would be
    // let go when either is closed).
    if (std::filesystem::equivalent(otherPath, path, error)) {
        std::cout << otherPath.string() << " is the table itself; nothing to merge.\n";
        return kExitDone;
    }

    // The password given for the table is tried first on the other copy.
    auto given = std::make_shared<std::optional<engine::SecretBuffer>>();
    const engine::PasswordPrompt askTable = CurrentPasswordPrompt(path);
    // A dry run writes nothing anywhere: the table is only read, and the copy is read as a
    // snapshot, so not even a WAL-mode copy gets its -wal and -shm files made. A copy whose -wal is
    // there already holds records only it has, and is read through it.
    std::error_code walError;
    const bool copyHasWal = std::filesystem::exists(otherPath.string() + "-wal", walError);
    const engine::OpenMode copyMode = dry && !copyHasWal ? engine::OpenMode::Snapshot : engine::OpenMode::ReadOnly;
    const auto table = OpenTavikTable(
        [&](int attempt) {
            std::optional<engine::SecretBuffer> answer = askTable(attempt);
            if (answer)
                *given = engine::SecretBuffer(answer->View());
            return answer;
        },
        dry ? engine::OpenMode::ReadOnly : engine::OpenMode::Shared);
    // A copy of the same file (a sync tool's conflict copy) has the table's salt, so its key opens it
    // at once; a copy under another salt needs its password.
    std::unique_ptr<engine::Table> copy;
    try {
        copy = engine::Table::OpenWithKey(otherPath, table->Key(), copyMode);
    } catch (const engine::EngineError& error) {
        if (error.Code() != engine::ErrorCode::WrongPassword)
            throw;
    }
    const engine::PasswordPrompt askOther = CurrentPasswordPrompt(otherPath);
    if (!copy)
        copy = engine::Table::Open(
            otherPath,
            [&](int attempt) -> std::optional<engine::SecretBuffer> {
                if (*given && attempt == 1)
                    return engine::SecretBuffer((*given)->View());
                return askOther(*given ? attempt - 1 : attempt);
            },
            copyMode);
    given->reset();

    engine::MergeRules rules;
    rules.AllowUnprotected = allowUnprotected;
    engine::MergeOutcome outcome;
    try {
        outcome = table->MergeFrom(*copy, dry, rules);
    } catch (const engine::EngineError& error) {
        if (error.Code() == engine::ErrorCode::UntrustedCopy && table->Protected() && !copy->Protected())
            throw engine::EngineError(error.Code(), std::string(error.what()) +
                                                        " Give --allow-unprotected to merge it all the same.");
        throw;
    }
    for (const auto& renumbering : outcome.Renumbered) {
        const std::string site = renumbering.WebSite.empty() ? "" : " (" + renumbering.WebSite + ")";
        std::cout << "The record " << renumbering.From << site << " of "
                  << (renumbering.Here ? table->Path() : otherPath).string()
                  << (dry ? " would take" : " took") << " the Code " << renumbering.To << ": "
                  << renumbering.From << " is another record's in "
                  << (renumbering.Here ? "the merged copy" : "this table") << ".\n";
    }
    if (!outcome.Wrote()) {
        std::cout << "Nothing to merge: " << table->Path().string() << " already holds every change of "
                  << otherPath.string() << ".\n";
        return kExitDone;
    }
    if (!outcome.Changed()) {
        std::cout << (dry ? "Would merge " : "Merged ") << otherPath.string() << " into " << table->Path().string()
                  << ": no record changed; the change history of "
                  << Count(outcome.HistoryJoined, "record", "records") << (dry ? " would be" : " was")
                  << " brought up to date.\n";
        if (dry)
            std::cout << "Nothing was changed (--dry-run).\n";
        return kExitDone;
    }
    std::cout << (dry ? "Would merge " : "Merged ") << otherPath.string() << " into " << table->Path().string()
              << ": " << Count(outcome.Added, "record added", "records added") << ", "
              << Count(outcome.Updated, "updated", "updated") << ", " << Count(outcome.Deleted, "deleted", "deleted")
              << ", " << Count(outcome.ConflictsKept, "conflict", "conflicts")
              << " kept in the memo.\n";
    if (dry)
        std::cout << "Nothing was changed (--dry-run).\n";
    return kExitDone;
}

} // namespace vm::tools
