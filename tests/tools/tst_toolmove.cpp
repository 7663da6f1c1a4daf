// Where the alias points: init never points a defined alias elsewhere, and move carries the table to
// another folder so that, stopped at any step, the alias names one table holding every record.

#include "ToolHome.h"

#include "engine/EngineTestSupport.h"
#include "engine/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace tools::test;
using vm::engine::Record;
using vm::engine::test::MakeRecord;

namespace {

const std::string kPassword = "Move-Pass-7";

QByteArray Line(const std::string& text) {
    return QByteArray::fromStdString(text + "\n");
}

std::vector<Record> Seeded() {
    return {MakeRecord(1, "bank.example", "ann", "pw-1", "PIN in the safe"),
            MakeRecord(2, "mail.example", "bob", "pw-2"), MakeRecord(3, "shop.example", "eve", "pw-3")};
}

std::filesystem::path AliasFolder(const ToolHome& home) {
    return vm::engine::Session::Start((home.ConfigHome() + "/velmoran/aliases.conf").toStdString())
        .AliasPath("Tavik");
}

std::vector<Record> RecordsOf(const std::filesystem::path& table, const std::string& password) {
    const auto opened = vm::engine::Table::Open(table, vm::engine::test::Answer(password));
    std::vector<Record> records = AllRecords(*opened);
    return records;
}

} // namespace

class TestToolMove : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ToolHome> FHome;

    std::filesystem::path OldFolder() const { return FHome->TablePath().parent_path(); }
    std::filesystem::path NewFolder() const { return FHome->Path("sync/velmoran").toStdString(); }

    // The tool with a variable of the test's own in its environment; the exit code, or -1 when it
    // did not end by itself (killed).
    ToolRun RunWith(const QStringList& args, const QString& variable = {}, const QString& value = {}) const {
        QProcess process;
        QProcessEnvironment env = FHome->Environment();
        if (!variable.isEmpty())
            env.insert(variable, value);
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("VELMORAN_DB"), args);
        if (!process.waitForStarted())
            return {};
        process.write(Line(kPassword));
        process.closeWriteChannel();
        process.waitForFinished(120000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

private slots:
    void init() {
        FHome = std::make_unique<ToolHome>();
        QVERIFY(FHome->InitTable(kPassword));
        InsertAll(*FHome->OpenTable(kPassword), Seeded());
    }
    void cleanup() { FHome.reset(); }

    // The alias keeps naming its table; the message says what that table holds, without asking
    // for its password.
    void initNeverRepointsTheAlias_data() {
        QTest::addColumn<QString>("table"); // what the alias names: protected, unprotected, missing
        QTest::addColumn<QString>("message");
        QTest::newRow("protected table") << "protected"
                                         << "is protected by a password (%1 bytes)";
        QTest::newRow("unprotected table") << "unprotected"
                                           << "holds 2 records";
        QTest::newRow("no table in the alias's folder") << "missing"
                                                        << "that folder holds no table Tavik.DB";
    }
    void initNeverRepointsTheAlias() {
        QFETCH(QString, table);
        QFETCH(QString, message);
        if (table == "unprotected") {
            FHome = std::make_unique<ToolHome>();
            QVERIFY(FHome->InitTable());
            InsertAll(*FHome->OpenTable(), {MakeRecord(1, "a"), MakeRecord(2, "b")});
        } else if (table == "missing") {
            QVERIFY(std::filesystem::remove(FHome->TablePath()));
        }
        const qint64 size = QFileInfo(QString::fromStdString(FHome->TablePath().string())).size();
        const QString dir = FHome->Path("elsewhere");
        const ToolRun run = FHome->Run({"init", "--no-password", "--dir", dir});
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(
            run.Err.contains("The alias Tavik already names " + QString::fromStdString(OldFolder().string())),
            qPrintable(run.Err));
        QVERIFY2(run.Err.contains(message.contains("%1") ? message.arg(size) : message), qPrintable(run.Err));
        QVERIFY2(run.Err.contains("Nothing was changed."), qPrintable(run.Err));
        QCOMPARE(AliasFolder(*FHome), OldFolder());
        QVERIFY(!QFile::exists(dir + "/Tavik.DB"));
        if (table == "protected")
            QCOMPARE(RecordsOf(FHome->TablePath(), kPassword), Seeded());
    }

    void moveCarriesTheTable() {
        const ToolRun run = RunWith({"move", QString::fromStdString(NewFolder().string())});
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        QVERIFY2(run.Out.contains("Moved the table with its 3 records"), qPrintable(run.Out));
        QCOMPARE(AliasFolder(*FHome), NewFolder());
        QCOMPARE(RecordsOf(NewFolder() / "Tavik.DB", kPassword), Seeded());
        QVERIFY(!std::filesystem::exists(FHome->TablePath()));
        QVERIFY(!std::filesystem::exists(OldFolder() / "Tavik.DB.lck"));
        QCOMPARE(FHome->Run({"check"}, Line(kPassword)).ExitCode, 0);
    }

    // Killed after each step, the alias names one table, whole: the old one until the alias is
    // switched, the new one after; nothing is lost, and the move can be finished or redone.
    void moveSurvivesAKillAtEveryStep_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("switched"); // the alias names the new folder
        QTest::addColumn<bool>("copied");   // the new folder holds the copy
        QTest::newRow("table opened") << 1 << false << false;
        QTest::newRow("copy written") << 2 << false << true;
        QTest::newRow("copy checked") << 3 << false << true;
        QTest::newRow("alias switched") << 4 << true << true;
        QTest::newRow("old table removed") << 5 << true << true;
    }
    void moveSurvivesAKillAtEveryStep() {
        QFETCH(int, step);
        QFETCH(bool, switched);
        QFETCH(bool, copied);
        const ToolRun run = RunWith({"move", QString::fromStdString(NewFolder().string())},
                                    "VELMORAN_TEST_MOVE_KILL_AFTER_STEP", QString::number(step));
        QVERIFY2(run.ExitCode == -1, qPrintable(run.Out + run.Err));
        // No half-made copy is left beside the new table (looked at before the test opens it).
        const QStringList leftovers = QDir(QString::fromStdString(NewFolder().string()))
                                          .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(leftovers == (copied ? QStringList{"Tavik.DB"} : QStringList{}),
                 qPrintable(leftovers.join(", ")));
        QCOMPARE(AliasFolder(*FHome), switched ? NewFolder() : OldFolder());
        QCOMPARE(RecordsOf(AliasFolder(*FHome) / "Tavik.DB", kPassword), Seeded());
        if (copied)
            QCOMPARE(RecordsOf(NewFolder() / "Tavik.DB", kPassword), Seeded());
        QCOMPARE(std::filesystem::exists(FHome->TablePath()), step < 5);

        // Unless the alias was switched, the move is run again once its copy is removed; after it
        // was, the table is where the alias names it and a check passes.
        if (!switched) {
            std::filesystem::remove(NewFolder() / "Tavik.DB");
            const ToolRun again = RunWith({"move", QString::fromStdString(NewFolder().string())});
            QVERIFY2(again.ExitCode == 0, qPrintable(again.Err));
            QCOMPARE(AliasFolder(*FHome), NewFolder());
        }
        QCOMPARE(RecordsOf(NewFolder() / "Tavik.DB", kPassword), Seeded());
        QCOMPARE(FHome->Run({"check"}, Line(kPassword)).ExitCode, 0);
    }

    void moveRefusals_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("the window holds the table") << "open"
                                                    << "in use by another program";
        QTest::newRow("the folder holds a table") << "occupied"
                                                  << "already holds a table Tavik.DB";
        QTest::newRow("the folder of the table") << "same"
                                                 << "velmoran already. Nothing was moved.";
        QTest::newRow("a wrong password") << "wrong"
                                          << "Wrong password";
    }
    void moveRefusals() {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        std::filesystem::path target = NewFolder();
        std::unique_ptr<vm::engine::Table> window;
        QByteArray occupant = "someone else's table";
        if (situation == "open")
            window = FHome->OpenTable(kPassword);
        if (situation == "occupied") {
            std::filesystem::create_directories(target);
            QFile file(QString::fromStdString((target / "Tavik.DB").string()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(occupant);
        }
        if (situation == "same")
            target = OldFolder();
        QProcess process;
        process.setProcessEnvironment(FHome->Environment());
        process.start(qEnvironmentVariable("VELMORAN_DB"), {"move", QString::fromStdString(target.string())});
        QVERIFY(process.waitForStarted());
        process.write(situation == "wrong" ? "guess\n" : Line(kPassword));
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(120000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(err.contains(message), qPrintable(err));
        window.reset();
        QCOMPARE(AliasFolder(*FHome), OldFolder());
        QCOMPARE(RecordsOf(FHome->TablePath(), kPassword), Seeded());
        if (situation == "occupied") {
            QFile file(QString::fromStdString((target / "Tavik.DB").string()));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), occupant);
        } else if (situation != "same") {
            QVERIFY(!std::filesystem::exists(target / "Tavik.DB"));
        }
    }
};

QTEST_GUILESS_MAIN(TestToolMove)
#include "tst_toolmove.moc"
