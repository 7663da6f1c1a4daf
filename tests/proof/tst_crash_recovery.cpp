// A writer killed with SIGKILL at random moments while it posts through TTable. After every kill the
// table passes its integrity check, holds every acknowledged post whole, holds nothing that was
// neither acknowledged nor in flight (the one post in flight may or may not have landed), and no
// record lock outlives the writer.
//   VELMORAN_CRASH_KILLS (default 1000), VELMORAN_CRASH_SECONDS (default 420), VELMORAN_CRASH_SEED

#include "CrashLog.h"
#include "TableContents.h"

#include "engine/Session.h"
#include "engine/Table.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <csignal>
#include <random>
#include <thread>

using namespace vm::engine;

namespace {

constexpr const char* kPassword = "crash-password";
constexpr int kMinimumKills = 200;
constexpr int kMaxDelayMicroseconds = 30000;

int Setting(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// What one killed writer printed: its posts in order, and whether it printed anything else.
struct WriterLog {
    std::vector<proof::PostLine> Posts;
    QStringList Unexpected;
};

WriterLog ParseLog(const QByteArray& output) {
    WriterLog log;
    // A line without its newline was never written whole: the kill came during it or before.
    const qsizetype end = output.lastIndexOf('\n');
    const QList<QByteArray> lines = output.left(end + 1).split('\n');
    for (const QByteArray& raw : lines) {
        if (raw.isEmpty() || raw.startsWith("ready"))
            continue;
        if (auto post = proof::ParsePostLine(raw.toStdString()))
            log.Posts.push_back(*post);
        else
            log.Unexpected << QString::fromUtf8(raw);
    }
    return log;
}

} // namespace

class CrashRecoveryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killedWriterLeavesOnlyWholeAcknowledgedPosts();

private:
    QTemporaryDir FDir;
    std::filesystem::path FTable;
};

void CrashRecoveryTest::initTestCase() {
    QVERIFY(FDir.isValid());
    qputenv("XDG_CONFIG_HOME", (FDir.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (FDir.path() + QStringLiteral("/data")).toUtf8());
    const std::filesystem::path dataDir = FDir.path().toStdString() + "/data";
    std::filesystem::create_directories(dataDir);
    Session::Start().DefineAlias("Tavik", dataDir);
    FTable = dataDir / "Tavik.DB";
    // A protected table, so every page the writer leaves behind also has to decrypt and authenticate;
    // the cheapest key cost keeps each reopening quick.
    Table::Create(FTable, std::string(kPassword), KdfCost::Cheapest());
}

void CrashRecoveryTest::killedWriterLeavesOnlyWholeAcknowledgedPosts() {
    const int wantedKills = Setting("VELMORAN_CRASH_KILLS", 1000);
    const int seconds = Setting("VELMORAN_CRASH_SECONDS", 420);
    const unsigned seed = static_cast<unsigned>(Setting("VELMORAN_CRASH_SEED", 20240917));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, kMaxDelayMicroseconds);
    const QString writerPath =
        qEnvironmentVariable("VELMORAN_TEST_BIN") + QStringLiteral("/proof_crash_writer");
    const auto prompt = [](int) { return std::optional<vm::engine::SecretBuffer>(vm::engine::SecretBuffer(kPassword)); };

    TableContents model; // every acknowledged post applied in order
    long long acknowledged = 0;
    int inFlightFound = 0;
    int inFlightNotFound = 0;
    int kills = 0;
    QElapsedTimer clock;
    clock.start();
    for (; kills < wantedKills && clock.elapsed() < seconds * 1000LL; ++kills) {
        QProcess writer;
        writer.start(writerPath,
                     {QString::number(kills), QString::number(random()), QString::fromLatin1(kPassword)});
        QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
        QByteArray output;
        while (!output.contains('\n')) {
            QVERIFY2(writer.waitForReadyRead(60000),
                     qPrintable(QStringLiteral("kill %1: the writer did not start: %2")
                                    .arg(kills)
                                    .arg(QString::fromUtf8(output + writer.readAllStandardError()))));
            output += writer.readAllStandardOutput();
        }
        QVERIFY2(output.startsWith("ready"), output.constData());

        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished(60000));
        output += writer.readAllStandardOutput();
        const QByteArray errors = writer.readAllStandardError();
        // For a process ended by a signal, QProcess gives the signal as its exit code: it has to be our
        // SIGKILL, not an abort of the writer's own (a failed check, a sanitizer's report).
        QVERIFY2(writer.exitStatus() == QProcess::CrashExit && writer.exitCode() == SIGKILL,
                 qPrintable(QStringLiteral("kill %1: the writer ended by itself (status %2): %3")
                                .arg(kills)
                                .arg(writer.exitCode())
                                .arg(QString::fromUtf8(output + errors))));
        QVERIFY2(!errors.contains("Sanitizer") && !errors.contains("runtime error"), errors.constData());

        const WriterLog log = ParseLog(output);
        QVERIFY2(log.Unexpected.isEmpty(), qPrintable(log.Unexpected.join(QLatin1Char('\n'))));
        // Posts come one at a time: each "ack" repeats the "try" just before it.
        std::optional<proof::PostLine> inFlight;
        for (const proof::PostLine& post : log.Posts) {
            if (!post.Acknowledged) {
                QVERIFY2(!inFlight, "a post started before the previous one returned");
                inFlight = post;
                continue;
            }
            proof::PostLine started = post;
            started.Acknowledged = false;
            QVERIFY2(inFlight && *inFlight == started, "an acknowledgement without its post");
            proof::ApplyPost(model, post);
            inFlight.reset();
            ++acknowledged;
        }

        auto table = Table::Open(FTable, prompt);
        QCOMPARE(table->IntegrityCheck(), std::string("ok"));
        const TableContents stored = ReadContents(*table);
        QCOMPARE(static_cast<std::int64_t>(stored.size()), table->RecordCount());
        if (inFlight) {
            TableContents landed = model;
            proof::ApplyPost(landed, *inFlight);
            if (stored == landed) {
                model = landed;
                ++inFlightFound;
            } else {
                QVERIFY2(stored == model,
                         qPrintable(QStringLiteral("kill %1 (post in flight: %2): %3")
                                        .arg(kills)
                                        .arg(QString::fromStdString(proof::FormatPostLine(*inFlight)),
                                             DescribeDifference(stored, model))));
                ++inFlightNotFound;
            }
        } else {
            QVERIFY2(
                stored == model,
                qPrintable(QStringLiteral("kill %1: %2").arg(kills).arg(DescribeDifference(stored, model))));
        }
        // The kernel let go of the dead writer's record locks: every record can be locked again.
        const QString stillLocked = UnlockableRecords(*table, stored);
        QVERIFY2(
            stillLocked.isEmpty(),
            qPrintable(QStringLiteral("kill %1: locks outlived the writer: %2").arg(kills).arg(stillLocked)));
    }

    qInfo("%d kills in %.1f s (seed %u, delays up to %d us): %lld acknowledged posts; posts in flight at the "
          "kill: %d found in the table, %d not found; %d records at the end",
          kills, clock.elapsed() / 1000.0, seed, kMaxDelayMicroseconds, acknowledged, inFlightFound,
          inFlightNotFound, static_cast<int>(model.size()));
    QVERIFY2(kills >= std::min(wantedKills, kMinimumKills),
             qPrintable(QStringLiteral("only %1 kills before the deadline").arg(kills)));
    // The kills have to land while the writer is posting, or the test proves nothing. (A loaded disk
    // makes posts slow, so fewer of them return within the 30 ms.)
    QVERIFY2(acknowledged >= kills / 10, "the writer hardly posted anything before the kills");
    QVERIFY2(inFlightFound + inFlightNotFound >= kills / 4, "few kills landed during a post");
}

QTEST_GUILESS_MAIN(CrashRecoveryTest)
#include "tst_crash_recovery.moc"
