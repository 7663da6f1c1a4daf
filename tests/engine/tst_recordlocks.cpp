// Record and table locks between two holders: two Table objects of this process (each its own open
// file description) and a second real process, whose locks must vanish when it is killed.

#include "EngineTestSupport.h"

#include <QProcess>
#include <QTest>

using namespace vm::engine;
using namespace vm::engine::test;

namespace {

QString HelperPath() {
    return qEnvironmentVariable("VELMORAN_TEST_BIN") + "/engine_lock_helper";
}

} // namespace

Q_DECLARE_METATYPE(vm::engine::Record)

class TestRecordLocks : public QObject {
    Q_OBJECT

private:
    TableFolder FFolder;

    // Starts the helper and waits until it says it holds what it was asked to.
    void StartHelper(QProcess& helper, const QString& what) {
        helper.start(HelperPath(), {Q(FFolder.TablePath().string()), what});
        QVERIFY2(helper.waitForStarted(), qPrintable(helper.errorString()));
        QVERIFY(helper.waitForReadyRead(10000));
        QCOMPARE(helper.readLine().trimmed(), QByteArray("locked"));
    }
    void KillHelper(QProcess& helper) {
        helper.kill(); // SIGKILL: the helper gets no chance to release anything itself
        QVERIFY(helper.waitForFinished(10000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
    }

private slots:
    void initTestCase() {
        FFolder.Create();
        auto table = FFolder.Open();
        table->Insert(MakeRecord(1, "Alpha", "ann"));
        table->Insert(MakeRecord(2, "Beta", "bob"));
        table->Insert(MakeRecord(INT_MIN, "Min"));
    }

    void lockRefusedToASecondHolder_data() {
        QTest::addColumn<int>("code");
        QTest::newRow("ordinary code") << 1;
        QTest::newRow("lowest code") << INT_MIN;
        QTest::newRow("a code with no record") << 77;
    }
    void lockRefusedToASecondHolder() {
        QFETCH(int, code);
        auto editor = FFolder.Open();
        auto other = FFolder.Open();
        editor->Lock(code);
        QVERIFY(editor->HoldsLock(code));
        const auto error = ErrorOf([&] { other->Lock(code); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::RecordLocked);
        QCOMPARE(QString(error->what()), QString("Record locked by another user."));
        other->Lock(2); // another record is free
        editor->Unlock(code);
        QVERIFY(!editor->HoldsLock(code));
        other->Lock(code);
    }

    void writesRespectAnotherHoldersLock() {
        auto editor = FFolder.Open();
        auto other = FFolder.Open();
        editor->Lock(1);
        for (const auto& write : std::vector<std::function<void()>>{
                 [&] { other->Modify(1, MakeRecord(1, "Alpha", "stolen")); }, [&] { other->Delete(1); }}) {
            const auto error = ErrorOf(write);
            QVERIFY(error);
            QCOMPARE(error->Code(), ErrorCode::RecordLocked);
        }
        QCOMPARE(Describe(other->Locate(1)), QString("1|Alpha|ann|~|~"));
        editor->Modify(1, MakeRecord(1, "Alpha", "ann")); // releases the lock
        other->Lock(1);
    }

    // A change that fails gives back the lock it took for itself, so the record is not left locked
    // against everyone else until the table closes; a lock held before (an edit) stays held.
    void failedChangeGivesBackItsLock_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<Record>("change");
        QTest::addColumn<bool>("heldBefore");
        QTest::addColumn<int>("error"); // ErrorCode
        QTest::newRow("record deleted by another holder")
            << 5 << MakeRecord(5, "Gone", "x") << false << int(ErrorCode::NoCurrentRecord);
        QTest::newRow("new Code taken") << 1 << MakeRecord(2, "Alpha", "ann") << false << int(ErrorCode::KeyViolation);
        QTest::newRow("new Code taken, during an edit")
            << 1 << MakeRecord(2, "Alpha", "ann") << true << int(ErrorCode::KeyViolation);
    }
    void failedChangeGivesBackItsLock() {
        QFETCH(int, code);
        QFETCH(Record, change);
        QFETCH(bool, heldBefore);
        QFETCH(int, error);
        auto table = FFolder.Open();
        auto other = FFolder.Open();
        other->Insert(MakeRecord(5, "Gone"));
        other->Delete(5);
        if (heldBefore)
            table->Lock(code);
        const auto failed = ErrorOf([&] { table->Modify(code, change); });
        QVERIFY(failed);
        QCOMPARE(int(failed->Code()), error);
        QCOMPARE(table->HoldsLock(code), heldBefore);
        const auto refused = ErrorOf([&] { other->Lock(code); });
        QCOMPARE(refused.has_value(), heldBefore);
        if (heldBefore) {
            table->Unlock(code);
            other->Lock(code);
        }
        other->Unlock(code);
    }

    void exclusiveAndSharedExcludeEachOther() {
        {
            auto shared = FFolder.Open();
            const auto error = ErrorOf([&] { FFolder.Open(std::nullopt, OpenMode::Exclusive); });
            QVERIFY(error);
            QCOMPARE(error->Code(), ErrorCode::TableInUse);
            QVERIFY(QString(error->what()).contains(Q(FFolder.TablePath().string())));
            QVERIFY(QString(error->what()).contains("in use by another program"));
            const auto change = ErrorOf([&] { shared->ChangePassword("x", KdfCost::Cheapest()); });
            QVERIFY(change);
            QCOMPARE(change->Code(), ErrorCode::TableInUse);
        }
        auto exclusive = FFolder.Open(std::nullopt, OpenMode::Exclusive);
        const auto error = ErrorOf([&] { FFolder.Open(); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::TableInUse);
        exclusive.reset();
        QVERIFY(FFolder.Open());
    }

    void lockOfAKilledProcessIsGone() {
        QProcess helper;
        StartHelper(helper, "2");
        auto table = FFolder.Open();
        const auto refused = ErrorOf([&] { table->Lock(2); });
        QVERIFY(refused);
        QCOMPARE(refused->Code(), ErrorCode::RecordLocked);
        const auto modify = ErrorOf([&] { table->Modify(2, MakeRecord(2, "Beta", "mine")); });
        QVERIFY(modify);
        QCOMPARE(modify->Code(), ErrorCode::RecordLocked);
        table->Lock(1); // only Code 2 is held

        KillHelper(helper);
        table->Lock(2);
        table->Modify(2, MakeRecord(2, "Beta", "mine"));
        QCOMPARE(Describe(table->Locate(2)), QString("2|Beta|mine|~|~"));
    }

    void exclusiveOpenOfAKilledProcessIsGone() {
        QProcess helper;
        StartHelper(helper, "exclusive");
        const auto error = ErrorOf([&] { FFolder.Open(); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::TableInUse);
        KillHelper(helper);
        QVERIFY(FFolder.Open());
    }

    void helperIsRefusedTheRecordThisProcessHolds() {
        auto table = FFolder.Open();
        table->Lock(1);
        QProcess helper;
        helper.start(HelperPath(), {Q(FFolder.TablePath().string()), "1"});
        QVERIFY(helper.waitForFinished(10000));
        QCOMPARE(helper.exitCode(), 1);
        QVERIFY(helper.readAll().contains("Record locked by another user."));
    }
};

QTEST_GUILESS_MAIN(TestRecordLocks)
#include "tst_recordlocks.moc"
