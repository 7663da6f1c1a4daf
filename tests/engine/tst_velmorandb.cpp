// velmoran-db run as a user runs it: its own process, with XDG folders pointing at temporary ones,
// passwords on standard input.

#include "EngineTestSupport.h"

#include "engine/Session.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

using namespace vm::engine;
using namespace vm::engine::test;

namespace {

struct Run {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

} // namespace

class TestVelmoranDb : public QObject {
    Q_OBJECT

private:
    std::optional<QTemporaryDir> FHome;

    QString ConfigHome() const { return FHome->path() + "/config"; }
    QString DataHome() const { return FHome->path() + "/data"; }
    std::filesystem::path DefaultTable() const { return (DataHome() + "/velmoran/Tavik.DB").toStdString(); }

    Run Tool(const QStringList& args, const QByteArray& input = {}) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", ConfigHome());
        env.insert("XDG_DATA_HOME", DataHome());
        env.insert("HOME", FHome->path());
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("VELMORAN_DB"), args);
        if (!process.waitForStarted())
            return {};
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(60000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    Run Init(const QByteArray& password = "secret\n", QStringList extra = {}) const {
        return Tool(QStringList{"init", "--kdf-cost", "cheapest"} + extra, password);
    }

private slots:
    void init() {
        FHome.emplace();
        QVERIFY(FHome->isValid());
    }
    void cleanup() { FHome.reset(); }

    void initDefinesTheAliasAndCreatesAProtectedTable() {
        const Run run = Init();
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        QVERIFY(run.Out.contains(Q(DefaultTable().string())));
        const Session session = Session::Start((ConfigHome() + "/velmoran/aliases.conf").toStdString());
        QCOMPARE(Q(session.TablePath("Tavik", "Tavik.DB").string()), Q(DefaultTable().string()));
        QCOMPARE(ReadFileBytes(DefaultTable()).left(3), QByteArray("VM\x01"));
        auto table = Table::Open(DefaultTable(), Answer("secret"));
        QVERIFY(table->Protected());
        QCOMPARE(table->RecordCount(), 0);
        QVERIFY(table->TableSchema().Find("website"));
    }

    void initWithDirAndNoPassword() {
        const QString dir = FHome->path() + "/elsewhere/tables";
        const Run run = Tool({"init", "--dir", dir, "--no-password"});
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        const std::filesystem::path file = (dir + "/Tavik.DB").toStdString();
        QVERIFY(ReadFileBytes(file).startsWith("SQLite format 3"));
        QVERIFY(!Table::Open(file, NoPrompt())->Protected());
        QVERIFY(!std::filesystem::exists(DefaultTable()));
    }

    void initNeverOverwritesATable() {
        QCOMPARE(Init().ExitCode, 0);
        Table::Open(DefaultTable(), Answer("secret"))->Insert(MakeRecord(1, "Kept"));
        const QByteArray before = ReadFileBytes(DefaultTable());
        const Run again = Init("other\n");
        QCOMPARE(again.ExitCode, 1);
        QVERIFY2(again.Err.contains("already exists"), qPrintable(again.Err));
        QCOMPARE(ReadFileBytes(DefaultTable()), before);
        QCOMPARE(*Table::Open(DefaultTable(), Answer("secret"))->First()->WebSite, std::string("Kept"));
    }

    // What an init cut short between creating the table and defining its alias leaves: the table
    // is adopted as it is once it opens with the password given, and never changed.
    void initAdoptsATableNoAliasNames_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("adopted");
        QTest::addColumn<QString>("said");
        QTest::newRow("its password") << QByteArray("secret\n") << true << "Adopted the protected table";
        QTest::newRow("another password") << QByteArray("other\n") << false << "Wrong password";
        QTest::newRow("no password") << QByteArray() << false << "Nothing was changed";
    }
    void initAdoptsATableNoAliasNames() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, adopted);
        QFETCH(QString, said);
        QCOMPARE(Init().ExitCode, 0);
        Table::Open(DefaultTable(), Answer("secret"))->Insert(MakeRecord(1, "Kept"));
        const std::filesystem::path aliases = (ConfigHome() + "/velmoran/aliases.conf").toStdString();
        QVERIFY(std::filesystem::remove(aliases));
        const QByteArray before = ReadFileBytes(DefaultTable());

        const Run run = Tool({"init"}, answer);
        QVERIFY2(run.ExitCode == (adopted ? 0 : 1), qPrintable(run.Err));
        QVERIFY2((adopted ? run.Out : run.Err).contains(said), qPrintable(run.Out + run.Err));
        QCOMPARE(ReadFileBytes(DefaultTable()), before);
        QCOMPARE(std::filesystem::exists(aliases) && Session::Start(aliases.string()).HasAlias("Tavik"), adopted);
        if (adopted) {
            QVERIFY(run.Out.contains("holds 1 record"));
            const Run check = Tool({"check"}, "secret\n");
            QVERIFY2(check.Out.contains("Records: 1"), qPrintable(check.Out + check.Err));
        }
    }

    void initRefusesMissingPassword_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("no input") << QByteArray();
        QTest::newRow("empty line") << QByteArray("\n");
    }
    void initRefusesMissingPassword() {
        QFETCH(QByteArray, input);
        const Run run = Init(input);
        QCOMPARE(run.ExitCode, 1);
        QVERIFY(!run.Err.isEmpty());
        QVERIFY(!std::filesystem::exists(DefaultTable()));
    }

    void checkCountsRecords() {
        QCOMPARE(Init().ExitCode, 0);
        {
            auto table = Table::Open(DefaultTable(), Answer("secret"));
            table->Insert(MakeRecord(1, "Alpha"));
            table->Insert(MakeRecord(2, "Beta"));
        }
        const Run run = Tool({"check"}, "secret\n");
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        QVERIFY(run.Out.contains("Integrity: ok"));
        QVERIFY(run.Out.contains("Records: 2"));

        const Run wrong = Tool({"check"}, "wrong\n");
        QCOMPARE(wrong.ExitCode, 1);
        QVERIFY2(wrong.Err.contains("Wrong password"), qPrintable(wrong.Err));
    }

    void checkWithoutAnAlias() {
        const Run run = Tool({"check"});
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.contains("Unknown database alias: Tavik. Create it with 'velmoran-db init'."),
                 qPrintable(run.Err));
    }

    void checkReportsADamagedTable() {
        QCOMPARE(Init().ExitCode, 0);
        WriteFileBytes(DefaultTable(), QByteArray(1000, 'x'));
        const Run run = Tool({"check"}, "secret\n");
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.contains(Q(DefaultTable().string())), qPrintable(run.Err));
    }

    void passwdChangesThePassword() {
        QCOMPARE(Init().ExitCode, 0);
        Table::Open(DefaultTable(), Answer("secret"))->Insert(MakeRecord(1, "Alpha"));
        const Run run = Tool({"passwd", "--kdf-cost", "cheapest"}, "secret\nchanged\n");
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        QCOMPARE(Tool({"check"}, "secret\n").ExitCode, 1);
        const Run check = Tool({"check"}, "changed\n");
        QCOMPARE(check.ExitCode, 0);
        QVERIFY(check.Out.contains("Records: 1"));

        const Run removed = Tool({"passwd", "--no-password"}, "changed\n");
        QVERIFY2(removed.ExitCode == 0, qPrintable(removed.Err));
        QVERIFY(ReadFileBytes(DefaultTable()).startsWith("SQLite format 3"));
    }

    void passwdNeedsTheTableToItself() {
        QCOMPARE(Init().ExitCode, 0);
        auto open = Table::Open(DefaultTable(), Answer("secret"));
        const Run run = Tool({"passwd", "--kdf-cost", "cheapest"}, "secret\nchanged\n");
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.contains("in use by another program"), qPrintable(run.Err));
        open.reset();
        QCOMPARE(Tool({"check"}, "secret\n").ExitCode, 0);
    }

    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no command") << QStringList() << 2 << "Usage: velmoran-db";
        QTest::newRow("unknown command") << QStringList({"frobnicate"}) << 2 << "unknown command";
        QTest::newRow("unknown option")
            << QStringList({"init", "--bogus"}) << 2 << "unknown option '--bogus'";
        QTest::newRow("option without its value")
            << QStringList({"init", "--dir"}) << 2 << "--dir needs a value";
        QTest::newRow("unknown cost") << QStringList({"passwd", "--kdf-cost", "free"}) << 2 << "--kdf-cost";
        QTest::newRow("stray argument")
            << QStringList({"check", "extra"}) << 2 << "unexpected argument 'extra'";
        QTest::newRow("help") << QStringList({"--help"}) << 0 << "init";
        QTest::newRow("init --help") << QStringList({"init", "--help"}) << 0 << "--no-password";
        QTest::newRow("passwd --help")
            << QStringList({"passwd", "--help"}) << 0 << "Usage: velmoran-db passwd";
        QTest::newRow("check --help") << QStringList({"check", "--help"}) << 0 << "Usage: velmoran-db check";
    }
    void usage() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        const Run run = Tool(args);
        QCOMPARE(run.ExitCode, exitCode);
        QVERIFY2((exitCode == 0 ? run.Out : run.Err).contains(expected), qPrintable(run.Out + run.Err));
        QVERIFY(!std::filesystem::exists(DefaultTable())); // neither usage nor help does anything
    }
};

QTEST_GUILESS_MAIN(TestVelmoranDb)
#include "tst_velmorandb.moc"
