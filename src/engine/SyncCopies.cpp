/*
 * Binds a Table to a synced folder and keeps it in step with the other copies' files there, with
 * the remembered SyncState file beside the table as shared memory between calls. Candidates lists
 * the other copies' files and any conflict copies. FoldIn loads the state, passes each candidate
 * to FoldOne, then saves the state if it changed. FoldOne opens the copy under the table's key,
 * checks the identity it claims, merges it whole and records the outcome. Publish writes this
 * copy's own file only when the table or that file moved since the stamps saved last time. Status
 * and Forget read the same state, and Forget also rewrites it.
 */
#include "SyncCopies.h"

#include "ChangeStamps.h"
#include "EngineError.h"
#include "SyncState.h"
#include "TableFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sodium.h>
#include <unistd.h>

namespace vm::engine {

namespace {

// Sixteen lowercase hex characters, which is eight random bytes in NewSyncCopyIdentity.
constexpr std::size_t kCopyIdentityLength = 16;
constexpr const char* kCopyFileExtension = ".DB";
// How old, in milliseconds, the table's modification time must be before Publish trusts its stamp.
constexpr std::int64_t kSettledMs = 100;

// Only lowercase hex passes, matching what Hex produces; "0123456789ABCDEF" is refused.
bool IsHexIdentity(std::string_view text) {
    return text.size() == kCopyIdentityLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Each byte becomes two digits, high nibble first: 0x3A gives "3a".
std::string Hex(const unsigned char* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0xF]);
    }
    return text;
}

// Truncates to whole milliseconds; a missing file reads as 0.
std::int64_t MillisecondsOf(const std::optional<FileStamp>& stamp) {
    return stamp ? stamp->ModifiedNs / 1000000 : 0;
}

} // namespace

// Several damage codes share one phrase, and Storage or any unlisted code reads "could not be
// read".
std::string CopyProblemSummary(ErrorCode code) {
    switch (code) {
    case ErrorCode::WrongPassword:
        return "is under another password";
    case ErrorCode::UntrustedCopy:
        return "cannot be trusted";
    case ErrorCode::TableDamaged:
    case ErrorCode::FieldMissing:
    case ErrorCode::IndexMissing:
    case ErrorCode::ParadoxTable:
        return "is damaged or not a password table";
    case ErrorCode::RecordLocked:
        return "waits for a record being edited";
    case ErrorCode::InvalidValue:
        return "holds a record this table cannot take";
    case ErrorCode::Storage:
        return "could not be read";
    default:
        return "could not be read";
    }
}

// For example, copy "0123456789abcdef" gives "Tavik.0123456789abcdef.DB".
std::string SyncCopyFileName(const std::string& copy) {
    return "Tavik." + copy + kCopyFileExtension;
}

std::string NewSyncCopyIdentity() {
    unsigned char bytes[kCopyIdentityLength / 2];
    randombytes_buf(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

// The length is checked first: 6 + 16 + 3 = 25 characters. Then come the prefix and the
// case-sensitive ".DB" end, then the hex test, so "Tavik.0123456789abcdef.db" is refused.
std::optional<std::string> CopyOfFileName(const std::string& name) {
    const std::string_view prefix = "Tavik.";
    if (name.size() != prefix.size() + kCopyIdentityLength + std::strlen(kCopyFileExtension) ||
        name.compare(0, prefix.size(), prefix) != 0 || !EndsWith(name, kCopyFileExtension))
        return std::nullopt;
    const std::string copy = name.substr(prefix.size(), kCopyIdentityLength);
    return IsHexIdentity(copy) ? std::optional<std::string>(copy) : std::nullopt;
}

// The stem is compared as a prefix only, and either marker may appear anywhere in the name. The
// ".DB" end is case-sensitive here too.
bool IsConflictCopyName(const std::string& name, const std::string& stem) {
    // Syncthing's "x.sync-conflict-DATE-TIME-DEVICE.ext", Nextcloud's and ownCloud's "x (conflicted
    // copy DATE).ext", Dropbox's "x (Name's conflicted copy DATE).ext".
    return name.compare(0, stem.size(), stem) == 0 && EndsWith(name, kCopyFileExtension) &&
           (name.find(".sync-conflict-") != std::string::npos ||
            name.find("conflicted copy") != std::string::npos);
}

std::string ThisMachineName() {
    // The buffer is zeroed and gethostname gets one byte less than its size, so a truncated name
    // still ends in a NUL; a failure or an empty name falls back to the default.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "this machine";
    return name;
}

// Refusing a missing or non-hex identity here means OwnFile always yields a name that
// CopyOfFileName accepts.
SyncCopies::SyncCopies(Table& table, std::filesystem::path dir) : FTable(table), FDir(std::move(dir)) {
    std::optional<SyncIdentity> identity = table.SyncCopy();
    if (!identity || !IsHexIdentity(identity->Copy))
        throw EngineError(ErrorCode::InvalidValue, "The table " + table.Path().string() +
                                                       " has no copy identity for a synced folder.");
    FIdentity = *identity;
}

std::filesystem::path SyncCopies::OwnFile() const {
    return FDir / SyncCopyFileName(FIdentity.Copy);
}

// Returns "none" for an unprotected table, else the hex of the file salt read from the table file.
// FoldIn compares this tag with the remembered one to notice a new key.
std::string SyncCopies::KeyTag() const {
    if (!FTable.Protected())
        return "none";
    const TableFileInfo info = InspectTableFile(FTable.Path());
    return Hex(info.FileSalt.data(), info.FileSalt.size());
}

// Scans the synced folder for copy files and conflict copies, then scans the table's own folder
// for conflict copies only. The result is sorted by Key, the full path text, so fold-ins run in a
// stable order.
std::vector<SyncCopies::Candidate> SyncCopies::Candidates() const {
    std::vector<Candidate> found;
    const std::string stem = FTable.Path().stem().string();
    const auto scan = [&](const std::filesystem::path& folder, bool copies) {
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            // Names in the table's folder are never read as copy files, only as possible conflict
            // copies.
            const std::optional<std::string> copy = copies ? CopyOfFileName(name) : std::nullopt;
            const bool conflict = IsConflictCopyName(name, stem);
            // Skips names that are neither a copy file nor a conflict copy, and skips this copy's
            // own file. A conflict copy of any file is kept, and it gets no Copy.
            if ((!copy || *copy == FIdentity.Copy) && !conflict)
                continue;
            if (!StampOf(it->path()))
                continue; // links, folders and files gone meanwhile
            found.push_back(
                Candidate{it->path(), it->path().string(), conflict ? std::nullopt : copy, conflict});
        }
    };
    scan(FDir, true);
    // Skips the second scan when both folders are the same, so no file is listed twice. If
    // equivalence cannot be decided, the error makes it false and the scan runs.
    std::error_code error;
    if (!std::filesystem::equivalent(FDir, FTable.Path().parent_path(), error))
        scan(FTable.Path().parent_path(), false);
    std::sort(found.begin(), found.end(),
              [](const Candidate& a, const Candidate& b) { return a.Key < b.Key; });
    return found;
}

// A read-only table returns an empty report and leaves the state file untouched.
FoldInReport SyncCopies::FoldIn() {
    FoldInReport report;
    if (FTable.ReadOnly())
        return report;
    SyncState state = SyncState::Load(FTable.Path());
    // The state as loaded is kept so that the save below can be skipped.
    const SyncState loaded = state;
    const std::string tag = KeyTag();
    // With a new key, copies refused under the old one may now open, so every Tried stamp is
    // cleared and each copy is retried.
    if (state.KeyTag != tag) {
        for (SyncCopyRecord& copy : state.Copies)
            copy.Tried.reset();
        state.KeyTag = tag;
    }
    // Each call may add or update an entry in state, and may drop one for a removed conflict copy.
    for (const Candidate& candidate : Candidates())
        FoldOne(candidate, state, report);
    // Copies whose files are gone are forgotten, unless they are still to be reported.
    std::erase_if(state.Copies, [](const SyncCopyRecord& copy) { return !StampOf(copy.File); });
    // Written (durably) only when it changed: a fold-in that finds every file as it was costs
    // next to nothing beyond the open.
    if (!(state == loaded))
        state.Save(FTable.Path());
    return report;
}

// A file whose stamp equals its remembered Tried stamp is skipped. If it was refused, it is
// reported again from the remembered problem; if it was folded, nothing is reported. A vanished
// file has no stamp, so it is always tried again.
void SyncCopies::FoldOne(const Candidate& candidate, SyncState& state, FoldInReport& report) {
    const std::optional<FileStamp> stamp = StampOf(candidate.Path);
    // Creates the record with an empty Tried stamp the first time a key is seen.
    SyncCopyRecord& entry = state.Entry(candidate.Key);
    if (entry.Tried && stamp && *entry.Tried == *stamp) {
        if (!entry.Folded)
            report.Refused.push_back(SyncCopyStatus{candidate.Path.filename().string(),
                                                    candidate.Copy.value_or(""), entry.Machine, false,
                                                    candidate.ConflictCopy, true, MillisecondsOf(stamp),
                                                    false, static_cast<ErrorCode>(entry.Problem), entry.Why});
        return;
    }
    try {
        {
            const std::unique_ptr<Table> copy = FTable.OpenCopyUnderSameKey(candidate.Path);
            const std::optional<SyncIdentity> claimed = copy->SyncCopy();
            // A conflict copy's name carries no identity, so only named copy files are checked
            // against the identity they claim.
            if (!candidate.ConflictCopy) {
                if (!claimed)
                    throw EngineError(ErrorCode::UntrustedCopy,
                                      "The copy " + candidate.Path.string() +
                                          " names no copy identity, so no copy of this "
                                          "table wrote it.");
                // For example, a file named for another identity that claims this table's own
                // identity is refused and flagged "(this table's own)".
                if (claimed->Copy != *candidate.Copy)
                    throw EngineError(ErrorCode::UntrustedCopy,
                                      "The copy " + candidate.Path.string() + " claims to be the copy " +
                                          claimed->Copy +
                                          (claimed->Copy == FIdentity.Copy ? " (this table's own)" : "") +
                                          ", not the one its name says; identities clash.");
                // The machine name is taken only from a copy that passed the identity check.
                entry.Machine = claimed->Machine;
            }
            // The outcomes of the copies are summed into one report.
            report.Merged.Add(FTable.MergeFrom(*copy, false));
        }
        // This is the stamp taken before the copy was opened, so a file rewritten during the merge
        // no longer matches it and is tried again at the next fold-in.
        entry.Tried = stamp;
        entry.Folded = true;
        entry.Problem = 0;
        entry.Why.clear();
        if (candidate.ConflictCopy) {
            // Merged whole: what it held is in the table now, so the sync tool's leftover can go.
            if (::unlink(candidate.Path.c_str()) == 0) {
                report.Removed.push_back(candidate.Path.string());
                state.Drop(candidate.Key);
            }
        }
    } catch (const EngineError& error) {
        // A record being edited is waited for: the copy is tried again at the next fold-in.
        entry.Tried = error.Code() == ErrorCode::RecordLocked ? std::nullopt : stamp;
        entry.Folded = false;
        entry.Problem = error.NativeCode();
        entry.Why = error.what();
        report.Refused.push_back(SyncCopyStatus{
            candidate.Path.filename().string(), candidate.Copy.value_or(""), entry.Machine, false,
            candidate.ConflictCopy, true, MillisecondsOf(stamp), false, error.Code(), entry.Why});
    }
}

namespace {
// Counts the publishes in progress on all threads; only Publish changes it.
std::atomic<int> gPublishing{0};
} // namespace

int SyncCopies::PublishingNow() {
    return gPublishing.load();
}

// Done decrements the counter on every exit, including an exception thrown by PublishTo or Save.
bool SyncCopies::Publish(bool always) {
    if (FTable.ReadOnly())
        return false;
    ++gPublishing;
    struct Done {
        ~Done() { --gPublishing; }
    } done;
    SyncState state = SyncState::Load(FTable.Path());
    // Taken before the copy: a change committed while it is made shows as a change next time.
    const std::optional<FileStamp> table = StampOf(FTable.Path());
    const std::filesystem::path own = OwnFile();
    // Nothing is written when the table still matches PublishedFrom and the own file still matches
    // PublishedFile. A table change, or an own file removed or altered by the sync tool, forces a
    // write.
    if (!always && table && state.PublishedFrom == table && state.PublishedFile &&
        StampOf(own) == state.PublishedFile)
        return false;
    FTable.PublishTo(own);
    // A file's time moves in coarse steps: a change committed within one step of the last one before
    // the stamp was taken would keep its time, so a stamp that recent proves nothing and the next
    // publish writes the file again.
    const bool settled = table && SystemClockMs() - table->ModifiedNs / 1000000 > kSettledMs;
    // For example, a table modified 50 ms ago fails the 100 ms test. PublishedFrom is cleared, so
    // the check above fails next time and the file is written again.
    state.PublishedFrom = settled ? table : std::nullopt;
    // Stamped after the write, so any later change to the file by someone else shows at the next
    // publish.
    state.PublishedFile = StampOf(own);
    state.Save(FTable.Path());
    return true;
}

// The own file comes first: Present if it exists, and Folded if it is still as last published.
// Problem is left empty for every entry here, and only Why carries a refusal.
std::vector<SyncCopyStatus> SyncCopies::Status() {
    SyncState state = SyncState::Load(FTable.Path());
    std::vector<SyncCopyStatus> all;
    const std::optional<FileStamp> own = StampOf(OwnFile());
    all.push_back(SyncCopyStatus{OwnFile().filename().string(),
                                 FIdentity.Copy,
                                 FIdentity.Machine,
                                 true,
                                 false,
                                 own.has_value(),
                                 MillisecondsOf(own),
                                 own && own == state.PublishedFile,
                                 std::nullopt,
                                 {}});
    for (const Candidate& candidate : Candidates()) {
        const std::optional<FileStamp> stamp = StampOf(candidate.Path);
        SyncCopyStatus status{candidate.Path.filename().string(),
                              candidate.Copy.value_or(""),
                              {},
                              false,
                              candidate.ConflictCopy,
                              true,
                              MillisecondsOf(stamp),
                              false,
                              std::nullopt,
                              {}};
        if (const SyncCopyRecord* entry = state.Find(candidate.Key)) {
            status.Machine = entry->Machine;
            // The remembered outcome counts only while the file's stamp still equals the version
            // last tried.
            const bool current = entry->Tried && entry->Tried == stamp;
            status.Folded = current && entry->Folded;
            status.Why = current ? entry->Why : "changed since it was last folded in";
        } else {
            status.Why = "not folded in yet";
        }
        all.push_back(status);
    }
    return all;
}

// Conflict copies are never matched. A name matches a copy's identity, its file name, or the
// machine name remembered for it.
std::string SyncCopies::Forget(const std::string& name) {
    std::vector<Candidate> matches;
    SyncState state = SyncState::Load(FTable.Path());
    for (const Candidate& candidate : Candidates()) {
        if (candidate.ConflictCopy)
            continue;
        const SyncCopyRecord* entry = state.Find(candidate.Key);
        if (candidate.Copy == name || candidate.Path.filename() == name || (entry && entry->Machine == name))
            matches.push_back(candidate);
    }
    // The own copy's names are checked only when nothing else matched, so a machine name shared
    // with another copy selects that copy.
    if (matches.empty() &&
        (name == FIdentity.Copy || name == OwnFile().filename().string() || name == FIdentity.Machine))
        throw EngineError(ErrorCode::InvalidValue,
                          "The copy " + name + " is this table's own; 'sync --off' stops syncing it.");
    if (matches.empty())
        throw EngineError(ErrorCode::InvalidValue, "No copy in " + FDir.string() + " is named " + name + ".");
    if (matches.size() > 1)
        throw EngineError(ErrorCode::InvalidValue, "More than one copy in " + FDir.string() + " is named " +
                                                       name + "; name it by its copy identity.");
    const Candidate& gone = matches.front();
    // A file already gone counts as removed, and its record is still dropped.
    if (::unlink(gone.Path.c_str()) != 0 && errno != ENOENT)
        throw EngineError(ErrorCode::Storage,
                          "Could not remove " + gone.Path.string() + ": " + std::strerror(errno) + ".");
    state.Drop(gone.Key);
    state.Save(FTable.Path());
    return gone.Path.string();
}

} // namespace vm::engine
