// velmoran-db report: a table with weak, reused, old and breached passwords is reported record by
// record and never shows a password; a clean table passes; the breached records are the ones the
// peer's own offline breach check finds in a KDBX export of the same records.

#include "ToolHome.h"

#include "engine/EngineTestSupport.h"
#include "engine/OpenOptions.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <map>
#include <set>

using namespace tools::test;
using vm::engine::Record;
using vm::engine::test::MakeRecord;

namespace {

constexpr qint64 kTwoYearsMs = 2LL * 365 * 24 * 60 * 60 * 1000;

// Strong, unused anywhere else: only what the row makes of them is reported.
const std::string kStrong1 = "vT9#qLm2!xR7pWz4&kB8";
const std::string kStrong2 = "Hq3$kVn8@Tz6yWm1";
const std::string kShared = "Gx7!mPq2#Lr9vZw4";
const std::string kLeakedStrong = "Jr5%bNx2^Ps8cQd7";
const std::string kWeakLeaked = "password1";

std::vector<Record> Clean() {
    return {MakeRecord(1, "bank.example", "alice", kStrong1, "memo"),
            MakeRecord(7, "nopass.example", "gina", std::nullopt, "no password: nothing to judge")};
}

// Every kind of finding once, beside the clean records: 2 weak and breached, 3 and 4 share a
// password, 5 (stored two years ago) is old, 6 is strong but breached.
std::vector<Record> WithFindings() {
    std::vector<Record> records = Clean();
    records.push_back(MakeRecord(2, "mail.example", "bob", kWeakLeaked));
    records.push_back(MakeRecord(3, "shop.example", "carol", kShared));
    records.push_back(MakeRecord(4, "forum.example", "dave", kShared));
    records.push_back(MakeRecord(6, "leak.example", "frank", kLeakedStrong));
    return records;
}
const Record kOld = MakeRecord(5, "old.example", "erin", kStrong2);

QByteArray Sha1Hex(const std::string& password) {
    return QCryptographicHash::hash(QByteArray::fromStdString(password), QCryptographicHash::Sha1)
        .toHex()
        .toUpper();
}

// A Pwned Passwords file: `listed` among random hashes, ordered by hash, CR LF lines as the real one.
void WriteBreachFile(const QString& path, const std::map<std::string, int>& listed, int randomLines) {
    std::map<QByteArray, quint64> lines;
    for (const auto& [password, count] : listed)
        lines[Sha1Hex(password)] = static_cast<quint64>(count);
    QRandomGenerator random(24);
    while (static_cast<int>(lines.size()) < randomLines + static_cast<int>(listed.size())) {
        QByteArray bytes(20, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random.bounded(256));
        lines[bytes.toHex().toUpper()] = random.bounded(1, 100000);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (const auto& [hash, count] : lines)
        file.write(hash + ":" + QByteArray::number(count) + "\r\n");
}

QSet<int> Codes(const QJsonArray& list) {
    QSet<int> codes;
    for (const QJsonValue& item : list)
        codes.insert(item.toObject()["code"].toInt());
    return codes;
}

class ReportHome : public ToolHome {
public:
    bool Fill(const std::vector<Record>& records, bool withOld) {
        if (!InitTable())
            return false;
        InsertAll(*OpenTable(), records);
        if (withOld) {
            vm::engine::OpenOptions options;
            const qint64 then = QDateTime::currentMSecsSinceEpoch() - kTwoYearsMs;
            options.Clock = [then] { return then; };
            const auto table = vm::engine::Table::Open(TablePath(), vm::engine::test::NoPrompt(),
                                                       vm::engine::OpenMode::Shared, {}, options);
            table->Insert(kOld);
        }
        return true;
    }
};

void VerifyNoPassword(const QString& text) {
    for (const std::string& password : {kStrong1, kStrong2, kShared, kLeakedStrong, kWeakLeaked})
        QVERIFY2(!text.contains(QString::fromStdString(password)), qPrintable(text));
}

} // namespace

class TestToolReport : public QObject {
    Q_OBJECT

private slots:
    // Each kind of finding names exactly its records, in the text and in the JSON.
    void findings() {
        ReportHome home;
        QVERIFY(home.Fill(WithFindings(), true));
        WriteBreachFile(home.Path("pwned.txt"), {{kWeakLeaked, 2454}, {kLeakedStrong, 42}}, 5000);

        const ToolRun json = home.Run({"report", "--json", "--hibp", home.Path("pwned.txt")});
        QVERIFY2(json.ExitCode == 1, qPrintable(json.Err));
        VerifyNoPassword(json.Out);
        QJsonParseError error;
        const QJsonObject report = QJsonDocument::fromJson(json.Out.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(json.Out));
        QCOMPARE(report["records"].toInt(), 7);
        QCOMPARE(Codes(report["weak"].toArray()), QSet<int>{2});
        QVERIFY(report["weak"].toArray()[0].toObject()["score"].toInt() < 3);
        const QJsonArray reused = report["reused"].toArray();
        QCOMPARE(reused.size(), 1);
        QCOMPARE(Codes(reused[0].toArray()), QSet<int>({3, 4}));
        QCOMPARE(Codes(report["old"].toArray()), QSet<int>{5});
        QCOMPARE(report["old"].toArray()[0].toObject()["changed"].toString(),
                 QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() - kTwoYearsMs, Qt::UTC)
                     .toString("yyyy-MM-dd"));
        std::map<int, int> breached;
        for (const QJsonValue& item : report["breached"].toArray())
            breached[item.toObject()["code"].toInt()] = item.toObject()["count"].toInt();
        QCOMPARE(breached, (std::map<int, int>{{2, 2454}, {6, 42}}));
        QCOMPARE(report["breached"].toArray()[0].toObject()["website"].toString(), QString("leak.example"));

        const ToolRun text = home.Run({"report", "--hibp", home.Path("pwned.txt")});
        QCOMPARE(text.ExitCode, 1);
        VerifyNoPassword(text.Out);
        QCOMPARE(text.Out, QString("Weak passwords (zxcvbn score below 3 of 4):\n"
                                   "  2\tmail.example\tbob\tscore %1, about %2 guesses\n"
                                   "Reused passwords (each group shares one):\n"
                                   "  group 1:\n"
                                   "    4\tforum.example\tdave\n"
                                   "    3\tshop.example\tcarol\n"
                                   "Old passwords (not changed for more than a year):\n"
                                   "  5\told.example\terin\tlast changed %3\n"
                                   "Breached passwords (listed in %4):\n"
                                   "  6\tleak.example\tfrank\tseen 42 times\n"
                                   "  2\tmail.example\tbob\tseen 2454 times\n")
                               .arg(report["weak"].toArray()[0].toObject()["score"].toInt())
                               .arg(text.Out.section("about ", 1, 1).section(' ', 0, 0),
                                    report["old"].toArray()[0].toObject()["changed"].toString(),
                                    home.Path("pwned.txt")));
    }

    // Nothing to report: exit 0 and one line saying so; without --hibp nothing is looked up.
    void cleanTable_data() {
        QTest::addColumn<bool>("hibp");
        QTest::addColumn<QString>("out");
        QTest::newRow("with a breach file")
            << true << "No weak, reused, old or breached passwords among 2 records.\n";
        QTest::newRow("without") << false << "No weak, reused, old passwords among 2 records.\n";
    }
    void cleanTable() {
        QFETCH(bool, hibp);
        QFETCH(QString, out);
        ReportHome home;
        QVERIFY(home.Fill(Clean(), false));
        // The breach file lists a password no record has.
        WriteBreachFile(home.Path("pwned.txt"), {{kWeakLeaked, 3}}, 2000);
        const ToolRun run =
            home.Run(hibp ? QStringList{"report", "--hibp", home.Path("pwned.txt")} : QStringList{"report"});
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Out + run.Err));
        QCOMPARE(run.Out, out);
    }

    // Every hash of a file is found by the bisection, first and last lines included, and hashes
    // that fall between lines or past either end are not.
    void bisectionFindsEveryLine() {
        ReportHome home;
        std::vector<Record> records;
        std::map<std::string, int> listed;
        for (int i = 0; i < 60; ++i) {
            const std::string password = "Zq8!unique-" + std::to_string(i) + "-Wv3#Lp";
            records.push_back(MakeRecord(i + 1, "site" + std::to_string(i), "u", password));
            if (i % 2 == 0)
                listed[password] = i + 1;
        }
        QVERIFY(home.Fill(records, false));
        // Few random lines, so listed hashes often stand first or last.
        WriteBreachFile(home.Path("pwned.txt"), listed, 3);
        const ToolRun run = home.Run({"report", "--json", "--hibp", home.Path("pwned.txt")});
        QVERIFY2(run.ExitCode == 1, qPrintable(run.Err));
        std::map<int, int> breached;
        for (const QJsonValue& item :
             QJsonDocument::fromJson(run.Out.toUtf8()).object()["breached"].toArray())
            breached[item.toObject()["code"].toInt()] = item.toObject()["count"].toInt();
        std::map<int, int> expected;
        for (int i = 0; i < 60; i += 2)
            expected[i + 1] = i + 1;
        QCOMPARE(breached, expected);
    }

    // A breach file that is not one is refused before the table is opened, with a message.
    void badBreachFiles_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray() << "No such file or directory";
        QTest::newRow("empty") << QByteArray("") << "is empty; a Pwned Passwords file";
        QTest::newRow("NTLM-sized hashes") << QByteArray("0123456789ABCDEF0123456789ABCDEF:3\r\n")
                                           << "not a HASH:COUNT line of a 40-digit SHA-1";
        QTest::newRow("not hex") << QByteArray("G123456789ABCDEF0123456789ABCDEF01234567:3\n")
                                 << "the hash holds a character that is not a hex digit";
        QTest::newRow("no count") << QByteArray("0123456789ABCDEF0123456789ABCDEF01234567:\n")
                                  << "the count after the hash is not a whole number";
    }
    void badBreachFiles() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        ReportHome home;
        QVERIFY(home.Fill(WithFindings(), false));
        if (!content.isNull()) {
            QFile file(home.Path("pwned.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const ToolRun run = home.Run({"report", "--hibp", home.Path("pwned.txt")});
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
        QCOMPARE(run.Out, QString());
    }

    // The peer's own breach check on a KDBX export of the same records flags the same entries.
    void sameBreachesAsThePeer() {
        ReportHome home;
        QVERIFY(home.Fill(WithFindings(), true));
        WriteBreachFile(home.Path("pwned.txt"), {{kWeakLeaked, 2454}, {kLeakedStrong, 42}}, 5000);
        const ToolRun ours = home.Run({"report", "--json", "--hibp", home.Path("pwned.txt")});
        QCOMPARE(ours.ExitCode, 1);
        std::set<std::pair<QString, int>> ourBreaches;
        for (const QJsonValue& item :
             QJsonDocument::fromJson(ours.Out.toUtf8()).object()["breached"].toArray())
            ourBreaches.emplace(item.toObject()["website"].toString(), item.toObject()["count"].toInt());

        const ToolRun exported =
            home.Run({"export", "--kdbx", "--kdf-cost", "cheapest", "out.kdbx"}, "export-pw\n");
        QVERIFY2(exported.ExitCode == 0, qPrintable(exported.Err));
        QProcess peer;
        peer.start("keepassxc-cli", {"analyze", "--hibp", home.Path("pwned.txt"), home.Path("out.kdbx")});
        QVERIFY2(peer.waitForStarted(), "keepassxc-cli is not installed");
        peer.write("export-pw\n");
        peer.closeWriteChannel();
        QVERIFY(peer.waitForFinished(120000));
        const QString said = QString::fromUtf8(peer.readAllStandardOutput());
        std::set<std::pair<QString, int>> theirBreaches;
        const QRegularExpression leaked("Password for '(.*)' has been leaked (\\d+) times?!");
        for (auto match = leaked.globalMatch(said); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            theirBreaches.emplace(found.captured(1), found.captured(2).toInt());
        }
        QCOMPARE(theirBreaches.size(), std::size_t(2));
        QCOMPARE(ourBreaches, theirBreaches);
    }
};

QTEST_GUILESS_MAIN(TestToolReport)
#include "tst_toolreport.moc"
