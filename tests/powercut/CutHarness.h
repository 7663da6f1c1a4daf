#pragma once
// Real velmoran-db commands and table writers run in a home on the forgetting file system; the power
// goes off after a chosen durable operation or after a delay; after it the harness checks what a user
// would find on restart against what the commands and posts had acknowledged.

#include "CrashLog.h"
#include "ForgetFs.h"
#include "TableContents.h"

#include <QByteArray>
#include <QMap>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sys/types.h>
#include <string>
#include <vector>

namespace powercut {

// What every acknowledged operation left, and what the one operation in flight may have added.
struct Expectation {
    bool InitAcknowledged = false;
    bool InitInFlight = false;
    std::string Password;                  // the table password init or the last passwd set
    std::optional<std::string> NewPassword; // a passwd in flight
    TableContents Model;
    std::optional<proof::PostLine> PostInFlight;
    std::optional<TableContents> ImportInFlight; // the records an import in flight adds
    struct Export {
        TableContents Contents; // the table when it ran
        bool Acknowledged = false;
        std::optional<TableContents> Before; // an earlier acknowledged export it replaces
    };
    std::map<QString, Export> Exports; // by path
    // The password of the last acknowledged backup: it must still open, whole, after any later cut.
    std::optional<std::string> BackupPassword;
    // Named temporaries that an export cut in flight left (this file system has no unnamed files):
    // nothing can remove one before the next export to the same file, which must.
    QSet<QString> StaleExportTemporaries;
    // A command that publishes to the synced folder returned: from then on this copy's file, when it
    // is there after a cut, opens whole (as it was or as the next publish wrote it).
    bool Published = false;
    // The file another machine's copy arrived as, which only that machine writes.
    QString DroppedCopy;
    // The codes each operation acknowledged since the last check changed (a post one, an import
    // all its records): an operation is lost when one of its records is not as the model has it.
    std::vector<std::vector<std::int32_t>> AcknowledgedChanges;
};

// How a step's process ended, and whether the power went off meanwhile.
struct StepResult {
    bool Started = false;
    bool Cut = false;
    bool Acknowledged = false; // it ended by itself with exit code 0
    int ExitCode = -1;         // -1: killed or crashed
    QByteArray Out;
    QByteArray Err;
};

struct CutPlan {
    CutMode Mode = CutMode::Clean;
    std::uint32_t Seed = 0;
    // Cut after this many microseconds of the step, unless an armed cut comes first.
    std::optional<int> AfterMicroseconds;
};

struct Fault {
    QString Kind;
    QString Detail;
};

struct Counts {
    long long Cuts = 0;
    long long CutsSurvived = 0;   // checked with no fault
    long long Acknowledged = 0;   // operations acknowledged before a cut (posts and commands)
    long long Lost = 0;           // acknowledged operations whose result was missing after it
    long long InFlightLanded = 0; // the operation in flight at the cut was found done
    long long InFlightUndone = 0;
    long long DurableOperations = 0; // of the longest uncut run
    QMap<QString, QSet<QString>> Leftovers; // files no command means to leave, by name pattern
    QMap<QString, int> CutOperations; // the kind of durable operation the power went off after
};

class CutHarness {
public:
    CutHarness();
    ~CutHarness();

    bool Ready() const { return FFs && FFs->Mounted(); }
    QString Diagnostics() { return FFs ? FFs->Diagnostics() : QString(); }
    ForgetFs& Fs() { return *FFs; }

    // A new home (config, data, export folders) on the mount, made durable; the previous one goes.
    // `tableFolders`: the velmoran folders init would make already exist, durably.
    void NewHome(const QString& name, bool tableFolders);
    QString HomePath(const QString& relative) const;
    std::filesystem::path TablePath() const;
    QString AliasFile() const;
    QString ExportPath() const;
    QString BackupPath() const;
    // From now until the next home, commands and helpers run as the user `uid` (root only), who is
    // given the home; programs it could not reach in the build folder are copied where it can.
    void RunAs(uid_t uid);
    // The folder a sync tool would share; every home has it, durably.
    QString SyncedPath() const;
    // Another machine's copy of the table arrives in the synced folder: the table as it is now, under
    // its password, with `records` of that machine's own and its own copy identity, written outside
    // the mount and renamed into place as a sync tool delivers a file. The file's name is noted in
    // `expect`. False with `error` when the copy could not be made.
    bool DropCopy(const TableContents& records, Expectation& expect, QString& error);
    // Flushes a folder of the home (as a later program or the harness's set-up would).
    void FlushFolder(const QString& relative);

    // Runs velmoran-db, or a helper executable from the test folder, until it ends or the power
    // goes off (then it is killed, as the power cut would stop it, and the power comes back on).
    StepResult RunTool(const QStringList& args, const QByteArray& input, const CutPlan& plan);
    StepResult RunHelper(const QString& name, const QStringList& args, const CutPlan& plan);
    // The last cut: its durable operation, for reports.
    const QString& LastCut() const { return FLastCut; }

    // Writes `records` as a CSV file outside the mount, for import.
    QString WriteImportFile(const QString& name, const TableContents& records);

    // Applies a writer's log to the expectation: acknowledged posts to the model, the last post
    // started and not acknowledged as in flight. Its secrets join the scan. Problems of the log
    // itself (no "ready", a post after an unanswered one) are returned.
    QString ApplyWriterLog(const QByteArray& output, Expectation& expect, int& acknowledged);
    void AddSecret(const std::string& secret);

    // After a cut: checks the alias file, the table (opens with an allowed password, integrity,
    // contents), the exports and every other file for secrets. Adds faults; returns the table
    // contents found (the model's when the table is absent) and the password that opened it, so a
    // long run can go on from what survived.
    struct Found {
        TableContents Contents;
        std::string Password;
        bool TablePresent = false;
        bool Opened = false;
        QSet<QString> ExportTemporaries; // of exports in flight, tolerated until the next export
    };
    Found Check(const Expectation& expect, const QString& where, std::vector<Fault>& faults, Counts& counts);
    // Takes what survived as the new expectation: the change in flight landed or not, a fault
    // already reported is not reported again, and whatever export is there is what the next one
    // replaces.
    void GoOnFrom(const Found& found, Expectation& expect);

private:
    StepResult Run(const QString& program, const QStringList& args, const QByteArray& input, const CutPlan& plan);
    void CheckAliasFile(const Expectation& expect, const QString& where, std::vector<Fault>& faults);
    void CheckExports(const Expectation& expect, const QString& where, std::vector<Fault>& faults, Counts& counts);
    // Returns the temporaries of exports in flight that it tolerated.
    QSet<QString> ScanFiles(const Expectation& expect, const QString& where, std::vector<Fault>& faults,
                            Counts& counts);

    // The program itself, or its copy the user of RunAs can reach.
    QString Reachable(const QString& program);

    QTemporaryDir FDir;
    std::optional<uid_t> FRunAs;
    std::unique_ptr<ForgetFs> FFs;
    QString FHome;
    QProcessEnvironment FEnv;
    QString FLastCut;
    QSet<QByteArray> FSecrets;
    QSet<QString> FStraysReported; // a stray holding secrets counts once, not at every later check
};

// A temporary's name with its random part made generic: ".records.csv.XXXXXXXXXXXX".
QString NamePattern(const QString& name);

// "N x kind: first example; ..." for a test's failure message and summary.
QString DescribeFaults(const std::vector<Fault>& faults);
QString DescribeCounts(const Counts& counts);

} // namespace powercut
