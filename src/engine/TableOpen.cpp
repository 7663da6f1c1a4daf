#include "TableImpl.h"

#include "BusyScope.h"
#include "EngineError.h"
#include "StorageLibrary.h"

#include <sqlite3.h>

namespace vm::engine {

std::unique_ptr<Table> Table::Open(const std::filesystem::path& file, const PasswordPrompt& prompt,
                                   OpenMode mode, const BusyHooks& busy) {
    return Open(file, prompt, mode, busy, OpenOptions{});
}

std::unique_ptr<Table> Table::Open(const std::filesystem::path& file, const PasswordPrompt& prompt,
                                   OpenMode mode, const BusyHooks& busy, const OpenOptions& options) {
    StartStorageLibrary();
    auto impl = std::make_unique<Impl>();
    impl->FPath = std::filesystem::absolute(file);
    impl->FMode = mode;
    impl->FOptions = options;
    impl->FBusy = busy;

    // Taken before the connection opens the file: a file put in its place from here on is seen
    // as a replacement, never written into (the connection may hold the old one).
    impl->RememberFileIdentity();
    const TableFileInfo info = InspectTableFile(impl->FPath);
    const bool writable = mode != OpenMode::ReadOnly &&
                          (options.Writable ? options.Writable(impl->FPath) : IsWritableLocation(impl->FPath));
    if (!writable && mode == OpenMode::Exclusive)
        throw EngineError(ErrorCode::ReadOnly,
                          "The table " + impl->FPath.string() + " is read-only, so it cannot be changed.");
    impl->FProtected = info.Protected;
    impl->FLocks = std::make_unique<RecordLocks>(impl->FPath, mode == OpenMode::ReadOnly ? OpenMode::Shared : mode,
                                                 !writable);
    impl->FReadOnly = !impl->FLocks->Writable(); // no record locks, no safe edits
    // The table lock is held now, so no password change of another process is running.
    if (!impl->FReadOnly)
        RemoveStalePasswordChanges(impl->FPath);
    impl->Connect(info, prompt);
    return std::unique_ptr<Table>(new Table(std::move(impl)));
}

void Table::Impl::Connect(const TableFileInfo& info, const PasswordPrompt& prompt) {
    if (!info.Protected) {
        ConnectWithKey(nullptr);
        return;
    }
    for (int attempt = 1;; ++attempt) {
        std::optional<SecretBuffer> password = prompt ? prompt(attempt) : std::nullopt;
        if (!password)
            throw EngineError(ErrorCode::PasswordCancelled,
                              "No password was given, so the table " + FPath.string() + " was not opened.");
        SecretBuffer keyText;
        {
            BusyScope busy(FBusy);
            keyText = DeriveKeyText(password->View(), info.FileSalt);
        }
        password.reset();
        FDb = Connection(FPath, FReadOnly, FOptions.Vfs);
        FDb.Key(keyText);
        if (FDb.SchemaReadable()) {
            ConfigureAndPrepare();
            FKeyText = std::move(keyText);
            FSalt = info.FileSalt;
            return;
        }
        FDb.Close(); // a wrong password: SQLCipher cannot read the first page; ask again
    }
}

void Table::Impl::ConnectWithKey(const SecretBuffer* keyText) {
    FDb = Connection(FPath, FReadOnly, FOptions.Vfs);
    if (keyText)
        FDb.Key(*keyText);
    if (!FDb.SchemaReadable()) {
        const std::string detail = sqlite3_errmsg(FDb.Handle());
        FDb.Close();
        throw EngineError(ErrorCode::TableDamaged, "The table " + FPath.string() +
                                                       " is damaged or is not a password table (" + detail +
                                                       ").");
    }
    ConfigureAndPrepare();
}

void Table::Impl::ConfigureAndPrepare() {
    // The rollback journal, not WAL: WAL cannot open a table in a read-only folder (it needs its -shm
    // file there), and such a table must still open read-only.
    if (!FReadOnly)
        FDb.Exec("PRAGMA journal_mode=DELETE");
    // EXTRA: a commit is the removal of the journal, and only a flush of the folder after that
    // removal makes it survive a power cut; FULL would let the journal come back and undo it.
    FDb.Exec("PRAGMA synchronous=EXTRA");
    FSchema = ReadTableSchema(FDb);
    // A table made before change stamps gets them at its first writable open; read-only, it is
    // read as it is.
    RegisterStampFunction(FDb);
    if (!FReadOnly) {
        if (!HasChangeStamps(FDb))
            AddChangeStamps(FDb);
        FStamps = std::make_unique<ChangeStamps>(FDb, FDevice, FInode, FOptions.Clock);
    }
    FSeeks = std::make_unique<CursorSeeks>(FDb.Handle(), FPath);
    FWrites = std::make_unique<RecordWrites>(FDb.Handle(), FPath, FStamps.get());
}

void Table::Impl::Disconnect() {
    FSeeks.reset();
    FWrites.reset();
    FStamps.reset();
    FDb.Close();
}

} // namespace vm::engine
