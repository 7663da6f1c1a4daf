// The website search through the switch: where each kind of text lands, how a pending record is
// settled first, and when the search box is cleared.

#include "AppFixture.h"
#include "platform/data/TDBEdit.h"
#include "platform/data/TDBNavigator.h"
#include "platform/data/TTable.h"
#include "platform/forms/TEdit.h"
#include "platform/rx/TRxSwitch.h"
#include "ui/Password.h"

class SearchTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void landsOnTheNearestName_data();
    void landsOnTheNearestName();
    void blankNewRecordIsDroppedFirst();
    void editedWebsiteIsPostedFirst();
    void failingPostStopsTheSearch();
    void emptyTable();
    void enterInSearchBoxDoesNotSearch();

private:
    void Search(const QString& text);
    std::unique_ptr<AppFixture> FFixture;
};

namespace {
const std::string kLongName(30, 'm');
}

void SearchTest::init() {
    FFixture = std::make_unique<AppFixture>();
    // Binary order: (null) < Alpha < Beta < beta(2) < beta(3) < gamma < mmm...m < n
    FFixture->CreateTable({MakeRecord(1, "Alpha"), MakeRecord(2, "beta"), MakeRecord(3, "beta"), MakeRecord(4, "gamma"),
                           MakeRecord(5, std::nullopt), MakeRecord(6, "Beta"), MakeRecord(7, kLongName),
                           MakeRecord(8, "n")});
    QVERIFY(FFixture->Start());
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void SearchTest::cleanup() { FFixture.reset(); }

void SearchTest::Search(const QString& text) {
    Form1->Edit1->setFocus();
    Form1->Edit1->selectAll();
    QTest::keyClick(Form1->Edit1, Qt::Key_Delete);
    QTest::keyClicks(Form1->Edit1, text);
    QCOMPARE(Form1->Edit1->text(), text);
    QTest::mouseClick(Form1->RxSwitch1, Qt::LeftButton, {}, QPoint(24, 28));
}

void SearchTest::landsOnTheNearestName_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("exact name") << "gamma" << 4;
    QTest::newRow("several of that name: first by Code") << "beta" << 2;
    QTest::newRow("prefix") << "be" << 2;
    QTest::newRow("after every name: the last record") << "zzz" << 8;
    QTest::newRow("differs only in case") << "BETA" << 6;
    QTest::newRow("empty text: the first record") << "" << 5;
    QTest::newRow("31 characters: the first 30 are searched") << QString::fromStdString(kLongName + "x") << 7;
}

void SearchTest::landsOnTheNearestName() {
    QFETCH(QString, text);
    QFETCH(int, code);
    QTest::mouseClick(Form1->DBNavigator1->Button(nbLast), Qt::LeftButton);
    Search(text);
    QVERIFY2(FFixture->Dialogs.ErrorBoxes.empty(), qPrintable(FFixture->Dialogs.LastError()));
    QCOMPARE(Form1->DBEdit1->text(), QString::number(code));
    QCOMPARE(Form1->Edit1->text(), QString());
    QCOMPARE(QApplication::focusWidget(), Form1->RxSwitch1);
    QCOMPARE(Form1->Table1->State(), dsBrowse);
    // A record is current: both moving directions are open again.
    QVERIFY(!Form1->Table1->Bof());
    QVERIFY(!Form1->Table1->Eof());
}

void SearchTest::blankNewRecordIsDroppedFirst() {
    QTest::mouseClick(Form1->DBNavigator1->Button(nbInsert), Qt::LeftButton);
    Search("gamma");
    QVERIFY(FFixture->Dialogs.ErrorBoxes.empty());
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("4"));
    QCOMPARE(FFixture->StoredRecords().size(), size_t(8));
    QCOMPARE(Form1->Edit1->text(), QString());
}

void SearchTest::editedWebsiteIsPostedFirst() {
    Search("Alpha");
    Form1->DBEdit2->setFocus();
    Form1->DBEdit2->end(false);
    QTest::keyClicks(Form1->DBEdit2, "z");
    QCOMPARE(Form1->Table1->State(), dsEdit);
    // The press moves the focus to the switch, which hands the typed text to the record.
    Search("Alphaz");
    QVERIFY(FFixture->Dialogs.ErrorBoxes.empty());
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("1"));
    QCOMPARE(Form1->DBEdit2->text(), QStringLiteral("Alphaz"));
    bool stored = false;
    for (const auto& record : FFixture->StoredRecords())
        stored |= record.Code == 1 && record.WebSite == std::string("Alphaz");
    QVERIFY(stored);
}

void SearchTest::failingPostStopsTheSearch() {
    QTest::mouseClick(Form1->DBNavigator1->Button(nbInsert), Qt::LeftButton);
    Form1->DBEdit2->setFocus();
    QTest::keyClicks(Form1->DBEdit2, "nocode");
    Search("gamma");
    QCOMPARE(FFixture->Dialogs.ErrorBoxes.size(), size_t(1));
    QCOMPARE(FFixture->Dialogs.LastError(), QStringLiteral("Field 'Code' must have a value."));
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("gamma"));
    QCOMPARE(Form1->Table1->State(), dsInsert);
    QCOMPARE(Form1->DBEdit2->text(), QStringLiteral("nocode"));
    QCOMPARE(FFixture->StoredRecords().size(), size_t(8));

    // A Code text that is no number fails already when the press takes the focus: no search either.
    FFixture->Dialogs.ErrorBoxes.clear();
    Form1->DBEdit1->setFocus();
    QTest::keyClicks(Form1->DBEdit1, "12");
    Form1->DBEdit1->insert(QStringLiteral("x"));
    Form1->DBEdit1->setModified(true);
    emit Form1->DBEdit1->textEdited(Form1->DBEdit1->text());
    const bool stateBefore = Form1->RxSwitch1->StateOn();
    QTest::mouseClick(Form1->RxSwitch1, Qt::LeftButton, {}, QPoint(24, 28));
    QCOMPARE(FFixture->Dialogs.ErrorBoxes.size(), size_t(1));
    QCOMPARE(FFixture->Dialogs.LastError(), QStringLiteral("'12x' is not a valid integer value for field 'Code'"));
    QCOMPARE(QApplication::focusWidget(), Form1->DBEdit1);
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("gamma"));
    QCOMPARE(Form1->RxSwitch1->StateOn(), stateBefore);
}

void SearchTest::emptyTable() {
    FFixture.reset();
    FFixture = std::make_unique<AppFixture>();
    FFixture->CreateTable({});
    QVERIFY(FFixture->Start());
    Form1->show();
    Search("anything");
    QVERIFY(FFixture->Dialogs.ErrorBoxes.empty());
    QCOMPARE(Form1->DBEdit1->text(), QString());
    QCOMPARE(Form1->Edit1->text(), QString());
    QVERIFY(Form1->Table1->Bof() && Form1->Table1->Eof());
}

void SearchTest::enterInSearchBoxDoesNotSearch() {
    Form1->Edit1->setFocus();
    QTest::keyClicks(Form1->Edit1, "gamma");
    QTest::keyClick(Form1->Edit1, Qt::Key_Return);
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("gamma"));
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("5")); // still the first record
    // Space on the focused switch flips its picture but does not search either.
    Form1->RxSwitch1->setFocus();
    const bool state = Form1->RxSwitch1->StateOn();
    QTest::keyClick(Form1->RxSwitch1, Qt::Key_Space);
    QCOMPARE(Form1->RxSwitch1->StateOn(), !state);
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("gamma"));
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("5"));
}

VELMORAN_APP_TEST_MAIN(SearchTest)
#include "tst_search.moc"
