// velmoran-db merge on a table and the conflict copy a sync tool left beside it, and a table file
// replaced under a running command (followed when it is the other machine's copy of the table).

#include "ToolHome.h"

#include "engine/EngineTestSupport.h"
#include "support/OpenFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tools::test;
using vm::engine::test::MakeRecord;
using vm::engine::Record;
using vm::engine::Table;
using vm::engine::test::Answer;

namespace {

const QString kCopyName = "Tavik.sync-conflict-20261215-101500-QX7ZK2A.DB";

QStringList Lines(const std::vector<Record>& records) {
    QStringList lines;
    for (const Record& record : records)
        lines << vm::engine::test::Describe(record);
    return lines;
}

QStringList RecordsAt(const std::filesystem::path& file, const std::string& password) {
    const auto table = Table::Open(file, Answer(password), vm::engine::OpenMode::ReadOnly);
    return Lines(AllRecords(*table));
}

QByteArray Bytes(const std::filesystem::path& file) {
    QFile in(QString::fromStdString(file.string()));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The home's table holding Alpha, Beta and Gamma, and a copy of it beside it as a sync tool names
// one; the copy re-protected by `copyPassword` when that differs.
std::filesystem::path TableAndCopy(const ToolHome& home, const std::string& copyPassword = "pw") {
    if (!home.InitTable("pw"))
        return {};
    InsertAll(*home.OpenTable("pw"), {MakeRecord(1, "Alpha", "al", "a-pw"), MakeRecord(2, "Beta", "be", "b-pw"),
                                      MakeRecord(3, "Gamma", "ga", "g-pw")});
    const std::filesystem::path copy = home.TablePath().parent_path() / kCopyName.toStdString();
    std::filesystem::copy_file(home.TablePath(), copy);
    if (copyPassword != "pw") {
        const auto table = Table::Open(copy, Answer("pw"), vm::engine::OpenMode::Exclusive);
        table->ChangePassword(copyPassword, vm::engine::KdfCost::Cheapest());
    }
    return copy;
}

// Names in a folder, hidden ones included.
QStringList Entries(const std::filesystem::path& folder) {
    return QDir(QString::fromStdString(folder.string()))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What a file holds and when it was last written, to the nanosecond.
struct FileState {
    QByteArray Bytes;
    timespec Modified{};
    bool operator==(const FileState& other) const {
        return Bytes == other.Bytes && Modified.tv_sec == other.Modified.tv_sec &&
               Modified.tv_nsec == other.Modified.tv_nsec;
    }
};

FileState StateOf(const std::filesystem::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return {Bytes(file), info.st_mtim};
}

} // namespace

class TestToolMerge : public QObject {
    Q_OBJECT

private slots:
    // Changes on both machines: the dry run tells, the merge does, a second merge finds nothing, and
    // the conflict copy is never written.
    void mergesTheConflictCopy() {
        ToolHome home;
        const std::filesystem::path copy = TableAndCopy(home);
        QVERIFY(!copy.empty());
        QCOMPARE(home.Run({"edit", "1", "--password-stdin"}, "pw\nhere-pw\n").ExitCode, 0);
        QCOMPARE(home.Run({"rm", "3"}, "pw\n").ExitCode, 0);
        {
            const auto other = Table::Open(copy, Answer("pw"));
            other->Modify(2, MakeRecord(2, "Beta", "be", "there-pw"));
            other->Insert(MakeRecord(4, "Delta", "de", "d-pw"));
        }
        const QByteArray copyBytes = Bytes(copy);
        const QString table = QString::fromStdString(home.TablePath().string());
        const QString copyName = QString::fromStdString(copy.string());
        const QStringList before = RecordsAt(home.TablePath(), "pw");

        const ToolRun dry = home.Run({"merge", "--dry-run", copyName}, "pw\n");
        QVERIFY2(dry.ExitCode == 0, qPrintable(dry.Err));
        QCOMPARE(dry.Out, QString("Would merge %1 into %2: 1 record added, 1 updated, 0 deleted, 0 conflicts kept in "
                                  "the memo.\nNothing was changed (--dry-run).\n")
                              .arg(copyName, table));
        QCOMPARE(RecordsAt(home.TablePath(), "pw"), before);

        const ToolRun merged = home.Run({"merge", copyName}, "pw\n");
        QVERIFY2(merged.ExitCode == 0, qPrintable(merged.Err));
        QCOMPARE(merged.Out,
                 QString("Merged %1 into %2: 1 record added, 1 updated, 0 deleted, 0 conflicts kept in the memo.\n")
                     .arg(copyName, table));
        QCOMPARE(RecordsAt(home.TablePath(), "pw"),
                 QStringList({"1|Alpha|al|here-pw|~", "2|Beta|be|there-pw|~", "4|Delta|de|d-pw|~"}));

        const ToolRun again = home.Run({"merge", copyName}, "pw\n");
        QCOMPARE(again.ExitCode, 0);
        QCOMPARE(again.Out, QString("Nothing to merge: %1 already holds every change of %2.\n").arg(table, copyName));
        QVERIFY(Bytes(copy) == copyBytes);
    }

    // The same change made on both machines: no record changes, but the table learns the other
    // machine's history of it. The merge says so instead of "nothing", and the next one has nothing.
    void sameChangeOnBothLearnsItsHistory_data() {
        QTest::addColumn<QStringList>("change"); // made by the tool on the table, and alike on the copy
        QTest::addColumn<QStringList>("records");
        QTest::newRow("same password")
            << QStringList{"edit", "2", "--password-stdin"}
            << QStringList({"1|Alpha|al|a-pw|~", "2|Beta|be|same-pw|~", "3|Gamma|ga|g-pw|~"});
        QTest::newRow("same deletion") << QStringList{"rm", "3"}
                                       << QStringList({"1|Alpha|al|a-pw|~", "2|Beta|be|b-pw|~"});
    }
    void sameChangeOnBothLearnsItsHistory() {
        QFETCH(QStringList, change);
        QFETCH(QStringList, records);
        ToolHome home;
        const std::filesystem::path copy = TableAndCopy(home);
        QVERIFY(!copy.empty());
        const bool edit = change.front() == "edit";
        QCOMPARE(home.Run(change, edit ? "pw\nsame-pw\n" : "pw\n").ExitCode, 0);
        {
            const auto other = Table::Open(copy, Answer("pw"));
            if (edit)
                other->Modify(2, MakeRecord(2, "Beta", "be", "same-pw"));
            else
                other->Delete(3);
        }
        const QString table = QString::fromStdString(home.TablePath().string());
        const QString copyName = QString::fromStdString(copy.string());

        const ToolRun merged = home.Run({"merge", copyName}, "pw\n");
        QVERIFY2(merged.ExitCode == 0, qPrintable(merged.Err));
        QCOMPARE(merged.Out, QString("Merged %1 into %2: no record changed; the change history of 1 record was "
                                     "brought up to date.\n")
                                 .arg(copyName, table));
        QCOMPARE(RecordsAt(home.TablePath(), "pw"), records);
        const ToolRun again = home.Run({"merge", copyName}, "pw\n");
        QCOMPARE(again.Out, QString("Nothing to merge: %1 already holds every change of %2.\n").arg(table, copyName));
    }

    // A record new in both copies under one Code: one of them (the same whichever way the copies are
    // merged) takes the next free Code, and the message names it by its Code, website and table.
    void renumberedRecordIsNamed_data() {
        QTest::addColumn<bool>("dry");
        QTest::newRow("dry run") << true;
        QTest::newRow("merge") << false;
    }
    void renumberedRecordIsNamed() {
        QFETCH(bool, dry);
        ToolHome home;
        const std::filesystem::path copy = TableAndCopy(home);
        QVERIFY(!copy.empty());
        InsertAll(*home.OpenTable("pw"), {MakeRecord(4, "Echo", "ec", "e-pw")});
        InsertAll(*Table::Open(copy, Answer("pw")), {MakeRecord(4, "Delta", "de", "d-pw")});
        const QString copyName = QString::fromStdString(copy.string());
        const ToolRun run = home.Run(dry ? QStringList{"merge", "--dry-run", copyName} : QStringList{"merge", copyName},
                                     "pw\n");
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        const QString took = dry ? "would take" : "took";
        const QString table = QString::fromStdString(home.TablePath().string());
        QVERIFY2(
            run.Out.startsWith(QString("The record 4 (Delta) of %1 %2 the Code 5: 4 is another record's in "
                                       "this table.\n")
                                   .arg(copyName, took)) ||
                run.Out.startsWith(
                    QString("The record 4 (Echo) of %1 %2 the Code 5: 4 is another record's in "
                            "the merged copy.\n")
                        .arg(table, took)),
            qPrintable(run.Out));
        QVERIFY2(!run.Out.contains("d-pw"), qPrintable(run.Out));
    }

    // A dry run writes nothing anywhere: not the table, even when the copy brings more than the
    // engine keeps in memory at once (a large memo), not the copy, and no file beside either, even
    // for a copy in WAL mode (which a plain read-only open gives its -wal and -shm files).
    void dryRunWritesNothing_data() {
        QTest::addColumn<bool>("largeMemo");
        QTest::addColumn<bool>("walCopy");
        QTest::newRow("large memo copy") << true << false;
        QTest::newRow("WAL-mode copy") << false << true;
        QTest::newRow("large memo, WAL-mode copy") << true << true;
    }
    void dryRunWritesNothing() {
        QFETCH(bool, largeMemo);
        QFETCH(bool, walCopy);
        // Unprotected, so that the test can switch the copy to WAL mode through SQLite itself.
        ToolHome home;
        QVERIFY(home.InitTable());
        InsertAll(*home.OpenTable(), {MakeRecord(1, "Alpha", "al", "a-pw"), MakeRecord(2, "Beta", "be", "b-pw")});
        const std::filesystem::path folder = home.TablePath().parent_path();
        const std::filesystem::path copy = folder / kCopyName.toStdString();
        std::filesystem::copy_file(home.TablePath(), copy);
        {
            const auto other = Table::Open(copy, Answer(""));
            Record delta = MakeRecord(4, "Delta", "de", "d-pw");
            // Several times SQLite's page cache: a writer would have to spill pages into the file.
            if (largeMemo)
                delta.Memo = std::string(24 << 20, 'm');
            other->Insert(delta);
            other->Modify(2, MakeRecord(2, "Beta", "be", "there-pw"));
        }
        if (walCopy) {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        const QStringList entries = Entries(folder);
        for (const QString& name : entries)
            QVERIFY2(!name.endsWith("-wal") && !name.endsWith("-shm") && !name.endsWith("-journal"), qPrintable(name));
        const FileState table = StateOf(home.TablePath());
        const FileState copied = StateOf(copy);
        const QStringList records = RecordsAt(home.TablePath(), "");

        const ToolRun dry = home.Run({"merge", "--dry-run", QString::fromStdString(copy.string())});
        QVERIFY2(dry.ExitCode == 0, qPrintable(dry.Err));
        QVERIFY2(dry.Out.contains(": 1 record added, 1 updated, 0 deleted, 0 conflicts kept in the memo.\n"
                                  "Nothing was changed (--dry-run).\n"),
                 qPrintable(dry.Out));
        QCOMPARE(Entries(folder), entries);
        QVERIFY2(StateOf(home.TablePath()) == table, "the dry run wrote the table");
        QVERIFY2(StateOf(copy) == copied, "the dry run wrote the copy");
        QCOMPARE(RecordsAt(home.TablePath(), ""), records);

        // The merge itself brings what the dry run told.
        const ToolRun merged = home.Run({"merge", QString::fromStdString(copy.string())});
        QVERIFY2(merged.ExitCode == 0, qPrintable(merged.Err));
        QVERIFY2(merged.Out.contains(": 1 record added, 1 updated, 0 deleted"), qPrintable(merged.Out));
    }

    // An unprotected copy could have been written by anyone: it is refused, the table unchanged,
    // and merged only with --allow-unprotected.
    void unprotectedCopyNeedsConsent() {
        ToolHome home;
        const std::filesystem::path copy = TableAndCopy(home);
        QVERIFY(!copy.empty());
        {
            const auto other = Table::Open(copy, Answer("pw"), vm::engine::OpenMode::Exclusive);
            other->ChangePassword(std::nullopt, vm::engine::KdfCost::Cheapest());
            other->Modify(2, MakeRecord(2, "Beta", "be", "planted"));
        }
        const QStringList before = RecordsAt(home.TablePath(), "pw");
        const QString copyName = QString::fromStdString(copy.string());
        const ToolRun refused = home.Run({"merge", copyName}, "pw\n");
        QCOMPARE(refused.ExitCode, 1);
        QVERIFY2(refused.Err.contains("is not protected by a password") && refused.Err.contains("--allow-unprotected"),
                 qPrintable(refused.Err));
        QCOMPARE(RecordsAt(home.TablePath(), "pw"), before);

        const ToolRun merged = home.Run({"merge", "--allow-unprotected", copyName}, "pw\n");
        QCOMPARE(merged.ExitCode, 0);
        QVERIFY2(merged.Out.contains("1 updated"), qPrintable(merged.Out));
        QCOMPARE(RecordsAt(home.TablePath(), "pw")[1], QString("2|Beta|be|planted|~"));
    }

    void commandLine_data() {
        QTest::addColumn<QString>("copyPassword");
        QTest::addColumn<QStringList>("args"); // "COPY" and "TABLE" stand for the paths
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said"); // a part of the output (exit 0) or of the error

        QTest::newRow("no path") << "pw" << QStringList{"merge"} << QByteArray() << 2 << "name the PATH";
        QTest::newRow("two paths") << "pw" << QStringList{"merge", "COPY", "COPY"} << QByteArray() << 2
                                   << "velmoran-db merge:";
        QTest::newRow("no such copy") << "pw" << QStringList{"merge", "nothing.DB"} << QByteArray("pw\n") << 1
                                      << "does not exist";
        QTest::newRow("the table itself") << "pw" << QStringList{"merge", "TABLE"} << QByteArray() << 0
                                          << "is the table itself; nothing to merge.";
        QTest::newRow("copy with its own password, asked")
            << "other" << QStringList{"merge", "COPY"} << QByteArray("pw\nother\n") << 0 << "Nothing to merge";
        QTest::newRow("copy with its own password, wrong")
            << "other" << QStringList{"merge", "COPY"} << QByteArray("pw\nwrong\n") << 1 << "Wrong password for the table";
        QTest::newRow("wrong table password") << "pw" << QStringList{"merge", "COPY"} << QByteArray("nope\n") << 1
                                              << "Wrong password for the table";
    }
    void commandLine() {
        QFETCH(QString, copyPassword);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        ToolHome home;
        const std::filesystem::path copy = TableAndCopy(home, copyPassword.toStdString());
        QVERIFY(!copy.empty());
        const QStringList before = RecordsAt(home.TablePath(), "pw");
        args.replaceInStrings("COPY", QString::fromStdString(copy.string()));
        args.replaceInStrings("TABLE", QString::fromStdString(home.TablePath().string()));

        const ToolRun run = home.Run(args, input);
        QVERIFY2(run.ExitCode == exitCode, qPrintable(run.Out + run.Err));
        QVERIFY2((exitCode == 0 ? run.Out : run.Err).contains(said), qPrintable(run.Out + run.Err));
        QCOMPARE(RecordsAt(home.TablePath(), "pw"), before);
    }

    // A record the window is editing is not changed under it: nothing is merged until the edit ends.
    void recordBeingEditedStopsTheMerge() {
        ToolHome home;
        const std::filesystem::path copy = TableAndCopy(home);
        QVERIFY(!copy.empty());
        Table::Open(copy, Answer("pw"))->Modify(2, MakeRecord(2, "Beta", "be", "there-pw"));
        Table::Open(copy, Answer("pw"))->Insert(MakeRecord(4, "Delta"));
        const QStringList before = RecordsAt(home.TablePath(), "pw");
        const QString copyName = QString::fromStdString(copy.string());

        auto editing = home.OpenTable("pw");
        editing->Lock(2);
        const ToolRun refused = home.Run({"merge", copyName}, "pw\n");
        QCOMPARE(refused.ExitCode, 1);
        QVERIFY2(refused.Err.contains("Record 2 is being edited in another program, so nothing was merged."),
                 qPrintable(refused.Err));
        QCOMPARE(RecordsAt(home.TablePath(), "pw"), before);

        editing->Unlock(2);
        const ToolRun merged = home.Run({"merge", copyName}, "pw\n");
        QVERIFY2(merged.ExitCode == 0, qPrintable(merged.Err));
        QCOMPARE(RecordsAt(home.TablePath(), "pw"),
                 QStringList({"1|Alpha|al|a-pw|~", "2|Beta|be|there-pw|~", "4|Delta|~|~|~", "3|Gamma|ga|g-pw|~"}));
    }

    // A sync tool renames its copy over the table while 'add' waits for the record's password. The
    // other machine's copy of the table is followed: the record goes into the file at the path,
    // beside the copy's own. A table under another key is not: the add is refused with the reason,
    // and the file at the path is left as the sync tool put it.
    void replacedTableDuringAdd_data() {
        QTest::addColumn<bool>("sameTable");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("atPath");
        QTest::addColumn<QString>("message");
        QTest::newRow("copy of the table")
            << true << 0 << QStringList({"5|Added|~|record-secret|~", "9|From the laptop|~|~|~"})
            << QString();
        QTest::newRow("another key") << false << 1 << QStringList({"9|From the laptop|~|~|~"})
                                     << "was replaced by another program (for example a sync tool), and this "
                                        "table's records cannot be "
                                        "brought into the new file: the new file is protected by another key";
    }
    void replacedTableDuringAdd() {
        QFETCH(bool, sameTable);
        QFETCH(int, exitCode);
        QFETCH(QStringList, atPath);
        QFETCH(QString, message);
        ToolHome home;
        QVERIFY(home.InitTable("pw"));
        const std::filesystem::path arriving = home.TablePath().parent_path() / ".Tavik.DB.syncthing.tmp";
        if (sameTable)
            std::filesystem::copy_file(home.TablePath(), arriving);
        else
            vm::engine::Table::Create(arriving, "pw", vm::engine::KdfCost::Cheapest());
        InsertAll(*Table::Open(arriving, Answer("pw")), {MakeRecord(9, "From the laptop")});

        const std::unique_ptr<QProcess> add =
            home.Start({"add", "--code", "5", "--website", "Added", "--ask-password"});
        QVERIFY(add->waitForStarted());
        add->write("pw\n");
        QVERIFY(add->waitForBytesWritten(10000));
        const QString tablePath = QString::fromStdString(home.TablePath().string());
        QElapsedTimer timer;
        timer.start();
        while (!FilesOpenBy(add->processId()).contains(tablePath) && timer.elapsed() < 60000 &&
               add->state() == QProcess::Running)
            QThread::msleep(5);
        QVERIFY2(add->state() == QProcess::Running, add->readAllStandardError().constData());
        QCOMPARE(std::rename(arriving.c_str(), home.TablePath().c_str()), 0);

        add->write("record-secret\n");
        add->closeWriteChannel();
        QVERIFY(add->waitForFinished(60000));
        const QString err = QString::fromUtf8(add->readAllStandardError());
        QVERIFY2(add->exitCode() == exitCode, qPrintable(err));
        if (!message.isEmpty()) {
            QVERIFY2(err.contains(message), qPrintable(err));
            QVERIFY2(err.contains("Your change was not written."), qPrintable(err));
        }
        QCOMPARE(RecordsAt(home.TablePath(), "pw"), atPath);
    }

    // An import racing a sync tool's rename of the other machine's copy over the table, at random
    // moments from the tool's open of the table to the end of its commit. The import succeeds, and
    // when the rename came before its commit ended (before its transaction began, or while its
    // journal was there) every imported record is in the file at the path; renamed later, they are
    // in one of the two files. The copy's own record is always at the path.
    void importRacingARename() {
        constexpr quint32 kFirstSeed = 22100;
        constexpr int kRounds = 30;
        constexpr int kRecords = 20000;
        QTemporaryDir csvDir;
        const QString csv = csvDir.filePath("records.csv");
        {
            QFile out(csv);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("Code,WebSite,UserName,Password,Memo\n");
            for (int code = 1000; code < 1000 + kRecords; ++code)
                out.write(QByteArray::number(code) + ",site" + QByteArray::number(code) + ",user,pw" +
                          QByteArray::number(code) + ",\n");
        }
        const auto importedAt = [&](const std::filesystem::path& file) {
            const auto table = Table::Open(file, Answer("pw"), vm::engine::OpenMode::ReadOnly);
            int found = 0;
            table->Scan([&](const Record& record) {
                found += *record.Code >= 1000 && *record.Code < 1000 + kRecords &&
                         record.Password == "pw" + std::to_string(*record.Code);
                return true;
            });
            return found;
        };
        // Starts the import in a fresh home whose table holds Alpha, and waits until it has the
        // table open; the other machine's copy is made beside it.
        struct Run {
            std::unique_ptr<ToolHome> Home = std::make_unique<ToolHome>();
            std::unique_ptr<QProcess> Import;
        };
        const auto startImport = [&](Run& run) {
            QVERIFY(run.Home->InitTable("pw"));
            InsertAll(*run.Home->OpenTable("pw"), {MakeRecord(1, "Alpha")});
            const std::filesystem::path path = run.Home->TablePath();
            const std::filesystem::path arriving = path.parent_path() / ".Tavik.DB.syncthing.tmp";
            std::filesystem::copy_file(path, arriving);
            InsertAll(*Table::Open(arriving, Answer("pw")), {MakeRecord(9, "From the laptop")});
            run.Import = run.Home->Start({"import", "--csv", csv});
            QVERIFY(run.Import->waitForStarted());
            run.Import->write("pw\n");
            QVERIFY(run.Import->waitForBytesWritten(10000));
            run.Import->closeWriteChannel();
            const QString tablePath = QString::fromStdString(path.string());
            QElapsedTimer timer;
            timer.start();
            while (!FilesOpenBy(run.Import->processId()).contains(tablePath) && timer.elapsed() < 60000 &&
                   run.Import->state() == QProcess::Running)
                QThread::msleep(1);
        };
        // How long an import takes here from the open of the table, so the renames fall inside it.
        qint64 importMs = 0;
        {
            Run calibration;
            startImport(calibration);
            if (QTest::currentTestFailed())
                return;
            QElapsedTimer timer;
            timer.start();
            QVERIFY(calibration.Import->waitForFinished(120000));
            importMs = std::max<qint64>(timer.elapsed(), 10);
        }
        int mustHave = 0;
        for (int round = 0; round < kRounds; ++round) {
            const quint32 seed = kFirstSeed + static_cast<quint32>(round);
            QRandomGenerator random(seed);
            const QByteArray context = "seed " + QByteArray::number(seed);
            Run run;
            startImport(run);
            if (QTest::currentTestFailed())
                return;
            const std::unique_ptr<QProcess>& import = run.Import;
            const std::filesystem::path path = run.Home->TablePath();
            const std::filesystem::path arriving = path.parent_path() / ".Tavik.DB.syncthing.tmp";
            const std::filesystem::path kept = path.parent_path() / "replaced.DB";
            const std::filesystem::path journal = path.string() + "-journal";
            QElapsedTimer timer;
            bool sawJournal = false;
            const int delayMs = static_cast<int>(random.bounded(importMs * 5 / 4));
            timer.restart();
            while (timer.elapsed() < delayMs) {
                sawJournal = sawJournal || std::filesystem::exists(journal);
                QThread::usleep(500);
            }
            QCOMPARE(::link(path.c_str(), kept.c_str()), 0);
            QCOMPARE(std::rename(arriving.c_str(), path.c_str()), 0);
            const bool beforeCommitEnded = std::filesystem::exists(journal) || !sawJournal;

            QVERIFY2(import->waitForFinished(120000), context.constData());
            const QString out = QString::fromUtf8(import->readAllStandardOutput());
            const QString err = QString::fromUtf8(import->readAllStandardError());
            QVERIFY2(import->exitCode() == 0 &&
                         out.contains("Imported " + QString::number(kRecords) + " records"),
                     qPrintable(context + ": " + out + err));
            QVERIFY2(RecordsAt(path, "pw").contains("9|From the laptop|~|~|~"), context.constData());
            if (beforeCommitEnded) {
                ++mustHave;
                QVERIFY2(importedAt(path) == kRecords, context.constData());
            } else {
                QVERIFY2(importedAt(path) == kRecords || importedAt(kept) == kRecords, context.constData());
            }
            QCOMPARE(Table::Open(path, Answer("pw"), vm::engine::OpenMode::ReadOnly)->IntegrityCheck(),
                     std::string("ok"));
        }
        qInfo("%d of %d rounds renamed before the commit ended; an import takes %lld ms", mustHave, kRounds,
              importMs);
    }
};

QTEST_GUILESS_MAIN(TestToolMerge)
#include "tst_toolmerge.moc"
