// Start-up: the window set on a good table, one error box and no window for each failure, and a
// pending record that is dropped when the program closes.

#include "AppFixture.h"
#include "engine/KeyHandoff.h"
#include "platform/data/TDBNavigator.h"
#include "platform/data/TTable.h"
#include "platform/forms/TEdit.h"
#include "platform/data/TDBEdit.h"
#include "platform/rx/TAnimatedImage.h"
#include "platform/rx/TRxLabel.h"
#include "ui/About.h"
#include "ui/Conseils.h"
#include "ui/Hint.h"
#include "ui/Password.h"
#include "ui/Pista.h"

#include <QRegularExpression>
#include <sqlite3.h>
#include <QTimer>
#include <fstream>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Collects the top-level widgets that are currently visible. The tests below expect an empty list
// after a failed start, and a list holding only Form1 after a good start once Form1 is shown.
QList<QWidget*> VisibleWindows() {
    QList<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            shown.append(window);
    return shown;
}
} // namespace

// Each slot builds its own AppFixture. Each _data slot supplies the rows that the slot of the same
// name reads with QFETCH.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void failureShowsOneBoxAndNoWindow_data();
    void failureShowsOneBoxAndNoWindow();
    void normalStartShowsOnlyTheMainWindow();
    void runReturnsZeroAfterCloseAndAfterFailure();
    void closeDropsThePendingRecord();
    void handedKeyOpensWithoutAsking_data();
    void handedKeyOpensWithoutAsking();
};

// Each row names a situation, which picks the broken setup built below, and a pattern. The pattern
// is later wrapped in ^ and $, so it must match the whole box text. Fixed messages are escaped so
// their dots and quotes match literally. The table rows only require the file name Tavik.DB to
// appear, and the password row accepts any non-empty text.
void StartupTest::failureShowsOneBoxAndNoWindow_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("expected"); // a regular expression for the whole box text
    QTest::newRow("no alias") << "no alias"
                              << QRegularExpression::escape(
                                     "Unknown database alias: Tavik. Create it with 'velmoran-db init'.");
    QTest::newRow("missing table") << "missing table" << ".*Tavik\\.DB.*";
    QTest::newRow("damaged table") << "damaged table" << ".*Tavik\\.DB.*";
    QTest::newRow("cancelled password") << "cancelled password" << ".+";
    QTest::newRow("no UserName field") << "lacks UserName" << QRegularExpression::escape("DBEdit3: Field 'UserName' not found.");
    QTest::newRow("no WebSite field") << "lacks WebSite" << QRegularExpression::escape("DBEdit2: Field 'WebSite' not found.");
    // Only the fixed prefix is escaped. The appended pattern then accepts any four lowercase hex
    // digits followed by the closing parenthesis, so the exact code may differ between runs.
    QTest::newRow("engine cannot start")
        << "engine cannot start"
        << QRegularExpression::escape(
               "An error occurred while attempting to initialize the Borland Database Engine (error $") +
               "[0-9a-f]{4}\\)";
}

// Builds one broken setup per row. It then requires that Start fails, that exactly one error box
// captioned Tavik appeared, that no window is visible, that Form1 is null and that no form stays
// registered. The "no alias" row takes none of the branches below, so it runs on a fixture left
// exactly as constructed.
void StartupTest::failureShowsOneBoxAndNoWindow() {
    QFETCH(QString, situation);
    QFETCH(QString, expected);
    AppFixture fixture;
    if (situation == "missing table") {
        fixture.DefineAlias();
    } else if (situation == "damaged table") {
        fixture.DefineAlias();
        // The alias exists, but the file at the table path is replaced by 8192 identical bytes, so
        // it is present yet unreadable as a table.
        std::ofstream(fixture.TablePath(), std::ios::binary) << std::string(8192, '\x5a');
    } else if (situation == "cancelled password") {
        fixture.CreateTable({MakeRecord(1, "a")}, std::string("secret"));
        // The scripted password dialog gets a single null answer, which this row treats as the
        // user cancelling.
        fixture.Dialogs.Passwords = {QString()};
    } else if (situation.startsWith("lacks ")) {
        // A table made by some other program, lacking one of the fields the window shows.
        fixture.DefineAlias();
        // Builds the table straight through SQLite, leaving out only the named field. The index
        // named WebSite goes on whichever text column remains, followed by Code. For example,
        // "lacks UserName" gives the columns WebSite, Password and Memo, with the index on
        // (WebSite, Code).
        const std::string columns = situation == "lacks UserName" ? "WebSite TEXT, Password TEXT, Memo TEXT"
                                                               : "UserName TEXT, Password TEXT, Memo TEXT";
        const std::string indexed = situation == "lacks UserName" ? "WebSite" : "UserName";
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(fixture.TablePath().c_str(), &db), SQLITE_OK);
        const std::string sql = "CREATE TABLE Tavik(Code INTEGER PRIMARY KEY, " + columns +
                                "); CREATE INDEX WebSite ON Tavik(" + indexed + ", Code);";
        QCOMPARE(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    } else if (situation == "engine cannot start") {
        // An aliases file that cannot be read: the engine refuses to start.
        std::filesystem::create_directories(fixture.ConfigFile());
    }
    QVERIFY(!fixture.Start());
    QCOMPARE(fixture.Dialogs.ErrorBoxes.size(), size_t(1));
    QCOMPARE(fixture.Dialogs.ErrorBoxes[0].Caption, QStringLiteral("Tavik"));
    const QString text = fixture.Dialogs.ErrorBoxes[0].Text;
    // Passing the actual text as the failure message prints it whenever the pattern does not
    // match.
    QVERIFY2(QRegularExpression("^" + expected + "$").match(text).hasMatch(), qPrintable(text));
    QVERIFY(VisibleWindows().isEmpty());
    QVERIFY(Form1 == nullptr);
    QVERIFY(Application->Forms().empty());
}

// The records are stored in neither code nor website order. After Start, five forms exist and all
// are hidden until Form1 is shown.
void StartupTest::normalStartShowsOnlyTheMainWindow() {
    AppFixture fixture;
    fixture.CreateTable({MakeRecord(5, "zeta"), MakeRecord(9, "Alpha"), MakeRecord(2, "beta")});
    QVERIFY(fixture.Start());
    QVERIFY(fixture.Dialogs.ErrorBoxes.empty());
    QCOMPARE(Application->Title(), QStringLiteral("Tavik"));
    QCOMPARE(Application->MainForm(), Form1);
    // Created in order, all hidden until the message loop shows the main window.
    QCOMPARE(Application->Forms().size(), size_t(5));
    QCOMPARE(Application->Forms()[1].get(), Form2);
    QCOMPARE(Application->Forms()[4].get(), AboutDlgS);
    QVERIFY(VisibleWindows().isEmpty());
    Form1->show();
    QCOMPARE(VisibleWindows(), QList<QWidget*>{Form1});
    for (QWidget* hidden : {static_cast<QWidget*>(Form2), static_cast<QWidget*>(Form3), static_cast<QWidget*>(Form4),
                            static_cast<QWidget*>(AboutDlgS)})
        QVERIFY(!hidden->isVisible());
    // The first record in website order (binary: upper case first) is current.
    QCOMPARE(Form1->DBEdit2->text(), QStringLiteral("Alpha"));
    // In binary order "Alpha" sorts before "beta" and "zeta", so the current record is code 9, not
    // 2 or 5.
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("9"));
    // At start only the first animated image is shown; the other two and RxLabel9 stay hidden.
    QVERIFY(Form1->AnimatedImage1->isVisible());
    QVERIFY(!Form1->AnimatedImage2->isVisible());
    QVERIFY(!Form1->AnimatedImage3->isVisible());
    QVERIFY(!Form1->RxLabel9->isVisible());
    QCOMPARE(Form1->Caption(), QStringLiteral("Velmoran"));
}

// The launcher's option: taken off the command line in both spellings, whatever it names; the key
// it hands over opens the table without the password dialog, and one that does not is as none.
void StartupTest::handedKeyOpensWithoutAsking_data() {
    // The spelling is split at '|' into separate argv words. So "--table-key-fd|%1" becomes two
    // words and "--table-key-fd=%1" becomes one. In "not a number" the x in front of the
    // descriptor means the option names no pipe. The option is still removed, but the pipe stays
    // open and the dialog is asked once. A key from the other table is read but does not fit, so
    // the dialog is also asked once.
    QTest::addColumn<QString>("spelling"); // %1 stands for the pipe's descriptor
    QTest::addColumn<bool>("keyOfThisTable");
    QTest::addColumn<bool>("pipeRead"); // the option named the pipe, which was read and closed
    QTest::addColumn<int>("asked");
    QTest::newRow("--table-key-fd N") << "--table-key-fd|%1" << true << true << 0;
    QTest::newRow("--table-key-fd=N") << "--table-key-fd=%1" << true << true << 0;
    QTest::newRow("a key of another table") << "--table-key-fd|%1" << false << true << 1;
    QTest::newRow("not a number") << "--table-key-fd|x%1" << true << false << 1;
}

// Both tables are protected with "pw", but each key comes from opening its own table. The chosen
// key goes into a pipe, whose descriptor is put on a fake command line between the program name
// and "-extra".
void StartupTest::handedKeyOpensWithoutAsking() {
    QFETCH(QString, spelling);
    QFETCH(bool, keyOfThisTable);
    QFETCH(bool, pipeRead);
    QFETCH(int, asked);
    const vm::engine::PasswordPrompt answer = [](int) { return std::optional(vm::engine::SecretBuffer("pw")); };
    AppFixture other;
    other.CreateTable({MakeRecord(1, "elsewhere")}, "pw");
    const vm::engine::SecretBuffer otherKey =
        vm::engine::Table::Open(other.TablePath(), answer)->Key();
    AppFixture fixture;
    fixture.CreateTable({MakeRecord(5, "zeta")}, "pw");
    const vm::engine::SecretBuffer key =
        vm::engine::Table::Open(fixture.TablePath(), answer)->Key();
    vm::engine::FileDescriptor pipe = vm::engine::PipeHoldingKey(keyOfThisTable ? key : otherKey);
    const int fd = pipe.Get();

    // argv points into the QByteArrays held by words, so words must outlive the TakeHandedKey
    // call. The trailing null matches the argv a real main receives.
    std::vector<QByteArray> words{"velmoran"};
    for (const QString& word : spelling.arg(fd).split('|'))
        words.push_back(word.toUtf8());
    words.push_back("-extra");
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // argc counts the words but not the null. For example, "--table-key-fd|5" gives 4, and it must
    // drop to 2 once the option is taken out.
    int argc = static_cast<int>(words.size());
    Startup::TakeHandedKey(argc, argv.data());
    QCOMPARE(argc, 2);
    QCOMPARE(QByteArray(argv[1]), QByteArray("-extra"));
    QVERIFY(argv[2] == nullptr);
    // fcntl with F_GETFD returns -1 on a closed descriptor. So this compares equal to pipeRead
    // exactly when the option consumed and closed the pipe.
    QCOMPARE(::fcntl(fd, F_GETFD) == -1, pipeRead);
    // The descriptor is already closed here, so pipe is told to let go of it rather than close
    // that number again.
    if (pipeRead)
        pipe.Release(); // closed already

    // One answer is queued. asked is 0 when the handed key opened the table, and 1 when Start fell
    // back to the dialog.
    fixture.Dialogs.Passwords = {"pw"};
    QVERIFY(fixture.Start());
    QCOMPARE(int(fixture.Dialogs.PasswordAttempts.size()), asked);
    QCOMPARE(Form1->DBEdit2->text(), QStringLiteral("zeta"));
    // A second take after Start yields nothing, which shows the key was consumed by the first.
    QVERIFY(!EngineSession::TakeHandedKey()); // used once, kept nowhere
}

// The inner block's fixture has no alias, so Run shows the box and still returns 0. That fixture
// is destroyed before the second one is built.
void StartupTest::runReturnsZeroAfterCloseAndAfterFailure() {
    {
        AppFixture fixture;
        QCOMPARE(Startup::Run(*Application), 0); // no alias: the box, then 0
        QCOMPARE(fixture.Dialogs.ErrorBoxes.size(), size_t(1));
    }
    AppFixture fixture;
    fixture.CreateTable({MakeRecord(1, "a")});
    bool wasShown = false;
    // The zero-delay timer fires only once Run's message loop is running. At that point it records
    // whether Form1 is visible, then clicks File, Close so that Run returns.
    QTimer::singleShot(0, [&] {
        wasShown = Form1 && Form1->isVisible();
        Form1->Close1->Click();
    });
    QCOMPARE(Startup::Run(*Application), 0);
    QVERIFY(wasShown);
    QVERIFY(fixture.Dialogs.ErrorBoxes.empty());
}

// Types a new record into an open insert and closes before posting. Only the record stored
// beforehand may remain on disk.
void StartupTest::closeDropsThePendingRecord() {
    AppFixture fixture;
    fixture.CreateTable({MakeRecord(1, "a")});
    QString focusBeforeClose;
    TDataSetState stateBeforeClose = dsInactive;
    QTimer::singleShot(0, [&] {
        // The window must be active so that the simulated clicks and keys reach its widgets. The
        // wait's result is ignored.
        Form1->activateWindow();
        (void)QTest::qWaitForWindowActive(Form1);
        QTest::mouseClick(Form1->DBNavigator1->Button(nbInsert), Qt::LeftButton);
        Form1->DBEdit1->setFocus();
        QTest::keyClicks(Form1->DBEdit1, "77");
        // Tab moves the caret to the next field. focusBeforeClose later proves it landed in
        // DBEdit2, the field that received "zeta".
        QTest::keyClick(Form1->DBEdit1, Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), "zeta");
        focusBeforeClose = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        stateBeforeClose = Form1->Table1->State();
        // File, Close while the caret is still in the website field.
        Form1->Close1->Click();
    });
    QCOMPARE(Startup::Run(*Application), 0);
    QVERIFY(fixture.Dialogs.ErrorBoxes.empty());
    QCOMPARE(stateBeforeClose, dsInsert);
    QCOMPARE(focusBeforeClose, QStringLiteral("DBEdit2"));
    // Only code 1 is left; the inserted 77 was dropped, not posted.
    const auto stored = fixture.StoredRecords();
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(*stored[0].Code, 1);
}

VELMORAN_APP_TEST_MAIN(StartupTest)
#include "tst_startup.moc"
