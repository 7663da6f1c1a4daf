// A table whose file another program replaces (a sync tool renaming its copy into place) refuses
// every write with a message that says so, instead of writing on into the deleted file; reading goes
// on. A password change, which replaces the file itself, is no such replacement.

#include "EngineTestSupport.h"

#include <QtTest>

#include <cstdio>

using namespace vm::engine;
using namespace vm::engine::test;

Q_DECLARE_METATYPE(std::function<void(Table&)>)

class TestReplacedFile : public QObject {
    Q_OBJECT

private slots:
    void writesAreRefused_data() {
        QTest::addColumn<std::function<void(Table&)>>("write");
        QTest::newRow("insert") << std::function<void(Table&)>([](Table& t) { t.Insert(MakeRecord(3, "Gamma")); });
        QTest::newRow("modify") << std::function<void(Table&)>([](Table& t) { t.Modify(1, MakeRecord(1, "Changed")); });
        QTest::newRow("delete") << std::function<void(Table&)>([](Table& t) { t.Delete(2); });
        QTest::newRow("transaction") << std::function<void(Table&)>(
            [](Table& t) { t.InTransaction([&] { t.Insert(MakeRecord(4, "Delta")); }); });
    }
    void writesAreRefused() {
        QFETCH(std::function<void(Table&)>, write);
        TableFolder folder;
        const auto table = OpenFilled(folder, {MakeRecord(1, "Alpha"), MakeRecord(2, "Beta")});
        QVERIFY(table->First());

        // The other copy, as a sync tool brings it: written beside, then renamed over the table.
        TableFolder other;
        OpenFilled(other, {MakeRecord(9, "From the other machine")});
        const std::filesystem::path arriving = folder.Dir() / ".Tavik.DB.syncing";
        std::filesystem::copy_file(other.TablePath(), arriving);
        QCOMPARE(std::rename(arriving.c_str(), folder.TablePath().c_str()), 0);

        const auto error = ErrorOf([&] { write(*table); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::TableReplaced);
        QCOMPARE(QString(error->what()),
                 QString("The table file was replaced by another program (for example a sync tool). Close "
                         "Velmoran and start it again; your change is still in the window."));
        // Reading goes on, from the file this table has open.
        QCOMPARE(CodesInOrder(*table), QList<int>({1, 2}));
        // The file now at the path is the other copy, untouched.
        QCOMPARE(CodesInOrder(*folder.Open()), QList<int>({9}));
    }

    // Replaced while a long transaction (an import) runs: its commit is refused, not made into the
    // deleted file.
    void replacedDuringATransaction() {
        TableFolder folder;
        const auto table = OpenFilled(folder, {MakeRecord(1, "Alpha")});
        TableFolder other;
        OpenFilled(other, {MakeRecord(9, "From the other machine")});
        const std::filesystem::path arriving = folder.Dir() / ".Tavik.DB.syncing";

        const auto error = ErrorOf([&] {
            table->InTransaction([&] {
                table->Insert(MakeRecord(2, "Beta"));
                std::filesystem::copy_file(other.TablePath(), arriving);
                QCOMPARE(std::rename(arriving.c_str(), folder.TablePath().c_str()), 0);
                table->Insert(MakeRecord(3, "Gamma"));
            });
        });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::TableReplaced);
        QCOMPARE(CodesInOrder(*table), QList<int>({1}));
        QCOMPARE(CodesInOrder(*folder.Open()), QList<int>({9}));
    }

    void passwordChangeIsNotAReplacement() {
        TableFolder folder;
        folder.Create();
        auto table = folder.Open(std::nullopt, OpenMode::Exclusive);
        table->Insert(MakeRecord(1, "Alpha"));
        table->ChangePassword("new", KdfCost::Cheapest());
        table->Insert(MakeRecord(2, "Beta"));
        table.reset();
        QCOMPARE(CodesInOrder(*folder.Open("new")), QList<int>({1, 2}));
    }
};

QTEST_GUILESS_MAIN(TestReplacedFile)
#include "tst_replacedfile.moc"
