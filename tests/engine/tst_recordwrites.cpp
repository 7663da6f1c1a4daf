// Insert, modify and delete: what is stored, what is refused, and that a refused write stores nothing.

#include "EngineTestSupport.h"

#include <QTest>

using namespace vm::engine;
using namespace vm::engine::test;

class TestRecordWrites : public QObject {
    Q_OBJECT

private:
    std::optional<TableFolder> FFolder;
    std::unique_ptr<Table> FTable;

private slots:
    void init() {
        FFolder.emplace();
        FTable = OpenFilled(*FFolder, {MakeRecord(1, "Alpha", "ann", "pw1", "first"),
                                       MakeRecord(2, "Beta", "bob", "pw2", "second")});
    }
    void cleanup() {
        FTable.reset();
        FFolder.reset();
    }

    void insertStoresAndStandsOnTheRecord() {
        FTable->Insert(MakeRecord(3, "Aardvark", "", "x", std::string(5000, 'm')));
        QCOMPARE(*FTable->Current()->Code, 3);
        QVERIFY(!FTable->Current()->UserName); // empty text is NULL
        QCOMPARE(*FTable->Next()->Code, 1);    // and the cursor is at its place in the index
        auto reopened = FFolder->Open();
        QCOMPARE(reopened->Locate(3)->Memo->size(), std::size_t{5000});
        QCOMPARE(reopened->RecordCount(), 3);
        QCOMPARE(*reopened->MaxCode(), 3);
    }

    void duplicateCodeOnInsertStoresNothing() {
        const auto error = ErrorOf([&] { FTable->Insert(MakeRecord(2, "Gamma", "gus")); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::KeyViolation);
        QCOMPARE(QString(error->what()), QString("Key violation."));
        auto other = FFolder->Open();
        QCOMPARE(other->RecordCount(), 2);
        QCOMPARE(Describe(other->Locate(2)), QString("2|Beta|bob|pw2|second"));
        QVERIFY(!other->Nearest("Gamma"));
    }

    void changedCodeClashingWithAnotherRecordStoresNothing() {
        FTable->Lock(1);
        const auto error = ErrorOf([&] { FTable->Modify(1, MakeRecord(2, "Alpha2", "changed")); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::KeyViolation);
        QCOMPARE(QString(error->what()), QString("Key violation."));
        QVERIFY(FTable->HoldsLock(1)); // the record stays pending, and locked
        auto other = FFolder->Open();
        QCOMPARE(Describe(other->Locate(1)), QString("1|Alpha|ann|pw1|first"));
        QCOMPARE(Describe(other->Locate(2)), QString("2|Beta|bob|pw2|second"));
        QCOMPARE(other->RecordCount(), 2);
    }

    void modifyReplacesTheRecordAndReleasesItsLock() {
        FTable->Lock(1);
        FTable->Modify(1, MakeRecord(1, "Zeta", "ann", "", "moved"));
        QVERIFY(!FTable->HoldsLock(1));
        QCOMPARE(Describe(FTable->Current()), QString("1|Zeta|ann|~|moved"));
        QCOMPARE(CodesInOrder(*FTable), QList<int>({2, 1}));
    }

    void modifyCanChangeTheCode() {
        FTable->Modify(1, MakeRecord(-7, "Alpha", "ann"));
        QVERIFY(!FTable->Locate(1));
        QCOMPARE(Describe(FTable->Locate(-7)), QString("-7|Alpha|ann|~|~"));
        QCOMPARE(FTable->RecordCount(), 2);
    }

    void modifyOfARecordDeletedElsewhereFails() {
        FTable->Lock(1);
        FFolder->Open()->Delete(2);
        const auto error = ErrorOf([&] { FTable->Modify(2, MakeRecord(2, "Beta", "again")); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::NoCurrentRecord);
        QCOMPARE(FTable->RecordCount(), 1);
    }

    void deleteRemovesFromBothIndexes() {
        FTable->Delete(1);
        QVERIFY(!FTable->Locate(1));
        QCOMPARE(*FTable->Nearest("Alpha")->Code, 2); // the website index no longer holds it
        QCOMPARE(CodesInOrder(*FTable), QList<int>({2}));
        FTable->Insert(MakeRecord(1, "Alpha")); // the Code is free again
        QCOMPARE(FTable->RecordCount(), 2);
    }

    void refusedValues_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("accepted");
        const QByteArray thirtyWide = QString(30, QChar(0x00E9)).toUtf8(); // 30 characters, 60 bytes
        QTest::newRow("30 characters of two bytes each") << 1 << thirtyWide << true;
        QTest::newRow("31 characters") << 1 << QByteArray(31, 'w') << false;
        QTest::newRow("31 characters in UserName") << 2 << QByteArray(31, 'u') << false;
        QTest::newRow("31 characters in Password") << 3 << QByteArray(31, 'p') << false;
        QTest::newRow("memo of any length") << 4 << QByteArray(100000, 'm') << true;
        QTest::newRow("not UTF-8") << 1 << QByteArray("\xC3\x28") << false;
        QTest::newRow("UTF-8 surrogate") << 2 << QByteArray("\xED\xA0\x80") << false;
    }
    void refusedValues() {
        QFETCH(int, field);
        QFETCH(QByteArray, value);
        QFETCH(bool, accepted);
        Record record = MakeRecord(9);
        std::optional<std::string>* fields[] = {nullptr, &record.WebSite, &record.UserName, &record.Password,
                                                &record.Memo};
        *fields[field] = value.toStdString();
        const auto error = ErrorOf([&] { FTable->Insert(record); });
        QCOMPARE(!error, accepted);
        if (error)
            QCOMPARE(error->Code(), ErrorCode::InvalidValue);
        QCOMPARE(FTable->RecordCount(), accepted ? 3 : 2);
        if (accepted)
            QCOMPARE(Describe(FTable->Locate(9)), Describe(record));
    }

    void codeMustHaveAValue() {
        const auto error = ErrorOf([&] {
            FTable->Insert(Record{std::nullopt, "NoCode", std::nullopt, std::nullopt, std::nullopt});
        });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::InvalidValue);
        QCOMPARE(FTable->RecordCount(), 2);
    }

    void transactionIsAllOrNothing() {
        const auto error = ErrorOf([&] {
            FTable->InTransaction([&] {
                FTable->Insert(MakeRecord(3, "Gamma"));
                FTable->Insert(MakeRecord(1, "Clash"));
            });
        });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::KeyViolation);
        auto other = FFolder->Open();
        QCOMPARE(other->RecordCount(), 2);
        QVERIFY(!other->Locate(3));

        FTable->InTransaction([&] {
            FTable->Insert(MakeRecord(3, "Gamma"));
            FTable->Insert(MakeRecord(4, "Delta"));
        });
        QCOMPARE(other->RecordCount(), 4);
    }

    void closeDropsNothingAndForgetsTheCursor() {
        QVERIFY(FTable->Locate(1));
        FTable->Lock(1);
        FTable->Close();
        QCOMPARE(Describe(FTable->Current()), QString("none"));
        QVERIFY(!FTable->HoldsLock(1));
        const auto error = ErrorOf([&] { FTable->First(); });
        QVERIFY(error);
        auto other = FFolder->Open();
        other->Lock(1); // the closed table's lock went with it
        QCOMPARE(other->RecordCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestRecordWrites)
#include "tst_recordwrites.moc"
