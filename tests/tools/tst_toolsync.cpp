// Two machines kept in step through a synced folder, each a home of its own with its own folder; the
// test stands for the sync tool and carries the copy files between the two folders.

#include "ToolHome.h"

#include "engine/EngineTestSupport.h"
#include "engine/OpenOptions.h"
#include "engine/SyncCopies.h"
#include "engine/SyncState.h"

#include <QtTest>

#include <filesystem>

using namespace tools::test;
using vm::engine::OpenMode;
using vm::engine::Record;
using vm::engine::Table;
using vm::engine::test::Answer;

namespace {

constexpr std::int64_t kYear9999 = 253370764800000;

struct Machine {
    ToolHome Home;
    std::filesystem::path Synced() const { return Home.Path("synced").toStdString(); }
    QString SyncedText() const { return Home.Path("synced"); }
    ToolRun Run(const QStringList& args, const QByteArray& input = "pw\n") const {
        return Home.Run(args, input);
    }
};

QStringList FilesIn(const std::filesystem::path& dir) {
    QStringList names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names << QString::fromStdString(entry.path().filename().string());
    names.sort();
    return names;
}

// What a sync tool does: every file of one machine's folder arrives whole in the other's.
void Deliver(const Machine& from, const Machine& to) {
    std::filesystem::create_directories(to.Synced());
    for (const auto& entry : std::filesystem::directory_iterator(from.Synced())) {
        const std::filesystem::path arriving = to.Synced() / (".syncing-" + entry.path().filename().string());
        std::filesystem::copy_file(entry.path(), arriving, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(arriving, to.Synced() / entry.path().filename());
    }
}

QStringList Records(const Machine& machine, const std::string& password = "pw") {
    QStringList lines;
    for (const Record& record : AllRecords(*machine.Home.OpenTable(password)))
        lines << vm::engine::test::Describe(record);
    return lines;
}

// The file a machine publishes as its own copy.
std::filesystem::path OwnCopy(const Machine& machine, const std::string& password = "pw") {
    const auto table = machine.Home.OpenTable(password);
    return machine.Synced() / vm::engine::SyncCopyFileName(table->SyncCopy()->Copy);
}

bool Ok(const ToolRun& run) {
    if (run.ExitCode != 0)
        qWarning("velmoran-db failed (%d): %s", run.ExitCode, qPrintable(run.Err));
    return run.ExitCode == 0;
}

// Alpha, Beta and Gamma on machine a, which syncs; b joins from what a's folder delivered.
bool StartTwo(Machine& a, Machine& b) {
    if (!a.Home.InitTable("pw") || !Ok(a.Run({"sync", a.SyncedText(), "--machine", "alpha"})))
        return false;
    for (const auto& [code, site, user, password] :
         {std::tuple{"1", "Alpha", "al", "a-pw"}, std::tuple{"2", "Beta", "be", "b-pw"},
          std::tuple{"3", "Gamma", "ga", "g-pw"}})
        if (!Ok(a.Run({"add", "--code", code, "--website", site, "--username", user, "--password-stdin"},
                      QByteArray("pw\n") + password + "\n")))
            return false;
    Deliver(a, b);
    return Ok(b.Run({"init", "--join", b.SyncedText(), "--machine", "beta"}));
}

const QStringList kStart = {"1|Alpha|al|a-pw|~", "2|Beta|be|b-pw|~", "3|Gamma|ga|g-pw|~"};

using Forge = std::function<void(const std::filesystem::path& genuine, const std::filesystem::path& planted)>;

// A copy of a's genuine file re-keyed or re-dated as someone with write access to the folder could.
void Rekey(const std::filesystem::path& genuine, const std::filesystem::path& planted,
           std::optional<std::string> password) {
    std::filesystem::copy_file(genuine, planted);
    const auto table = Table::Open(planted, Answer("pw"), OpenMode::Exclusive);
    table->ChangePassword(password, vm::engine::KdfCost::Cheapest());
    table->Modify(1, vm::engine::test::MakeRecord(1, "Alpha", "al", "planted"));
}

} // namespace

Q_DECLARE_METATYPE(Forge)

class TestToolSync : public QObject {
    Q_OBJECT

private slots:
    // The second machine's table is made from the first's file; changes on both meet on both, and
    // the folders hold nothing but one file per copy.
    void changesTravelBothWays() {
        Machine a, b;
        QVERIFY(StartTwo(a, b));
        QCOMPARE(Records(b), kStart);

        QVERIFY(Ok(a.Run({"edit", "1", "--password-stdin"}, "pw\nfrom-a\n")));
        QVERIFY(Ok(b.Run({"add", "--code", "4", "--website", "Delta", "--username", "de", "--password-stdin"},
                         "pw\nd-pw\n")));
        QVERIFY(Ok(b.Run({"rm", "3"})));
        Deliver(a, b);
        Deliver(b, a);
        const ToolRun checkA = a.Run({"check"});
        const ToolRun checkB = b.Run({"check"});
        QVERIFY(Ok(checkA) && Ok(checkB));
        QCOMPARE(checkA.Err, QString()); // nothing to warn about
        const QStringList expected = {"1|Alpha|al|from-a|~", "2|Beta|be|b-pw|~", "4|Delta|de|d-pw|~"};
        QCOMPARE(Records(a), expected);
        QCOMPARE(Records(b), expected);

        const QStringList files = {QString::fromStdString(OwnCopy(a).filename().string()),
                                   QString::fromStdString(OwnCopy(b).filename().string())};
        QStringList both = files;
        both.sort();
        QCOMPARE(FilesIn(a.Synced()), both);
        QCOMPARE(FilesIn(b.Synced()), both);
    }

    // One record changed on both machines before they met: the later change wins on both, the other
    // is kept in its memo.
    void aRecordChangedOnBothKeepsBoth() {
        Machine a, b;
        QVERIFY(StartTwo(a, b));
        QVERIFY(Ok(a.Run({"edit", "2", "--password-stdin"}, "pw\nfrom-a\n")));
        QTest::qWait(20); // b's change is the later one
        QVERIFY(Ok(b.Run({"edit", "2", "--password-stdin"}, "pw\nfrom-b\n")));
        Deliver(a, b);
        Deliver(b, a);
        QVERIFY(Ok(a.Run({"check"})) && Ok(b.Run({"check"})));
        const QStringList records = Records(a);
        QCOMPARE(Records(b), records);
        QCOMPARE(records.size(), 3);
        QVERIFY2(records[1].startsWith("2|Beta|be|from-b|Other version, changed "), qPrintable(records[1]));
        QVERIFY2(records[1].contains("password from-a"), qPrintable(records[1]));
    }

    // The own file is written again only when the table changed.
    void publishesOnlyAfterAChange() {
        Machine a, b;
        QVERIFY(StartTwo(a, b));
        const std::filesystem::path own = OwnCopy(a);
        // A publish right after a change writes the file once more at the next command, as the
        // change's time cannot tell it apart from one made just after.
        QTest::qWait(200);
        QVERIFY(Ok(a.Run({"check"})));
        const auto stampBefore = vm::engine::StampOf(own);
        QVERIFY(stampBefore);
        QVERIFY(Ok(a.Run({"search", "Alpha"})));
        QVERIFY(Ok(a.Run({"check"})));
        QVERIFY(vm::engine::StampOf(own) == stampBefore);
        QVERIFY(Ok(a.Run({"rm", "2"})));
        QVERIFY(vm::engine::StampOf(own) != stampBefore);
        // What a published is the table as it is: b gets the deletion from it alone.
        Deliver(a, b);
        QVERIFY(Ok(b.Run({"check"})));
        QCOMPARE(Records(b), QStringList({"1|Alpha|al|a-pw|~", "3|Gamma|ga|g-pw|~"}));
    }

    // Files nobody with the table's password wrote are left where they are, untouched and not folded
    // in; every command says so in one line, and --status says why.
    void untrustedFilesAreLeftAlone_data() {
        QTest::addColumn<Forge>("forge");
        QTest::addColumn<QString>("summary"); // in the one line every command prints
        QTest::addColumn<QString>("why");     // in --status

        QTest::newRow("unprotected") << Forge([](const auto& genuine, const auto& planted) {
            Rekey(genuine, planted, std::nullopt);
        }) << "cannot be trusted"
                                     << "is not protected by a password";
        QTest::newRow("another password")
            << Forge([](const auto& genuine, const auto& planted) { Rekey(genuine, planted, "other"); })
            << "under another password"
            << "under another password than this table";
        QTest::newRow("damaged") << Forge([](const auto& genuine, const auto& planted) {
            QByteArray bytes = vm::engine::test::ReadFileBytes(genuine);
            bytes.replace(100, 500, QByteArray(500, 'x')); // the salt stays, the first page is broken
            vm::engine::test::WriteFileBytes(planted, bytes);
        }) << "damaged or not a password table"
                                 << "damaged";
        QTest::newRow("dated 9999") << Forge([](const auto& genuine, const auto& planted) {
            std::filesystem::copy_file(genuine, planted);
            vm::engine::OpenOptions options;
            options.Clock = [] { return kYear9999; };
            const auto table = Table::Open(planted, Answer("pw"), OpenMode::Shared, {}, options);
            table->SetSyncCopy({planted.filename().string().substr(6, 16), "mallory"});
            table->Delete(1);
            table->Modify(2, vm::engine::test::MakeRecord(2, "Beta", "be", "planted"));
        }) << "cannot be trusted"
                                    << "9999-01-01 00:00:00 UTC, more than a day ahead";
        QTest::newRow("another copy's identity") << Forge([](const auto& genuine, const auto& planted) {
            std::filesystem::copy_file(genuine, planted);
            const auto table = Table::Open(planted, Answer("pw"));
            table->Modify(1, vm::engine::test::MakeRecord(1, "Alpha", "al", "planted"));
        }) << "cannot be trusted"
                                                 << "identities clash";
    }
    void untrustedFilesAreLeftAlone() {
        QFETCH(Forge, forge);
        QFETCH(QString, summary);
        QFETCH(QString, why);
        Machine a, b;
        QVERIFY(StartTwo(a, b));
        Deliver(a, b);
        const std::filesystem::path planted = b.Synced() / "Tavik.00112233445566ff.DB";
        forge(b.Synced() / OwnCopy(a).filename(), planted);
        const QByteArray plantedBytes = vm::engine::test::ReadFileBytes(planted);

        for (const QStringList& command : {QStringList{"check"}, QStringList{"search", "Alpha"}}) {
            const ToolRun run = b.Run(command);
            QVERIFY(Ok(run));
            QCOMPARE(run.Err.count('\n'), 1);
            QVERIFY2(run.Err.contains("Tavik.00112233445566ff.DB") && run.Err.contains(summary),
                     qPrintable(run.Err));
        }
        const ToolRun status = b.Run({"sync", "--status"});
        QVERIFY(Ok(status));
        QVERIFY2(status.Out.contains("Copy 00112233445566ff (machine "), qPrintable(status.Out));
        QVERIFY2(status.Out.contains("not folded in: ") && status.Out.contains(why), qPrintable(status.Out));
        QVERIFY2(status.Out.contains("(machine alpha): last changed ") &&
                     status.Out.contains(", folded in\n"),
                 qPrintable(status.Out));
        QCOMPARE(Records(b), kStart);
        QVERIFY(vm::engine::test::ReadFileBytes(planted) == plantedBytes);
    }

    // After a password change on one machine the other says so at every command until its own
    // password is changed to the same; then both fold each other in again.
    void aChangedPasswordIsFollowedByPasswd() {
        Machine a, b;
        QVERIFY(StartTwo(a, b));
        QVERIFY(Ok(a.Run({"passwd", "--kdf-cost", "cheapest"}, "pw\nnew\n")));
        QVERIFY(Ok(a.Run({"edit", "1", "--password-stdin"}, "new\nafter-change\n")));
        QVERIFY(Ok(b.Run({"edit", "3", "--password-stdin"}, "pw\nfrom-b\n")));
        Deliver(a, b);
        Deliver(b, a);
        const ToolRun warned = b.Run({"check"});
        QVERIFY(Ok(warned));
        QVERIFY2(warned.Err.contains("of alpha") && warned.Err.contains("is under another password"),
                 qPrintable(warned.Err));
        QVERIFY(Ok(a.Run({"check"}, "new\n")));
        QCOMPARE(Records(b)[0], QString("1|Alpha|al|a-pw|~"));

        const ToolRun passwd = b.Run({"passwd"}, "pw\nnew\n");
        QVERIFY(Ok(passwd));
        QCOMPARE(passwd.Err, QString());
        Deliver(b, a);
        const ToolRun quiet = a.Run({"check"}, "new\n");
        QVERIFY(Ok(quiet));
        QCOMPARE(quiet.Err, QString());
        const QStringList expected = {"1|Alpha|al|after-change|~", "2|Beta|be|b-pw|~", "3|Gamma|ga|from-b|~"};
        QCOMPARE(Records(a, "new"), expected);
        QCOMPARE(Records(b, "new"), expected);
    }

    // Conflict copies a sync tool made, beside the table or in the synced folder, are folded in and
    // removed; one under another password stays and is reported.
    void conflictCopiesAreFoldedInAndRemoved() {
        Machine a, b;
        QVERIFY(StartTwo(a, b));
        const std::filesystem::path besideTable =
            b.Home.TablePath().parent_path() / "Tavik.sync-conflict-20261215-101500-QX7ZK2A.DB";
        const std::filesystem::path inFolder = b.Synced() / "Tavik (alpha's conflicted copy 2026-12-15).DB";
        const std::filesystem::path foreign = b.Synced() / "Tavik (conflicted copy 2026-12-15 101500).DB";
        std::filesystem::copy_file(b.Home.TablePath(), besideTable);
        Table::Open(besideTable, Answer("pw"))
            ->Modify(1, vm::engine::test::MakeRecord(1, "Alpha", "al", "conflict-1"));
        std::filesystem::copy_file(b.Home.TablePath(), inFolder);
        Table::Open(inFolder, Answer("pw"))
            ->Insert(vm::engine::test::MakeRecord(9, "Zeta", "ze", "conflict-2"));
        Rekey(b.Home.TablePath(), foreign, "other");

        const ToolRun run = b.Run({"check"});
        QVERIFY(Ok(run));
        QVERIFY2(run.Err.contains(
                     "the conflict copy (Tavik (conflicted copy 2026-12-15 101500).DB) is under another "
                     "password"),
                 qPrintable(run.Err));
        QVERIFY(!std::filesystem::exists(besideTable));
        QVERIFY(!std::filesystem::exists(inFolder));
        QVERIFY(std::filesystem::exists(foreign));
        QCOMPARE(Records(b), QStringList({"1|Alpha|al|conflict-1|~", "2|Beta|be|b-pw|~", "3|Gamma|ga|g-pw|~",
                                          "9|Zeta|ze|conflict-2|~"}));
    }

    // A retired machine's file is removed by name; --off keeps the table where it is and stops
    // publishing.
    void forgetAndOff() {
        Machine a, b;
        QVERIFY(StartTwo(a, b));
        Deliver(b, a);
        const std::filesystem::path ofB = a.Synced() / OwnCopy(b).filename();
        QVERIFY(std::filesystem::exists(ofB));
        const ToolRun unknown = a.Run({"sync", "--forget", "gamma"});
        QCOMPARE(unknown.ExitCode, 1);
        QVERIFY2(unknown.Err.contains("No copy in"), qPrintable(unknown.Err));
        QVERIFY(Ok(a.Run({"sync", "--forget", "beta"})));
        QVERIFY(!std::filesystem::exists(ofB));
        const ToolRun own = a.Run({"sync", "--forget", "alpha"});
        QCOMPARE(own.ExitCode, 1);
        QVERIFY2(own.Err.contains("is this table's own"), qPrintable(own.Err));

        const std::filesystem::path mine = OwnCopy(a);
        const auto before = vm::engine::StampOf(mine);
        QVERIFY(Ok(a.Run({"sync", "--off"})));
        QVERIFY(Ok(a.Run({"rm", "1"})));
        QVERIFY(vm::engine::StampOf(mine) == before);
        const ToolRun status = a.Run({"sync", "--status"});
        QCOMPARE(status.ExitCode, 1);
        QVERIFY2(status.Err.contains("is not synced"), qPrintable(status.Err));
    }

    void wrongUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList{"sync"};
        QTest::newRow("two actions") << QStringList{"sync", "--status", "--off"};
        QTest::newRow("machine without folder") << QStringList{"sync", "--status", "--machine", "x"};
        QTest::newRow("join with a table option") << QStringList{"init", "--join", "dir", "--no-password"};
        QTest::newRow("join and sync") << QStringList{"init", "--join", "dir", "--sync", "other"};
    }
    void wrongUsage() {
        QFETCH(QStringList, args);
        Machine a;
        QCOMPARE(a.Run(args).ExitCode, 2);
        QVERIFY(!std::filesystem::exists(a.Home.TablePath()));
    }

    // Joining from a folder that holds no copy says what to do first and makes nothing.
    void joinNeedsACopy() {
        Machine b;
        std::filesystem::create_directories(b.Synced());
        const ToolRun run = b.Run({"init", "--join", b.SyncedText()});
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.contains("holds no copy of a table"), qPrintable(run.Err));
        QVERIFY(!std::filesystem::exists(b.Home.TablePath()));
    }
};

QTEST_GUILESS_MAIN(TestToolSync)
#include "tst_toolsync.moc"
