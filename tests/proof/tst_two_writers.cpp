// Two processes editing the same records at once through TTable, 5,000 acknowledged edits each: every
// refusal either met is a record lock or a key violation, shown in the error box; no update is lost,
// and the table ends exactly as the acknowledged edits and inserts say.
//   VELMORAN_TWO_WRITERS_EDITS (default 5000)

#include "TableContents.h"
#include "TwoWriters.h"

#include "engine/Session.h"
#include "engine/Table.h"

#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>
#include <memory>

using namespace vm::engine;
using namespace two_writers;

namespace {

constexpr const char* kPassword = "two-writers";
const QString kLocked = QStringLiteral("Record locked by another user.");
const QString kKeyViolation = QStringLiteral("Key violation.");

// What one worker reported at its end.
struct WorkerReport {
    std::array<int, kSharedRecords> Edits{};
    QList<int> Inserted;
    int Attempts = -1;
    QMap<QString, int> Refusals;
    bool Done = false;
    QStringList Unexpected;
};

WorkerReport ParseReport(const QByteArray& output) {
    WorkerReport report;
    for (const QByteArray& raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.isEmpty() || line == QLatin1String("ready"))
            continue;
        const QStringList words = line.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("edits") && words.size() == 3 && words[1].toInt() < kSharedRecords)
            report.Edits[words[1].toInt()] = words[2].toInt();
        else if (words[0] == QLatin1String("inserted") && words.size() == 2)
            report.Inserted << words[1].toInt();
        else if (words[0] == QLatin1String("attempts") && words.size() == 2)
            report.Attempts = words[1].toInt();
        else if (words[0] == QLatin1String("refused") && words.size() >= 3)
            report.Refusals[line.section(QLatin1Char(' '), 2)] += words[1].toInt();
        else if (line == QLatin1String("done"))
            report.Done = true;
        else
            report.Unexpected << line;
    }
    return report;
}

Record Shared(int k) {
    Record record;
    record.Code = k + 1;
    record.WebSite = SharedSite(k).toStdString();
    record.UserName = "0";
    record.Password = "0";
    record.Memo = "0";
    return record;
}

} // namespace

class TwoWritersTest : public QObject {
    Q_OBJECT
private slots:
    void overlappingEditsLoseNothing();
};

void TwoWritersTest::overlappingEditsLoseNothing() {
    bool set = false;
    int edits = qEnvironmentVariableIntValue("VELMORAN_TWO_WRITERS_EDITS", &set);
    if (!set || edits <= 0)
        edits = 5000;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
    const std::filesystem::path dataDir = dir.path().toStdString() + "/data";
    std::filesystem::create_directories(dataDir);
    Session::Start().DefineAlias("Tavik", dataDir);
    const std::filesystem::path path = dataDir / "Tavik.DB";
    Table::Create(path, std::string(kPassword), KdfCost::Cheapest());
    const auto prompt = [](int) { return std::optional<vm::engine::SecretBuffer>(vm::engine::SecretBuffer(kPassword)); };
    {
        auto table = Table::Open(path, prompt);
        for (int k = 0; k < kSharedRecords; ++k)
            table->Insert(Shared(k));
    }

    const QString workerPath =
        qEnvironmentVariable("VELMORAN_TEST_BIN") + QStringLiteral("/proof_edit_worker");
    std::array<std::unique_ptr<QProcess>, 2> workers;
    for (int w = 0; w < 2; ++w) {
        workers[w] = std::make_unique<QProcess>();
        workers[w]->start(workerPath, {QString::number(w), QString::number(edits), QString::number(17 + w),
                                       QString::fromLatin1(kPassword)});
        QVERIFY2(workers[w]->waitForStarted(), qPrintable(workers[w]->errorString()));
    }
    // Both have the table open before either starts, so their edits overlap from the first one.
    for (auto& worker : workers) {
        while (!worker->canReadLine())
            QVERIFY2(worker->waitForReadyRead(60000), worker->readAllStandardError().constData());
        const QByteArray line = worker->readLine().trimmed();
        QCOMPARE(line, QByteArray("ready"));
    }
    // QProcess sends what is written only while it waits on that process: push both now.
    for (auto& worker : workers) {
        worker->write("go\n");
        QVERIFY(worker->waitForBytesWritten(10000));
    }
    std::array<WorkerReport, 2> reports;
    for (int w = 0; w < 2; ++w) {
        QVERIFY(workers[w]->waitForFinished(540000));
        const QByteArray output = workers[w]->readAllStandardOutput();
        QVERIFY2(workers[w]->exitStatus() == QProcess::NormalExit && workers[w]->exitCode() == 0,
                 (output + workers[w]->readAllStandardError()).constData());
        reports[w] = ParseReport(output);
        QVERIFY2(reports[w].Done, output.constData());
        QVERIFY2(reports[w].Unexpected.isEmpty(), qPrintable(reports[w].Unexpected.join(QLatin1Char('\n'))));
    }

    // Every refusal is one a user is meant to see: somebody else's lock, or a Code already taken.
    int lockRefusals = 0;
    for (int w = 0; w < 2; ++w) {
        for (auto it = reports[w].Refusals.cbegin(); it != reports[w].Refusals.cend(); ++it)
            QVERIFY2(it.key() == kLocked || it.key() == kKeyViolation,
                     qPrintable(QStringLiteral("worker %1 was refused %2 times with: %3")
                                    .arg(w)
                                    .arg(it.value())
                                    .arg(it.key())));
        lockRefusals += reports[w].Refusals.value(kLocked);
        int total = 0;
        for (int k = 0; k < kSharedRecords; ++k)
            total += reports[w].Edits[k];
        QCOMPARE(total, edits);
        // Each insert it lost was refused with a key violation, and only those.
        QCOMPARE(reports[w].Refusals.value(kKeyViolation),
                 reports[w].Attempts - int(reports[w].Inserted.size()));
    }
    QVERIFY2(lockRefusals > 0, "the two workers never met on a record: the test proved nothing");

    // The table: each shared record counts exactly the edits each worker was told had been stored,
    // and each new record was stored once, with the values of the worker that got it.
    TableContents expected;
    for (int k = 0; k < kSharedRecords; ++k) {
        Record record = Shared(k);
        record.UserName = std::to_string(reports[0].Edits[k]);
        record.Password = std::to_string(reports[1].Edits[k]);
        record.Memo = std::to_string(reports[0].Edits[k] + reports[1].Edits[k]);
        expected[*record.Code] = record;
    }
    // Both tried the new records in the same order, as far as each got.
    const int newRecords = std::max(reports[0].Attempts, reports[1].Attempts);
    for (int j = 0; j < newRecords; ++j) {
        const int winners = int(reports[0].Inserted.contains(j)) + int(reports[1].Inserted.contains(j));
        QVERIFY2(winners == 1,
                 qPrintable(QStringLiteral("new record %1 acknowledged %2 times").arg(j).arg(winners)));
        Record record;
        record.Code = kFirstNewCode + j;
        record.WebSite = NewSite(j).toStdString();
        record.UserName = InsertedBy(reports[0].Inserted.contains(j) ? 0 : 1).toStdString();
        expected[*record.Code] = record;
    }
    auto table = Table::Open(path, prompt);
    QCOMPARE(table->IntegrityCheck(), std::string("ok"));
    const TableContents stored = ReadContents(*table);
    QVERIFY2(stored == expected, qPrintable(DescribeDifference(stored, expected)));
    const QString stillLocked = UnlockableRecords(*table, stored);
    QVERIFY2(stillLocked.isEmpty(), qPrintable(QStringLiteral("locks outlived the workers: ") + stillLocked));
    qInfo("%d acknowledged edits per worker on %d shared records; %d lock refusals; %d new records, %d "
          "key violations",
          edits, kSharedRecords, lockRefusals, newRecords,
          reports[0].Refusals.value(kKeyViolation) + reports[1].Refusals.value(kKeyViolation));
}

QTEST_GUILESS_MAIN(TwoWritersTest)
#include "tst_two_writers.moc"
