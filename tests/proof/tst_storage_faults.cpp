// Storage that fails at the Nth write or sync, for N = 1, 2, ... until a post gets through without a
// fault, met through the main window: the post shows the error box, the record stays pending with its
// values, the table passes its integrity check and holds exactly what was acknowledged, and the same
// post, tried again once the fault has cleared, stores exactly that record.
// The failing storage layer is made the process's default one, so the program opens its table
// through it without knowing.

#include "TableContents.h"
#include "app/AppFixture.h"
#include "engine/FaultVfs.h"

#include "platform/data/TDBEdit.h"
#include "platform/data/TDBMemo.h"
#include "platform/data/TDBNavigator.h"
#include "platform/data/TTable.h"
#include "ui/Password.h"

#include <QPushButton>
#include <sqlite3.h>

using vm::engine::Record;
using namespace vm::engine::test;

namespace {

void Press(TNavigateBtn button) {
    QTest::mouseClick(Form1->DBNavigator1->Button(button), Qt::LeftButton);
}

// Selects the field's text and types over it; the first key starts editing when the record is browsed.
void Retype(QWidget* field, const QString& text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// The five fields as the window shows them.
QStringList Shown() {
    return {Form1->DBEdit1->text(), Form1->DBEdit2->text(), Form1->DBEdit3->text(), Form1->DBEdit4->text(),
            Form1->DBMemo1->toPlainText()};
}

QStringList ShownFor(const Record& r) {
    auto text = [](const std::optional<std::string>& value) {
        return value ? QString::fromStdString(*value) : QString();
    };
    return {QString::number(*r.Code), text(r.WebSite), text(r.UserName), text(r.Password), text(r.Memo)};
}

} // namespace

class StorageFaultTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void failedPostStaysPending_data();
    void failedPostStaysPending();
};

void StorageFaultTest::initTestCase() {
    RegisterFaultVfs();
    sqlite3_vfs* fault = sqlite3_vfs_find(kFaultVfsName);
    QVERIFY(fault);
    QCOMPARE(sqlite3_vfs_register(fault, 1), SQLITE_OK);
    QCOMPARE(sqlite3_vfs_find(nullptr), fault);
}

void StorageFaultTest::failedPostStaysPending_data() {
    QTest::addColumn<bool>("insert");
    QTest::addColumn<bool>("protect");
    QTest::newRow("new record, protected table") << true << true;
    QTest::newRow("edited record, protected table") << false << true;
    QTest::newRow("new record, unprotected table") << true << false;
    QTest::newRow("edited record, unprotected table") << false << false;
}

void StorageFaultTest::failedPostStaysPending() {
    QFETCH(bool, insert);
    QFETCH(bool, protect);
    const std::optional<std::string> password =
        protect ? std::optional<std::string>("fault-pw") : std::nullopt;
    AppFixture fixture;
    const std::string longMemo(3000, 'm'); // the record spans more than one page
    fixture.CreateTable({MakeRecord(1, "alpha", "ann", "pa", longMemo), MakeRecord(2, "beta", "bob", "pb"),
                         MakeRecord(3, "gamma", "cy", "pc", "short")},
                        password);
    if (password)
        fixture.Dialogs.Passwords = {QString::fromStdString(*password)};
    QVERIFY(fixture.Start());
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    const auto prompt = [password](int) { return password ? std::optional<vm::engine::SecretBuffer>(vm::engine::SecretBuffer(*password)) : std::nullopt; };
    auto storedNow = [&] {
        auto check = vm::engine::Table::Open(fixture.TablePath(), prompt);
        const std::string integrity = check->IntegrityCheck();
        return std::make_pair(integrity, ReadContents(*check));
    };
    TableContents acknowledged = storedNow().second;
    QCOMPARE(acknowledged.size(), size_t(3));

    int failures = 0;
    for (int nth = 1;; ++nth) {
        QVERIFY2(nth < 200, "the fault never stopped firing");
        // The pending record, typed into the window: a new one, or the current one (alpha) edited.
        const std::string n = std::to_string(nth);
        const Record typed =
            insert ? MakeRecord(100 + nth, "new" + n, "user" + n, "pw" + n, std::string(2000, 'x') + n)
                   : MakeRecord(1, "alpha" + n, "ann" + n, "pa", longMemo + n);
        if (insert) {
            Press(nbInsert);
            Retype(Form1->DBEdit1, QString::number(*typed.Code));
        }
        QCOMPARE(Form1->DBEdit1->text(), QString::number(*typed.Code));
        Retype(Form1->DBEdit2, QString::fromStdString(*typed.WebSite));
        Retype(Form1->DBEdit3, QString::fromStdString(*typed.UserName));
        Retype(Form1->DBEdit4, QString::fromStdString(*typed.Password));
        Form1->DBMemo1->setFocus();
        QTest::keyClick(Form1->DBMemo1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Form1->DBMemo1, Qt::Key_Delete);
        Form1->DBMemo1->insertPlainText(QString::fromStdString(*typed.Memo));
        QCOMPARE(Form1->Table1->State(), insert ? dsInsert : dsEdit);
        QCOMPARE(Shown(), ShownFor(typed));

        const size_t boxesBefore = fixture.Dialogs.ErrorBoxes.size();
        ArmFaultAt(nth);
        Press(nbPost);
        const bool fired = FaultFired();
        ArmFaultAt(0);
        if (!fired) {
            // Past the last write of a post: it went through untouched.
            QCOMPARE(fixture.Dialogs.ErrorBoxes.size(), boxesBefore);
            QCOMPARE(Form1->Table1->State(), dsBrowse);
            acknowledged[*typed.Code] = typed;
            const auto [integrity, stored] = storedNow();
            QCOMPARE(integrity, std::string("ok"));
            QVERIFY2(stored == acknowledged, qPrintable(DescribeDifference(stored, acknowledged)));
            break;
        }
        ++failures;
        QCOMPARE(fixture.Dialogs.ErrorBoxes.size(), boxesBefore + 1);
        const QString box = fixture.Dialogs.LastError();
        QVERIFY2(box.startsWith(QStringLiteral("Could not read or write the table ") +
                                QString::fromStdString(fixture.TablePath().string())),
                 qPrintable(box));
        QCOMPARE(Form1->Table1->State(), insert ? dsInsert : dsEdit);
        QCOMPARE(Shown(), ShownFor(typed));
        {
            const auto [integrity, stored] = storedNow();
            QCOMPARE(integrity, std::string("ok"));
            QVERIFY2(stored == acknowledged, qPrintable(QStringLiteral("fault at write %1: %2")
                                                            .arg(nth)
                                                            .arg(DescribeDifference(stored, acknowledged))));
        }

        // The fault has cleared: the same pending record posts, and nothing else changes.
        Press(nbPost);
        QCOMPARE(fixture.Dialogs.ErrorBoxes.size(), boxesBefore + 1);
        QCOMPARE(Form1->Table1->State(), dsBrowse);
        QCOMPARE(Shown(), ShownFor(typed));
        acknowledged[*typed.Code] = typed;
        const auto [integrity, stored] = storedNow();
        QCOMPARE(integrity, std::string("ok"));
        QVERIFY2(stored == acknowledged, qPrintable(QStringLiteral("retry after write %1: %2")
                                                        .arg(nth)
                                                        .arg(DescribeDifference(stored, acknowledged))));
    }
    // At least the journal's and the table file's writes were hit.
    QVERIFY(failures >= 2);
    qInfo("%d failing write or sync positions for one post", failures);
}

VELMORAN_APP_TEST_MAIN(StorageFaultTest)
#include "tst_storage_faults.moc"
