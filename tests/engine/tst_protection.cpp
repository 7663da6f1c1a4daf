// Password-protected tables: nothing readable in the file, the password asked again after a wrong
// one, a cancelled prompt, the salt that records the key cost, and changing the password.

#include "EngineTestSupport.h"

#include <QTest>

using namespace vm::engine;
using namespace vm::engine::test;

namespace {

// Every field value shares the word "Quokka", so a plain byte search of the table file shows
// whether any of them reached the disk unencrypted.
const Record kSecretRecord =
    MakeRecord(424242, "QuokkaSiteName", "QuokkaUserName", "QuokkaPassword", "QuokkaMemo with some words");

// A prompt that answers from a list and remembers which attempts it was asked for.
struct ScriptedPrompt {
    // Answers are handed out front first; once the list is empty the prompt returns nullopt, which
    // the open treats as a cancel.
    QList<std::optional<std::string>> Answers;
    // The attempt numbers the engine passed in, in call order; the tests expect them to count up
    // from 1.
    QList<int> Attempts;
    PasswordPrompt Prompt() {
        // The lambda captures this, so the ScriptedPrompt must outlive every open that uses the
        // returned prompt.
        return [this](int attempt) {
            Attempts.append(attempt);
            const std::optional<std::string> answer = Answers.isEmpty() ? std::nullopt : Answers.takeFirst();
            return answer ? std::optional<SecretBuffer>(SecretBuffer(*answer)) : std::nullopt;
        };
    }
};

} // namespace

class TestProtection : public QObject {
    Q_OBJECT

private slots:
    // The unprotected row is the control: it proves the byte search does find the values when
    // nothing is encrypted.
    void fileHoldsNoFieldValue_data() {
        QTest::addColumn<bool>("protect");
        QTest::newRow("protected") << true;
        QTest::newRow("unprotected (the search finds them)") << false;
    }
    void fileHoldsNoFieldValue() {
        QFETCH(bool, protect);
        TableFolder folder;
        const std::optional<std::string> password = protect ? std::optional<std::string>("pw") : std::nullopt;
        folder.Create(password);
        {
            // The inner scope closes the table before the file is read back.
            auto table = folder.Open(password);
            table->Insert(kSecretRecord);
            table->Modify(424242, kSecretRecord); // a rewritten page as well
        }
        const QByteArray bytes = ReadFileBytes(folder.TablePath());
        QVERIFY(!bytes.isEmpty());
        for (const auto& value :
             {kSecretRecord.WebSite, kSecretRecord.UserName, kSecretRecord.Password, kSecretRecord.Memo}) {
            // Each field is dereferenced as an optional; a value must appear in the file exactly
            // when the table is unprotected.
            QCOMPARE(bytes.contains(QByteArray::fromStdString(*value)), !protect);
        }
        QCOMPARE(bytes.contains("Quokka"), !protect);
        // Only an unprotected table starts with the plain SQLite header.
        QCOMPARE(bytes.startsWith("SQLite format 3"), !protect);
    }

    void saltRecordsTheCost() {
        TableFolder first, second;
        // An explicit cost of {2, 14} is used here, while the folder helper uses its default, so
        // the two headers can be compared.
        Table::Create(first.TablePath(), "pw", KdfCost{2, 14});
        second.Create("pw");
        // The first 16 bytes form the salt: a fixed prefix, then two cost bytes, then random
        // bytes.
        const QByteArray a = ReadFileBytes(first.TablePath()).left(16);
        const QByteArray b = ReadFileBytes(second.TablePath()).left(16);
        // The cost {2, 14} appears as bytes 0x02 and 0x0E right after the prefix.
        QCOMPARE(a.left(5), QByteArray("VM\x01\x02\x0E", 5));
        QCOMPARE(b.left(5), QByteArray("VM\x01\x01\x0D", 5)); // the cheapest cost: 1 pass over 2^13 bytes
        QVERIFY(a.mid(5) != b.mid(5));                        // the rest is random
        // Opening with only the password shows the cost is read back from the salt rather than
        // passed in again.
        QCOMPARE(first.Open("pw")->RecordCount(), 0);         // opened with its own cost
    }

    void wrongPasswordIsAskedAgain() {
        TableFolder folder;
        folder.Create("right");
        folder.Open("right")->Insert(kSecretRecord);
        // The empty string is a real answer, not a cancel, so it counts as a second wrong password
        // before "right" succeeds on attempt 3.
        ScriptedPrompt prompt{{"wrong", "", "right"}, {}};
        int begun = 0, ended = 0;
        const BusyHooks busy{[&] { ++begun; }, [&] { ++ended; }};
        auto table = Table::Open(folder.TablePath(), prompt.Prompt(), OpenMode::Shared, busy);
        QCOMPARE(prompt.Attempts, QList<int>({1, 2, 3}));
        // Three key derivations, one per answer, each wrapped in one begin and one end hook call.
        QCOMPARE(begun, 3); // a busy cursor around each derivation
        QCOMPARE(ended, 3);
        QVERIFY(table->Protected());
        QCOMPARE(Describe(table->First()), Describe(kSecretRecord));
    }

    void cancelledPromptFailsTheOpen_data() {
        QTest::addColumn<QStringList>("answers");
        QTest::newRow("cancelled at once") << QStringList();
        QTest::newRow("cancelled after a wrong password") << QStringList({"wrong"});
    }
    void cancelledPromptFailsTheOpen() {
        QFETCH(QStringList, answers);
        TableFolder folder;
        folder.Create("right");
        ScriptedPrompt prompt;
        for (const QString& answer : answers)
            prompt.Answers.append(answer.toStdString());
        // ErrorOf runs the open and hands back the thrown engine error, if there is one.
        const auto error = ErrorOf([&] { Table::Open(folder.TablePath(), prompt.Prompt()); });
        QVERIFY(error);
        QCOMPARE(error->Code(), ErrorCode::PasswordCancelled);
        // One more attempt than the scripted answers, because the final call gets nullopt and
        // cancels.
        QCOMPARE(prompt.Attempts.size(), answers.size() + 1);
        // Nothing holds the table afterwards.
        QVERIFY(folder.Open("right", OpenMode::Exclusive));
    }

    void unprotectedTableAsksNothing() {
        TableFolder folder;
        folder.Create();
        auto table = folder.Open(); // fails if the prompt is called
        QVERIFY(!table->Protected());
    }

    // A key kept from one open opens the table again without a prompt; any key that is not this
    // file's current one is refused as a wrong password and opens nothing.
    void heldKeyOpensOnlyItsTable() {
        TableFolder folder;
        folder.Create("pw");
        SecretBuffer key;
        {
            auto table = folder.Open("pw");
            table->Insert(kSecretRecord);
            // The key is copied out while the table is open; it outlives the table after the scope
            // closes.
            key = table->Key();
        }
        QVERIFY(!key.Empty());
        // The held key must not contain the password text itself.
        QCOMPARE(key.View().find("pw"), std::string_view::npos);
        auto again = Table::OpenWithKey(folder.TablePath(), key);
        QCOMPARE(again->RecordCount(), 1);
        QCOMPARE(again->Key().View(), key.View());
        again.reset();

        TableFolder other;
        other.Create("pw"); // the same password, another salt: another key
        // Returns true only for a WrongPassword error; an open that succeeds returns false, and
        // any other exception escapes and fails the test.
        const auto refused = [](const std::filesystem::path& file, const SecretBuffer& wrongKey) {
            try {
                Table::OpenWithKey(file, wrongKey);
            } catch (const EngineError& error) {
                return error.Code() == ErrorCode::WrongPassword;
            }
            return false;
        };
        QVERIFY(refused(other.TablePath(), key));
        // An empty key on a protected file is refused like any wrong key.
        QVERIFY(refused(folder.TablePath(), SecretBuffer()));

        // After a password change the old key is refused and the table's new one opens it.
        SecretBuffer changedKey;
        {
            // The password change is done on an exclusive open.
            auto table = Table::OpenWithKey(folder.TablePath(), key, OpenMode::Exclusive);
            // The new password is "new" with the cheapest cost, so the table's key changes.
            table->ChangePassword("new", KdfCost::Cheapest());
            changedKey = table->Key();
        }
        QVERIFY(changedKey.View() != key.View());
        QVERIFY(refused(folder.TablePath(), key));
        QCOMPARE(Table::OpenWithKey(folder.TablePath(), changedKey)->RecordCount(), 1);
    }

    void unprotectedTableOpensWithoutKey() {
        TableFolder folder;
        folder.Create();
        // An unprotected table has an empty key, and an empty key opens it.
        QVERIFY(folder.Open()->Key().Empty());
        QVERIFY(!Table::OpenWithKey(folder.TablePath(), SecretBuffer())->Protected());
    }

    void changePassword_data() {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        // An empty string in a row stands for no password, that is, an unprotected table.
        QTest::newRow("protected to another password") << "old"
                                                       << "new";
        QTest::newRow("protected to unprotected") << "old"
                                                  << "";
        QTest::newRow("unprotected to protected") << ""
                                                  << "new";
    }
    void changePassword() {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        // Maps "" to nullopt so the same row data can drive both protected and unprotected cases.
        const auto optional = [](const QString& text) {
            return text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString());
        };
        TableFolder folder;
        folder.Create(optional(oldPassword));
        {
            auto table = folder.Open(optional(oldPassword), OpenMode::Exclusive);
            table->Insert(kSecretRecord);
            table->Insert(MakeRecord(1, "Alpha"));
            // The cursor is placed on code 1 before the change; afterwards it must still be there,
            // with 424242 next.
            QVERIFY(table->Locate(1));
            table->ChangePassword(optional(newPassword), KdfCost::Cheapest());
            QCOMPARE(table->Protected(), !newPassword.isEmpty());
            QCOMPARE(*table->Current()->Code, 1); // the cursor survives
            QCOMPARE(*table->Next()->Code, 424242);
            // The insert brings the count to three: 424242, 1 and 2.
            table->Insert(MakeRecord(2, "Beta")); // and the table stays writable
        }
        const QByteArray bytes = ReadFileBytes(folder.TablePath());
        // The file header and the clear text follow the new password setting, not the old one.
        QCOMPARE(bytes.startsWith("SQLite format 3"), newPassword.isEmpty());
        QCOMPARE(bytes.contains("Quokka"), newPassword.isEmpty());
        if (!oldPassword.isEmpty() && !newPassword.isEmpty()) {
            // The old password is offered first and must fail; the new one is then accepted on
            // attempt 2.
            ScriptedPrompt prompt{{oldPassword.toStdString(), newPassword.toStdString()}, {}};
            auto table = Table::Open(folder.TablePath(), prompt.Prompt());
            QCOMPARE(prompt.Attempts, QList<int>({1, 2})); // the old password is refused
            QCOMPARE(table->RecordCount(), 3);
        } else {
            QCOMPARE(folder.Open(optional(newPassword))->RecordCount(), 3);
        }
        // The integrity check runs on a fresh open, after the rewrite done by the password change.
        QCOMPARE(folder.Open(optional(newPassword))->IntegrityCheck(), std::string("ok"));
        // No temporary file is left beside the table.
        QStringList leftovers;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Dir()))
            leftovers << Q(entry.path().filename().string());
        leftovers.sort();
        // Only the table and its lock file may remain; any other name means a temporary file was
        // left behind.
        QCOMPARE(leftovers, QStringList({"Tavik.DB", "Tavik.DB.lck"}));
    }
};

// Runs the test slots with no GUI application object.
QTEST_GUILESS_MAIN(TestProtection)
#include "tst_protection.moc"
