// velmoran-db init: defines the alias Tavik and creates its empty table.

#include "CommandOptions.h"
#include "CommandTable.h"
#include "PasswordInput.h"
#include "TavikTable.h"

#include "engine/AliasFile.h"
#include "engine/EngineError.h"
#include "engine/FileSync.h"
#include "engine/SyncCopies.h"
#include "engine/WholeFile.h"
#include "engine/Session.h"
#include "engine/TableFile.h"
#include "engine/TavikAlias.h"

#include <algorithm>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <unistd.h>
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

// The copies a synced folder holds, the most recently changed first: the likeliest to be under the
// password in use now.
std::vector<std::filesystem::path> CopiesIn(const std::filesystem::path& dir) {
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
        if (engine::CopyOfFileName(it->path().filename().string()) && it->is_regular_file(error))
            found.emplace_back(it->last_write_time(error), it->path());
    if (error)
        throw engine::EngineError(engine::ErrorCode::Storage,
                                  "Could not read the folder " + dir.string() + ": " + error.message() + ".");
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : found)
        copies.push_back(entry.second);
    return copies;
}

// The local table made from the newest copy in the synced folder that the given password opens:
// its bytes, under the same key, so the other copies fold in without asking again.
std::unique_ptr<engine::Table> JoinFrom(const std::filesystem::path& syncDir, const std::filesystem::path& table) {
    const std::vector<std::filesystem::path> copies = CopiesIn(syncDir);
    if (copies.empty())
        throw engine::EngineError(engine::ErrorCode::TableMissing,
                                  syncDir.string() + " holds no copy of a table (Tavik.COPY.DB). Run 'velmoran-db "
                                                     "sync DIR' or 'init --sync DIR' on the machine that has the "
                                                     "table first, and let the sync tool deliver its file.");
    auto given = std::make_shared<std::optional<engine::SecretBuffer>>();
    const engine::PasswordPrompt ask = CurrentPasswordPrompt(copies.front());
    std::unique_ptr<engine::Table> source = engine::Table::Open(
        copies.front(),
        [&](int attempt) {
            std::optional<engine::SecretBuffer> answer = ask(attempt);
            if (answer)
                *given = engine::SecretBuffer(answer->View());
            return answer;
        },
        engine::OpenMode::ReadOnly);
    engine::CreateFoldersDurably(table.parent_path());
    {
        const int fd = ::open(copies.front().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            throw engine::EngineError(engine::ErrorCode::Storage, "Could not read " + copies.front().string() + ".");
        engine::WholeFile local(table, 0600);
        std::string buffer(1 << 20, '\0');
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ::close(fd);
                if (got < 0)
                    throw engine::EngineError(engine::ErrorCode::Storage,
                                              "Could not read " + copies.front().string() + ".");
                break;
            }
            local.Write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
        local.Commit(engine::ExistingTarget::Refuse);
    }
    source.reset();
    return engine::Table::Open(table, [&](int attempt) -> std::optional<engine::SecretBuffer> {
        if (attempt == 1 && *given)
            return engine::SecretBuffer((*given)->View());
        return std::nullopt;
    });
}

} // namespace

void PrintInitHelp() {
    std::cout << "Usage: velmoran-db init [--dir DIR] [--no-password] [--field-size N] [--sync SYNCDIR]\n"
                 "       velmoran-db init [--dir DIR] --join SYNCDIR\n\n"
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
                 "With --sync the new table syncs through SYNCDIR, a folder a sync tool shares with\n"
                 "other machines ('velmoran-db sync --help'). With --join this machine joins a table\n"
                 "that other machines already sync through SYNCDIR: the table is made from their files\n"
                 "there, and their password is asked.\n\n"
                 "Options:\n"
                 "  --dir DIR         the folder of the table (created when missing)\n"
                 "  --no-password     create a table without a password\n"
                 "  --field-size N    characters the text fields hold, 1 to 255 (default 255)\n"
                 "  --kdf-cost COST   'default' or 'cheapest'; cheapest is for testing only\n"
                 "  --sync SYNCDIR    sync the new table through SYNCDIR\n"
                 "  --join SYNCDIR    make the table from the copies other machines keep in SYNCDIR\n"
                 "  --machine NAME    the name other machines see for this copy (default the host name)\n"
                 "  --help            show this help\n";
}

int RunInit(CommandArgs args) {
    std::filesystem::path dir = engine::Session::DefaultDataDir();
    bool withPassword = true;
    engine::KdfCost cost = engine::KdfCost::Default();
    int fieldSize = engine::kNewTableTextFieldSize;
    std::optional<std::filesystem::path> syncDir;
    std::optional<std::filesystem::path> joinDir;
    std::optional<std::string> machine;
    bool tableOptions = false; // options that shape a new table, which --join does not make
    CommandOptions options(args);
    while (!options.Done()) {
        if (options.Flag("--no-password")) {
            withPassword = false;
            tableOptions = true;
        } else if (const auto value = options.Value("--sync")) {
            if (value->empty())
                throw UsageError{"--sync needs a folder"};
            syncDir = std::filesystem::absolute(*value);
        } else if (const auto value = options.Value("--join")) {
            if (value->empty())
                throw UsageError{"--join needs a folder"};
            joinDir = std::filesystem::absolute(*value);
        } else if (const auto value = options.Value("--machine")) {
            if (value->empty() || value->find_first_of("\t\r\n") != std::string::npos)
                throw UsageError{"--machine takes a name on one line"};
            machine = *value;
        } else if (const auto value = options.Value("--dir")) {
            if (value->empty())
                throw UsageError{"--dir needs a folder"};
            dir = *value;
        } else if (const auto value = options.Value("--kdf-cost")) {
            cost = ParseKdfCost(*value);
            tableOptions = true;
        } else if (const auto value = options.Value("--field-size")) {
            fieldSize = ParseFieldSize(*value);
            tableOptions = true;
        } else {
            options.RejectNext();
        }
    }
    if (joinDir && (syncDir || tableOptions))
        throw UsageError{"--join makes the table from the synced folder's copies: it takes no --sync, "
                         "--no-password, --field-size or --kdf-cost"};
    if (machine && !syncDir && !joinDir)
        throw UsageError{"--machine names this machine's copy for --sync or --join"};
    if (syncDir)
        engine::CheckAliasFolder(*syncDir);
    if (joinDir)
        engine::CheckAliasFolder(*joinDir);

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

    if (joinDir) {
        const std::unique_ptr<engine::Table> joined = JoinFrom(*joinDir, table);
        session.DefineAlias(engine::kTavikAlias, dir);
        // A new copy: the identity the file came with is the other machine's.
        joined->SetSyncCopy(engine::SyncIdentity{engine::NewSyncCopyIdentity(), machine.value_or(engine::ThisMachineName())});
        std::cout << "Made the table " << table.string() << " from the copies in " << joinDir->string()
                  << ".\nThe alias " << engine::kTavikAlias << " names " << dir.string() << " (in "
                  << session.ConfigFile().string() << ").\n"
                  << StartSyncing(*joined, *joinDir, std::nullopt) << "\n";
        return kExitDone;
    }

    std::optional<engine::SecretBuffer> password;
    if (withPassword)
        password = AskNewPassword();
    engine::CreateTavikTable(session, dir,
                             password ? std::optional<std::string_view>(password->View()) : std::nullopt, cost,
                             fieldSize);
    std::string syncing;
    if (syncDir) {
        std::filesystem::create_directories(*syncDir);
        const auto created = engine::Table::Open(table, [&](int attempt) -> std::optional<engine::SecretBuffer> {
            if (attempt == 1 && password)
                return engine::SecretBuffer(password->View());
            return std::nullopt;
        });
        syncing = StartSyncing(*created, *syncDir, machine) + "\n";
    }
    password.reset();

    std::cout << "Created the " << (withPassword ? "protected " : "unprotected ") << "table "
              << table.string() << ".\nThe alias " << engine::kTavikAlias << " names " << dir.string() << " (in "
              << session.ConfigFile().string() << ").\n" << syncing;
    return kExitDone;
}

} // namespace vm::tools
