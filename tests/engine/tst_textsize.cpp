// Each table carries the size of its text fields: what it takes and refuses follows that size, the
// size survives a reopen, a widening keeps every record with its identity and versions, and a merge
// never cuts a text to fit.

#include "EngineTestSupport.h"

#include "engine/Fields.h"

#include <QtTest>

#include <sqlite3.h>

using namespace vm::engine;
using namespace vm::engine::test;

namespace {

std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

void CreateSized(const TableFolder& folder, int textSize) {
    Table::Create(folder.TablePath(), std::nullopt, KdfCost::Cheapest(), textSize);
}

} // namespace

class TestTextSize : public QObject {
    Q_OBJECT

private slots:
    // Up to the size every text field takes a text whole, counted in characters, not bytes; one
    // character more is refused with nothing stored, on insert and on modify alike.
    void sizeDecidesWhatFits_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("one character") << 1;
        QTest::newRow("classic") << 30;
        QTest::newRow("wide") << 40;
        QTest::newRow("widest") << 255;
    }
    void sizeDecidesWhatFits() {
        QFETCH(int, size);
        TableFolder folder;
        CreateSized(folder, size);
        const auto table = folder.Open();
        QCOMPARE(table->TextFieldSize(), size);
        QCOMPARE(table->TableSchema().Find("Password")->Size, size);

        const std::string fits = Repeated("é", size);
        const std::string over = Repeated("é", size + 1);
        table->Insert(MakeRecord(1, fits, fits, fits));
        for (const char* field : {"WebSite", "UserName", "Password"}) {
            Record record = MakeRecord(2);
            *TextOf(record, FindField(field)->Id) = over;
            const auto error = ErrorOf([&] { table->Insert(record); });
            QVERIFY(error);
            QCOMPARE(error->Code(), ErrorCode::InvalidValue);
            QVERIFY2(QString(error->what()).contains(QString("holds at most %1 characters").arg(size)), error->what());
            QVERIFY(ErrorOf([&] { table->Modify(1, MakeRecord(1, over)); }));
        }
        QCOMPARE(table->RecordCount(), 1);
        QCOMPARE(*table->Locate(1), MakeRecord(1, fits, fits, fits));
    }

    void sizesOutOfRangeAreRefused_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("none") << 0;
        QTest::newRow("negative") << -1;
        QTest::newRow("over the largest") << 256;
    }
    void sizesOutOfRangeAreRefused() {
        QFETCH(int, size);
        TableFolder folder;
        const auto error = ErrorOf([&] { CreateSized(folder, size); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::InvalidValue);
        QVERIFY(!std::filesystem::exists(folder.TablePath()));
    }

    // Widened, the table takes longer texts, keeps the size when opened again, and still holds every
    // record with the identity and versions it had: a copy taken before the widening has nothing to
    // bring in, and one made with more changes brings in exactly those.
    void widenKeepsEveryRecordAndItsStamps() {
        TableFolder folder;
        auto filled = OpenFilled(folder, {MakeRecord(1, "Alpha", "al", "a-pw"), MakeRecord(2, "Beta"),
                                                MakeRecord(3, "Gamma", {}, {}, "memo")});
        filled->Modify(2, MakeRecord(2, "Beta", "be", "b-pw"));
        filled->Delete(3);
        TableFolder before;
        filled->Backup(before.TablePath(), false);
        filled.reset();
        {
            const auto table = folder.Open(std::nullopt, OpenMode::Exclusive);
            QVERIFY(table->Widen(255));
            QCOMPARE(table->TextFieldSize(), 255);
            table->Insert(MakeRecord(4, Repeated("w", 49), {}, Repeated("p", 40)));
        }
        const auto table = folder.Open();
        QCOMPARE(table->TextFieldSize(), 255);
        QCOMPARE(*table->Locate(1), MakeRecord(1, "Alpha", "al", "a-pw"));
        QCOMPARE(*table->Locate(2), MakeRecord(2, "Beta", "be", "b-pw"));
        QCOMPARE(*table->Locate(4), MakeRecord(4, Repeated("w", 49), {}, Repeated("p", 40)));
        QVERIFY(!table->Locate(3));
        const auto saved = before.Open(std::nullopt, OpenMode::ReadOnly);
        QVERIFY(!table->MergeFrom(*saved, false).Changed());
        QCOMPARE(table->RecordCount(), 3);
    }

    void widenIsNeverNarrower() {
        TableFolder folder;
        CreateSized(folder, 40);
        const auto table = folder.Open(std::nullopt, OpenMode::Exclusive);
        const auto error = ErrorOf([&] { table->Widen(39); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::InvalidValue);
        QVERIFY2(QString(error->what()).contains("never made narrower"), error->what());
        QVERIFY(!table->Widen(40));
        QCOMPARE(table->TextFieldSize(), 40);
    }

    // Another opener would go on with the size it read: a widening needs the table alone.
    void widenNeedsTheTableAlone() {
        TableFolder folder;
        CreateSized(folder, 30);
        const auto shared = folder.Open();
        const auto error = ErrorOf([&] { shared->Widen(255); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::TableInUse);
        QVERIFY(ErrorOf([&] { folder.Open(std::nullopt, OpenMode::Exclusive); }));
        QCOMPARE(shared->TextFieldSize(), 30);
    }

    // A record of a wider copy whose text this table cannot hold stops the merge whole, naming the
    // record, instead of arriving cut.
    void mergeNeverCutsAText() {
        TableFolder wide;
        CreateSized(wide, 255);
        wide.Open()->Insert(MakeRecord(7, "long.example.org", "me", Repeated("p", 40)));
        TableFolder classic;
        CreateSized(classic, 30);
        classic.Open()->Insert(MakeRecord(1, "kept"));
        const auto table = classic.Open();
        const auto source = wide.Open(std::nullopt, OpenMode::ReadOnly);
        const auto error = ErrorOf([&] { table->MergeFrom(*source, false); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::InvalidValue);
        QVERIFY2(QString(error->what()).contains("Record 7 of ") &&
                     QString(error->what()).contains("at most 30 characters") &&
                     QString(error->what()).contains("Widen this table"),
                 error->what());
        QCOMPARE(CodesInOrder(*table), QList<int>({1}));
    }

    // A size the table declares out of range, or twice, is a damaged table, not a guess.
    void damagedSizeIsReported_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("too large") << "UPDATE TavikTextSize SET Size = 999";
        QTest::newRow("zero") << "UPDATE TavikTextSize SET Size = 0";
        QTest::newRow("two sizes") << "INSERT INTO TavikTextSize VALUES(40)";
        QTest::newRow("no size") << "DELETE FROM TavikTextSize";
    }
    void damagedSizeIsReported() {
        QFETCH(QString, damage);
        TableFolder folder;
        CreateSized(folder, 30);
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(folder.TablePath().c_str(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, damage.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        const auto error = ErrorOf([&] { folder.Open(); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::TableDamaged);
    }
};

QTEST_GUILESS_MAIN(TestTextSize)
#include "tst_textsize.moc"
