// A table whose file another program replaces (a sync tool renaming its copy into place) follows
// the new file: what the open file holds is merged into it, and every write lands in the file at
// the table's path, also when the replacement comes in the middle of a commit. A file the table's
// records cannot go into (another key, no protection, damaged, gone) refuses the write and says
// whether the change was made. A password change, which replaces the file itself, is no such
// replacement.

#include "EngineTestSupport.h"

#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace vm::engine;
using namespace vm::engine::test;

using TableWrite = std::function<void(Table&)>;
// What a file must hold after the write: true when the write's change is in it.
using ChangeCheck = std::function<bool(Table&)>;
Q_DECLARE_METATYPE(TableWrite)
Q_DECLARE_METATYPE(ChangeCheck)

namespace {

const std::string kPassword = "pw";

// The other machine's file as a sync tool brings it: written beside the table, renamed over it.
void Arrive(const TableFolder& folder, const std::filesystem::path& source) {
    const std::filesystem::path arriving = folder.Dir() / ".Tavik.DB.syncing";
    std::filesystem::copy_file(source, arriving, std::filesystem::copy_options::overwrite_existing);
    QCOMPARE(std::rename(arriving.c_str(), folder.TablePath().c_str()), 0);
}

std::optional<Record> Stored(Table& table, std::int32_t code) {
    std::optional<Record> found;
    table.Scan([&](const Record& record) {
        if (record.Code == code)
            found = record;
        return !found;
    });
    return found;
}

bool Has(Table& table, std::int32_t code, const std::string& webSite) {
    const auto record = Stored(table, code);
    return record && record->WebSite == webSite;
}

std::unique_ptr<Table> Reader(const std::filesystem::path& file, const std::optional<std::string>& password) {
    return Table::Open(file, password ? Answer(*password) : NoPrompt(), OpenMode::ReadOnly);
}

// A protected table of four records, and the other machine's copy of it: the same file with record
// 9 added and record 1 changed there.
struct SharedHistory {
    TableFolder Folder;
    TableFolder OtherMachine;
    std::filesystem::path OtherCopy;

    SharedHistory() {
        Folder.Create(kPassword);
        {
            const auto table = Folder.Open(kPassword);
            table->Insert(MakeRecord(1, "Alpha"));
            table->Insert(MakeRecord(2, "Beta"));
            table->Insert(MakeRecord(5, "Epsilon"));
            table->Insert(MakeRecord(6, "Zeta"));
        }
        OtherCopy = OtherMachine.Dir() / "Tavik.DB";
        std::filesystem::copy_file(Folder.TablePath(), OtherCopy);
        const auto other = Table::Open(OtherCopy, Answer(kPassword));
        other->Insert(MakeRecord(9, "From the other machine"));
        other->Modify(1, MakeRecord(1, "Alpha", "changed on the other machine"));
    }
};

void AddRows() {
    QTest::addColumn<TableWrite>("write");
    QTest::addColumn<ChangeCheck>("changed");
    QTest::newRow("insert") << TableWrite([](Table& t) { t.Insert(MakeRecord(3, "Gamma")); })
                            << ChangeCheck([](Table& t) { return Has(t, 3, "Gamma"); });
    // The post of a record the other machine changed too replaces it, as a post over another
    // user's change does.
    QTest::newRow("modify") << TableWrite([](Table& t) { t.Modify(1, MakeRecord(1, "Changed here")); })
                            << ChangeCheck([](Table& t) { return Has(t, 1, "Changed here"); });
    QTest::newRow("delete") << TableWrite([](Table& t) { t.Delete(2); })
                            << ChangeCheck([](Table& t) { return !Stored(t, 2); });
    QTest::newRow("transaction") << TableWrite([](Table& t) {
        t.InTransaction([&] {
            for (int code = 100; code < 400; ++code)
                t.Insert(MakeRecord(code, "Imported " + std::to_string(code)));
        });
    }) << ChangeCheck([](Table& t) {
        for (int code = 100; code < 400; ++code)
            if (!Has(t, code, "Imported " + std::to_string(code)))
                return false;
        return true;
    });
}

} // namespace

class TestReplacedFile : public QObject {
    Q_OBJECT

private slots:
    void writesFollowTheNewFile_data() { AddRows(); }
    void writesFollowTheNewFile() {
        QFETCH(TableWrite, write);
        QFETCH(ChangeCheck, changed);
        SharedHistory history;
        const auto table = history.Folder.Open(kPassword);
        QVERIFY(table->First());
        table->Lock(6); // a record being edited in another window of this program

        Arrive(history.Folder, history.OtherCopy);
        write(*table);

        const auto atPath = Reader(history.Folder.TablePath(), kPassword);
        QVERIFY(changed(*atPath));
        QVERIFY(Has(*atPath, 9, "From the other machine"));
        QCOMPARE(atPath->IntegrityCheck(), std::string("ok"));
        // The table reads the file at the path from now on, and still holds the edited record's lock.
        QVERIFY(Has(*table, 9, "From the other machine"));
        QVERIFY(table->HoldsLock(6));
        // Further writes go on in the new file.
        table->Insert(MakeRecord(500, "Afterwards"));
        QVERIFY(Has(*Reader(history.Folder.TablePath(), kPassword), 500, "Afterwards"));
    }

    // Replaced while a long transaction (an import) runs: its commit went into the old file, and
    // the merge that follows brings it into the new one.
    void replacedDuringATransaction() {
        SharedHistory history;
        const auto table = history.Folder.Open(kPassword);
        table->InTransaction([&] {
            table->Insert(MakeRecord(3, "Gamma"));
            Arrive(history.Folder, history.OtherCopy);
            table->Insert(MakeRecord(4, "Delta"));
        });
        const auto atPath = Reader(history.Folder.TablePath(), kPassword);
        QVERIFY(Has(*atPath, 3, "Gamma"));
        QVERIFY(Has(*atPath, 4, "Delta"));
        QVERIFY(Has(*atPath, 9, "From the other machine"));
        QCOMPARE(CodesInOrder(*table), CodesInOrder(*atPath));
    }

    // In browse state a re-read shows what the other machine brought.
    void refreshShowsTheNewFile() {
        SharedHistory history;
        const auto table = history.Folder.Open(kPassword);
        QCOMPARE(table->First()->UserName, std::nullopt);
        Arrive(history.Folder, history.OtherCopy);
        QCOMPARE(table->Refresh()->UserName, std::optional<std::string>("changed on the other machine"));
        QCOMPARE(CodesInOrder(*table), QList<int>({1, 2, 5, 9, 6})); // in website order
    }

    // Files the table's records cannot go into: the write is refused, the file at the path is left
    // as the other program put it, and reading goes on from the file the table has open.
    void unfitFilesAreNotFollowed_data() {
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another password") << "another password"
                                          << "protected by another key";
        QTest::newRow("not protected") << "unprotected"
                                       << "never written into it in the clear";
        QTest::newRow("damaged") << "damaged"
                                 << "is damaged or is not a password table";
        QTest::newRow("removed") << "removed"
                                 << "no file is at its path any more";
    }
    void unfitFilesAreNotFollowed() {
        QFETCH(QString, arrival);
        QFETCH(QString, reason);
        SharedHistory history;
        const auto table = history.Folder.Open(kPassword);
        TableFolder other;
        QByteArray before;
        if (arrival == "another password") {
            other.Create("another");
            other.Open("another")->Insert(MakeRecord(9, "Elsewhere"));
        } else if (arrival == "unprotected") {
            other.Create();
            other.Open()->Insert(MakeRecord(9, "Elsewhere"));
        } else if (arrival == "damaged") {
            WriteFileBytes(other.TablePath(), QByteArray(4096, '\x5a'));
        }
        if (arrival == "removed") {
            std::filesystem::remove(history.Folder.TablePath());
        } else {
            Arrive(history.Folder, other.TablePath());
            before = ReadFileBytes(history.Folder.TablePath());
        }

        const auto error = ErrorOf([&] { table->Insert(MakeRecord(3, "Secret site")); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::TableReplaced);
        const QString message = error->what();
        QVERIFY2(message.startsWith("The table file " + Q(history.Folder.TablePath().string()) +
                                    " was replaced by another program (for example a sync tool), and this "
                                    "table's records cannot be brought into the new file: "),
                 qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        QVERIFY2(message.endsWith("Your change was not written."), qPrintable(message));
        QCOMPARE(ReadFileBytes(history.Folder.TablePath()), before);
        QCOMPARE(CodesInOrder(*table), QList<int>({1, 2, 5, 6}));
        // Refused again, not written anywhere, until the file at the path can be followed.
        QCOMPARE(ErrorOf([&] { table->Insert(MakeRecord(3, "Secret site")); })->Code(),
                 ErrorCode::TableReplaced);
        QCOMPARE(CodesInOrder(*table), QList<int>({1, 2, 5, 6}));
    }

    // Replaced by an unfit file in the middle of a commit: the change is in the old file only, and
    // the message says so instead of reporting success.
    void unfitFileDuringATransactionIsReported() {
        SharedHistory history;
        const auto table = history.Folder.Open(kPassword);
        const std::filesystem::path kept = history.Folder.Dir() / "replaced.DB";
        TableFolder other;
        other.Create();
        const auto error = ErrorOf([&] {
            table->InTransaction([&] {
                table->Insert(MakeRecord(3, "Gamma"));
                QCOMPARE(::link(history.Folder.TablePath().c_str(), kept.c_str()), 0);
                Arrive(history.Folder, other.TablePath());
            });
        });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::TableReplaced);
        const QString message = error->what();
        QVERIFY2(
            message.contains("while your change was written, and it cannot be brought into the new file: "),
            qPrintable(message));
        QVERIFY2(message.endsWith("The change is only in the file that was replaced."), qPrintable(message));
        QVERIFY(Has(*Reader(kept, kPassword), 3, "Gamma"));
        QCOMPARE(Reader(history.Folder.TablePath(), std::nullopt)->RecordCount(), 0);
    }

    // A write racing a rename over the table, at random moments: with no error, every change is in
    // the file at the path afterwards when the rename came before the commit ended (before the write
    // began, or while its journal was still there), and otherwise in one of the two files; the other
    // machine's records are always at the path.
    void writeRacingARename_data() { AddRows(); }
    void writeRacingARename() {
        QFETCH(TableWrite, write);
        QFETCH(ChangeCheck, changed);
        constexpr quint32 kFirstSeed = 22001;
        constexpr int kRounds = 25;
        int mustHave = 0;
        for (int round = 0; round < kRounds; ++round) {
            const quint32 seed = kFirstSeed + static_cast<quint32>(round);
            QRandomGenerator random(seed);
            SharedHistory history;
            const std::filesystem::path path = history.Folder.TablePath();
            const std::filesystem::path kept = history.Folder.Dir() / "replaced.DB";
            const std::filesystem::path arriving = history.Folder.Dir() / ".Tavik.DB.syncing";
            std::filesystem::copy_file(history.OtherCopy, arriving);
            const auto table = history.Folder.Open(kPassword);
            const auto journal = std::filesystem::path(path.string() + "-journal");

            std::atomic<bool> writing{false};
            bool beforeWrite = false;
            bool beforeCommitEnded = false;
            const auto delay = std::chrono::microseconds(random.bounded(30000));
            std::thread racer([&] {
                std::this_thread::sleep_for(delay);
                ::link(path.c_str(), kept.c_str());
                std::rename(arriving.c_str(), path.c_str());
                beforeWrite = !writing.load();
                beforeCommitEnded = std::filesystem::exists(journal);
            });
            writing = true;
            const auto error = ErrorOf([&] { write(*table); });
            racer.join();
            const QByteArray context =
                "seed " + QByteArray::number(seed) + ", " + QByteArray::number(qint64(delay.count())) + " us";
            if (error)
                QFAIL((context + ": " + error->what()).constData());

            const auto atPath = Reader(path, kPassword);
            QVERIFY2(Has(*atPath, 9, "From the other machine"), context.constData());
            QVERIFY2(atPath->IntegrityCheck() == "ok", context.constData());
            if (beforeWrite || beforeCommitEnded) {
                ++mustHave;
                QVERIFY2(changed(*atPath), context.constData());
            } else {
                // Renamed after the commit: the change is in the replaced file until the next write.
                QVERIFY2(changed(*atPath) || changed(*Reader(kept, kPassword)), context.constData());
                table->Insert(MakeRecord(600, "Next post"));
                const auto afterNext = Reader(path, kPassword);
                QVERIFY2(changed(*afterNext) && Has(*afterNext, 600, "Next post"), context.constData());
            }
        }
        qInfo("%d of %d rounds renamed before the commit ended", mustHave, kRounds);
    }

    void passwordChangeIsNotAReplacement() {
        TableFolder folder;
        folder.Create();
        auto table = folder.Open(std::nullopt, OpenMode::Exclusive);
        table->Insert(MakeRecord(1, "Alpha"));
        table->ChangePassword("new", KdfCost::Cheapest());
        table->Insert(MakeRecord(2, "Beta"));
        table.reset();
        QCOMPARE(CodesInOrder(*folder.Open("new")), QList<int>({1, 2}));
    }
};

QTEST_GUILESS_MAIN(TestReplacedFile)
#include "tst_replacedfile.moc"
