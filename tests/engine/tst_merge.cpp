// Two copies of one table changed apart and merged: which change wins, what is kept of the other,
// how deletions travel, and that merging again or both ways settles on one set of records. The
// clock is the test's, so every change has a known time.

#include "EngineTestSupport.h"

#include "engine/OpenOptions.h"

#include <QRandomGenerator>
#include <QtTest>

#include <map>
#include <set>
#include <sqlite3.h>

using namespace vm::engine;
using namespace vm::engine::test;

namespace {

constexpr std::int64_t kStart = 1796000000000; // 2026-11-30 00:53:20 UTC
constexpr std::int64_t kMinute = 60000;

// One copy: its folder, and the table opened with a clock the test sets before each change.
class Copy {
public:
    std::int64_t Now = kStart;

    std::function<void()> BetweenMergeReadAndWrite;

    std::unique_ptr<Table> Open(OpenMode mode = OpenMode::Shared) {
        OpenOptions options;
        options.Clock = [this] { return Now; };
        options.BetweenMergeReadAndWrite = BetweenMergeReadAndWrite;
        return Table::Open(FFolder.TablePath(), NoPrompt(), mode, {}, options);
    }
    Table& At(std::int64_t minutes) { return AtTime(kStart + minutes * kMinute); }
    Table& AtTime(std::int64_t ms) {
        Now = ms;
        if (!FTable)
            FTable = Open();
        return *FTable;
    }
    void Close() { FTable.reset(); }
    const TableFolder& Folder() const { return FFolder; }

private:
    TableFolder FFolder;
    std::unique_ptr<Table> FTable;
};

QStringList Records(Table& table) {
    QStringList all;
    table.Scan([&](const Record& record) {
        all << Describe(record);
        return true;
    });
    std::sort(all.begin(), all.end());
    return all;
}

QStringList Records(Copy& copy) {
    copy.Close();
    return Records(*copy.Open(OpenMode::ReadOnly));
}

// `from` merged into `into`, each closed before and after as the tool does.
MergeOutcome Merge(Copy& into, Copy& from, std::int64_t minutes, bool dry = false) {
    into.Close();
    from.Close();
    into.Now = kStart + minutes * kMinute;
    const auto target = into.Open();
    const auto source = from.Open(OpenMode::ReadOnly);
    return target->MergeFrom(*source, dry);
}

QString Outcome(const MergeOutcome& outcome) {
    QString text = QStringLiteral("added %1, updated %2, deleted %3, conflicts %4")
                       .arg(outcome.Added)
                       .arg(outcome.Updated)
                       .arg(outcome.Deleted)
                       .arg(outcome.ConflictsKept);
    for (const auto& renumbering : outcome.Renumbered)
        text += QStringLiteral(", %1 -> %2").arg(renumbering.From).arg(renumbering.To);
    return text;
}

// Both copies start as the same file content with these records, made at minute 0.
void StartBoth(Copy& here, Copy& there) {
    here.Folder().Create();
    Table& table = here.At(0);
    table.InTransaction([&] {
        table.Insert(MakeRecord(1, "Alpha", "al", "a-pw"));
        table.Insert(MakeRecord(2, "Beta", "be", "b-pw", "memo of beta"));
        table.Insert(MakeRecord(3, "Gamma", "ga", "g-pw"));
    });
    here.Close();
    std::filesystem::remove(there.Folder().TablePath());
    std::filesystem::copy_file(here.Folder().TablePath(), there.Folder().TablePath());
}

using Changes = std::function<void(Copy& here, Copy& there)>;

// Runs SQL on a copy's unprotected file behind the engine's back, as someone with write access to a
// synced folder could.
void Tamper(Copy& copy, const char* sql) {
    copy.Close();
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(copy.Folder().TablePath().c_str(), &db), SQLITE_OK);
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}

constexpr std::int64_t kYear9999 = 253370764800000; // 9999-01-01 00:00:00 UTC

const QStringList kUnchanged = {"1|Alpha|al|a-pw|~", "2|Beta|be|b-pw|memo of beta", "3|Gamma|ga|g-pw|~"};

} // namespace

Q_DECLARE_METATYPE(Changes)

class TestMerge : public QObject {
    Q_OBJECT

private slots:
    // The other copy ("there") merged into this one ("here"): the records here afterwards, and what
    // the merge reported.
    void mergesRecordByRecord_data() {
        QTest::addColumn<Changes>("changes");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("outcome");

        QTest::newRow("nothing changed") << Changes([](Copy&, Copy&) {}) << kUnchanged
                                         << "added 0, updated 0, deleted 0, conflicts 0";
        QTest::newRow("edit there arrives whole, nothing kept")
            << Changes([](Copy&, Copy& there) { there.At(5).Modify(1, MakeRecord(1, "Alpha", "al", "new-pw")); })
            << QStringList{"1|Alpha|al|new-pw|~", "2|Beta|be|b-pw|memo of beta", "3|Gamma|ga|g-pw|~"}
            << "added 0, updated 1, deleted 0, conflicts 0";
        QTest::newRow("edit here only stays")
            << Changes([](Copy& here, Copy&) { here.At(5).Modify(1, MakeRecord(1, "Alpha", "al", "mine")); })
            << QStringList{"1|Alpha|al|mine|~", "2|Beta|be|b-pw|memo of beta", "3|Gamma|ga|g-pw|~"}
            << "added 0, updated 0, deleted 0, conflicts 0";
        QTest::newRow("edit/edit, there newer: here's kept in the memo")
            << Changes([](Copy& here, Copy& there) {
                   here.At(5).Modify(2, MakeRecord(2, "Beta", "be", "here-pw", "memo of beta"));
                   there.At(7).Modify(2, MakeRecord(2, "Beta", "be2", "there-pw", "memo of beta"));
               })
            << QStringList{"1|Alpha|al|a-pw|~",
                           "2|Beta|be2|there-pw|memo of beta\nOther version, changed 2026-11-30 00:58:20 UTC: "
                           "website Beta, user name be, password here-pw",
                           "3|Gamma|ga|g-pw|~"}
            << "added 0, updated 1, deleted 0, conflicts 1";
        QTest::newRow("edit/edit, here newer: there's kept, memo too when it differs")
            << Changes([](Copy& here, Copy& there) {
                   there.At(5).Modify(2, MakeRecord(2, "Beta", "be", "there-pw", "their memo"));
                   here.At(7).Modify(2, MakeRecord(2, "Beta", "be", "here-pw", "memo of beta"));
               })
            << QStringList{"1|Alpha|al|a-pw|~",
                           "2|Beta|be|here-pw|memo of beta\nOther version, changed 2026-11-30 00:58:20 UTC: "
                           "website Beta, user name be, password there-pw, memo their memo",
                           "3|Gamma|ga|g-pw|~"}
            << "added 0, updated 0, deleted 0, conflicts 1";
        QTest::newRow("identical edits in both")
            << Changes([](Copy& here, Copy& there) {
                   here.At(5).Modify(3, MakeRecord(3, "Gamma", "ga", "same"));
                   there.At(6).Modify(3, MakeRecord(3, "Gamma", "ga", "same"));
               })
            << QStringList{"1|Alpha|al|a-pw|~", "2|Beta|be|b-pw|memo of beta", "3|Gamma|ga|same|~"}
            << "added 0, updated 0, deleted 0, conflicts 0";
        QTest::newRow("delete there arrives")
            << Changes([](Copy&, Copy& there) { there.At(5).Delete(3); })
            << QStringList{"1|Alpha|al|a-pw|~", "2|Beta|be|b-pw|memo of beta"}
            << "added 0, updated 0, deleted 1, conflicts 0";
        QTest::newRow("edit here after delete there: record stays")
            << Changes([](Copy& here, Copy& there) {
                   there.At(5).Delete(3);
                   here.At(7).Modify(3, MakeRecord(3, "Gamma", "ga", "kept"));
               })
            << QStringList{"1|Alpha|al|a-pw|~", "2|Beta|be|b-pw|memo of beta", "3|Gamma|ga|kept|~"}
            << "added 0, updated 0, deleted 0, conflicts 0";
        QTest::newRow("delete there after edit here: deletion arrives")
            << Changes([](Copy& here, Copy& there) {
                   here.At(5).Modify(3, MakeRecord(3, "Gamma", "ga", "edited"));
                   there.At(7).Delete(3);
               })
            << QStringList{"1|Alpha|al|a-pw|~", "2|Beta|be|b-pw|memo of beta"}
            << "added 0, updated 0, deleted 1, conflicts 0";
        QTest::newRow("delete here, edit there later: record comes back")
            << Changes([](Copy& here, Copy& there) {
                   here.At(5).Delete(1);
                   there.At(7).Modify(1, MakeRecord(1, "Alpha", "al", "later"));
               })
            << QStringList{"1|Alpha|al|later|~", "2|Beta|be|b-pw|memo of beta", "3|Gamma|ga|g-pw|~"}
            << "added 1, updated 0, deleted 0, conflicts 0";
        QTest::newRow("delete here after edit there: stays deleted")
            << Changes([](Copy& here, Copy& there) {
                   there.At(5).Modify(1, MakeRecord(1, "Alpha", "al", "earlier"));
                   here.At(7).Delete(1);
               })
            << QStringList{"2|Beta|be|b-pw|memo of beta", "3|Gamma|ga|g-pw|~"}
            << "added 0, updated 0, deleted 0, conflicts 0";
        QTest::newRow("new record there arrives with its Code")
            << Changes([](Copy&, Copy& there) { there.At(5).Insert(MakeRecord(7, "Delta", "de", "d-pw")); })
            << QStringList{"1|Alpha|al|a-pw|~", "2|Beta|be|b-pw|memo of beta", "3|Gamma|ga|g-pw|~",
                           "7|Delta|de|d-pw|~"}
            << "added 1, updated 0, deleted 0, conflicts 0";
        QTest::newRow("a deletion forgotten after 400 days: the record comes back")
            << Changes([](Copy& here, Copy&) {
                   here.At(5).Delete(1);
                   here.At(401 * 24 * 60).Delete(2); // each deletion forgets those older than 400 days
               })
            << QStringList{"1|Alpha|al|a-pw|~", "3|Gamma|ga|g-pw|~"}
            << "added 1, updated 0, deleted 0, conflicts 0";
        QTest::newRow("Code changed there follows the record")
            << Changes([](Copy&, Copy& there) { there.At(5).Modify(3, MakeRecord(30, "Gamma", "ga", "g-pw")); })
            << QStringList{"1|Alpha|al|a-pw|~", "2|Beta|be|b-pw|memo of beta", "30|Gamma|ga|g-pw|~"}
            << "added 0, updated 1, deleted 0, conflicts 0";
    }
    void mergesRecordByRecord() {
        QFETCH(Changes, changes);
        QFETCH(QStringList, expected);
        QFETCH(QString, outcome);
        Copy here;
        Copy there;
        StartBoth(here, there);
        changes(here, there);
        const QStringList thereBefore = Records(there);

        const QStringList hereBefore = Records(here);
        // Merged later than every change of the case.
        const std::int64_t at = 402 * 24 * 60;
        QCOMPARE(Outcome(Merge(here, there, at, true)), outcome);
        QCOMPARE(Records(here), hereBefore); // a dry run changes nothing

        QCOMPARE(Outcome(Merge(here, there, at)), outcome);
        QCOMPARE(Records(here), expected);
        QCOMPARE(Records(there), thereBefore); // the other copy is only read

        // Again: nothing left to do. The other way round: the same records on both sides.
        QVERIFY(!Merge(here, there, at + 1).Changed());
        QCOMPARE(Records(here), expected);
        Merge(there, here, at + 2);
        QCOMPARE(Records(there), expected);
        QVERIFY(!Merge(here, there, at + 3).Changed());
        QVERIFY(!Merge(there, here, at + 4).Changed());
        QCOMPARE(Records(here), expected);
    }

    // A record of the other copy that this table cannot hold (a NUL written by another program)
    // stops the whole merge, naming the record and the field; nothing of it arrives.
    void unstorableIncomingRecordStopsTheMerge_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("changedHere"); // the record changed in both copies (the memo keeps the other)
        QTest::newRow("new record, password") << 4 << "Password" << false;
        QTest::newRow("changed record, memo") << 2 << "Memo" << false;
        QTest::newRow("changed in both, website") << 1 << "WebSite" << true;
    }
    void unstorableIncomingRecordStopsTheMerge() {
        QFETCH(int, code);
        QFETCH(QString, field);
        QFETCH(bool, changedHere);
        Copy here;
        Copy there;
        StartBoth(here, there);
        there.At(5).Insert(MakeRecord(4, "Delta", "de", "d-pw"));
        there.At(6).Modify(2, MakeRecord(2, "Beta", "be", "b-pw", "memo changed there"));
        there.At(7).Modify(1, MakeRecord(1, "Alpha there", "al", "a-pw"));
        if (changedHere)
            here.At(6).Modify(1, MakeRecord(1, "Alpha here", "al", "a-pw"));
        there.Close();
        {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(there.Folder().TablePath().c_str(), &db), SQLITE_OK);
            const QByteArray update = "UPDATE Tavik SET " + field.toLatin1() + " = CAST(X'61006200' AS TEXT) WHERE Code = " +
                                      QByteArray::number(code);
            QCOMPARE(sqlite3_exec(db, update.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        const QStringList hereBefore = Records(here);

        const std::optional<EngineError> error = ErrorOf([&] { Merge(here, there, 10); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::InvalidValue);
        const QString message = QString::fromUtf8(error->what());
        QVERIFY2(message.contains(QString("Record %1 of %2").arg(code).arg(Q(there.Folder().TablePath().string()))),
                 qPrintable(message));
        QVERIFY2(message.contains("Field '" + field + "' holds a NUL character"), qPrintable(message));
        QCOMPARE(Records(here), hereBefore);
    }

    // A copy anyone with write access to a synced folder could have made is refused whole: the table
    // is left exactly as it was, and the message names the copy and what is wrong with it.
    void untrustedCopyIsRefusedWhole_data() {
        QTest::addColumn<Changes>("changes");
        QTest::addColumn<QString>("reason"); // a pattern of the message; empty: the copy is trusted and merges

        const std::int64_t mergedAt = kStart + 10 * kMinute;
        const std::int64_t day = 24 * 60 * kMinute;
        QTest::newRow("deletions dated 9999") << Changes([](Copy&, Copy& there) {
            Table& table = there.AtTime(kYear9999);
            table.Delete(1);
            table.Delete(2);
            table.Delete(3);
        }) << "its deletion of record \\d is dated 9999-01-01 00:00:00 UTC, more than a day ahead";
        QTest::newRow("a change dated 9999") << Changes([](Copy& here, Copy& there) {
            here.At(5).Modify(2, MakeRecord(2, "Beta", "be", "here-pw"));
            there.AtTime(kYear9999).Modify(2, MakeRecord(2, "Beta", "be", "forged"));
        }) << "its record 2 is dated 9999-01-01 00:00:00 UTC, more than a day ahead";
        QTest::newRow("a new record a day and a second ahead") << Changes([=](Copy&, Copy& there) {
            there.AtTime(mergedAt + day + 1000).Insert(MakeRecord(4, "Delta"));
        }) << "its record 4 is dated";
        QTest::newRow("a change 23 hours ahead is within the day") << Changes([=](Copy&, Copy& there) {
            there.AtTime(mergedAt + day - 60 * kMinute).Modify(1, MakeRecord(1, "Alpha", "al", "later"));
        }) << "";
        QTest::newRow("a forged deletion time alone") << Changes([](Copy&, Copy& there) {
            there.At(5).Delete(3);
            Tamper(there, "UPDATE TavikDeleted SET Deleted = 253370764800000");
        }) << "its deletion of record 3 is dated 9999";
        QTest::newRow("two records with one identity") << Changes([](Copy&, Copy& there) {
            there.At(5).Modify(2, MakeRecord(2, "Beta", "be", "there-pw"));
            Tamper(there, "UPDATE Tavik SET RecordId = (SELECT RecordId FROM Tavik WHERE Code = 1) WHERE Code = 3");
        }) << "claim one identity";
        QTest::newRow("a record both present and deleted") << Changes([](Copy&, Copy& there) {
            there.At(5).Modify(1, MakeRecord(1, "Alpha", "al", "there-pw"));
            Tamper(there, "INSERT INTO TavikDeleted(RecordId, Code, Versions, Deleted) "
                          "SELECT RecordId, Code, Versions, 1796000400000 FROM Tavik WHERE Code = 1");
        }) << "its record 1 is both present and deleted";
    }
    void untrustedCopyIsRefusedWhole() {
        QFETCH(Changes, changes);
        QFETCH(QString, reason);
        Copy here;
        Copy there;
        StartBoth(here, there);
        changes(here, there);
        const QStringList hereBefore = Records(here);

        for (const bool dry : {true, false}) {
            const std::optional<EngineError> error = ErrorOf([&] { Merge(here, there, 10, dry); });
            if (reason.isEmpty()) {
                QVERIFY2(!error, error ? error->what() : "");
                continue;
            }
            QVERIFY(error);
            QCOMPARE(error->Code(), ErrorCode::UntrustedCopy);
            const QString message = QString::fromUtf8(error->what());
            QVERIFY2(message.contains(QRegularExpression(reason)), qPrintable(message));
            QVERIFY2(message.contains(Q(there.Folder().TablePath().string())), qPrintable(message));
            QCOMPARE(Records(here), hereBefore);
        }
        if (reason.isEmpty())
            QVERIFY(Records(here) != hereBefore);
    }

    // An unprotected copy could have been written by anyone: into a protected table only when asked.
    void unprotectedCopyIntoProtectedTableNeedsConsent() {
        TableFolder here;
        here.Create("pw");
        {
            const auto table = here.Open("pw");
            table->Insert(MakeRecord(1, "Alpha", "al", "a-pw"));
        }
        TableFolder there;
        std::filesystem::remove(there.TablePath());
        std::filesystem::copy_file(here.TablePath(), there.TablePath());
        {
            const auto table = there.Open("pw", OpenMode::Exclusive);
            table->ChangePassword(std::nullopt, KdfCost::Cheapest());
        }
        {
            const auto table = there.Open();
            table->Modify(1, MakeRecord(1, "Alpha", "al", "planted"));
            table->Insert(MakeRecord(2, "Bank", "me", "planted"));
        }
        const auto target = here.Open("pw");
        const auto source = there.Open(std::nullopt, OpenMode::ReadOnly);
        const std::optional<EngineError> error = ErrorOf([&] { target->MergeFrom(*source, false); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::UntrustedCopy);
        QVERIFY2(QString(error->what()).contains("is not protected by a password"), error->what());
        QCOMPARE(Records(*target), QStringList({"1|Alpha|al|a-pw|~"}));

        MergeRules rules;
        rules.AllowUnprotected = true;
        QCOMPARE(Outcome(target->MergeFrom(*source, false, rules)), QString("added 1, updated 1, deleted 0, conflicts 0"));
        QCOMPARE(Records(*target), QStringList({"1|Alpha|al|planted|~", "2|Bank|me|planted|~"}));
    }

    // A backup and a password change carry every record's identity and versions: a change made
    // before them still arrives as the newer version, and one merge settles everything.
    void stampsSurviveBackupAndPasswordChange_data() {
        QTest::addColumn<bool>("backup");
        QTest::newRow("backup") << true;
        QTest::newRow("password change") << false;
    }
    void stampsSurviveBackupAndPasswordChange() {
        QFETCH(bool, backup);
        Copy here;
        Copy there;
        StartBoth(here, there);
        there.At(5).Modify(1, MakeRecord(1, "Alpha", "al", "there-pw"));
        there.At(6).Delete(3);
        there.Close();
        if (backup) {
            Copy saved;
            there.Open()->Backup(saved.Folder().TablePath(), true);
            std::filesystem::copy_file(saved.Folder().TablePath(), there.Folder().TablePath(),
                                       std::filesystem::copy_options::overwrite_existing);
        } else {
            there.Open(OpenMode::Exclusive)->ChangePassword(std::nullopt, KdfCost::Cheapest());
        }
        QCOMPARE(Outcome(Merge(here, there, 10)), QString("added 0, updated 1, deleted 1, conflicts 0"));
        QCOMPARE(Records(here), QStringList({"1|Alpha|al|there-pw|~", "2|Beta|be|b-pw|memo of beta"}));
        QVERIFY(!Merge(there, here, 11).Changed());
    }

    // A table made before records had identities and versions: read-only it opens as it is; its first
    // writable open adds them, and two copies upgraded apart still merge record by record.
    void olderTablesAreUpgraded() {
        Copy here;
        {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(here.Folder().TablePath().c_str(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db,
                                  "CREATE TABLE Tavik(Code INTEGER PRIMARY KEY, WebSite TEXT, UserName TEXT, "
                                  "Password TEXT, Memo TEXT); CREATE INDEX WebSite ON Tavik(WebSite, Code); "
                                  "INSERT INTO Tavik VALUES(1, 'Alpha', 'al', 'a-pw', NULL);"
                                  "INSERT INTO Tavik VALUES(2, 'Beta', 'be', 'b-pw', 'memo');",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(db);
        }
        Copy there;
        std::filesystem::remove(there.Folder().TablePath());
        std::filesystem::copy_file(here.Folder().TablePath(), there.Folder().TablePath());

        const QByteArray before = ReadFileBytes(here.Folder().TablePath());
        QCOMPARE(Records(*here.Open(OpenMode::ReadOnly)), QStringList({"1|Alpha|al|a-pw|~", "2|Beta|be|b-pw|memo"}));
        QVERIFY(ReadFileBytes(here.Folder().TablePath()) == before);

        here.At(5).Modify(1, MakeRecord(1, "Alpha", "al", "here-pw"));
        there.At(6).Modify(2, MakeRecord(2, "Beta", "be", "there-pw", "memo"));
        QCOMPARE(Outcome(Merge(here, there, 10)), QString("added 0, updated 1, deleted 0, conflicts 0"));
        QCOMPARE(Records(here), QStringList({"1|Alpha|al|here-pw|~", "2|Beta|be|there-pw|memo"}));

        // A never upgraded copy is merged from as it is: its records count as the oldest versions.
        Copy old;
        std::filesystem::remove(old.Folder().TablePath());
        std::filesystem::copy_file(there.Folder().TablePath(), old.Folder().TablePath());
        QVERIFY(!Merge(here, there, 11).Changed());
    }

    // Copies that each gave one Code to a record of their own (and a record of another copy the next
    // Code, where a renumbering would first go), merged in the row's order, some from a copy's file as
    // it was before it merged anything, then every way round until nothing changes: every copy holds
    // every record under the same Code, the records that were there keep theirs, and each Code moved
    // is reported with the record's website.
    void sameCodeGivenApartSettlesAlike_data() {
        QTest::addColumn<int>("copies");
        QTest::addColumn<QString>("deliveries"); // "into<from", from's first file when marked '*'
        QTest::newRow("two copies, one way then back") << 2 << "0<1 1<0";
        QTest::newRow("two copies, crossed") << 2 << "0<1* 1<0*";
        QTest::newRow("two copies, the other way first") << 2 << "1<0 0<1";
        QTest::newRow("three copies in a ring") << 3 << "1<0 2<1 0<2";
        QTest::newRow("three copies, crossed then late") << 3 << "0<1* 1<2* 2<0* 1<0 2<1* 0<2";
        QTest::newRow("three copies, one hears all first") << 3 << "0<1 0<2 1<2* 2<1* 1<0 2<0";
    }
    void sameCodeGivenApartSettlesAlike() {
        QFETCH(int, copies);
        QFETCH(QString, deliveries);
        std::vector<Copy> sides(static_cast<std::size_t>(copies));
        StartBoth(sides[0], sides[1]);
        for (int i = 2; i < copies; ++i) {
            std::filesystem::remove(sides[i].Folder().TablePath());
            std::filesystem::copy_file(sides[0].Folder().TablePath(), sides[i].Folder().TablePath());
        }
        QStringList added;
        std::vector<Copy> first(static_cast<std::size_t>(copies));
        for (int i = 0; i < copies; ++i) {
            Table& table = sides[i].At(5 + i);
            const std::string four = "Four-" + std::to_string(i);
            table.Insert(MakeRecord(4, four, "u", "pw-" + four));
            added << QString::fromStdString(four);
            if (i > 0) {
                const std::string five = "Five-" + std::to_string(i);
                table.Insert(MakeRecord(5, five, "u", "pw-" + five));
                added << QString::fromStdString(five);
            }
            sides[i].Close();
            std::filesystem::remove(first[i].Folder().TablePath());
            std::filesystem::copy_file(sides[i].Folder().TablePath(), first[i].Folder().TablePath());
        }

        std::vector<MergeOutcome::Renumbering> moved;
        std::int64_t minute = 10;
        const auto merge = [&](int into, Copy& from) {
            const MergeOutcome outcome = Merge(sides[into], from, ++minute);
            moved.insert(moved.end(), outcome.Renumbered.begin(), outcome.Renumbered.end());
            return outcome.Changed();
        };
        for (const QString& step : deliveries.split(' ')) {
            const int into = step.section('<', 0, 0).toInt();
            const int from = step.section('<', 1, 1).remove('*').toInt();
            merge(into, step.endsWith('*') ? first[from] : sides[from]);
        }
        bool settled = false;
        for (int round = 0; round < 4 * copies && !settled; ++round) {
            settled = true;
            for (int into = 0; into < copies; ++into)
                for (int from = 0; from < copies; ++from)
                    if (from != into && merge(into, sides[from]))
                        settled = false;
        }
        QVERIFY2(settled, qPrintable(Records(sides[0]).join('\n')));

        const QStringList records = Records(sides[0]);
        for (int i = 1; i < copies; ++i)
            QCOMPARE(Records(sides[i]), records);
        QCOMPARE(records.size(), 3 + added.size());
        for (const QString& line : kUnchanged)
            QVERIFY2(records.contains(line), qPrintable(line));
        std::set<int> codes;
        for (const QString& site : added) {
            const QStringList with = records.filter("|" + site + "|u|pw-" + site + "|~");
            QVERIFY2(with.size() == 1, qPrintable(site + " lost or changed:\n" + records.join('\n')));
            codes.insert(with.front().section('|', 0, 0).toInt());
        }
        QCOMPARE(codes.size(), static_cast<std::size_t>(added.size()));
        QVERIFY(!moved.empty());
        for (const MergeOutcome::Renumbering& renumbering : moved) {
            const QString site = QString::fromStdString(renumbering.WebSite);
            QVERIFY2(added.contains(site), qPrintable(site));
            QVERIFY2(renumbering.From >= 4 && renumbering.To > 3 && renumbering.To != renumbering.From,
                     qPrintable(QString("%1 -> %2").arg(renumbering.From).arg(renumbering.To)));
        }
    }

    // A record of this table pushed off its Code by one arriving record and then off the next by
    // another is named once, from where the user left it to where it ended.
    void recordMovedTwiceIsNamedOnce() {
        Copy here;
        Copy there;
        StartBoth(here, there);
        here.At(5).Insert(MakeRecord(4, "Local-4", "u", "pw-l"));
        Table& other = there.At(6);
        other.Insert(MakeRecord(4, "There-4", "u", "pw-a"));
        other.Insert(MakeRecord(5, "There-5", "u", "pw-b"));
        // Lower identities keep their Codes, and arrive in the order of their identities.
        Tamper(here, "UPDATE Tavik SET RecordId = 300 WHERE Code = 4");
        Tamper(there, "UPDATE Tavik SET RecordId = 100 WHERE Code = 4");
        Tamper(there, "UPDATE Tavik SET RecordId = 200 WHERE Code = 5");

        const MergeOutcome outcome = Merge(here, there, 10);
        QCOMPARE(Outcome(outcome), QString("added 2, updated 0, deleted 0, conflicts 0, 4 -> 6"));
        QCOMPARE(outcome.Renumbered.front().WebSite, std::string("Local-4"));
        QVERIFY(outcome.Renumbered.front().Here);
        QVERIFY(Records(here).contains("6|Local-4|u|pw-l|~"));
    }

    // Another program commits to either copy after the merge read them and before it writes: the
    // merge must work from the copies as they are then, or it would undo that program's change
    // unseen, or keep a record's fields with the history of an older version of it.
    void changeCommittedWhileMergeReads_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("edit here") << "edit here";
        QTest::newRow("delete here") << "delete here";
        QTest::newRow("edit the copy") << "edit the copy";
    }
    void changeCommittedWhileMergeReads() {
        QFETCH(QString, change);
        Copy here;
        Copy there;
        StartBoth(here, there);
        there.At(5).Modify(2, MakeRecord(2, "Beta", "be", "there-pw", "memo of beta"));
        int calls = 0;
        here.BetweenMergeReadAndWrite = [&] {
            if (calls++ > 0)
                return;
            OpenOptions options;
            options.Clock = [] { return kStart + 7 * kMinute; };
            const Copy& changed = change == "edit the copy" ? there : here;
            const auto program = Table::Open(changed.Folder().TablePath(), NoPrompt(), OpenMode::Shared, {}, options);
            if (change == "delete here")
                program->Delete(2);
            else
                program->Modify(2, MakeRecord(2, "Beta", "be", "late-pw", "memo of beta"));
        };
        Merge(here, there, 10);
        QCOMPARE(calls, 1);
        const QStringList records = Records(here);
        if (change == "delete here") {
            // Deleted after the other copy's change, so it stays deleted.
            QCOMPARE(records, QStringList({"1|Alpha|al|a-pw|~", "3|Gamma|ga|g-pw|~"}));
        } else if (change == "edit here") {
            // Changed on both sides unseen by each other: the later change wins, the other is in the memo.
            QCOMPARE(records.size(), 3);
            QVERIFY2(records[1].startsWith("2|Beta|be|late-pw|memo of beta"), qPrintable(records[1]));
            QVERIFY2(records[1].contains("password there-pw"), qPrintable(records[1]));
        } else {
            // The copy's latest version arrives with its own history: merging again finds nothing.
            QCOMPARE(records, QStringList({"1|Alpha|al|a-pw|~", "2|Beta|be|late-pw|memo of beta",
                                           "3|Gamma|ga|g-pw|~"}));
            here.BetweenMergeReadAndWrite = nullptr;
            const MergeOutcome again = Merge(here, there, 11);
            QVERIFY2(!again.Wrote(), qPrintable(Outcome(again) + QStringLiteral(", history %1").arg(again.HistoryJoined)));
        }
    }

    // Random changes on two copies, merged both ways: both hold the same records, and every change
    // is there, as the record or as an "Other version" line, unless a later deletion took it.
    void randomChangesLoseNothing() {
        for (quint32 seed = 1; seed <= 40; ++seed) {
            QRandomGenerator random(seed);
            Copy sides[2];
            StartBoth(sides[0], sides[1]);
            std::map<int, std::int64_t> deletedAt[2];  // Code -> minute, per side
            std::map<QString, std::pair<int, std::int64_t>> edits; // password -> (Code, minute)
            QStringList added;
            int nextAdded[2] = {100, 100}; // the same Codes on both sides, as two machines would pick
            for (std::int64_t minute = 1; minute <= 30; ++minute) {
                const int side = random.bounded(2);
                Table& table = sides[side].At(minute);
                const int code = 1 + random.bounded(3);
                const bool alive = table.Locate(code).has_value();
                const int action = random.bounded(10);
                if (action < 6 && alive) {
                    const QString password = QStringLiteral("pw-%1-%2").arg(side).arg(minute);
                    table.Modify(code, MakeRecord(code, "Site" + std::to_string(code), "u", password.toStdString()));
                    edits[password] = {code, minute};
                } else if (action < 8 && alive) {
                    table.Delete(code);
                    deletedAt[side][code] = minute;
                } else {
                    const QString site = QStringLiteral("Added-%1").arg(minute);
                    table.Insert(MakeRecord(nextAdded[side]++, site.toStdString()));
                    added << site;
                }
            }
            Merge(sides[0], sides[1], 40);
            Merge(sides[1], sides[0], 41);
            const QStringList one = Records(sides[0]);
            const QStringList other = Records(sides[1]);
            QVERIFY2(other == one, qPrintable(QString("seed %1:\n%2\n--\n%3").arg(seed).arg(one.join('\n'), other.join('\n'))));
            QVERIFY2(!Merge(sides[0], sides[1], 42).Changed(), qPrintable(QString::number(seed)));

            const QString all = one.join('\n');
            for (const QString& site : added)
                QVERIFY2(all.contains("|" + site + "|"), qPrintable(QString("seed %1: %2 lost").arg(seed).arg(site)));
            for (const auto& [password, edit] : edits) {
                const auto [code, minute] = edit;
                // Deleted later on either side (each side's own deletions after its edits included).
                bool deletedLater = false;
                for (const auto& deleted : deletedAt)
                    if (const auto it = deleted.find(code); it != deleted.end() && it->second > minute)
                        deletedLater = true;
                if (deletedLater)
                    continue;
                // Overwritten later on the same side by another edit: the edit before it is history.
                bool overwritten = false;
                for (const auto& [other, otherEdit] : edits)
                    if (otherEdit.first == code && otherEdit.second > minute &&
                        other.section('-', 1, 1) == password.section('-', 1, 1))
                        overwritten = true;
                if (overwritten)
                    continue;
                QVERIFY2(all.contains("|" + password + "|") || all.contains("password " + password),
                         qPrintable(QString("seed %1: %2 lost\n%3").arg(seed).arg(password, all)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestMerge)
#include "tst_merge.moc"
