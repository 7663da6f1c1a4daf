#pragma once
// A table kept in step with its copies on other machines through a folder a sync tool shares. The
// folder holds one file per copy, "Tavik.<copy>.DB", a whole copy of that machine's table under the
// same key, written only by that copy; every copy folds the others' files in with the merge rules.
// Conflict copies a sync tool made of the table or of a copy file are folded in and removed.

#include "EngineError.h"
#include "Table.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vm::engine {

struct SyncState;

// Why a copy was not folded in, in a few words that follow its name ("is under another password").
std::string CopyProblemSummary(ErrorCode code);

struct SyncCopyStatus {
    std::string File;    // the file's name
    std::string Copy;    // its copy identity (from the file's name; empty for a conflict copy)
    std::string Machine; // empty when the copy could never be read
    bool Own = false;    // this table's own file
    bool ConflictCopy = false;
    bool Present = false;       // the file is there
    std::int64_t ChangedMs = 0; // the file's last modification
    bool Folded = false;        // its current version is folded in
    std::optional<ErrorCode> Problem;
    std::string Why; // the message of the refusal
};

struct FoldInReport {
    MergeOutcome Merged; // summed over every copy folded in
    std::vector<SyncCopyStatus> Refused;
    std::vector<std::string> Removed; // conflict copies folded in and removed
};

// The name of a copy's file and a fresh copy identity.
std::string SyncCopyFileName(const std::string& copy);
std::string NewSyncCopyIdentity();
// The copy identity a file name carries; std::nullopt for any other name.
std::optional<std::string> CopyOfFileName(const std::string& name);
// Whether a name is a sync tool's conflict copy of the table named `stem` ("Tavik").
bool IsConflictCopyName(const std::string& name, const std::string& stem);
// This machine's host name, the default machine name of a copy.
std::string ThisMachineName();

class SyncCopies {
public:
    // `table` must have its copy identity (Table::SetSyncCopy).
    SyncCopies(Table& table, std::filesystem::path dir);

    // Folds in every other copy's file (and every conflict copy) that changed since it was last
    // tried. A copy that is not under the table's key, breaks a merge rule or cannot be read is left
    // as it is and reported; the table changes only by whole merges.
    FoldInReport FoldIn();
    // Writes this copy's file when the table changed since it was last written (or `always`).
    // False when nothing needed writing.
    bool Publish(bool always = false);
    // How many publishes this process runs at this moment, on any thread (for measurements).
    static int PublishingNow();
    // Every file of the folder and every conflict copy beside the table, this copy's own first.
    std::vector<SyncCopyStatus> Status();
    // Removes the file of a retired copy (named by identity, file name or machine name) and what is
    // remembered of it; ErrorCode::InvalidValue when no copy or more than one has that name.
    std::string Forget(const std::string& name);

    const std::filesystem::path& Dir() const { return FDir; }
    std::filesystem::path OwnFile() const;

private:
    struct Candidate {
        std::filesystem::path Path;
        std::string Key; // its name in the remembered state
        std::optional<std::string> Copy;
        bool ConflictCopy = false;
    };
    std::vector<Candidate> Candidates() const;
    void FoldOne(const Candidate& candidate, SyncState& state, FoldInReport& report);
    std::string KeyTag() const;

    Table& FTable;
    std::filesystem::path FDir;
    SyncIdentity FIdentity;
};

} // namespace vm::engine
