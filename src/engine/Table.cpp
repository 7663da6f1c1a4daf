#include "TableImpl.h"

#include "EngineError.h"
#include "RecordLockScope.h"
#include "RecordValues.h"
#include "RecordVersions.h"
#include "SqliteError.h"
#include "Statement.h"
#include "TableSql.h"
#include "Transaction.h"

#include <sqlite3.h>
#include <sys/stat.h>

namespace vm::engine {

namespace {

constexpr int kBulkCacheKiB = 64 * 1024;

} // namespace

Table::Table(std::unique_ptr<Impl> impl) : FImpl(std::move(impl)) {}

Table::~Table() = default;

const std::filesystem::path& Table::Path() const {
    return FImpl->FPath;
}
bool Table::ReadOnly() const {
    return FImpl->FReadOnly;
}
bool Table::Protected() const {
    return FImpl->FProtected;
}
SecretBuffer Table::Key() const {
    return SecretBuffer(FImpl->FKeyText.View());
}
const Schema& Table::TableSchema() const {
    return FImpl->FSchema;
}
int Table::TextFieldSize() const {
    return FImpl->FSchema.TextSize;
}

void Table::Impl::RequireOpen() const {
    if (!FDb.IsOpen())
        throw EngineError(ErrorCode::Storage, "The table " + FPath.string() + " is closed.");
}

void Table::Impl::RequireWritable() const {
    RequireOpen();
    if (FReadOnly)
        throw EngineError(ErrorCode::ReadOnly, "The table " + FPath.string() + " is read-only" +
                                                   (FReadOnlyReason.empty() ? ": it" : ": " + FReadOnlyReason + ". It") +
                                                   " cannot be changed.");
}

void Table::Impl::RememberFileIdentity() {
    struct stat info {};
    if (::stat(FPath.c_str(), &info) == 0) {
        FDevice = info.st_dev;
        FInode = info.st_ino;
    }
}

std::optional<Record> Table::Impl::LandOn(std::optional<Record> found) {
    if (found) {
        FPosition = IndexKey::Of(*found);
        FCurrent = found;
    }
    return found;
}

void Table::Impl::TakeLockFor(std::int32_t code) {
    if (!FLocks->TryLock(code))
        throw EngineError(ErrorCode::RecordLocked, kRecordLockedMessage);
}

std::optional<Record> Table::First() {
    FImpl->RequireOpen();
    return FImpl->LandOn(FImpl->FSeeks->First());
}

std::optional<Record> Table::Last() {
    FImpl->RequireOpen();
    return FImpl->LandOn(FImpl->FSeeks->Last());
}

std::optional<Record> Table::Next() {
    FImpl->RequireOpen();
    // Unpositioned, the cursor stands before the first record.
    if (!FImpl->FPosition)
        return FImpl->LandOn(FImpl->FSeeks->First());
    return FImpl->LandOn(FImpl->FSeeks->After(*FImpl->FPosition));
}

std::optional<Record> Table::Prior() {
    FImpl->RequireOpen();
    if (!FImpl->FPosition)
        return std::nullopt;
    return FImpl->LandOn(FImpl->FSeeks->Before(*FImpl->FPosition));
}

std::optional<Record> Table::Nearest(const std::optional<std::string>& webSite) {
    FImpl->RequireOpen();
    return FImpl->LandOn(FImpl->FSeeks->AtOrAfter(webSite));
}

std::optional<Record> Table::Refresh() {
    Impl& d = *FImpl;
    d.RequireOpen();
    d.FollowBeforeRead(*this);
    if (!d.FPosition)
        return d.LandOn(d.FSeeks->First());
    if (d.FCurrent) {
        if (auto reread = d.FSeeks->ByCode(*d.FCurrent->Code))
            return d.LandOn(std::move(reread));
    }
    // Gone: stand on whatever now holds its place in the index.
    auto atPlace = d.FSeeks->After(*d.FPosition);
    if (!atPlace)
        atPlace = d.FSeeks->Before(*d.FPosition);
    if (!atPlace) {
        d.FPosition.reset();
        d.FCurrent.reset();
    }
    return d.LandOn(std::move(atPlace));
}

const std::optional<Record>& Table::Current() const {
    return FImpl->FCurrent;
}

std::optional<Record> Table::Locate(std::int32_t code) {
    FImpl->RequireOpen();
    return FImpl->LandOn(FImpl->FSeeks->ByCode(code));
}

void Table::Insert(const Record& record) {
    Impl& d = *FImpl;
    d.RequireWritable();
    std::optional<Record> stored;
    d.WriteAtPath(*this, [&] {
        stored = StoredForm(record, d.FSchema.TextSize);
        d.FWrites->Insert(*stored);
    });
    d.LandOn(stored);
}

void Table::Modify(std::int32_t storedCode, const Record& rec) {
    Impl& d = *FImpl;
    d.RequireWritable();
    // A write respects the lock of another process editing the same record.
    RecordLockScope lock(*this, storedCode);
    std::optional<Record> stored;
    d.WriteAtPath(*this, [&] {
        stored = StoredForm(rec, d.FSchema.TextSize);
        if (!d.FWrites->Update(storedCode, *stored))
            throw EngineError(ErrorCode::NoCurrentRecord, "The record was deleted by another user.");
    });
    lock.Dismiss();
    Unlock(storedCode);
    d.LandOn(stored);
}

void Table::Delete(std::int32_t code) {
    Impl& d = *FImpl;
    d.RequireWritable();
    RecordLockScope lock(*this, code);
    d.WriteAtPath(*this, [&] { d.FWrites->Delete(code); });
    lock.Dismiss();
    Unlock(code);
    // The cursor keeps the deleted record's key, so Next and Prior start from its place.
    if (d.FCurrent && d.FCurrent->Code == code)
        d.FCurrent.reset();
}

void Table::Lock(std::int32_t code) {
    FImpl->RequireWritable();
    FImpl->TakeLockFor(code);
}

void Table::Unlock(std::int32_t code) {
    if (FImpl->FLocks)
        FImpl->FLocks->Unlock(code);
}

bool Table::HoldsLock(std::int32_t code) const {
    return FImpl->FLocks && FImpl->FLocks->Holds(code);
}

void Table::Scan(const std::function<bool(const Record&)>& visit) {
    Impl& d = *FImpl;
    d.RequireOpen();
    // In website order the rows are met all over the file: with the default cache (2 MB) most
    // pages would be read and decrypted again for every few records on them.
    d.FDb.Exec("PRAGMA cache_size=" + std::to_string(-kBulkCacheKiB));
    struct RestoreCache {
        sqlite3* Db;
        ~RestoreCache() { sqlite3_exec(Db, "PRAGMA cache_size=-2000", nullptr, nullptr, nullptr); }
    } restore{d.FDb.Handle()};
    Statement all(d.FDb.Handle(), std::string(sql::kAllInOrder), d.FPath);
    StatementUse use(all);
    while (use.Step())
        if (!visit(ReadRecord(use, d.FPath)))
            break;
}

std::optional<std::int64_t> Table::LastChanged(std::int32_t code) {
    Impl& d = *FImpl;
    d.RequireOpen();
    if (!HasChangeStamps(d.FDb))
        return std::nullopt;
    Statement versions(d.FDb.Handle(), "SELECT Versions FROM Tavik WHERE Code = ?1", d.FPath);
    StatementUse use(versions);
    use.Bind(1, code);
    if (!use.Step())
        return std::nullopt;
    const RecordVersions stamps = RecordVersions::Decode(use.Blob(0));
    if (stamps.Empty())
        return std::nullopt;
    return stamps.Latest().Time;
}

std::int64_t Table::RecordCount() {
    FImpl->RequireOpen();
    return FImpl->FWrites->Count();
}

std::optional<std::int32_t> Table::MaxCode() {
    FImpl->RequireOpen();
    return FImpl->FWrites->MaxCode();
}

std::string Table::IntegrityCheck() {
    FImpl->RequireOpen();
    Statement check(FImpl->FDb.Handle(), "PRAGMA integrity_check", FImpl->FPath);
    StatementUse use(check);
    std::string findings;
    while (use.Step()) {
        if (!findings.empty())
            findings += '\n';
        findings += use.Text(0).value_or("");
    }
    return findings;
}

void Table::InTransaction(const std::function<void()>& fn) {
    FImpl->RunTransaction(*this, fn, false);
}

void Table::InBulkTransaction(const std::function<void()>& fn) {
    FImpl->RunTransaction(*this, fn, true);
}

void Table::Impl::RunTransaction(Table& owner, const std::function<void()>& fn, bool bulk) {
    RequireWritable();
    if (!sqlite3_get_autocommit(FDb.Handle())) {
        fn(); // already inside one: the outer transaction decides
        return;
    }
    std::optional<Transaction> transaction;
    BeginAtPath(owner, transaction);
    // A bulk write touches index pages all over the file; with the default cache (2 MB) each is
    // decrypted and encrypted again many times. A bounded larger cache for the transaction's
    // length keeps memory flat in the number of records.
    FDb.Exec("PRAGMA cache_size=" + std::to_string(-kBulkCacheKiB));
    const auto restore = [&] { sqlite3_exec(FDb.Handle(), "PRAGMA cache_size=-2000", nullptr, nullptr, nullptr); };
    try {
        // Built after the rows, the index is written once in order instead of page by page at
        // random; the transaction keeps it all or nothing.
        const bool buildIndexAfter = bulk && FWrites->Count() == 0;
        if (buildIndexAfter)
            FDb.Exec("DROP INDEX WebSite");
        fn();
        if (buildIndexAfter)
            FDb.Exec(std::string(sql::kCreateIndex));
        transaction->Commit();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // A long transaction (an import) may commit into a file replaced while it ran.
    FollowAfterCommit(owner);
}

void Table::Close() {
    FImpl->Disconnect();
    FImpl->FLocks.reset();
    FImpl->FPosition.reset();
    FImpl->FCurrent.reset();
}

} // namespace vm::engine
