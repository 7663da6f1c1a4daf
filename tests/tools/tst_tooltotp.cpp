// velmoran-db totp: one-time codes from the secrets our imports leave in memos, compared with
// oathtool's at the same moments, and the messages for memos whose secret cannot be used.

#include "ToolHome.h"

#include "engine/EngineTestSupport.h"

#include <QDateTime>
#include <QStandardPaths>
#include <QtTest>

using namespace tools::test;
using vm::engine::test::MakeRecord;

namespace {

// The moment the tool takes as now, fixed through its test hook.
struct FixedNow {
    // Setting the hook's variable in the constructor and removing it in the destructor limits the
    // fixed moment to one scope, so codeNow and later rows run against the real clock.
    explicit FixedNow(qint64 seconds) { qputenv("VELMORAN_TEST_TOTP_NOW", QByteArray::number(seconds)); }
    ~FixedNow() { qunsetenv("VELMORAN_TEST_TOTP_NOW"); }
};

// oathtool's code for a base32 secret at `seconds` past the epoch.
QString OathtoolCode(const QString& algorithm, int digits, int period, const QString& secret,
                     qint64 seconds) {
    QProcess oathtool;
    oathtool.start("oathtool", {"--totp=" + algorithm, "--digits=" + QString::number(digits),
                                "--time-step-size=" + QString::number(period) + "s", "--base32",
                                "--now=@" + QString::number(seconds), secret});
    // If oathtool cannot start, runs past 30 seconds or exits non-zero, its standard error is
    // returned in place of a code, so the comparison in codesEqualOathtools fails and shows that
    // text.
    if (!oathtool.waitForFinished(30000) || oathtool.exitCode() != 0)
        return "oathtool failed: " + QString::fromUtf8(oathtool.readAllStandardError());
    // trimmed() drops the newline oathtool ends its output with, leaving only the digits.
    return QString::fromLatin1(oathtool.readAllStandardOutput()).trimmed();
}

// Moments around period boundaries, in every kind of period the rows use, and far ahead.
const QList<qint64> kMoments = {59, 60, 1111111109, 1111111111, 1234567890, 2000000000, 20000000000};

} // namespace

class TestToolTotp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Stops the whole test case before any row runs, because every expected code here comes
        // from oathtool.
        QVERIFY2(!QStandardPaths::findExecutable("oathtool").isEmpty(), "oathtool is not installed");
    }

    // The memo as an import or the user wrote it, and the settings oathtool is given for the same
    // secret (upper case, unpadded where oathtool needs nothing more).
    void codesEqualOathtools_data() {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("secret");
        // The secret column is what oathtool is handed directly; each row's memo wraps that secret
        // in a different shape the tool has to dig it out of.
        QTest::newRow("SHA-1, 6 digits, 30 s: an otpauth line among notes")
            << "Recovery codes are in the "
               "safe.\notpauth://totp/Example:ann?secret=JBFHX9CSUMMI2IFV&issuer=Example"
            << "SHA1" << 6 << 30 << "JBFHX9CSUMMI2IFV";
        QTest::newRow("SHA-256, 8 digits, 60 s: the KDBX import's TOTP line")
            << "URL: https://example.org\nTOTP: otpauth://totp/Ex%20Co:ann%40example.org?"
               "secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&algorithm=SHA256&digits=8&period=60\nGroup: Web"
            << "SHA256" << 8 << 60 << "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
        // The expected secret is the same text without its '=' padding, while algorithm, digits
        // and period still come through despite the lower-case value and shuffled parameter order.
        QTest::newRow("SHA-512, 7 digits, 45 s, parameters in lower case and any order")
            << "TOTP: otpauth://totp/x?period=45&digits=7&algorithm=sha512&secret="
               "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA===="
            << "SHA512" << 7 << 45 << "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA";
        // The tool must upper-case the secret, drop the spaces and strip the padding to reach the
        // secret oathtool gets; without parameters SHA1, 6 digits and 30 seconds are expected.
        QTest::newRow("a bare secret in lower case with spaces and padding")
            << "TOTP: gezd gnbv gy3t qojq ge======"
            << "SHA1" << 6 << 30 << "GEZDGNBVGY3TQOJQGE";
        QTest::newRow("a Bitwarden CSV's login_totp column") << "login_totp: JBFHX9CSUMMI2IFV"
                                                             << "SHA1" << 6 << 30 << "JBFHX9CSUMMI2IFV";
        // The expected columns read the Settings value "60;8" as a 60-second period and 8 digits.
        QTest::newRow("TOTP Seed and TOTP Settings lines, CR LF line breaks")
            << "notes\r\nTOTP Seed: GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ\r\nTOTP Settings: 60;8\r\n"
            << "SHA1" << 8 << 60 << "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
        // With a period of 1, left is 1 - moment % 1 = 1 at every moment, so each expected line
        // ends in "1 second left".
        QTest::newRow("a one-second period") << "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=1"
                                             << "SHA1" << 6 << 1 << "JBFHX9CSUMMI2IFV";
    }
    void codesEqualOathtools() {
        QFETCH(QString, memo);
        QFETCH(QString, algorithm);
        QFETCH(int, digits);
        QFETCH(int, period);
        QFETCH(QString, secret);
        ToolHome home;
        QVERIFY(home.InitTable());
        // The record's website is "Example.org" and the tool is asked for "example", so this
        // lookup only finds it if the website match ignores case.
        InsertAll(*home.OpenTable(), {MakeRecord(4, "Example.org", "ann", "pw-ann", memo.toStdString())});
        for (const qint64 moment : kMoments) {
            // Built inside the loop, so each moment is set for one run only and cleared before the
            // next.
            const FixedNow now(moment);
            const ToolRun run = home.Run({"totp", "example"});
            QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
            // Seconds left in the current period, e.g. moment 59 with period 30 gives 30 - 29 = 1,
            // and moment 60 gives 30 - 0 = 30, a full period.
            const qint64 left = period - moment % period;
            // The tool's whole standard output must be the code, the seconds left with a singular
            // or plural unit, and a newline.
            const QString expected = OathtoolCode(algorithm, digits, period, secret, moment) + " (" +
                                     QString::number(left) + (left == 1 ? " second" : " seconds") +
                                     " left)\n";
            QVERIFY2(
                run.Out == expected,
                qPrintable(QStringLiteral("at %1: '%2', oathtool: '%3'").arg(moment).arg(run.Out, expected)));
        }
    }

    // Without a fixed moment the code is the current one: equal to oathtool's now, unless a period
    // ended between the two runs (then the next try falls in one period).
    void codeNow() {
        ToolHome home;
        QVERIFY(home.InitTable());
        InsertAll(*home.OpenTable(),
                  {MakeRecord(4, "Example.org", "ann", "pw-ann", "TOTP: JBFHX9CSUMMI2IFV")});
        QString ours;
        QString theirs;
        // Up to three attempts, stopping at the first where both codes match and ours was not
        // cleared.
        for (int attempt = 0; attempt < 3 && (ours.isEmpty() || ours != theirs); ++attempt) {
            // The moment is read before the tool runs, and oathtool is asked for that same moment.
            const qint64 before = QDateTime::currentSecsSinceEpoch();
            const ToolRun run = home.Run({"totp", "4"});
            QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
            // The first space-separated field is the code; the remaining-seconds text is ignored
            // here.
            ours = run.Out.section(' ', 0, 0);
            theirs = OathtoolCode("SHA1", 6, 30, "JBFHX9CSUMMI2IFV", before);
            // If a 30-second boundary passed since before, e.g. before 89 (89 / 30 = 2) and now 90
            // (3), the two codes may come from different periods, so this attempt is discarded and
            // retried.
            if (QDateTime::currentSecsSinceEpoch() / 30 != before / 30)
                ours.clear();
        }
        QCOMPARE(ours, theirs);
    }

    // A memo without a usable secret: the message names the record by Code and website and says
    // what is wrong, the secret itself is not shown, and nothing goes to standard output.
    void unusableSecrets_data() {
        // A QVariant, so that a null value can stand for a record with no memo at all, unlike an
        // empty string.
        QTest::addColumn<QVariant>("memo");
        QTest::addColumn<QString>("message");
        const QString none = "The memo of the record 4 (Example.org) holds no one-time password secret";
        const QString cannot =
            "The one-time password secret in the memo of the record 4 (Example.org) cannot be used: ";
        // The null QVariant is turned into std::nullopt when the record is built below.
        QTest::newRow("no memo") << QVariant() << none;
        QTest::newRow("a memo without a secret") << QVariant("Security question: JBSW street") << none;
        QTest::newRow("not base32") << QVariant("TOTP: JBSW1Y3DPEHPK3PXP")
                                    << cannot + "the base32 secret holds a character that is not A-Z or 2-7";
        // Nine characters are used because no secret encodes to that length; the message quotes
        // the count.
        QTest::newRow("a length no secret has")
            << QVariant("TOTP: JBSWY3DPE")
            << cannot + "the base32 secret has 9 characters, a length no secret encodes to";
        QTest::newRow("text after the padding")
            << QVariant("TOTP: JBSWY3DP==EHPK") << cannot + "the base32 secret goes on after its '=' padding";
        QTest::newRow("an empty secret") << QVariant("TOTP: ") << cannot + "the secret is empty";
        QTest::newRow("9 digits") << QVariant("otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=9")
                                  << cannot + "codes of 9 digits are not made; 6 to 8 are";
        QTest::newRow("5 digits") << QVariant("otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=5")
                                  << cannot + "codes of 5 digits are not made; 6 to 8 are";
        QTest::newRow("digits not a number")
            << QVariant("otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=six")
            << cannot + "the number of digits 'six' is not a whole number";
        QTest::newRow("an unknown algorithm")
            << QVariant("otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=MD5")
            << cannot + "the algorithm 'MD5' is not SHA1, SHA256 or SHA512";
        QTest::newRow("a zero period") << QVariant("otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=0")
                                       << cannot + "the period must be 1 second or more, not 0";
        QTest::newRow("no secret parameter") << QVariant("otpauth://totp/x?issuer=Example")
                                             << cannot + "the otpauth line has no secret= parameter";
        QTest::newRow("a counter-based secret")
            << QVariant("otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&counter=3")
            << cannot + "it is a counter-based (HOTP) secret; only time-based codes are made";
        QTest::newRow("a Steam secret")
            << QVariant("TOTP Seed: JBFHX9CSUMMI2IFV\nTOTP Settings: 30;S")
            << cannot + "it is a Steam secret; only standard codes of digits are made";
    }
    void unusableSecrets() {
        QFETCH(QVariant, memo);
        QFETCH(QString, message);
        ToolHome home;
        QVERIFY(home.InitTable());
        InsertAll(*home.OpenTable(),
                  {MakeRecord(4, "Example.org", "ann", "pw-ann",
                              memo.isNull() ? std::nullopt : std::optional(memo.toString().toStdString()))});
        const ToolRun run = home.Run({"totp", "Example.org"});
        QCOMPARE(run.ExitCode, 1);
        // Every failure must carry both the specific message and the closing phrase that no code
        // was made.
        QVERIFY2(run.Err.contains(message) && run.Err.contains("no code was made."), qPrintable(run.Err));
        // Neither the secret's text nor the record password may appear; this also covers the row
        // whose memo only mentions "JBSW", so the memo is not quoted either.
        QVERIFY2(!run.Err.contains("JBSW") && !run.Err.contains("pw-ann"), qPrintable(run.Err));
        // Standard output stays empty on failure, so nothing that reads it can take an error for a
        // code.
        QCOMPARE(run.Out, QString());
    }

    // The record is chosen as clip chooses it: a TEXT naming several records makes no code.
    void onlyANamedRecord() {
        ToolHome home;
        QVERIFY(home.InitTable());
        InsertAll(*home.OpenTable(),
                  {MakeRecord(1, "mail.example", "ann", "pw-1", "TOTP: JBFHX9CSUMMI2IFV"),
                   MakeRecord(2, "shop.example", "bob", "pw-2", "TOTP: GEZDGNBVGY3TQOJQ")});
        // Both websites contain "example", so this name matches two records and neither one is
        // picked.
        const ToolRun run = home.Run({"totp", "example"});
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.contains("2 records have a website that contains 'example'; no code was made."),
                 qPrintable(run.Err));
        QCOMPARE(run.Out, QString());
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, which is enough since the tool runs as a separate
// process.
QTEST_GUILESS_MAIN(TestToolTotp)
#include "tst_tooltotp.moc"
