// The window's table kept in step with its synced folder: another machine's copy dropped into the
// folder shows up in the window as another user's post would, a record being edited is left alone,
// and what the window posts reaches its own file in the folder, at the latest when it closes.

#include "app/AppFixture.h"
#include "engine/AliasFile.h"
#include "engine/SyncCopies.h"
#include "platform/data/TTable.h"
#include "records/PasswordTable.h"

#include <QSignalSpy>
#include <fstream>

using vm::engine::OpenMode;
using vm::engine::Record;
using vm::engine::SecretBuffer;
using vm::engine::Table;

namespace {

const std::string kPassword = "pw";
constexpr int kArrivalMs = 10000; // "within seconds", with room for a loaded machine

std::optional<SecretBuffer> Answer(const std::string& password, int attempt) {
    if (attempt > 1)
        return std::nullopt;
    return SecretBuffer(password);
}

// One machine's side: the window's table in its home, syncing through `Folder`, and another
// machine's copy of the same table (same key) that the test changes and drops into the folder.
class SyncedHome {
public:
    explicit SyncedHome(const std::vector<Record>& records) {
        Fixture.CreateTable(records, kPassword);
        Folder = std::filesystem::path(Fixture.BaseDir().toStdString()) / "synced";
        std::filesystem::create_directories(Folder);
        OwnCopy = vm::engine::NewSyncCopyIdentity();
        auto table = Open(Fixture.TablePath(), OpenMode::Shared);
        table->SetSyncCopy({OwnCopy, "here"});
        vm::engine::WriteAliasSyncFolder(Fixture.ConfigFile(), "Tavik", Folder);
        // The other machine joined earlier: its table started as a copy of this one.
        OtherTable = std::filesystem::path(Fixture.BaseDir().toStdString()) / "other.DB";
        table->Backup(OtherTable, false);
        auto other = Open(OtherTable, OpenMode::Shared);
        OtherCopy = vm::engine::NewSyncCopyIdentity();
        other->SetSyncCopy({OtherCopy, "there"});
        Fixture.Dialogs.Passwords.push_back(QString::fromStdString(kPassword));
    }

    static std::unique_ptr<Table> Open(const std::filesystem::path& file, OpenMode mode) {
        return Table::Open(
            file, [](int attempt) { return Answer(kPassword, attempt); }, mode);
    }

    // Opens the window's table as the window does.
    void OpenWindowTable() {
        PasswordTable::Configure(Window);
        Window.Open();
    }

    // The other machine changes its table and its file arrives in the synced folder.
    template <class Change> void OtherMachine(Change change) {
        auto other = Open(OtherTable, OpenMode::Shared);
        change(*other);
        other->PublishTo(Folder / vm::engine::SyncCopyFileName(OtherCopy));
    }

    std::filesystem::path OwnFile() const { return Folder / vm::engine::SyncCopyFileName(OwnCopy); }

    // Every record of the window's own file in the folder, read under the table's password.
    std::vector<Record> Published() const {
        std::vector<Record> records;
        if (!std::filesystem::exists(OwnFile()))
            return records;
        auto copy = Open(OwnFile(), OpenMode::Snapshot);
        copy->Scan([&](const Record& record) {
            records.push_back(record);
            return true;
        });
        return records;
    }

    std::optional<Record> PublishedRecord(std::int32_t code) const {
        for (const Record& record : Published())
            if (record.Code == code)
                return record;
        return std::nullopt;
    }

    QString Shown(const QString& field) const { return Window.FieldByName(field)->AsString(); }

    AppFixture Fixture;
    TTable Window;
    std::filesystem::path Folder;
    std::filesystem::path OtherTable;
    std::string OwnCopy;
    std::string OtherCopy;
};

Record Changed(Record record, const std::string& site) {
    record.WebSite = site;
    return record;
}

} // namespace

class WindowSyncTest : public QObject {
    Q_OBJECT
private slots:
    void arrivingCopyShowsInBrowse_data();
    void arrivingCopyShowsInBrowse();
    void copyFoldedInAtOpen();
    void refusedCopyShowsNothing_data();
    void refusedCopyShowsNothing();
    void editInProgressIsLeftAlone();
    void changeIsPublished_data();
    void changeIsPublished();
    void closePublishesAtOnce();
    void publishWaitsForAnEditToEnd();
    void failedPublishKeepsChangeAndRetries();
    void failedPublishAtCloseIsTold();
};

void WindowSyncTest::arrivingCopyShowsInBrowse_data() {
    QTest::addColumn<bool>("startEmpty");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expectedSite"); // shown once the copy is folded in; empty: no record
    QTest::newRow("current record changed") << false << "modify 1"
                                            << "alpha changed";
    QTest::newRow("current record deleted: the next one shows") << false << "delete 1"
                                                                << "beta";
    QTest::newRow("first record into an empty table") << true << "add"
                                                      << "aaa first";
    QTest::newRow("every record deleted") << false << "delete all"
                                          << "";
}

void WindowSyncTest::arrivingCopyShowsInBrowse() {
    QFETCH(bool, startEmpty);
    QFETCH(QString, change);
    QFETCH(QString, expectedSite);
    SyncedHome home(startEmpty ? std::vector<Record>{}
                               : std::vector<Record>{MakeRecord(1, "alpha", "ann", "p1"),
                                                     MakeRecord(2, "beta", "bob", "p2")});
    home.OpenWindowTable();
    QCOMPARE(home.Window.IsEmpty(), startEmpty);

    home.OtherMachine([&](Table& other) {
        if (change == "modify 1")
            other.Modify(1, Changed(*other.Locate(1), "alpha changed"));
        else if (change == "delete 1")
            other.Delete(1);
        else if (change == "add")
            other.Insert(MakeRecord(3, "aaa first", "new"));
        else {
            other.Delete(1);
            other.Delete(2);
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(home.Shown(PasswordTable::kWebSite), expectedSite, kArrivalMs);
    QCOMPARE(home.Window.State(), dsBrowse);
    QCOMPARE(home.Window.IsEmpty(), expectedSite.isEmpty());
    QVERIFY(home.Fixture.Dialogs.ErrorBoxes.empty());
}

void WindowSyncTest::copyFoldedInAtOpen() {
    SyncedHome home({MakeRecord(1, "alpha", "ann")});
    home.OtherMachine([](Table& other) { other.Modify(1, Changed(*other.Locate(1), "from there")); });
    home.OpenWindowTable();
    // Before any event runs: the first record shown is already the folded-in one.
    QCOMPARE(home.Shown(PasswordTable::kWebSite), QStringLiteral("from there"));
    // A fold-in that changed the table publishes it too.
    QTRY_VERIFY_WITH_TIMEOUT(home.PublishedRecord(1) && home.PublishedRecord(1)->WebSite == "from there",
                             kArrivalMs);
}

void WindowSyncTest::refusedCopyShowsNothing_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("under another password") << "other password";
    QTest::newRow("unprotected") << "unprotected";
    QTest::newRow("damaged") << "damaged";
}

void WindowSyncTest::refusedCopyShowsNothing() {
    QFETCH(QString, file);
    SyncedHome home({MakeRecord(1, "alpha", "ann"), MakeRecord(2, "beta", "bob")});
    home.OpenWindowTable();

    const std::string stranger = vm::engine::NewSyncCopyIdentity();
    const std::filesystem::path dropped = home.Folder / vm::engine::SyncCopyFileName(stranger);
    if (file == "damaged") {
        std::ofstream(dropped) << std::string(8192, 'x');
    } else {
        const std::filesystem::path made = home.Folder.parent_path() / "stranger.DB";
        const std::optional<std::string> password =
            file == "unprotected" ? std::nullopt : std::optional<std::string>("another");
        Table::Create(made, password, vm::engine::KdfCost::Cheapest());
        auto table = Table::Open(made, [&](int attempt) { return Answer(password.value_or(""), attempt); });
        table->SetSyncCopy({stranger, "stranger"});
        table->Insert(MakeRecord(1, "aaa stranger", "mallory"));
        table->Insert(MakeRecord(9, "aaa planted", "mallory"));
        table.reset();
        std::filesystem::rename(made, dropped);
    }
    // A trusted copy arriving after it shows that the folder was looked at again.
    home.OtherMachine([](Table& other) { other.Insert(MakeRecord(5, "gamma", "gil")); });
    QTRY_COMPARE_WITH_TIMEOUT(home.Fixture.StoredRecords(kPassword).size(), 3u, kArrivalMs);

    // Every record the window can reach, in order: the stranger's would sort first.
    QStringList shown;
    for (home.Window.First(); !home.Window.Eof(); home.Window.Next())
        shown << home.Shown(PasswordTable::kWebSite);
    QCOMPARE(shown, (QStringList{"alpha", "beta", "gamma"}));
    QVERIFY(home.Fixture.Dialogs.ErrorBoxes.empty());
    QVERIFY(std::filesystem::exists(dropped)); // left alone for 'sync --status' to report
}

void WindowSyncTest::editInProgressIsLeftAlone() {
    SyncedHome home({MakeRecord(1, "alpha", "ann", "p1"), MakeRecord(2, "beta", "bob", "p2")});
    home.OpenWindowTable();
    home.Window.Edit();
    home.Window.FieldByName(PasswordTable::kUserName)->SetAsString(QStringLiteral("typed here"));

    home.OtherMachine([](Table& other) {
        Record changed = *other.Locate(1);
        changed.UserName = "changed there";
        other.Modify(1, changed);
        other.Modify(2, Changed(*other.Locate(2), "beta there"));
    });
    // Long enough for the folder watch, a fold-in and a retry: none of them touch the edit.
    QTest::qWait(2500);
    QCOMPARE(home.Window.State(), dsEdit);
    QCOMPARE(home.Shown(PasswordTable::kUserName), QStringLiteral("typed here"));
    QCOMPARE(home.Shown(PasswordTable::kWebSite), QStringLiteral("alpha"));
    QCOMPARE(home.Fixture.StoredRecords(kPassword).at(0).UserName, std::optional<std::string>("ann"));

    // Posted later than the other machine's change: the post wins, the other version goes to the memo.
    home.Window.Post();
    QTRY_VERIFY_WITH_TIMEOUT(home.Fixture.StoredRecords(kPassword).at(1).WebSite == "beta there", kArrivalMs);
    const std::vector<Record> stored = home.Fixture.StoredRecords(kPassword);
    QCOMPARE(stored.at(0).UserName, std::optional<std::string>("typed here"));
    QVERIFY(stored.at(0).Memo && stored.at(0).Memo->find("changed there") != std::string::npos);
    QTRY_COMPARE_WITH_TIMEOUT(home.Shown(PasswordTable::kUserName), QStringLiteral("typed here"), kArrivalMs);
    QVERIFY(home.Fixture.Dialogs.ErrorBoxes.empty());
}

void WindowSyncTest::changeIsPublished_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("post of an edit") << "edit";
    QTest::newRow("post of a new record") << "insert";
    QTest::newRow("delete") << "delete";
}

void WindowSyncTest::changeIsPublished() {
    QFETCH(QString, change);
    SyncedHome home({MakeRecord(1, "alpha", "ann"), MakeRecord(2, "beta", "bob")});
    home.OpenWindowTable();
    // The first publish at open writes the file as it is.
    QTRY_COMPARE_WITH_TIMEOUT(home.Published().size(), 2u, kArrivalMs);

    std::int32_t code = 1;
    if (change == "edit") {
        home.Window.Edit();
        home.Window.FieldByName(PasswordTable::kPassword)->SetAsString(QStringLiteral("new secret"));
        home.Window.Post();
    } else if (change == "insert") {
        code = 7;
        home.Window.Insert();
        home.Window.FieldByName(PasswordTable::kCode)->SetAsString(QStringLiteral("7"));
        home.Window.FieldByName(PasswordTable::kWebSite)->SetAsString(QStringLiteral("delta"));
        home.Window.FieldByName(PasswordTable::kPassword)->SetAsString(QStringLiteral("new secret"));
        home.Window.Post();
    } else {
        home.Window.Delete();
    }
    const auto published = [&] {
        const std::optional<Record> record = home.PublishedRecord(code);
        return change == "delete" ? !record : record && record->Password == "new secret";
    };
    QTRY_VERIFY_WITH_TIMEOUT(published(), kArrivalMs);
    QCOMPARE(home.Window.State(), dsBrowse);
    QVERIFY(home.Fixture.Dialogs.ErrorBoxes.empty());
}

void WindowSyncTest::closePublishesAtOnce() {
    SyncedHome home({MakeRecord(1, "alpha", "ann")});
    home.OpenWindowTable();
    QTRY_COMPARE_WITH_TIMEOUT(home.Published().size(), 1u, kArrivalMs);
    home.Window.Edit();
    home.Window.FieldByName(PasswordTable::kPassword)->SetAsString(QStringLiteral("last word"));
    home.Window.Post();
    home.Window.Close();
    // No event loop ran since the post: the close itself wrote the file.
    const std::optional<Record> record = home.PublishedRecord(1);
    QVERIFY(record);
    QCOMPARE(record->Password, std::optional<std::string>("last word"));
}

void WindowSyncTest::publishWaitsForAnEditToEnd() {
    SyncedHome home({MakeRecord(1, "alpha", "ann"), MakeRecord(2, "beta", "bob")});
    home.OpenWindowTable();
    QTRY_COMPARE_WITH_TIMEOUT(home.Published().size(), 2u, kArrivalMs);
    home.Window.Edit();
    home.Window.FieldByName(PasswordTable::kPassword)->SetAsString(QStringLiteral("first"));
    home.Window.Post();
    // The next record is being edited before the first change went out: a publish now would make
    // that edit's post wait for it.
    home.Window.Next();
    home.Window.Edit();
    home.Window.FieldByName(PasswordTable::kUserName)->SetAsString(QStringLiteral("typing"));
    QTest::qWait(4500); // well past the pause after a change
    QVERIFY(home.PublishedRecord(1));
    QCOMPARE(home.PublishedRecord(1)->Password, std::optional<std::string>());

    home.Window.Cancel();
    QTRY_VERIFY_WITH_TIMEOUT(home.PublishedRecord(1) && home.PublishedRecord(1)->Password == "first",
                             kArrivalMs);
    QCOMPARE(home.PublishedRecord(2)->UserName, std::optional<std::string>("bob"));
}

void WindowSyncTest::failedPublishKeepsChangeAndRetries() {
    SyncedHome home({MakeRecord(1, "alpha", "ann")});
    home.OpenWindowTable();
    QTRY_COMPARE_WITH_TIMEOUT(home.Published().size(), 1u, kArrivalMs);
    // The synced folder goes away (a disk unmounted) and a plain file stands in its place.
    std::filesystem::remove_all(home.Folder);
    std::ofstream(home.Folder) << "not a folder";

    home.Window.Edit();
    home.Window.FieldByName(PasswordTable::kPassword)->SetAsString(QStringLiteral("kept"));
    home.Window.Post();
    QCOMPARE(home.Fixture.StoredRecords(kPassword).at(0).Password, std::optional<std::string>("kept"));
    // One failure is only tried again; failing on, it is told once, naming the folder.
    QTest::qWait(3000);
    QVERIFY(home.Fixture.Dialogs.ErrorBoxes.empty());
    QTRY_COMPARE_WITH_TIMEOUT(home.Fixture.Dialogs.ErrorBoxes.size(), 1u, 30000);
    QVERIFY2(home.Fixture.Dialogs.LastError().contains(QString::fromStdString(home.Folder.string())),
             qPrintable(home.Fixture.Dialogs.LastError()));
    QCOMPARE(home.Window.State(), dsBrowse);

    // The folder is back: the next try publishes the change, without another word.
    std::filesystem::remove(home.Folder);
    std::filesystem::create_directories(home.Folder);
    QTRY_VERIFY_WITH_TIMEOUT(home.PublishedRecord(1) && home.PublishedRecord(1)->Password == "kept", 60000);
    QCOMPARE(home.Fixture.Dialogs.ErrorBoxes.size(), 1u);
}

void WindowSyncTest::failedPublishAtCloseIsTold() {
    SyncedHome home({MakeRecord(1, "alpha", "ann")});
    home.OpenWindowTable();
    QTRY_COMPARE_WITH_TIMEOUT(home.Published().size(), 1u, kArrivalMs);
    std::filesystem::remove_all(home.Folder);
    std::ofstream(home.Folder) << "not a folder";
    home.Window.Edit();
    home.Window.FieldByName(PasswordTable::kPassword)->SetAsString(QStringLiteral("kept"));
    home.Window.Post();
    home.Window.Close();
    // No try follows the close: the user is told at once, and the change is in the table.
    QCOMPARE(home.Fixture.Dialogs.ErrorBoxes.size(), 1u);
    QVERIFY2(home.Fixture.Dialogs.LastError().contains(QStringLiteral("kept in the table")),
             qPrintable(home.Fixture.Dialogs.LastError()));
    QCOMPARE(home.Fixture.StoredRecords(kPassword).at(0).Password, std::optional<std::string>("kept"));
}

VELMORAN_APP_TEST_MAIN(WindowSyncTest)
#include "tst_window_sync.moc"
