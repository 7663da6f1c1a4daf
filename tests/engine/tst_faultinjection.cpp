// A post that fails in the storage layer: the Nth write or sync fails, for N = 1, 2, ... until a post
// gets through with no fault left to fire. After every attempt the table must pass its integrity
// check and hold exactly the posts that were acknowledged.

#include "EngineTestSupport.h"
#include "FaultVfs.h"

#include "engine/OpenOptions.h"

#include <QMap>
#include <QTest>

using namespace vm::engine;
using namespace vm::engine::test;

namespace {

QMap<int, QString> Contents(Table& table) {
    QMap<int, QString> contents;
    for (auto record = table.First(); record; record = table.Next())
        contents.insert(*record->Code, Describe(record));
    return contents;
}

} // namespace

class TestFaultInjection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RegisterFaultVfs(); }

    void failedWriteKeepsTheTableIntact_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("protect");
        QTest::newRow("insert, protected table") << "insert" << true;
        QTest::newRow("modify, protected table") << "modify" << true;
        QTest::newRow("insert, unprotected table") << "insert" << false;
        QTest::newRow("modify, unprotected table") << "modify" << false;
    }
    void failedWriteKeepsTheTableIntact() {
        QFETCH(QString, operation);
        QFETCH(bool, protect);
        const std::optional<std::string> password = protect ? std::optional<std::string>("pw") : std::nullopt;
        TableFolder folder;
        folder.Create(password);
        OpenOptions options;
        options.Vfs = kFaultVfsName;
        auto table =
            Table::Open(folder.TablePath(), Answer(password.value_or("")), OpenMode::Shared, {}, options);
        for (int code = 1; code <= 3; ++code)
            table->Insert(
                MakeRecord(code, "Site" + std::to_string(code), "user", "pw", std::string(3000, 'm')));
        QMap<int, QString> acknowledged = Contents(*table);

        int failures = 0;
        for (int nth = 1;; ++nth) {
            QVERIFY2(nth < 100, "the fault never stopped firing");
            const Record record = operation == "insert"
                                      ? MakeRecord(100 + nth, "New" + std::to_string(nth), "u", "p", "memo")
                                      : MakeRecord(2, "Site2", "edited " + std::to_string(nth));
            if (operation == "modify")
                table->Lock(2);
            ArmFaultAt(nth);
            const auto error = ErrorOf([&] {
                if (operation == "insert")
                    table->Insert(record);
                else
                    table->Modify(2, record);
            });
            const bool fired = FaultFired();
            ArmFaultAt(0);
            if (error) {
                QVERIFY2(fired, error->what());
                QCOMPARE(error->Code(), ErrorCode::Storage);
                ++failures;
                if (operation == "modify")
                    table->Unlock(2); // a refused post stays pending; cancel it
            } else {
                acknowledged.insert(*record.Code, Describe(record));
            }
            // A second connection sees what is on disk, rolling back a leftover journal first.
            auto check = Table::Open(folder.TablePath(), Answer(password.value_or("")));
            QCOMPARE(check->IntegrityCheck(), std::string("ok"));
            QCOMPARE(Contents(*check), acknowledged);
            check.reset();
            QCOMPARE(Contents(*table), acknowledged); // the failing connection agrees
            if (!fired)
                break;
        }
        QVERIFY(failures >= 2); // at least the journal's and the table's writes were hit
        qInfo("%d failing positions for one %s", failures, qPrintable(operation));
    }
};

QTEST_GUILESS_MAIN(TestFaultInjection)
#include "tst_faultinjection.moc"
