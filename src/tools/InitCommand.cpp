// velmoran-db init: defines the alias Tavik and creates its empty table.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "PasswordInput.h"

#include "engine/AliasFile.h"
#include "engine/EngineError.h"
#include "engine/Session.h"
#include "engine/TableFile.h"
#include "engine/TavikAlias.h"

#include <iostream>
#include <system_error>

namespace vm::tools {

namespace {

std::string Bytes(std::uintmax_t size) {
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

// What an existing table file holds, told without asking for its password: the record count of an
// unprotected table, else the file's size. "holds 12 records".
std::string TableContents(const std::filesystem::path& table) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(table, error);
    const std::string sized = error ? std::string() : " (" + Bytes(size) + ")";
    try {
        if (engine::InspectTableFile(table).Protected)
            return "is protected by a password" + sized + ", so its records are not counted";
        const auto opened = engine::Table::Open(
            table, [](int) { return std::optional<engine::SecretBuffer>(); }, engine::OpenMode::ReadOnly);
        const std::int64_t count = opened->RecordCount();
        return "holds " + std::to_string(count) + (count == 1 ? " record" : " records");
    } catch (const engine::EngineError& failure) {
        return "could not be read" + sized + ": " + failure.what();
    }
}

// init defines the alias once; pointing it at another folder would hide the table it names.
void RefuseToRepointAlias(const engine::Session& session, const std::filesystem::path& dir) {
    if (!session.HasAlias(engine::kTavikAlias))
        return;
    const std::filesystem::path current = session.AliasPath(engine::kTavikAlias);
    std::error_code error;
    if (current == dir || std::filesystem::equivalent(current, dir, error))
        return;
    throw engine::EngineError(
        engine::ErrorCode::TableExists,
        "The alias " + std::string(engine::kTavikAlias) + " already names " + current.string() + "; " +
            (std::filesystem::exists(current / engine::kTavikTableFile, error)
                 ? "its table " + (current / engine::kTavikTableFile).string() + " " + TableContents(current / engine::kTavikTableFile)
                 : "that folder holds no table " + std::string(engine::kTavikTableFile)) +
            ". init never points it elsewhere: 'velmoran-db move DIR' moves the table "
            "with its alias, or remove the [" +
            engine::kTavikAlias + "] section of " + session.ConfigFile().string() +
            " first to start anew. Nothing was changed.");
}

// A table with no alias, as an init cut short between creating the table and defining the alias
// leaves it: once it opens with the password given, the alias names it. It is never changed.
void AdoptTable(engine::Session& session, const std::filesystem::path& dir) {
    const std::filesystem::path table = dir / engine::kTavikTableFile;
    std::int64_t count = 0;
    bool isProtected = false;
    try {
        const auto opened = engine::Table::Open(table, CurrentPasswordPrompt(table), engine::OpenMode::ReadOnly);
        count = opened->RecordCount();
        isProtected = opened->Protected();
    } catch (const engine::EngineError& error) {
        std::string reason = error.what();
        if (!reason.empty() && reason.back() != '.')
            reason += '.';
        throw engine::EngineError(error.Code(), "The table " + table.string() +
                                                    " already exists and no alias names it; it is adopted only "
                                                    "once it opens with its password. " +
                                                    reason + " Nothing was changed.");
    }
    session.DefineAlias(engine::kTavikAlias, dir);
    std::cout << "Adopted the " << (isProtected ? "protected " : "unprotected ") << "table " << table.string()
              << ", which was already there and holds " << count << (count == 1 ? " record" : " records")
              << ".\nThe alias " << engine::kTavikAlias << " names " << dir.string() << " (in "
              << session.ConfigFile().string() << ").\n";
}

} // namespace

void PrintInitHelp() {
    std::cout << "Usage: velmoran-db init [--dir DIR] [--no-password] [--field-size N]\n\n"
                 "Defines the database alias Tavik and creates an empty password table Tavik.DB in DIR\n"
                 "(default "
              << engine::Session::DefaultDataDir().string()
              << ").\n"
                 "An existing table is never overwritten, and an alias already defined on another\n"
                 "folder is never pointed elsewhere ('velmoran-db move DIR' moves a table). A table\n"
                 "in DIR that no alias names (an init cut short leaves one) is adopted as it is, once\n"
                 "it opens with the password given.\n\n"
                 "Its website, user name and password fields hold 255 characters, or N with\n"
                 "--field-size (30 makes the classic table); 'velmoran-db widen' widens them later.\n\n"
                 "The table is protected by a password: on a terminal it is asked twice without echo,\n"
                 "otherwise one line is read from standard input.\n\n"
                 "Options:\n"
                 "  --dir DIR         the folder of the table (created when missing)\n"
                 "  --no-password     create a table without a password\n"
                 "  --field-size N    characters the text fields hold, 1 to 255 (default 255)\n"
                 "  --kdf-cost COST   'default' or 'cheapest'; cheapest is for testing only\n"
                 "  --help            show this help\n";
}

int RunInit(CommandArgs args) {
    std::filesystem::path dir = engine::Session::DefaultDataDir();
    bool withPassword = true;
    engine::KdfCost cost = engine::KdfCost::Default();
    int fieldSize = engine::kNewTableTextFieldSize;
    CommandOptions options(args);
    while (!options.Done()) {
        if (options.Flag("--no-password")) {
            withPassword = false;
        } else if (const auto value = options.Value("--dir")) {
            if (value->empty())
                throw UsageError{"--dir needs a folder"};
            dir = *value;
        } else if (const auto value = options.Value("--kdf-cost")) {
            cost = ParseKdfCost(*value);
        } else if (const auto value = options.Value("--field-size")) {
            fieldSize = ParseFieldSize(*value);
        } else {
            options.RejectNext();
        }
    }

    engine::Session session = engine::Session::Start();
    dir = std::filesystem::absolute(dir);
    engine::CheckAliasFolder(dir);
    RefuseToRepointAlias(session, dir);
    const std::filesystem::path table = dir / engine::kTavikTableFile;
    if (std::filesystem::exists(table)) {
        if (session.HasAlias(engine::kTavikAlias))
            throw engine::EngineError(engine::ErrorCode::TableExists,
                                      "The table " + table.string() + " already exists and " +
                                          TableContents(table) + "; it is never overwritten.");
        AdoptTable(session, dir);
        return kExitDone;
    }

    std::optional<engine::SecretBuffer> password;
    if (withPassword)
        password = AskNewPassword();
    engine::CreateTavikTable(session, dir,
                             password ? std::optional<std::string_view>(password->View()) : std::nullopt, cost,
                             fieldSize);
    password.reset();

    std::cout << "Created the " << (withPassword ? "protected " : "unprotected ") << "table "
              << table.string() << ".\nThe alias " << engine::kTavikAlias << " names " << dir.string() << " (in "
              << session.ConfigFile().string() << ").\n";
    return kExitDone;
}

} // namespace vm::tools
