// The clean-up of working copies and temporaries that a killed process or a power cut left: it
// removes only names of the exact shape the engine gives them, of this user, not in use by a living
// process. Each look-alike below breaks one of those rules and must stay.

#include "EngineTestSupport.h"

#include "engine/WholeFile.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace vm::engine;
using namespace vm::engine::test;

namespace {

constexpr uid_t kOtherUser = 65534;
// Twelve letters, as the engine draws them.
const QString kRandom = QStringLiteral("AbCdEfGhIjKl");

bool Exists(const std::filesystem::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0;
}

} // namespace

class TestWorkingCopies : public QObject {
    Q_OBJECT

private slots:
    void onlyLeftoversOfTheExactShapeGo_data() {
        QTest::addColumn<QString>("target");  // the file the copies are made for
        QTest::addColumn<QString>("infix");   // empty: the hidden temporaries of an unnamed file's fallback
        QTest::addColumn<QString>("name");    // the file planted beside it
        QTest::addColumn<QString>("kind");    // "file", "link", "other owner"
        QTest::addColumn<bool>("removed");
        const QString rekey = "Tavik.DB.rekey-";
        QTest::newRow("a working copy left behind") << "Tavik.DB" << ".rekey-" << rekey + kRandom << "file" << true;
        QTest::newRow("its journal") << "Tavik.DB" << ".rekey-" << rekey + kRandom + "-journal" << "file" << true;
        QTest::newRow("a backup's copy") << "copy.DB" << ".backup-" << "copy.DB.backup-" + kRandom << "file" << true;
        QTest::newRow("an export's temporary") << "records.csv" << "" << ".records.csv." + kRandom << "file" << true;
        QTest::newRow("one letter short") << "Tavik.DB" << ".rekey-" << rekey + kRandom.chopped(1) << "file" << false;
        QTest::newRow("one letter long") << "Tavik.DB" << ".rekey-" << rekey + kRandom + "m" << "file" << false;
        QTest::newRow("a digit among the letters")
            << "Tavik.DB" << ".rekey-" << rekey + kRandom.chopped(1) + "1" << "file" << false;
        QTest::newRow("a journal one letter long")
            << "Tavik.DB" << ".rekey-" << rekey + kRandom + "m-journal" << "file" << false;
        QTest::newRow("a user's hidden backup") << "records.csv" << "" << ".records.csv.backup" << "file" << false;
        QTest::newRow("another table's copy") << "Tavik.DB" << ".rekey-" << "Tavik.DBX.rekey-" + kRandom << "file" << false;
        QTest::newRow("a name before the table's") << "Tavik.DB" << ".rekey-" << "My" + rekey + kRandom << "file" << false;
        QTest::newRow("another user's copy") << "Tavik.DB" << ".rekey-" << rekey + kRandom << "other owner" << false;
        QTest::newRow("a link with a copy's name") << "Tavik.DB" << ".rekey-" << rekey + kRandom << "link" << false;
    }
    void onlyLeftoversOfTheExactShapeGo() {
        QFETCH(QString, target);
        QFETCH(QString, infix);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        if (kind == "other owner" && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        TableFolder folder;
        const std::filesystem::path planted = folder.Dir() / name.toStdString();
        if (kind == "link") {
            WriteFileBytes(folder.Dir() / "elsewhere", "kept");
            QVERIFY(::symlink("elsewhere", planted.c_str()) == 0);
        } else {
            WriteFileBytes(planted, "left behind");
        }
        if (kind == "other owner")
            QVERIFY(::chown(planted.c_str(), kOtherUser, kOtherUser) == 0);

        const std::filesystem::path file = folder.Dir() / target.toStdString();
        if (infix.isEmpty())
            RemoveStaleTemporaries(file);
        else
            RemoveStaleNamedCopies(file, infix.toStdString());
        QCOMPARE(!Exists(planted), removed);
        if (kind == "link")
            QVERIFY(Exists(folder.Dir() / "elsewhere"));
    }

    // A working copy another writer is still making (another process's backup to the same file,
    // say) has the right name, owner and kind, but is in use: neither it nor its journal is taken.
    void aCopyInUseStays_data() {
        QTest::addColumn<QString>("infix");
        QTest::newRow("backup") << ".backup-";
        QTest::newRow("password change") << ".rekey-";
    }
    void aCopyInUseStays() {
        QFETCH(QString, infix);
        TableFolder folder;
        const std::filesystem::path target = folder.Dir() / "Tavik.DB";
        WholeFile working = WholeFile::NamedBeside(target, infix.toStdString(), 0600);
        const std::filesystem::path copy = working.TemporaryPath();
        QVERIFY(Exists(copy));
        std::filesystem::path journal = copy;
        journal += "-journal";
        WriteFileBytes(journal, "journal");

        RemoveStaleNamedCopies(target, infix.toStdString());
        QVERIFY(Exists(copy));
        QVERIFY(Exists(journal));
        // Once its writer gives it up, what is left is a leftover like any other.
        { WholeFile gone = std::move(working); }
        WriteFileBytes(copy, "left behind");
        RemoveStaleNamedCopies(target, infix.toStdString());
        QVERIFY(!Exists(copy));
        QVERIFY(!Exists(journal));
    }
};

QTEST_GUILESS_MAIN(TestWorkingCopies)
#include "tst_workingcopies.moc"
