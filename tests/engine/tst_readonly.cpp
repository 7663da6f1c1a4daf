// A table whose file or folder is not writable opens read-only without a word, browses normally and
// refuses every write. Tested through the engine's writability decision, and for real by an
// unprivileged process (the tests run as root, which file modes do not stop).

#include "EngineTestSupport.h"

#include "engine/OpenOptions.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

using namespace vm::engine;
using namespace vm::engine::test;

namespace {

std::filesystem::path RecordLocksFile(const TableFolder& folder) {
    std::filesystem::path file = folder.TablePath();
    file += ".lck";
    return file;
}

} // namespace

class TestReadOnly : public QObject {
    Q_OBJECT

private slots:
    void notWritableOpensReadOnlyAndRefusesWrites() {
        TableFolder folder;
        folder.Create("pw");
        folder.Open("pw")->Insert(MakeRecord(1, "Alpha", "ann"));
        const QByteArray before = ReadFileBytes(folder.TablePath());

        OpenOptions options;
        std::filesystem::path asked;
        options.Writable = [&](const std::filesystem::path& table) {
            asked = table;
            return false;
        };
        auto table = Table::Open(folder.TablePath(), Answer("pw"), OpenMode::Shared, {}, options);
        QCOMPARE(Q(asked.string()), Q(folder.TablePath().string()));
        QVERIFY(table->ReadOnly());
        QCOMPARE(Describe(table->First()), QString("1|Alpha|ann|~|~"));
        QCOMPARE(Describe(table->Nearest("A")), QString("1|Alpha|ann|~|~"));

        const std::vector<std::pair<const char*, std::function<void()>>> writes = {
            {"insert", [&] { table->Insert(MakeRecord(2, "Beta")); }},
            {"modify", [&] { table->Modify(1, MakeRecord(1, "Changed")); }},
            {"delete", [&] { table->Delete(1); }},
            {"lock", [&] { table->Lock(1); }},
            {"transaction", [&] { table->InTransaction([] {}); }},
            {"password", [&] { table->ChangePassword("other", KdfCost::Cheapest()); }},
        };
        for (const auto& [name, write] : writes) {
            const auto error = ErrorOf(write);
            QVERIFY2(error, name);
            QCOMPARE(error->Code(), ErrorCode::ReadOnly);
        }
        table.reset();
        QCOMPARE(ReadFileBytes(folder.TablePath()), before);

        const auto exclusive =
            ErrorOf([&] { Table::Open(folder.TablePath(), Answer("pw"), OpenMode::Exclusive, {}, options); });
        QVERIFY(exclusive);
        QCOMPARE(exclusive->Code(), ErrorCode::ReadOnly);
    }

    void writabilityFollowsFileAndFolder() {
        // Root passes every access() check, so only the writable answer can be checked here.
        TableFolder folder;
        folder.Create();
        QVERIFY(IsWritableLocation(folder.TablePath()));
        QVERIFY(!folder.Open()->ReadOnly());
    }

    void unprivilegedProcess_data() {
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("lockFileMode");
        QTest::addColumn<QString>("report");
        QTest::newRow("writable file and folder") << 0666 << 0777 << 0666 << "readonly=0 records=1 insert=ok";
        QTest::newRow("read-only file") << 0444 << 0777 << 0666 << "readonly=1 records=1 insert=2A04";
        QTest::newRow("read-only folder") << 0666 << 0555 << 0666 << "readonly=1 records=1 insert=2A04";
        // Its journal could be deleted, but the folder not flushed after: no commit would be safe.
        QTest::newRow("folder it cannot read") << 0666 << 0333 << 0666 << "readonly=1 records=1 insert=2A04";
        QTest::newRow("lock file of another user")
            << 0666 << 0777 << 0600 << "readonly=1 records=1 insert=2A04";
    }
    void unprivilegedProcess() {
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QFETCH(int, lockFileMode);
        QFETCH(QString, report);
        TableFolder folder;
        folder.Create();
        folder.Open()->Insert(MakeRecord(1, "Alpha"));
        QCOMPARE(::chmod(RecordLocksFile(folder).c_str(), lockFileMode), 0);
        QCOMPARE(::chmod(folder.TablePath().c_str(), fileMode), 0);
        QCOMPARE(::chmod(folder.Dir().c_str(), folderMode), 0);
        QProcess helper;
        helper.start(qEnvironmentVariable("VELMORAN_TEST_BIN") + "/engine_readonly_helper",
                     {Q(folder.TablePath().string())});
        QVERIFY(helper.waitForFinished(20000));
        const QString output = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
        QCOMPARE(::chmod(folder.Dir().c_str(), 0700), 0);
        QVERIFY2(helper.exitCode() == 0, qPrintable(output + helper.readAllStandardError()));
        QCOMPARE(output, report);
    }
};

QTEST_GUILESS_MAIN(TestReadOnly)
#include "tst_readonly.moc"
