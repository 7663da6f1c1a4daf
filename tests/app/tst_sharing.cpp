// The table shared with another process: a record it holds locked cannot be edited here, what it
// posts shows after a refresh; and a table this user cannot write opens read-only.

#include "AppFixture.h"
#include "platform/data/TDBEdit.h"
#include "platform/data/TDBNavigator.h"
#include "platform/data/TTable.h"
#include "records/WebsiteSearch.h"
#include "ui/Password.h"

#include <QProcess>
#include <QPushButton>
#include <cstdio>
#include <unistd.h>

namespace {
class Peer {
public:
    explicit Peer(const std::filesystem::path& table) {
        FProcess.start(qEnvironmentVariable("VELMORAN_TEST_BIN") + QStringLiteral("/app_table_peer"),
                       {QString::fromStdString(table.string())});
        FProcess.waitForStarted();
        QCOMPARE_READY = Answer() == QStringLiteral("ready");
    }
    ~Peer() {
        FProcess.kill();
        FProcess.waitForFinished();
    }
    QString Ask(const QString& command) {
        FProcess.write((command + QLatin1Char('\n')).toUtf8());
        return Answer();
    }
    void Kill() {
        FProcess.kill();
        FProcess.waitForFinished();
    }
    bool QCOMPARE_READY = false;

private:
    QString Answer() {
        while (!FProcess.canReadLine())
            if (!FProcess.waitForReadyRead(10000))
                return QStringLiteral("timeout");
        return QString::fromUtf8(FProcess.readLine()).trimmed();
    }
    QProcess FProcess;
};

QString Enabling() {
    QString states;
    for (int i = 0; i < TDBNavigator::kButtonCount; ++i)
        states += Form1->DBNavigator1->Button(static_cast<TNavigateBtn>(i))->isEnabled() ? '1' : '0';
    return states;
}
} // namespace

class SharingTest : public QObject {
    Q_OBJECT
private slots:
    void lockedRecordStaysInBrowse();
    void editOfARecordAnotherProcessDeleted();
    void readOnlyTable();
    void replacedTableIsFollowed();
};

void SharingTest::lockedRecordStaysInBrowse() {
    AppFixture fixture;
    fixture.CreateTable({MakeRecord(1, "a", "ann"), MakeRecord(2, "b")});
    QVERIFY(fixture.Start());
    Form1->show();
    Peer peer(fixture.TablePath());
    QVERIFY(peer.QCOMPARE_READY);
    QCOMPARE(peer.Ask("lock 1"), QStringLiteral("locked"));

    Form1->DBEdit3->setFocus();
    QTest::keyClicks(Form1->DBEdit3, "x");
    QCOMPARE(fixture.Dialogs.ErrorBoxes.size(), size_t(1));
    QCOMPARE(fixture.Dialogs.LastError(), QStringLiteral("Record locked by another user."));
    QCOMPARE(Form1->Table1->State(), dsBrowse);
    QCOMPARE(Form1->DBEdit3->text(), QStringLiteral("ann")); // the key was dropped

    // Once the other process is gone, its lock is gone with it; what another user posted shows
    // after a refresh.
    peer.Kill();
    Peer writer(fixture.TablePath());
    QCOMPARE(writer.Ask("update 1 aa"), QStringLiteral("updated"));
    QCOMPARE(Form1->DBEdit2->text(), QStringLiteral("a"));
    QTest::mouseClick(Form1->DBNavigator1->Button(nbRefresh), Qt::LeftButton);
    QCOMPARE(Form1->DBEdit2->text(), QStringLiteral("aa"));
    QTest::keyClicks(Form1->DBEdit3, "x");
    QCOMPARE(Form1->Table1->State(), dsEdit);
    QCOMPARE(fixture.Dialogs.ErrorBoxes.size(), size_t(1));
}

// Typing into a record that another process deleted meanwhile says so, and leaves no lock on its
// Code behind: the other process can store a new record under that Code and change it.
void SharingTest::editOfARecordAnotherProcessDeleted() {
    AppFixture fixture;
    fixture.CreateTable({MakeRecord(1, "a", "ann"), MakeRecord(2, "b")});
    QVERIFY(fixture.Start());
    Form1->show();
    Peer peer(fixture.TablePath());
    QVERIFY(peer.QCOMPARE_READY);
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("1"));
    QCOMPARE(peer.Ask("delete 1"), QStringLiteral("deleted"));

    Form1->DBEdit3->setFocus();
    QTest::keyClicks(Form1->DBEdit3, "x");
    QCOMPARE(fixture.Dialogs.ErrorBoxes.size(), size_t(1));
    QCOMPARE(fixture.Dialogs.LastError(), QStringLiteral("Record/Key deleted."));
    QCOMPARE(Form1->Table1->State(), dsBrowse);

    QCOMPARE(peer.Ask("insert 1 again"), QStringLiteral("inserted"));
    QCOMPARE(peer.Ask("update 1 changed"), QStringLiteral("updated"));
    QCOMPARE(peer.Ask("lock 1"), QStringLiteral("locked"));
}

namespace {
// What a table that cannot be written looks like in the window: it opens without a message, the
// moving buttons and the search work, nothing else does.
void CheckReadOnlyWindow(AppFixture& fixture) {
    QVERIFY(fixture.Start());
    Form1->show();
    QVERIFY(fixture.Dialogs.ErrorBoxes.empty());
    QCOMPARE(Enabling(), QStringLiteral("0011000000"));
    Form1->DBEdit2->setFocus();
    QTest::keyClicks(Form1->DBEdit2, "zz");
    QTest::keyClick(Form1->DBEdit2, Qt::Key_Backspace);
    QCOMPARE(Form1->DBEdit2->text(), QStringLiteral("a"));
    QCOMPARE(Form1->Table1->State(), dsBrowse);
    QTest::mouseClick(Form1->DBNavigator1->Button(nbNext), Qt::LeftButton);
    QCOMPARE(Form1->DBEdit2->text(), QStringLiteral("b"));
    WebsiteSearch::Run(*Form1->Table1, QStringLiteral("c"));
    QCOMPARE(Form1->DBEdit2->text(), QStringLiteral("c"));
    QVERIFY(fixture.Dialogs.ErrorBoxes.empty());
}
} // namespace

void SharingTest::readOnlyTable() {
    const std::vector<vm::engine::Record> records{MakeRecord(1, "a"), MakeRecord(2, "b"), MakeRecord(3, "c")};
    if (!qEnvironmentVariable("VELMORAN_RO_CHILD").isEmpty()) {
        AppFixture fixture(qEnvironmentVariable("VELMORAN_RO_BASE"));
        CheckReadOnlyWindow(fixture);
        return;
    }
    if (::geteuid() != 0) {
        AppFixture fixture;
        fixture.CreateTable(records);
        namespace fs = std::filesystem;
        fs::permissions(fixture.TablePath(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        fs::permissions(fixture.DataDir(), fs::perms::owner_read | fs::perms::owner_exec);
        CheckReadOnlyWindow(fixture);
        fs::permissions(fixture.DataDir(), fs::perms::owner_all);
        return;
    }
    // Root may write anything, so the window runs again as an ordinary user, on a table that root
    // made in a folder that user may read but not write.
    const QString base = QStringLiteral("/tmp/velmoran-ro-%1").arg(QCoreApplication::applicationPid());
    QDir(base).removeRecursively();
    QVERIFY(QDir().mkpath(base));
    {
        AppFixture maker(base);
        maker.CreateTable(records);
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORAN_RO_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELMORAN_RO_BASE"), base);
    env.insert(QStringLiteral("HOME"), base);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("go+rX"), base});
    child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                            QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                                            QStringLiteral("readOnlyTable")});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    QDir(base).removeRecursively();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : SharingTest::readOnlyTable()"), output.constData());
}

// A sync tool renames the other machine's copy over the table while a record is being edited: the
// post goes into the file now at the path, which keeps the copy's own records, and the window goes
// on with that file.
void SharingTest::replacedTableIsFollowed() {
    AppFixture fixture;
    fixture.CreateTable({MakeRecord(1, "a", "ann")});
    QVERIFY(fixture.Start());
    Form1->show();
    Form1->DBEdit3->setFocus();
    QTest::keyClicks(Form1->DBEdit3, "e");
    QCOMPARE(Form1->Table1->State(), dsEdit);

    const std::filesystem::path arriving = fixture.DataDir() / ".Tavik.DB.sync-tmp";
    std::filesystem::copy_file(fixture.TablePath(), arriving);
    vm::engine::Table::Open(arriving, {})->Insert(MakeRecord(9, "laptop"));
    QCOMPARE(std::rename(arriving.c_str(), fixture.TablePath().c_str()), 0);

    QTest::mouseClick(Form1->DBNavigator1->Button(nbPost), Qt::LeftButton);
    QCOMPARE(fixture.Dialogs.LastError(), QString());
    QCOMPARE(Form1->Table1->State(), dsBrowse);
    QCOMPARE(Form1->DBEdit3->text(), QStringLiteral("eann")); // typed where the caret was

    const auto copy = vm::engine::Table::Open(fixture.TablePath(), {}, vm::engine::OpenMode::ReadOnly);
    QCOMPARE(copy->RecordCount(), 2);
    QCOMPARE(copy->First()->UserName, std::optional<std::string>("eann"));
    QCOMPARE(copy->Next()->WebSite, std::optional<std::string>("laptop"));
    // The window reads the new file: the copy's record is the next one.
    QTest::mouseClick(Form1->DBNavigator1->Button(nbNext), Qt::LeftButton);
    QCOMPARE(Form1->DBEdit2->text(), QStringLiteral("laptop"));
}

VELMORAN_APP_TEST_MAIN(SharingTest)
#include "tst_sharing.moc"
