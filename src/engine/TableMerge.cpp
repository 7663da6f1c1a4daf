#include "TableImpl.h"

#include "EngineError.h"
#include "MemoLines.h"
#include "MergeSide.h"
#include "RecordValues.h"
#include "Statement.h"
#include "Transaction.h"

#include <algorithm>
#include <limits>
#include <sodium.h>
#include <sqlite3.h>
#include <tuple>
#include <utility>

namespace vm::engine {

namespace {

constexpr const char* kAdd = "INSERT INTO Tavik(Code, WebSite, UserName, Password, Memo, RecordId, Versions) "
                             "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr const char* kJoinVersions = "UPDATE Tavik SET RecordId = ?1, Versions = ?2 WHERE Code = ?3";
constexpr const char* kRemove = "DELETE FROM Tavik WHERE Code = ?1";
constexpr const char* kRemember =
    "INSERT OR REPLACE INTO TavikDeleted(RecordId, Code, Versions, Deleted) VALUES(?1, ?2, ?3, ?4)";
constexpr const char* kForget = "DELETE FROM TavikDeleted WHERE RecordId = ?1";
constexpr const char* kHolder =
    "SELECT coalesce(RecordId, Code), Versions, WebSite FROM Tavik WHERE Code = ?1";
constexpr const char* kMove = "UPDATE Tavik SET Code = ?1, Versions = ?2 WHERE Code = ?3";

// What one record needs: the local and the incoming row, either of which may be absent.
struct Pair {
    const MergeRow* Local = nullptr;
    const MergeRow* Incoming = nullptr;
};

std::string TimeText(std::int64_t milliseconds) {
    return milliseconds <= 0 ? "at an unknown time" : UtcTimeText(milliseconds);
}

std::string Shown(const std::optional<std::string>& value) {
    return value ? *value : "(none)";
}

// The loser of a conflict, as a line of the winner's memo.
std::string OtherVersionLine(const Record& loser, const Record& winner, const RecordVersions& loserVersions) {
    std::string line = "Other version, changed " + TimeText(loserVersions.Latest().Time) + ": website " +
                       Shown(loser.WebSite) + ", user name " + Shown(loser.UserName) + ", password " +
                       Shown(loser.Password);
    if (loser.Code != winner.Code)
        line += ", Code " + std::to_string(*loser.Code);
    if (loser.Memo != winner.Memo)
        line += ", memo " + Shown(loser.Memo);
    return line;
}

auto OrderKey(const Record& record) {
    return std::tie(record.Code, record.WebSite, record.UserName, record.Password, record.Memo);
}

// Whether a remembered deletion takes the record away: when the deleting copy had seen every change of
// it, or, where each copy changed it unseen by the other, when the deletion came later.
bool DeletionCovers(const MergeDeletion* deletion, const RecordVersions& record) {
    if (!deletion)
        return false;
    switch (RecordVersions::Compare(record, deletion->Versions)) {
    case VersionOrder::Older:
    case VersionOrder::Same: return true;
    case VersionOrder::Newer: return false;
    case VersionOrder::Apart: break;
    }
    return deletion->Versions.Latest().Time > record.Latest().Time;
}

// What a dry run writes to instead of the table: copies of its records and remembered deletions in
// temporary tables, which this connection finds before the table's own under the same names. They
// are made inside the caller's transaction on the table, so its rollback takes them away again;
// the table itself is only read.
void MakeScratchCopies(Connection& db) {
    const bool stamped = HasChangeStamps(db);
    db.Exec("CREATE TEMP TABLE Tavik(Code INTEGER PRIMARY KEY, WebSite TEXT, UserName TEXT, Password TEXT, "
            "Memo TEXT, RecordId INTEGER, Versions BLOB)");
    db.Exec(stamped
                ? "INSERT INTO temp.Tavik SELECT Code, WebSite, UserName, Password, Memo, RecordId, Versions "
                  "FROM main.Tavik"
                : "INSERT INTO temp.Tavik SELECT Code, WebSite, UserName, Password, Memo, NULL, NULL "
                  "FROM main.Tavik");
    db.Exec("CREATE TEMP TABLE TavikDeleted(RecordId INTEGER PRIMARY KEY, Code INTEGER NOT NULL, "
            "Versions BLOB, Deleted INTEGER NOT NULL)");
    if (stamped)
        db.Exec("INSERT INTO temp.TavikDeleted "
                "SELECT RecordId, Code, Versions, Deleted FROM main.TavikDeleted");
}

class Merger {
public:
    Merger(Table::Impl& local, Table::Impl& incoming, Table& table, MergeOutcome& outcome, bool dry)
        : FLocal(local), FIncoming(incoming), FTable(table), FOutcome(outcome), FDry(dry),
          FAdd(local.FDb.Handle(), kAdd, local.FPath),
          FJoinVersions(local.FDb.Handle(), kJoinVersions, local.FPath),
          FRemove(local.FDb.Handle(), kRemove, local.FPath),
          FRemember(local.FDb.Handle(), kRemember, local.FPath),
          FForget(local.FDb.Handle(), kForget, local.FPath),
          FHolder(local.FDb.Handle(), kHolder, local.FPath), FMove(local.FDb.Handle(), kMove, local.FPath) {}

    ~Merger() {
        for (const std::int32_t code : FTakenLocks)
            FTable.Unlock(code);
    }

    // `there` and `here` as read under this merge's key; `here` must be the table as it is now.
    void Run(const MergeSide& there, const MergeSide& here) {
        FNow = FLocal.FStamps ? FLocal.FStamps->Now() : SystemClockMs();
        RequireTrusted(there);
        // A table open read-only has no stamps of its own; what a dry run would stamp is never kept.
        FWriter = FLocal.FStamps ? FLocal.FStamps->Writer() : 0;

        std::vector<Pair> pairs;
        auto l = here.Rows().begin();
        auto i = there.Rows().begin();
        while (l != here.Rows().end() || i != there.Rows().end()) {
            if (i == there.Rows().end() || (l != here.Rows().end() && l->Id < i->Id))
                pairs.push_back({&*l++, nullptr});
            else if (l == here.Rows().end() || i->Id < l->Id)
                pairs.push_back({nullptr, &*i++});
            else
                pairs.push_back({&*l++, &*i++});
        }
        // Deletions first and arrivals last, so that Codes freed by the one are there for the other.
        for (const Pair& pair : pairs)
            if (pair.Local && !pair.Incoming)
                MaybeDelete(*pair.Local, here, there);
        for (const Pair& pair : pairs)
            if (pair.Local && pair.Incoming)
                Reconcile(*pair.Local, *pair.Incoming, here, there);
        WriteReplacements();
        for (const Pair& pair : pairs)
            if (!pair.Local && pair.Incoming)
                MaybeAdd(*pair.Incoming, here, there);
        for (const MergeDeletion& deletion : there.Deletions())
            RememberDeletion(deletion, here);
        FOutcome.CollapseMoves();
    }

private:
    // Checked before anything is written, so that a refused copy leaves the table as it was.
    void RequireTrusted(const MergeSide& there) const {
        const std::int64_t limit = FNow + kFutureStampToleranceMs;
        const auto future = [&](const RecordVersions& versions, std::int64_t also) {
            std::int64_t latest = also;
            for (const VersionEntry& entry : versions.Entries())
                latest = std::max(latest, entry.Time);
            return latest > limit ? latest : 0;
        };
        const MergeRow* previous = nullptr;
        for (const MergeRow& row : there.Rows()) {
            if (const std::int64_t at = future(there.VersionsOf(row), 0))
                Refuse("its record " + std::to_string(row.Code) + " is dated " + TimeText(at) +
                       ", more than a day ahead of this machine's clock");
            if (previous && previous->Id == row.Id)
                Refuse("its records " + std::to_string(previous->Code) + " and " + std::to_string(row.Code) +
                       " claim one identity");
            if (there.DeletionOf(row.Id))
                Refuse("its record " + std::to_string(row.Code) + " is both present and deleted");
            previous = &row;
        }
        for (const MergeDeletion& deletion : there.Deletions())
            if (const std::int64_t at = future(deletion.Versions, deletion.Time))
                Refuse("its deletion of record " + std::to_string(deletion.Code) + " is dated " + TimeText(at) +
                       ", more than a day ahead of this machine's clock");
    }

    [[noreturn]] void Refuse(const std::string& why) const {
        throw EngineError(ErrorCode::UntrustedCopy, "The copy " + FIncoming.FPath.string() + " cannot be trusted: " +
                                                        why + ". Nothing of it was merged.");
    }

    void MaybeDelete(const MergeRow& local, const MergeSide& here, const MergeSide& there) {
        const MergeDeletion* deletion = there.DeletionOf(local.Id);
        if (!DeletionCovers(deletion, here.VersionsOf(local)))
            return; // changed here after the other copy deleted it: it stays
        TakeLock(local.Code);
        StatementUse remove(FRemove);
        remove.Bind(1, std::int64_t{local.Code});
        remove.Step();
        Remember(*deletion);
        ++FOutcome.Deleted;
    }

    void Reconcile(const MergeRow& local, const MergeRow& incoming, const MergeSide& here, const MergeSide& there) {
        const RecordVersions mine = here.VersionsOf(local);
        const RecordVersions theirs = there.VersionsOf(incoming);
        if (local.Digest == incoming.Digest) {
            // The same record: only the versions learn what the other copy saw.
            const RecordVersions joined = RecordVersions::Joined(mine, theirs);
            if (joined != mine) {
                StatementUse join(FJoinVersions);
                const std::string encoded = joined.Encode();
                join.Bind(1, local.Id).BindBlob(2, encoded).Bind(3, std::int64_t{local.Code});
                join.Step();
                ++FOutcome.HistoryJoined;
            }
            return;
        }
        const VersionOrder order = RecordVersions::Compare(mine, theirs);
        if (order == VersionOrder::Newer)
            return; // this copy has seen every change of the other
        const Record here_ = LocalRecord(local.Code);
        const Record there_ = IncomingRecord(incoming.Code);
        if (order == VersionOrder::Apart) {
            // Changed apart, but on one side only by the rules moving it off a Code (CodeFor): that
            // side holds no change of a person the other lacks, so the other's fields are the
            // record, with both sides' versions; where its Code is taken, CodeFor moves it again.
            const VersionOrder people = RecordVersions::Compare(mine.MadeByPeople(), theirs.MadeByPeople());
            if (people != VersionOrder::Apart) {
                const bool takeTheirs = people == VersionOrder::Older;
                Write(local, Storable(takeTheirs ? there_ : here_), RecordVersions::Joined(mine, theirs),
                      false);
                if (takeTheirs)
                    ++FOutcome.Updated;
                return;
            }
        }
        if (order == VersionOrder::Older) {
            Write(local, Storable(there_), theirs, false);
            ++FOutcome.Updated;
            return;
        }
        if (order == VersionOrder::Same && !mine.Empty()) {
            // Both copies settled the same changes and wrote them down differently (the memo lines
            // of a conflict of three, settled in another order): each holds every change, so one of
            // them is kept, the same one on every copy, and nothing new is made that would have to
            // be settled again.
            if (OrderKey(there_) > OrderKey(here_)) {
                Write(local, Storable(there_), theirs, false);
                ++FOutcome.Updated;
            }
            return;
        }
        // Changed in both: the later change wins, the other is kept in its memo. The result is the
        // same on every copy that settles these two versions, and its versions join both, so copies
        // settling it apart agree instead of making new conflicts of their settlements. Records
        // without versions (tables older than change stamps) have nothing to join: the settlement
        // is then this copy's change.
        const VersionEntry a = mine.MadeByPeople().Latest();
        const VersionEntry b = theirs.MadeByPeople().Latest();
        const bool incomingWins = std::tie(b.Time, b.Writer) != std::tie(a.Time, a.Writer)
                                      ? std::tie(b.Time, b.Writer) > std::tie(a.Time, a.Writer)
                                      : OrderKey(there_) > OrderKey(here_);
        Record result = incomingWins ? there_ : here_;
        AppendMemoLine(result.Memo, incomingWins ? OtherVersionLine(here_, there_, mine)
                                                 : OtherVersionLine(there_, here_, theirs));
        RecordVersions joined = RecordVersions::Joined(mine, theirs);
        const bool raised = joined.Empty();
        Write(local, Storable(result), std::move(joined), raised);
        if (incomingWins)
            ++FOutcome.Updated;
        ++FOutcome.ConflictsKept;
    }

    void MaybeAdd(const MergeRow& incoming, const MergeSide& here, const MergeSide& there) {
        const RecordVersions theirs = there.VersionsOf(incoming);
        const MergeDeletion* deletion = here.DeletionOf(incoming.Id);
        if (DeletionCovers(deletion, theirs))
            return; // deleted here after its last change there
        Record record = Storable(IncomingRecord(incoming.Code));
        RecordVersions versions = theirs;
        record.Code = CodeFor(record, incoming.Id, versions, false);
        StatementUse add(FAdd);
        BindRecord(add, record);
        const std::string encoded = versions.Encode();
        add.Bind(6, incoming.Id).BindBlob(7, encoded);
        add.Step();
        if (deletion) {
            StatementUse forget(FForget);
            forget.Bind(1, incoming.Id);
            forget.Step();
        }
        ++FOutcome.Added;
    }

    void RememberDeletion(const MergeDeletion& deletion, const MergeSide& here) {
        const auto& rows = here.Rows();
        const auto at = std::lower_bound(rows.begin(), rows.end(), deletion.Id,
                                         [](const MergeRow& row, std::int64_t id) { return row.Id < id; });
        if (at != rows.end() && at->Id == deletion.Id)
            return; // alive here: decided above
        MergeDeletion joined = deletion;
        if (const MergeDeletion* known = here.DeletionOf(deletion.Id)) {
            joined.Versions = RecordVersions::Joined(known->Versions, deletion.Versions);
            joined.Time = std::max(known->Time, deletion.Time);
            if (joined.Versions == known->Versions && joined.Time == known->Time)
                return;
        }
        Remember(joined);
        ++FOutcome.HistoryJoined;
    }

    // The merged form of a record that is here; `raised`: this merge made a new version of it.
    void Write(const MergeRow& local, Record record, RecordVersions versions, bool raised) {
        if (raised)
            versions.Raise(FWriter, FNow);
        TakeLock(local.Code);
        FReplacements.push_back({local, std::move(record), std::move(versions)});
    }

    // All replaced records leave before any comes back, so that a record moving to a Code another
    // one is leaving in this merge finds it free, as it is in the copy the change came from.
    void WriteReplacements() {
        for (const Replacement& replacement : FReplacements) {
            StatementUse remove(FRemove);
            remove.Bind(1, std::int64_t{replacement.Local.Code});
            remove.Step();
        }
        for (Replacement& replacement : FReplacements) {
            Record& record = replacement.Merged;
            record.Code = CodeFor(record, replacement.Local.Id, replacement.Versions, true);
            StatementUse add(FAdd);
            BindRecord(add, record);
            const std::string encoded = replacement.Versions.Encode();
            add.Bind(6, replacement.Local.Id).BindBlob(7, encoded);
            add.Step();
        }
        FReplacements.clear();
    }

    // The Code of `record` (identity `id`, arriving from the other copy or replaced here). Two
    // copies may each give one Code to a record of their own. The rule, applied alike on every copy
    // whatever the order in which copies meet, so that all end with the same Code for each record:
    //  - Of two records claiming one Code, a record a person gave that Code keeps it against one the
    //    rule moved there; between two of the same kind, the lower identity keeps it.
    //  - The other moves up one Code at a time to the first Code it keeps, every step a change of
    //    the rule writer (RecordVersions::RaiseByRule), so its versions count the steps from the
    //    Code a person gave it: a copy that saw more of the records in its way has moved it further,
    //    its versions are the newer, and the others take its Code.
    // Identities never change and a person's Code is never taken by a moved record, so what one
    // merge settles no later merge undoes; a change a person made meanwhile wins over a move
    // without a conflict (Reconcile). Every move is reported with the record's website, so the
    // user learns the new Code.
    std::int32_t CodeFor(const Record& record, std::int64_t id, RecordVersions& versions, bool here) {
        const std::int32_t wanted = *record.Code;
        const std::int32_t code = Settle(id, versions, wanted);
        if (code != wanted)
            FOutcome.Renumbered.push_back({wanted, code, record.WebSite.value_or(""), here, id});
        return code;
    }

    // The first Code from `code` up that the record keeps, moving aside any record it keeps it against.
    std::int32_t Settle(std::int64_t id, RecordVersions& versions, std::int32_t code) {
        for (;;) {
            std::int64_t holderId = 0;
            RecordVersions holderVersions;
            std::string holderSite;
            {
                StatementUse holder(FHolder);
                holder.Bind(1, std::int64_t{code});
                if (!holder.Step() || holder.Integer(0) == id)
                    return code;
                holderId = holder.Integer(0);
                holderVersions = RecordVersions::Decode(holder.Blob(1));
                holderSite = holder.Text(2).value_or("");
            }
            if (Keeps(id, versions, holderId, holderVersions)) {
                TakeLock(code);
                holderVersions.RaiseByRule();
                const std::int32_t to = Settle(holderId, holderVersions, NextCode(code));
                StatementUse move(FMove);
                const std::string encoded = holderVersions.Encode();
                move.Bind(1, std::int64_t{to}).BindBlob(2, encoded).Bind(3, std::int64_t{code});
                move.Step();
                FOutcome.Renumbered.push_back({code, to, std::move(holderSite), true, holderId});
                return code;
            }
            versions.RaiseByRule();
            code = NextCode(code);
        }
    }

    static bool MovedByRule(const RecordVersions& versions) {
        return !versions.Empty() && versions.Latest().Writer == kRuleWriter;
    }

    // Whether record `a` keeps a Code that record `b` claims too.
    static bool Keeps(std::int64_t a, const RecordVersions& aVersions, std::int64_t b,
                      const RecordVersions& bVersions) {
        const bool aMoved = MovedByRule(aVersions);
        const bool bMoved = MovedByRule(bVersions);
        return aMoved != bMoved ? !aMoved : a < b;
    }

    static std::int32_t NextCode(std::int32_t code) {
        if (code == std::numeric_limits<std::int32_t>::max())
            throw EngineError(ErrorCode::InvalidValue, "No free Code is left above " + std::to_string(code) +
                                                           " for a record both copies numbered alike.");
        return code + 1;
    }

    void Remember(const MergeDeletion& deletion) {
        StatementUse remember(FRemember);
        const std::string encoded = deletion.Versions.Encode();
        remember.Bind(1, deletion.Id).Bind(2, std::int64_t{deletion.Code}).BindBlob(3, encoded).Bind(4, deletion.Time);
        remember.Step();
    }

    void TakeLock(std::int32_t code) {
        // A dry run changes no record, so it holds none back from another program.
        if (FDry || FTable.HoldsLock(code))
            return;
        if (!FLocal.FLocks->TryLock(code))
            throw EngineError(ErrorCode::RecordLocked,
                              "Record " + std::to_string(code) +
                                  " is being edited in another program, so nothing was merged. Finish or "
                                  "cancel that edit, then merge again.");
        FTakenLocks.push_back(code);
    }

    // A record of the other copy this table cannot hold (a NUL, text that is not UTF-8 or longer
    // than this table's fields, another program's writing) stops the merge with its Code and the
    // copy's name, rather than arriving cut.
    Record Storable(const Record& record) const {
        try {
            return StoredForm(record, FLocal.FSchema.TextSize);
        } catch (const EngineError& error) {
            if (error.Code() != ErrorCode::InvalidValue)
                throw;
            const bool tooLong = std::string_view(error.what()).find("holds at most") != std::string_view::npos;
            throw EngineError(error.Code(), "Record " + std::to_string(*record.Code) + " of " +
                                                FIncoming.FPath.string() + ": " + error.what() +
                                                (tooLong ? " Widen this table to take it." : "") +
                                                " Nothing was merged.");
        }
    }

    Record LocalRecord(std::int32_t code) { return Required(FLocal.FSeeks->ByCode(code), FLocal); }
    Record IncomingRecord(std::int32_t code) { return Required(FIncoming.FSeeks->ByCode(code), FIncoming); }

    static Record Required(std::optional<Record> record, const Table::Impl& side) {
        if (!record)
            throw EngineError(ErrorCode::Storage, "The table " + side.FPath.string() + " changed during the merge.");
        return *record;
    }

    Table::Impl& FLocal;
    Table::Impl& FIncoming;
    Table& FTable;
    MergeOutcome& FOutcome;
    const bool FDry;
    std::int64_t FWriter = 0;
    std::int64_t FNow = 0;
    struct Replacement {
        MergeRow Local;
        Record Merged;
        RecordVersions Versions;
    };
    std::vector<Replacement> FReplacements;
    std::vector<std::int32_t> FTakenLocks;
    Statement FAdd;
    Statement FJoinVersions;
    Statement FRemove;
    Statement FRemember;
    Statement FForget;
    Statement FHolder;
    Statement FMove;
};

// Changes whenever another connection commits to this connection's file (PRAGMA data_version).
std::int64_t DataVersion(Connection& db) {
    Statement pragma(db.Handle(), "PRAGMA data_version", db.File());
    StatementUse use(pragma);
    use.Step();
    return use.Integer(0);
}

MergeDigestKey NewDigestKey() {
    MergeDigestKey key{};
    randombytes_buf(key.data(), key.size());
    return key;
}

} // namespace

MergeOutcome Table::MergeFrom(Table& other, bool dry, const MergeRules& rules) {
    Impl& d = *FImpl;
    if (dry)
        d.RequireOpen();
    else
        d.RequireWritable();
    other.FImpl->RequireOpen();
    if (!sqlite3_get_autocommit(d.FDb.Handle()))
        throw EngineError(ErrorCode::Storage, "A merge cannot run inside another transaction.");
    const MergeDigestKey key = NewDigestKey();
    std::optional<MergeSide> there;
    std::optional<MergeSide> here;
    std::int64_t thereVersion = 0;
    std::int64_t hereVersion = 0;
    const std::pair<dev_t, ino_t> hereFile{d.FDevice, d.FInode};
    if (!dry) {
        // Both copies are read before this table's write lock is taken: at a million records that
        // takes seconds, in which the window's posts would wait, or be refused as busy. What either
        // copy held is kept only if no other program committed to it meanwhile.
        {
            Transaction peek(other.FImpl->FDb, Transaction::Lock::Deferred);
            there.emplace(MergeSide::Read(other.FImpl->FDb, key));
            thereVersion = DataVersion(other.FImpl->FDb);
            peek.Rollback();
        }
        Transaction look(d.FDb, Transaction::Lock::Deferred);
        here.emplace(MergeSide::Read(d.FDb, key));
        hereVersion = DataVersion(d.FDb);
        look.Rollback();
        if (d.FOptions.BetweenMergeReadAndWrite)
            d.FOptions.BetweenMergeReadAndWrite();
    }
    // A real merge keeps this table from other writers until the end, in the file at the table's
    // path (followed first if another program put a new one there); a dry run only reads it, its
    // scratch copies in memory, so no temporary file lies beside anything.
    std::optional<Transaction> write;
    if (dry) {
        d.FDb.Exec("PRAGMA temp_store=MEMORY");
        write.emplace(d.FDb, Transaction::Lock::Deferred);
    } else {
        d.BeginAtPath(*this, write);
    }
    if (other.FImpl->FDevice == d.FDevice && other.FImpl->FInode == d.FInode)
        return {}; // a copy merged into itself
    if (d.FProtected && !other.FImpl->FProtected && !rules.AllowUnprotected)
        throw EngineError(ErrorCode::UntrustedCopy,
                          "The copy " + other.FImpl->FPath.string() +
                              " is not protected by a password, so anyone who could write to it may have "
                              "changed it. Nothing of it was merged into the protected table " +
                              d.FPath.string() + ".");
    MergeOutcome outcome;
    {
        // The other copy reads as one state from here to the end.
        Transaction read(other.FImpl->FDb, Transaction::Lock::Deferred);
        if (dry)
            MakeScratchCopies(d.FDb);
        if (!there || DataVersion(other.FImpl->FDb) != thereVersion)
            there.emplace(MergeSide::Read(other.FImpl->FDb, key));
        if (!here || hereFile != std::pair<dev_t, ino_t>{d.FDevice, d.FInode} || DataVersion(d.FDb) != hereVersion)
            here.emplace(MergeSide::Read(d.FDb, key));
        Merger merger(d, *other.FImpl, *this, outcome, dry);
        merger.Run(*there, *here);
    }
    if (dry) {
        write->Rollback();
        return outcome;
    }
    write->Commit();
    d.FollowAfterCommit(*this);
    return outcome;
}

void MergeReplacedFile(Table::Impl& into, Table::Impl& from, Table& owner) {
    MergeOutcome outcome;
    const MergeDigestKey key = NewDigestKey();
    Transaction write(into.FDb);
    {
        Transaction read(from.FDb, Transaction::Lock::Deferred);
        const MergeSide there = MergeSide::Read(from.FDb, key);
        const MergeSide here = MergeSide::Read(into.FDb, key);
        Merger merger(into, from, owner, outcome, false);
        merger.Run(there, here);
    }
    write.Commit();
}

} // namespace vm::engine
