// Power cuts under velmoran-db and the table's writers, on the forgetting file system.
//
// sweep: one fixed piece of work (init of a table of 30-character fields, import, posts, export,
// passwd, backup, more posts, merge of the backup, widen, export over the first, check, find) is run
// again and again from an empty home, the power going off after durable operation 1, 2, 3, ...
// until the work finishes before the cut; an init the cut stopped is run again. After each cut the
// home is checked
// as a user would find it on restart.
// syncSweep: the same over the synced folder's work (init --sync, an import that publishes, another
// machine's copy dropped in and folded in by `sync`, check): the table as above, and this copy's
// file in the synced folder, once a publishing command returned, is never found damaged after a cut.
// soak: the program's own TTable writer (tests/proof/crash_writer.cpp) posts without end on one
// table, with passwd, export and import between; each round the power goes off after a random durable
// operation, as it arrives, or after a random delay, on 512- or 4,096-byte sectors; a third of the
// cuts are followed by a second one while `check` recovers the table; work goes on from what
// survived.
//
//   VELMORAN_POWERCUT_FULL     1: every row of the sweep; otherwise three that CI has time for
//   VELMORAN_POWERCUT_QUICK    1: one row (the sanitizer build, where every process is slower)
//   VELMORAN_POWERCUT_SWEEPS   rounds of the sweep's work per row at most (default: until it finishes)
//   VELMORAN_POWERCUT_CUTS     cuts of the soak (default 150)
//   VELMORAN_POWERCUT_SECONDS  time for the soak (default 60)
//   VELMORAN_POWERCUT_SEED     seed of every random choice (default 20250316)

#include "CutHarness.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <iterator>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace powercut;

namespace {

int Setting(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

const std::string kFirstPassword = "first-table-password";
const std::string kSecondPassword = "second-table-password";

QByteArray Line(const std::string& text) {
    return QByteArray::fromStdString(text + "\n");
}

// Records for import: several pages of memo, passwords the scan looks for.
TableContents ImportRecords(std::int32_t firstCode, int count, const std::string& tag) {
    TableContents records;
    for (int i = 0; i < count; ++i) {
        const std::int32_t code = firstCode + i;
        const std::string name = tag + "n" + std::to_string(i);
        vm::engine::Record record;
        record.Code = code;
        record.WebSite = "site-" + name;
        record.UserName = "u-" + name;
        record.Password = "p-" + name;
        record.Memo = proof::MemoText(name, 700 * (i % 5));
        records[code] = record;
    }
    return records;
}

enum class StepKind {
    Init,
    Import,
    Post,
    Export,
    Passwd,
    Backup,
    Merge,
    Widen,
    Check,
    Find,
    InitSync,
    DropCopy,
    Sync
};

struct Step {
    StepKind Kind;
    int Seed = 0;  // Post: the poster's seed
    int Count = 0; // Post: how many posts
    QString Name() const {
        switch (Kind) {
        case StepKind::Init:
            return QStringLiteral("init");
        case StepKind::Import:
            return QStringLiteral("import");
        case StepKind::Post:
            return QStringLiteral("posts %1").arg(Seed);
        case StepKind::Export:
            return QStringLiteral("export");
        case StepKind::Passwd:
            return QStringLiteral("passwd");
        case StepKind::Backup:
            return QStringLiteral("backup");
        case StepKind::Merge:
            return QStringLiteral("merge");
        case StepKind::Widen:
            return QStringLiteral("widen");
        case StepKind::Check:
            return QStringLiteral("check");
        case StepKind::Find:
            return QStringLiteral("find");
        case StepKind::InitSync:
            return QStringLiteral("init --sync");
        case StepKind::DropCopy:
            return QStringLiteral("another machine's copy arrives");
        case StepKind::Sync:
            return QStringLiteral("sync");
        }
        return {};
    }
};

const std::vector<Step> kWork{{StepKind::Init},   {StepKind::Import}, {StepKind::Post, 1, 8}, {StepKind::Export},
                              {StepKind::Passwd}, {StepKind::Backup}, {StepKind::Post, 2, 5}, {StepKind::Merge},
                              {StepKind::Widen},  {StepKind::Export}, {StepKind::Check},      {StepKind::Find}};

// The synced folder's work: a table made syncing (its file published), an import that publishes at
// its end, another machine's copy dropped into the folder and folded in by `sync`, which publishes
// again, and a check.
const std::vector<Step> kSyncWork{
    {StepKind::InitSync}, {StepKind::Import}, {StepKind::DropCopy}, {StepKind::Sync}, {StepKind::Check}};

// What the other machine's copy brings: Codes the import leaves free.
TableContents OtherMachineRecords() {
    return ImportRecords(500, 4, "oth");
}

QStringList InitArgs(const CutHarness& harness, bool sync) {
    QStringList args{"init", "--kdf-cost", "cheapest", "--field-size", "30"};
    if (sync)
        args << "--sync" << harness.SyncedPath();
    return args;
}

// Runs one step, updating what the home must show. False when a step failed with the power on.
bool RunStep(CutHarness& harness, const Step& step, const CutPlan& plan, Expectation& expect, StepResult& result,
             Counts& counts, std::vector<Fault>& faults, const QString& where) {
    const auto failed = [&](const QString& why) {
        faults.push_back({QStringLiteral("step failed"), where + QStringLiteral(" %1: %2: %3")
                                                             .arg(step.Name(), why)
                                                             .arg(QString::fromUtf8(result.Err.trimmed()))});
        return false;
    };
    const QByteArray password = Line(expect.Password);
    switch (step.Kind) {
    case StepKind::Init:
    case StepKind::InitSync:
        expect.Password = kFirstPassword;
        expect.InitInFlight = true;
        result =
            harness.RunTool(InitArgs(harness, step.Kind == StepKind::InitSync), Line(kFirstPassword), plan);
        harness.AddSecret(kFirstPassword);
        if (result.Acknowledged) {
            expect.InitAcknowledged = true;
            expect.InitInFlight = false;
            expect.Published = step.Kind == StepKind::InitSync;
        }
        break;
    case StepKind::DropCopy: {
        // The sync tool's delivery: no command of ours, nothing to cut.
        QString error;
        if (!harness.DropCopy(OtherMachineRecords(), expect, error))
            return failed(error);
        return true;
    }
    case StepKind::Sync: {
        // Folds the dropped copy in (its records arrive whole or not at all) and publishes.
        const TableContents records = OtherMachineRecords();
        expect.ImportInFlight = records;
        result = harness.RunTool({"sync", harness.SyncedPath()}, password, plan);
        if (result.Acknowledged) {
            expect.Model.insert(records.begin(), records.end());
            std::vector<std::int32_t> codes;
            for (const auto& entry : records)
                codes.push_back(entry.first);
            expect.AcknowledgedChanges.push_back(codes);
            expect.ImportInFlight.reset();
        }
        break;
    }
    case StepKind::Import: {
        const TableContents records = ImportRecords(1, 12, "imp");
        const QString file = harness.WriteImportFile(QStringLiteral("import.csv"), records);
        expect.ImportInFlight = records;
        result = harness.RunTool({"import", "--csv", file}, password, plan);
        if (result.Acknowledged) {
            expect.Model.insert(records.begin(), records.end());
            std::vector<std::int32_t> codes;
            for (const auto& entry : records)
                codes.push_back(entry.first);
            expect.AcknowledgedChanges.push_back(codes);
            expect.ImportInFlight.reset();
        }
        break;
    }
    case StepKind::Post: {
        result = harness.RunHelper(QStringLiteral("powercut_poster"),
                                   {QString::fromStdString(expect.Password), QString::number(step.Seed),
                                    QString::number(step.Count)},
                                   plan);
        int acknowledged = 0;
        const QString problem = harness.ApplyWriterLog(result.Out, expect, acknowledged);
        counts.Acknowledged += acknowledged;
        if (!problem.isEmpty())
            return failed(QStringLiteral("its log: ") + problem);
        if (result.Acknowledged && !result.Out.endsWith("done\n"))
            return failed(QStringLiteral("it ended without 'done'"));
        if (!result.Cut && !result.Acknowledged)
            return failed(QString::fromUtf8(result.Out.right(300)));
        return true; // its posts are the operations counted, not the process
    }
    case StepKind::Export: {
        const QString path = harness.ExportPath();
        Expectation::Export wanted;
        wanted.Contents = expect.Model;
        const auto earlier = expect.Exports.find(path);
        if (earlier != expect.Exports.end() && earlier->second.Acknowledged)
            wanted.Before = earlier->second.Contents;
        expect.Exports[path] = wanted;
        QStringList args{"export", "--csv"};
        if (QFile::exists(path))
            args << "--force";
        result = harness.RunTool(args << path, password, plan);
        if (result.Acknowledged) {
            expect.Exports[path].Acknowledged = true;
            expect.Exports[path].Before.reset();
            // It removed what earlier exports cut in flight left beside it; the next scan says so.
            const QString prefix = QLatin1Char('.') + QFileInfo(path).fileName() + QLatin1Char('.');
            for (auto it = expect.StaleExportTemporaries.begin(); it != expect.StaleExportTemporaries.end();) {
                const QFileInfo stale(*it);
                if (stale.absolutePath() == QFileInfo(path).absolutePath() && stale.fileName().startsWith(prefix))
                    it = expect.StaleExportTemporaries.erase(it);
                else
                    ++it;
            }
        }
        break;
    }
    case StepKind::Passwd:
        expect.NewPassword = kSecondPassword;
        harness.AddSecret(kSecondPassword);
        result = harness.RunTool({"passwd", "--kdf-cost", "cheapest"}, password + Line(kSecondPassword), plan);
        if (result.Acknowledged) {
            expect.Password = kSecondPassword;
            expect.NewPassword.reset();
        }
        break;
    case StepKind::Backup: {
        // A whole copy under the table's password: the merge below reads it.
        const QString backup = harness.BackupPath();
        QStringList args{"backup"};
        if (QFile::exists(backup))
            args << "--force";
        result = harness.RunTool(args << backup, password, plan);
        if (result.Acknowledged)
            expect.BackupPassword = expect.Password;
        break;
    }
    case StepKind::Merge: {
        // The backup is an earlier state of this very table: merging it changes nothing, and a cut
        // in the middle must leave the table as it was too. Without a backup there is nothing to do.
        const QString backup = harness.BackupPath();
        if (!QFile::exists(backup))
            return true;
        result = harness.RunTool({"merge", backup}, password + password, plan);
        break;
    }
    case StepKind::Widen:
        result = harness.RunTool({"widen"}, password, plan);
        break;
    case StepKind::Check:
        result = harness.RunTool({"check"}, password, plan);
        break;
    case StepKind::Find:
        result = harness.RunTool({"find", "site-imp"}, password, plan);
        break;
    }
    if (result.Acknowledged)
        ++counts.Acknowledged;
    if (!result.Cut && !result.Acknowledged)
        return failed(QStringLiteral("exit code %1").arg(result.ExitCode));
    return true;
}

// "fsync /h7/data/velmoran/Tavik.DB-journal #12" -> "fsync Tavik.DB-journal"
QString OperationKind(const QString& cut) {
    const QStringList words = cut.split(QLatin1Char(' '));
    if (words.size() < 3 || !words[1].startsWith(QLatin1Char('/')))
        return QStringLiteral("a random moment");
    const QString name = NamePattern(words[1].section(QLatin1Char('/'), -1));
    return words[0] + QLatin1Char(' ') + (name.isEmpty() ? QStringLiteral("/") : name);
}

} // namespace

Q_DECLARE_METATYPE(powercut::CutMode)

class PowerCutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sweep_data();
    void sweep();
    // The same sweep over the synced folder's work.
    void syncSweep_data() { sweep_data(); }
    void syncSweep();
    void soak();
    void kdbxImportWholeOrNothing_data();
    void kdbxImportWholeOrNothing();
    void olderTableUpgradedWholeOrNothing_data();
    void olderTableUpgradedWholeOrNothing();
    void unreadableTableFolder_data();
    void unreadableTableFolder();

private:
    // Cuts `command`, run after `prepare` in a fresh home, at its durable operation 1, 2, 3, ...
    // until it finishes; after each cut the table must check whole with `before` records or `after`
    // (`after` once the command said it was done). The row gives the cut's mode.
    void CutAtEachOperation(const std::function<void()>& prepare, const QStringList& command, const QByteArray& input,
                            int before, int after);
    void Sweep(const std::vector<Step>& work);

    std::unique_ptr<CutHarness> FHarness;
    int FHomes = 0;
};

void PowerCutTest::initTestCase() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("VELMORAN_DB"), "VELMORAN_DB names no velmoran-db");
    FHarness = std::make_unique<CutHarness>();
    QVERIFY2(FHarness->Ready(), qPrintable(FHarness->Diagnostics()));
}

void PowerCutTest::sweep_data() {
    QTest::addColumn<bool>("tableFolders");
    QTest::addColumn<CutMode>("mode");
    // 0: always; 1: unless VELMORAN_POWERCUT_QUICK; 2: with VELMORAN_POWERCUT_FULL only.
    QTest::addColumn<int>("level");
    // The power goes off after the durable operation returns, or as it arrives, before it is done.
    QTest::addColumn<bool>("arriving");
    // A fresh home, where init makes the folders of the alias file and the table, and a home where
    // they exist, so that later steps are checked even while init's folders are at fault.
    for (const bool arriving : {false, true})
        for (const bool folders : {false, true})
            for (const CutMode mode : kCutModes)
                QTest::addRow("%s, %s%s", folders ? "folders in place" : "fresh home", qPrintable(ModeName(mode)),
                              arriving ? ", as the flush arrives" : "")
                    << folders << mode
                    << (arriving ? (folders && mode == CutMode::Garbage ? 1 : 2)
                        : folders && mode == CutMode::Namespace                            ? 0
                        : (folders ? mode == CutMode::Scatter : mode == CutMode::Clean) ? 1
                                                                                          : 2)
                    << arriving;
}

void PowerCutTest::sweep() {
    Sweep(kWork);
}

void PowerCutTest::syncSweep() {
    Sweep(kSyncWork);
}

void PowerCutTest::Sweep(const std::vector<Step>& work) {
    QFETCH(bool, tableFolders);
    QFETCH(CutMode, mode);
    QFETCH(int, level);
    QFETCH(bool, arriving);
    if (level == 2 && Setting("VELMORAN_POWERCUT_FULL", 0) != 1)
        QSKIP("this row runs with VELMORAN_POWERCUT_FULL=1");
    if (level == 1 && Setting("VELMORAN_POWERCUT_QUICK", 0) == 1)
        QSKIP("this row does not run with VELMORAN_POWERCUT_QUICK=1");
    const int maxRounds = Setting("VELMORAN_POWERCUT_SWEEPS", 100000);
    const std::uint32_t seed = static_cast<std::uint32_t>(Setting("VELMORAN_POWERCUT_SEED", 20250316));
    CutHarness& harness = *FHarness;
    std::vector<Fault> faults;
    Counts counts;
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    int n = 1;
    for (; n <= maxRounds && !finished; ++n) {
        harness.NewHome(QStringLiteral("h%1").arg(++FHomes), tableFolders);
        QVERIFY(harness.Fs().Arm(static_cast<std::uint64_t>(n), mode, seed + static_cast<std::uint32_t>(n), arriving));
        Expectation expect;
        bool cut = false;
        QString where;
        for (const Step& step : work) {
            where = QStringLiteral("cut at %1 (%2)").arg(n).arg(ModeName(mode));
            StepResult result;
            const bool ran = RunStep(harness, step, {mode, seed, std::nullopt}, expect, result, counts, faults, where);
            if (result.Cut) {
                cut = true;
                where = QStringLiteral("cut %1 after %2 in '%3'").arg(ModeName(mode), harness.LastCut(), step.Name());
                ++counts.CutOperations[OperationKind(harness.LastCut())];
                break;
            }
            QVERIFY2(ran, qPrintable(DescribeFaults(faults)));
        }
        if (!cut) {
            // The whole work ran before the nth durable operation: this n is past its end.
            counts.DurableOperations = static_cast<long long>(harness.Fs().Count());
            finished = true;
            where = QStringLiteral("no cut (%1 durable operations)").arg(counts.DurableOperations);
        } else {
            ++counts.Cuts;
        }
        if (cut && expect.InitInFlight) {
            // The user runs init again: it must make the table, adopt the one the cut left without
            // its alias, or find both in place (the cut came after init's last flush), which the
            // check then holds to everything an acknowledged init promises.
            const bool sync = work.front().Kind == StepKind::InitSync;
            const StepResult again = harness.RunTool(InitArgs(harness, sync), Line(kFirstPassword), {});
            if (again.Acknowledged || again.Err.contains("already exists")) {
                expect.InitAcknowledged = true;
                expect.InitInFlight = false;
                expect.Published = sync && again.Acknowledged;
            } else {
                faults.push_back({QStringLiteral("init again after a cut fails"),
                                  where + QStringLiteral(": ") + QString::fromUtf8(again.Err.trimmed())});
            }
        }
        harness.Check(expect, where, faults, counts);
    }
    qInfo("%s", qPrintable(QStringLiteral("sweep: %1 rounds in %2 s, the work has %3 durable operations; %4")
                               .arg(n - 1)
                               .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
                               .arg(counts.DurableOperations)
                               .arg(DescribeCounts(counts))));
    if (!faults.empty())
        qInfo("%s", qPrintable(QStringLiteral("faults:\n") + DescribeFaults(faults)));
    QVERIFY2(finished || maxRounds < 100000, "the work never finished");
    QVERIFY2(counts.Cuts > 0, "no cut happened");
    QVERIFY2(faults.empty(), qPrintable(DescribeFaults(faults)));
}

void PowerCutTest::soak() {
    const int wantedCuts = Setting("VELMORAN_POWERCUT_CUTS", 150);
    const int seconds = Setting("VELMORAN_POWERCUT_SECONDS", 60);
    const std::uint32_t seed = static_cast<std::uint32_t>(Setting("VELMORAN_POWERCUT_SEED", 20250316));
    std::mt19937 random(seed);
    CutHarness& harness = *FHarness;
    harness.NewHome(QStringLiteral("soak"), false);
    std::vector<Fault> faults;
    Counts counts;

    // Set-up without cuts: init, then its folders flushed, so that init's own faults (the sweep's
    // business) do not end every round here.
    Expectation expect;
    expect.Password = kFirstPassword;
    const StepResult init = harness.RunTool({"init", "--kdf-cost", "cheapest"}, Line(kFirstPassword), {});
    QVERIFY2(init.Acknowledged && !init.Cut, init.Err.constData());
    expect.InitAcknowledged = true;
    harness.AddSecret(kFirstPassword);
    harness.FlushFolder(QStringLiteral("config"));
    harness.FlushFolder(QStringLiteral("data"));

    QElapsedTimer clock;
    clock.start();
    int round = 0;
    int passwords = 0;
    // Below every Code the writer gives (the highest plus one), so neither takes the other's.
    std::int32_t nextImportCode = -1000000;
    while (counts.Cuts < wantedCuts && clock.elapsed() < seconds * 1000LL) {
        ++round;
        const CutMode mode = kCutModes[random() % std::size(kCutModes)];
        CutPlan plan{mode, static_cast<std::uint32_t>(random()), std::nullopt};
        const bool arriving = random() % 2 == 0;
        QVERIFY(harness.Fs().SetSector(random() % 2 ? 512 : 4096));
        const unsigned action = random() % 100;
        StepResult result;
        QString what;
        expect.AcknowledgedChanges.clear();
        if (action < 70) {
            // The program's writer never stops by itself: the cut ends it.
            what = QStringLiteral("TTable writer");
            if (random() % 3 == 0)
                plan.AfterMicroseconds = static_cast<int>(random() % 80000);
            else
                QVERIFY(harness.Fs().Arm(1 + random() % 60, mode, plan.Seed, arriving));
            result = harness.RunHelper(QStringLiteral("powercut_ttable_writer"),
                                       {QString::number(round), QString::number(random()),
                                        QString::fromStdString(expect.Password)},
                                       plan);
            int acknowledged = 0;
            const QString problem = harness.ApplyWriterLog(result.Out, expect, acknowledged);
            counts.Acknowledged += acknowledged;
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QVERIFY2(result.Cut, qPrintable(QStringLiteral("round %1: the writer ended by itself: %2 %3")
                                                .arg(round)
                                                .arg(QString::fromUtf8(result.Out.right(300)),
                                                     QString::fromUtf8(result.Err.right(300)))));
        } else {
            Step step{StepKind::Export};
            if (action < 80) {
                step.Kind = StepKind::Passwd;
            } else if (action >= 90) {
                step.Kind = StepKind::Import;
            }
            what = step.Name();
            QVERIFY(harness.Fs().Arm(1 + random() % 16, mode, plan.Seed, arriving));
            if (step.Kind == StepKind::Import) {
                // New codes each time, written straight through the step's own expectations.
                const TableContents records = ImportRecords(nextImportCode, 3, "s" + std::to_string(round));
                nextImportCode += 3;
                const QString file = harness.WriteImportFile(QStringLiteral("soak.csv"), records);
                expect.ImportInFlight = records;
                result = harness.RunTool({"import", "--csv", file}, Line(expect.Password), plan);
                if (result.Acknowledged) {
                    expect.Model.insert(records.begin(), records.end());
                    std::vector<std::int32_t> codes;
                    for (const auto& entry : records)
                        codes.push_back(entry.first);
                    expect.AcknowledgedChanges.push_back(codes);
                    expect.ImportInFlight.reset();
                    ++counts.Acknowledged;
                }
            } else if (step.Kind == StepKind::Passwd) {
                const std::string next = "soak-password-" + std::to_string(++passwords);
                expect.NewPassword = next;
                harness.AddSecret(next);
                result = harness.RunTool({"passwd", "--kdf-cost", "cheapest"}, Line(expect.Password) + Line(next),
                                         plan);
                if (result.Acknowledged) {
                    expect.Password = next;
                    expect.NewPassword.reset();
                    ++counts.Acknowledged;
                }
            } else {
                const QString where = QStringLiteral("round %1").arg(round);
                QVERIFY(RunStep(harness, step, plan, expect, result, counts, faults, where));
            }
            QVERIFY2(result.Cut || result.Acknowledged,
                     qPrintable(QStringLiteral("round %1: %2 failed with the power on: %3")
                                    .arg(round)
                                    .arg(what, QString::fromUtf8(result.Err))));
            if (!result.Cut) {
                // It finished first: the power goes off right after its last durable operation.
                const auto cut = harness.Fs().CutNow(mode, plan.Seed);
                QVERIFY(cut);
                QVERIFY(harness.Fs().Restore());
            }
        }
        ++counts.Cuts;
        ++counts.CutOperations[result.Cut ? OperationKind(harness.LastCut()) : QStringLiteral("the command's end")];
        QString where = QStringLiteral("round %1 (%2, cut %3 %4 %5)")
                            .arg(round)
                            .arg(what, ModeName(mode), arriving && result.Cut ? QStringLiteral("as") : QStringLiteral("after"),
                                 result.Cut ? harness.LastCut() : QStringLiteral("its end"));
        if (random() % 3 == 0) {
            // A second cut while the table is recovered: `check` opens it, rolling back what the
            // first cut left half done. It changes nothing the user asked for, so the expectation
            // stands; whether it ends by itself (the password may be the one in flight) is not judged.
            const CutMode again = kCutModes[random() % std::size(kCutModes)];
            const CutPlan recovery{again, static_cast<std::uint32_t>(random()), std::nullopt};
            QVERIFY(harness.Fs().Arm(1 + random() % 4, again, recovery.Seed, random() % 2 == 0));
            const StepResult recovered = harness.RunTool({"check"}, Line(expect.Password), recovery);
            if (recovered.Cut) {
                ++counts.Cuts;
                ++counts.CutOperations[QStringLiteral("recovery: ") + OperationKind(harness.LastCut())];
                where += QStringLiteral(", then %1 in the recovery after %2").arg(ModeName(again), harness.LastCut());
            } else {
                QVERIFY(harness.Fs().Restore()); // disarms the cut that did not come
            }
        }
        const CutHarness::Found found = harness.Check(expect, where, faults, counts);
        // Go on from what survived: the change in flight either landed or not, and a fault already
        // counted is not counted again.
        harness.GoOnFrom(found, expect);
        if (!found.Opened)
            break; // reported; nothing more can be posted

    }
    qInfo("%s", qPrintable(QStringLiteral("soak: %1 rounds in %2 s (seed %3), %4 records at the end; %5")
                               .arg(round)
                               .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
                               .arg(seed)
                               .arg(expect.Model.size())
                               .arg(DescribeCounts(counts))));
    if (!faults.empty())
        qInfo("%s", qPrintable(QStringLiteral("faults:\n") + DescribeFaults(faults)));
    QVERIFY2(counts.Acknowledged > counts.Cuts, "hardly anything was acknowledged before the cuts");
    QVERIFY2(faults.empty(), qPrintable(DescribeFaults(faults)));
}

// Rows of a command cut at each of its durable operations in turn: every way of cutting, after
// the operation returns and as it arrives.
void CutModeRows() {
    QTest::addColumn<CutMode>("mode");
    QTest::addColumn<bool>("arriving");
    QTest::addColumn<int>("level"); // as in sweep
    for (const bool arriving : {false, true})
        for (const CutMode mode : kCutModes)
            QTest::addRow("%s%s", qPrintable(ModeName(mode)), arriving ? ", as the flush arrives" : "")
                << mode << arriving << (mode == CutMode::Garbage && arriving ? 1 : 2);
}

// The records `check` counts in the table as the user finds it when the power is back; -1 when the
// table does not check whole.
int RecordsAfterCheck(CutHarness& harness, const QByteArray& input, QByteArray& said) {
    const StepResult check = harness.RunTool({"check"}, input, {});
    said = check.Out + check.Err;
    const QRegularExpressionMatch found =
        QRegularExpression(QStringLiteral("Records: (\\d+)")).match(QString::fromUtf8(check.Out));
    return check.Acknowledged && check.Out.contains("Integrity: ok") && found.hasMatch() ? found.captured(1).toInt()
                                                                                         : -1;
}

void PowerCutTest::CutAtEachOperation(const std::function<void()>& prepare, const QStringList& command,
                                      const QByteArray& input, int before, int after) {
    QFETCH(CutMode, mode);
    QFETCH(bool, arriving);
    QFETCH(int, level);
    if (level == 2 && Setting("VELMORAN_POWERCUT_FULL", 0) != 1)
        QSKIP("this row runs with VELMORAN_POWERCUT_FULL=1");
    if (level == 1 && Setting("VELMORAN_POWERCUT_QUICK", 0) == 1)
        QSKIP("this row does not run with VELMORAN_POWERCUT_QUICK=1");
    const std::uint32_t seed = static_cast<std::uint32_t>(Setting("VELMORAN_POWERCUT_SEED", 20250316));
    CutHarness& harness = *FHarness;
    std::vector<Fault> faults;
    int cuts = 0;
    bool finished = false;
    for (int n = 1; n <= 1000 && !finished; ++n) {
        harness.NewHome(QStringLiteral("each%1").arg(++FHomes), true);
        prepare();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(harness.Fs().Arm(static_cast<std::uint64_t>(n), mode, seed + static_cast<std::uint32_t>(n), arriving));
        const StepResult result = harness.RunTool(command, input, {mode, seed, std::nullopt});
        if (result.Cut) {
            ++cuts;
        } else {
            finished = true;
            QVERIFY2(result.Acknowledged, qPrintable(QStringLiteral("%1 failed with the power on: %2")
                                                         .arg(command.first(), QString::fromUtf8(result.Err))));
            QVERIFY(harness.Fs().Restore()); // disarms the cut that did not come
        }
        const QString where = result.Cut ? QStringLiteral("cut %1 after %2").arg(ModeName(mode), harness.LastCut())
                                         : QStringLiteral("no cut");
        QByteArray said;
        const int records = RecordsAfterCheck(harness, input.left(input.indexOf('\n') + 1), said);
        if (records < 0)
            faults.push_back({QStringLiteral("table damaged"), where + QStringLiteral(": ") + QString::fromUtf8(said)});
        else if (records != before && records != after)
            faults.push_back({QStringLiteral("half done"), where + QStringLiteral(": %1 records").arg(records)});
        else if (result.Acknowledged && records != after)
            faults.push_back({QStringLiteral("acknowledged change lost"), where + QStringLiteral(": %1 records").arg(records)});
    }
    qInfo("%s: cut at each of its %d durable operations in turn, %d faults", qPrintable(command.first()), cuts,
          static_cast<int>(faults.size()));
    QVERIFY2(finished, "the command never finished");
    QVERIFY2(cuts > 0, "no cut happened");
    QVERIFY2(faults.empty(), qPrintable(DescribeFaults(faults)));
}

void PowerCutTest::kdbxImportWholeOrNothing_data() { CutModeRows(); }

// A KeePass file's records go into the table all or none: after a cut at any durable operation of
// `import --kdbx`, the table checks whole and holds none of the file's three records or all, all
// if the import said it was done.
void PowerCutTest::kdbxImportWholeOrNothing() {
    CutHarness& harness = *FHarness;
    CutAtEachOperation(
        [&] {
            const StepResult init = harness.RunTool({"init", "--kdf-cost", "cheapest"}, Line(kFirstPassword), {});
            QVERIFY2(init.Acknowledged, init.Err.constData());
            harness.FlushFolder(QStringLiteral("config"));
            harness.FlushFolder(QStringLiteral("data"));
        },
        {"import", "--kdbx", QStringLiteral(VELMORAN_KDBX_FIXTURES "/v41-chacha-argon2id.kdbx")},
        Line(kFirstPassword) + "fixture-pw\n", 0, 3);
}

void PowerCutTest::olderTableUpgradedWholeOrNothing_data() { CutModeRows(); }

// A table made before records had identities and versions gets them at its first writable open,
// here the open of `add`: after a cut anywhere in it the table checks whole with its two records,
// or three once the add was made.
void PowerCutTest::olderTableUpgradedWholeOrNothing() {
    CutHarness& harness = *FHarness;
    CutAtEachOperation(
        [&] {
            const StepResult init = harness.RunTool({"init", "--no-password"}, {}, {});
            QVERIFY2(init.Acknowledged, init.Err.constData());
            const std::string table = harness.TablePath().string();
            QVERIFY(std::filesystem::remove(table));
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(table.c_str(), &db), SQLITE_OK);
            const int rc = sqlite3_exec(db,
                                        "CREATE TABLE Tavik(Code INTEGER PRIMARY KEY, WebSite TEXT, UserName TEXT, "
                                        "Password TEXT, Memo TEXT); CREATE INDEX WebSite ON Tavik(WebSite, Code); "
                                        "INSERT INTO Tavik VALUES(1, 'Alpha', 'al', 'a-pw', NULL);"
                                        "INSERT INTO Tavik VALUES(2, 'Beta', 'be', 'b-pw', 'memo');",
                                        nullptr, nullptr, nullptr);
            sqlite3_close(db);
            QCOMPARE(rc, SQLITE_OK);
            harness.FlushFolder(QStringLiteral("config/velmoran"));
            harness.FlushFolder(QStringLiteral("data/velmoran"));
        },
        {"add", "--code", "50", "--website", "added", "--username", "u"}, {}, 2, 3);
}

void PowerCutTest::unreadableTableFolder_data() {
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<bool>("withRecords"); // the input file of the import row
    QTest::newRow("import") << QStringList{"import", "--csv"} << true;
    QTest::newRow("add") << QStringList{"add", "--code", "900", "--website", "site-added", "--username", "u-added"}
                         << false;
    QTest::newRow("rm") << QStringList{"rm", "3"} << false;
    QTest::newRow("passwd") << QStringList{"passwd", "--kdf-cost", "cheapest"} << false;
    QTest::newRow("the window's writer") << QStringList{} << false;
}

// A user's table in a folder the user can write but not read (mode 0300). A commit there cannot be
// made safe from a power cut, since the folder cannot be opened to flush it: every change must be
// refused, naming the folder's permissions, and the power going off during or after it loses
// nothing the user was told was done.
void PowerCutTest::unreadableTableFolder() {
    QFETCH(QStringList, command);
    QFETCH(bool, withRecords);
    if (::geteuid() != 0)
        QSKIP("runs the commands as another user, which needs root");
    constexpr uid_t kOtherUser = 65534;
    CutHarness& harness = *FHarness;
    harness.NewHome(QStringLiteral("unreadable%1").arg(++FHomes), true);
    harness.RunAs(kOtherUser);
    std::vector<Fault> faults;
    Counts counts;
    Expectation expect;
    expect.Password = kFirstPassword;
    harness.AddSecret(kFirstPassword);
    harness.AddSecret(kSecondPassword);
    const StepResult init =
        harness.RunTool({"init", "--kdf-cost", "cheapest", "--field-size", "30"}, Line(kFirstPassword), {});
    QVERIFY2(init.Acknowledged, init.Err.constData());
    expect.InitAcknowledged = true;
    const TableContents records = ImportRecords(1, 6, "own");
    const StepResult imported = harness.RunTool(
        {"import", "--csv", harness.WriteImportFile(QStringLiteral("own.csv"), records)}, Line(kFirstPassword), {});
    QVERIFY2(imported.Acknowledged, imported.Err.constData());
    expect.Model = records;
    harness.FlushFolder(QStringLiteral("config"));
    harness.FlushFolder(QStringLiteral("data"));
    const std::string folder = harness.TablePath().parent_path().string();
    QCOMPARE(::chmod(folder.c_str(), 0300), 0);

    // The power goes off at the command's first durable operation, or at its end if it has none.
    const std::uint32_t seed = static_cast<std::uint32_t>(Setting("VELMORAN_POWERCUT_SEED", 20250316));
    QVERIFY(harness.Fs().Arm(1, CutMode::Scatter, seed, true));
    StepResult result;
    if (command.isEmpty()) {
        result = harness.RunHelper(QStringLiteral("powercut_poster"),
                                   {QString::fromStdString(kFirstPassword), QStringLiteral("7"), QStringLiteral("4")},
                                   {CutMode::Scatter, seed, std::nullopt});
        int acknowledged = 0;
        const QString problem = harness.ApplyWriterLog(result.Out, expect, acknowledged);
        QVERIFY2(problem.isEmpty() || acknowledged == 0, qPrintable(problem));
        QCOMPARE(acknowledged, 0);
        result.Acknowledged = false;
    } else {
        QByteArray input = Line(kFirstPassword);
        if (command.first() == "passwd")
            input += Line(kSecondPassword);
        if (withRecords)
            command << harness.WriteImportFile(QStringLiteral("more.csv"), ImportRecords(100, 4, "more"));
        result = harness.RunTool(command, input, {CutMode::Scatter, seed, std::nullopt});
        QVERIFY2(!result.Acknowledged, result.Out.constData());
    }
    QVERIFY2(!result.Cut, qPrintable(QStringLiteral("a durable operation came: ") + harness.LastCut()));
    QVERIFY2(result.Err.contains("0300") || result.Out.contains("0300"),
             (result.Err + result.Out).constData());
    const auto cut = harness.Fs().CutNow(CutMode::Scatter, seed);
    QVERIFY(cut);
    QVERIFY(harness.Fs().Restore());
    ++counts.Cuts;
    harness.Check(expect, QStringLiteral("after a refused %1").arg(QTest::currentDataTag()), faults, counts);
    QVERIFY2(faults.empty(), qPrintable(DescribeFaults(faults)));
}

int main(int argc, char** argv) {
    // A long run by hand outlasts Qt Test's watchdog (five minutes a function): give it the soak's
    // time and ample for a sweep row, unless the caller chose.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT",
                QByteArray::number((std::max(Setting("VELMORAN_POWERCUT_SECONDS", 60), 1200) + 600) * 1000LL));
    QCoreApplication application(argc, argv);
    PowerCutTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_powercut.moc"
