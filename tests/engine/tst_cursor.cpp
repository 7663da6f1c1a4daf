// The cursor in "WebSite" index order: the order itself, moves at both ends, nearest key, and what
// a refresh or a delete leaves the cursor on.

#include "EngineTestSupport.h"

#include <QTest>

#include <climits>

using namespace vm::engine;
using namespace vm::engine::test;

namespace {

// The records, and the order the index must give them: NULL websites first, then binary order of the
// UTF-8 bytes (upper case before lower case, "é" after every ASCII name), ties by Code.
const std::vector<Record> kRecords = {
    MakeRecord(11, "Zulu"),
    MakeRecord(7, ""), // empty text is stored as NULL
    MakeRecord(0, "Alpha", "zero"),
    MakeRecord(5, "alpha"),
    MakeRecord(INT_MAX, "Alpha", "max"),
    MakeRecord(13, "\xC3\xA9t\xC3\xA9"),
    MakeRecord(-3),
    MakeRecord(4, "Alphabet"),
    MakeRecord(INT_MIN, "Alpha", "min"),
    MakeRecord(10, "Beta"),
};
// NULL websites come first, ordered by Code (-3, then 7, whose empty text became NULL); then the
// three "Alpha" ties by Code (INT_MIN, 0, INT_MAX); "Alphabet" (4) after them as the longer name;
// "Beta" (10) and "Zulu" (11); then "alpha" (5), because 'a' (0x61) is above 'Z' (0x5A); and "été"
// (13) last, because its first byte 0xC3 is above every ASCII byte.
const QList<int> kIndexOrder = {-3, 7, INT_MIN, 0, INT_MAX, 4, 10, 11, 5, 13};

} // namespace

// Every test gets a new folder and a freshly filled table from init(), so moves, deletes and
// changes made by other connections never carry into the next test.
class TestCursor : public QObject {
    Q_OBJECT

private:
    // Optional so that init() can make a new folder for each test and cleanup() can destroy it.
    std::optional<TableFolder> FFolder;
    std::unique_ptr<Table> FTable;

private slots:
    void init() {
        FFolder.emplace();
        // The records go in the unsorted order of kRecords, so any order the cursor gives must
        // come from the WebSite index and not from insertion.
        FTable = OpenFilled(*FFolder, kRecords);
    }
    void cleanup() {
        // The table is closed before the folder that holds its file is destroyed.
        FTable.reset();
        FFolder.reset();
    }

    void reportsItsSchema() {
        const Schema& schema = FTable->TableSchema();
        QStringList fields;
        // Each field is written as its name, its numeric type, its size and an optional "
        // required" mark, so one string comparison checks the whole schema.
        for (const FieldInfo& field : schema.Fields)
            fields << QStringLiteral("%1 %2 %3%4")
                          .arg(Q(field.Name))
                          .arg(int(field.Type))
                          .arg(field.Size)
                          .arg(field.Required ? " required" : "");
        QCOMPARE(fields, QStringList({"Code 0 0 required", "WebSite 1 30", "UserName 1 30", "Password 1 30",
                                      "Memo 2 1"}));
        QCOMPARE(schema.IndexFields, std::vector<std::string>{"WebSite"});
        // Find returns a pointer into Fields, and index 3 is the Password entry.
        QCOMPARE(schema.Find("PASSWORD"), &schema.Fields[3]); // looked up without regard to case
        QVERIFY(!schema.Find("Url"));
    }

    void startsBeforeTheFirstRecord() {
        // A fresh cursor sits before the first record: Current and Prior return nothing, and Next
        // returns the first record in index order.
        QCOMPARE(Describe(FTable->Current()), QString("none"));
        QCOMPARE(Describe(FTable->Prior()), QString("none"));
        QCOMPARE(*FTable->Next()->Code, -3);
    }

    void nextWalksTheIndexOrder() { QCOMPARE(CodesInOrder(*FTable), kIndexOrder); }

    void priorWalksItBackwards() {
        QList<int> codes;
        // Steps back from Last until Prior returns nothing. Prepending puts the codes back into
        // forward order, so they can be compared with kIndexOrder.
        for (auto record = FTable->Last(); record; record = FTable->Prior())
            codes.prepend(*record->Code);
        QCOMPARE(codes, kIndexOrder);
    }

    void movesFromEachRecord_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("prior");
        // Each row's neighbours come from kIndexOrder, with "none" at the ends. For example, the
        // row for -3 expects next 7 and prior "none", and the row for 13 expects next "none" and
        // prior 5.
        for (int i = 0; i < kIndexOrder.size(); ++i) {
            const QString next = i + 1 < kIndexOrder.size() ? QString::number(kIndexOrder[i + 1]) : "none";
            const QString prior = i > 0 ? QString::number(kIndexOrder[i - 1]) : "none";
            QTest::addRow("from %d", kIndexOrder[i]) << kIndexOrder[i] << next << prior;
        }
    }
    void movesFromEachRecord() {
        QFETCH(int, from);
        QFETCH(QString, next);
        QFETCH(QString, prior);
        // Locate runs again before Prior because Next has already moved the cursor.
        QVERIFY(FTable->Locate(from));
        const auto n = FTable->Next();
        QCOMPARE(n ? QString::number(*n->Code) : QString("none"), next);
        QVERIFY(FTable->Locate(from));
        const auto p = FTable->Prior();
        QCOMPARE(p ? QString::number(*p->Code) : QString("none"), prior);
    }

    void endsKeepTheCurrentRecord() {
        QCOMPARE(*FTable->Last()->Code, 13);
        // Running off the end returns nothing, even twice, and the cursor stays on the last
        // record. So Prior then gives 5, not 13 again.
        QVERIFY(!FTable->Next());
        QVERIFY(!FTable->Next());
        QCOMPARE(*FTable->Current()->Code, 13);
        QCOMPARE(*FTable->Prior()->Code, 5);

        QCOMPARE(*FTable->First()->Code, -3);
        QVERIFY(!FTable->Prior());
        QCOMPARE(*FTable->Current()->Code, -3);
        QCOMPARE(*FTable->Next()->Code, 7);
    }

    void recordsReadBackAsStored() {
        // Describe writes Code|WebSite|UserName|Password|Memo, with ~ for NULL. Record 7 was
        // stored with an empty website and reads back as NULL.
        QCOMPARE(Describe(FTable->Locate(7)), QString("7|~|~|~|~"));
        QCOMPARE(Describe(FTable->Locate(INT_MIN)), QString("-2147483648|Alpha|min|~|~"));
        QCOMPARE(Describe(FTable->Locate(INT_MAX)), QString("2147483647|Alpha|max|~|~"));
        QCOMPARE(Describe(FTable->Locate(0)), QString("0|Alpha|zero|~|~"));
        QCOMPARE(Describe(FTable->Locate(13)), QString::fromUtf8("13|été|~|~|~"));
        QVERIFY(!FTable->Locate(99));
        QCOMPARE(*FTable->Current()->Code, 13); // a failed locate keeps the cursor
    }

    void nearest_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<QString>("found");
        // Each row starts from record 10 and expects the first record in index order whose website
        // is at or after the text. For example, "Alphab" passes all three "Alpha" ties and lands
        // on "Alphabet" (4), and "Bz" falls between "Beta" and "Zulu" (11).
        QTest::newRow("exact match, duplicates first by Code")
            << "Alpha" << false << QString::number(INT_MIN);
        QTest::newRow("prefix") << "Alp" << false << QString::number(INT_MIN);
        QTest::newRow("between duplicates and a longer name") << "Alphab" << false << "4";
        QTest::newRow("differs only in case") << "alpha" << false << "5";
        QTest::newRow("lower-case prefix after every upper-case name") << "a" << false << "5";
        QTest::newRow("upper case sorts before lower case") << "ALPHA" << false << QString::number(INT_MIN);
        QTest::newRow("between names") << "Bz" << false << "11";
        QTest::newRow("past ASCII to a UTF-8 name") << "zzz" << false << "13";
        QTest::newRow("after every name: end of table")
            << QString::fromUtf8("\xF4\x8F\xBF\xBF") << false << "none";
        // An empty text and a missing key both land on -3, the first NULL website.
        QTest::newRow("empty text: the very first record (NULL website)") << "" << false << "-3";
        QTest::newRow("no text at all") << "" << true << "-3";
    }
    void nearest() {
        QFETCH(QString, text);
        QFETCH(bool, isNull);
        QFETCH(QString, found);
        QVERIFY(FTable->Locate(10));
        const std::optional<std::string> key = isNull ? std::nullopt : std::optional(text.toStdString());
        const auto record = FTable->Nearest(key);
        QCOMPARE(record ? QString::number(*record->Code) : QString("none"), found);
        // Landing on nothing leaves the cursor where it was; landing on a record moves it there.
        QCOMPARE(*FTable->Current()->Code, record ? *record->Code : 10);
        if (record)
            QCOMPARE(Describe(FTable->Current()), Describe(record));
    }

    void nearestThenNextContinuesFromThere() {
        // After Nearest, Next and Prior continue from the found position. From INT_MIN, Next gives
        // 0 and Prior goes back to INT_MIN; one more Prior reaches 7, the last NULL website.
        QCOMPARE(*FTable->Nearest("Alpha")->Code, INT_MIN);
        QCOMPARE(*FTable->Next()->Code, 0);
        QCOMPARE(*FTable->Prior()->Code, INT_MIN);
        QCOMPARE(*FTable->Prior()->Code, 7);
    }

    void emptyTableHasNoRecord() {
        // Every move on an empty table returns nothing, including Refresh. MaxCode is empty rather
        // than zero.
        TableFolder folder;
        folder.Create();
        auto table = folder.Open();
        QVERIFY(!table->First());
        QVERIFY(!table->Last());
        QVERIFY(!table->Next());
        QVERIFY(!table->Prior());
        QVERIFY(!table->Nearest("x"));
        QVERIFY(!table->Refresh());
        QCOMPARE(Describe(table->Current()), QString("none"));
        QCOMPARE(table->RecordCount(), 0);
        QVERIFY(!table->MaxCode());
    }

    void deleteLeavesTheCursorAtItsPlace() {
        QVERIFY(FTable->Locate(0));
        // Deleting the current record empties Current but keeps the position, so Next returns the
        // record that followed 0 (INT_MAX).
        FTable->Delete(0);
        QCOMPARE(Describe(FTable->Current()), QString("none"));
        QCOMPARE(*FTable->Next()->Code, INT_MAX);

        QVERIFY(FTable->Locate(0) == std::nullopt);
        QVERIFY(FTable->Locate(4));
        // After 4 is deleted, Prior returns INT_MAX, the record that came before 4.
        FTable->Delete(4);
        QCOMPARE(*FTable->Prior()->Code, INT_MAX);
        QCOMPARE(CodesInOrder(*FTable), QList<int>({-3, 7, INT_MIN, INT_MAX, 10, 11, 5, 13}));
    }

    // Another Table object stands for another user changing the table under the cursor.
    void refreshAfterAnotherTableDeletedTheCurrentRecord_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("after");
        // After a refresh the cursor is on the record that followed the deleted one, or on the one
        // before it if the deleted record was last. NULL-website records follow the same index
        // order, so removing 7 leads to INT_MIN.
        QTest::newRow("a middle record: the next one") << 0 << "2147483647|Alpha|max|~|~";
        QTest::newRow("the last record: the prior one") << 13 << "5|alpha|~|~|~";
        QTest::newRow("a NULL website: the next NULL one") << -3 << "7|~|~|~|~";
        QTest::newRow("last NULL website: the first named one") << 7 << "-2147483648|Alpha|min|~|~";
    }
    void refreshAfterAnotherTableDeletedTheCurrentRecord() {
        QFETCH(int, current);
        QFETCH(QString, after);
        QVERIFY(FTable->Locate(current));
        // The second table is a temporary object, so it is closed when this statement ends, before
        // the cursor is checked.
        FFolder->Open()->Delete(current);
        QCOMPARE(*FTable->Current()->Code, current); // nothing is re-read before the refresh
        QCOMPARE(Describe(FTable->Refresh()), after);
        QCOMPARE(Describe(FTable->Current()), after);
    }

    void refreshShowsAChangedRecordAndNewOnes() {
        QVERIFY(FTable->Locate(10));
        {
            auto other = FFolder->Open();
            other->Modify(10, MakeRecord(10, "Beta", "changed"));
            // Ties on "Beta" are ordered by Code, so the new record 12 sits right after 10.
            other->Insert(MakeRecord(12, "Beta"));
        }
        QCOMPARE(Describe(FTable->Refresh()), QString("10|Beta|changed|~|~"));
        QCOMPARE(*FTable->Next()->Code, 12);
    }

    void refreshOnATableEmptiedElsewhere() {
        QVERIFY(FTable->Locate(10));
        {
            auto other = FFolder->Open();
            // Deleting every code in kIndexOrder leaves the table empty under the cursor.
            for (int code : kIndexOrder)
                other->Delete(code);
        }
        QCOMPARE(Describe(FTable->Refresh()), QString("none"));
        QCOMPARE(Describe(FTable->Current()), QString("none"));
        // Once the refresh has found nothing, Prior has no position to step back from.
        QVERIFY(!FTable->Prior());
    }
};

QTEST_GUILESS_MAIN(TestCursor)
#include "tst_cursor.moc"
