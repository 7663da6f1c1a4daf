// velmoran-db find: the record the website search makes current, field by field, with the password
// hidden unless asked for.

#include "ToolHome.h"

#include "engine/EngineTestSupport.h"

#include <QtTest>

using namespace tools::test;
using vm::engine::Record;
using vm::engine::test::MakeRecord;

namespace {

// Runs velmoran-db find through a ToolHome whose table is filled once in initTestCase with ten
// records, then checks exit codes and the exact text on standard output and standard error. The
// data-driven search rows pick texts whose expected Code follows from the binary order of the
// websites, including a text past every name, texts longer than 30 characters and a text that
// starts with a dash. The other slots check the field-by-field layout, an empty table, a
// password-protected table answered on standard input, and usage errors.
constexpr const char* kThirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";

// Builds count copies of piece; with "é" the result has count characters but twice as many UTF-8
// bytes, which the cut-to-30 rows depend on.
QString Repeated(const QString& piece, int count) {
    return piece.repeated(count);
}

// Binary order of the websites: NULL, kThirty, "Alpha", "Beta" (Codes 2 then 6), "Gamma", "beta",
// twenty "é", thirty "é", "ê".
std::vector<Record> Records() {
    // Codes 2 and 6 share the website "Beta", so a search for "Beta" has to choose between them by
    // Code; record 5 has no website and sorts first, which is where an empty search text lands.
    return {
        MakeRecord(1, "Alpha", "al", "alpha-pw", "first line\r\nsecond line"),
        MakeRecord(2, "Beta", "bea", "beta-pw"),
        MakeRecord(3, "beta", "lower", "lower-pw", "lower case"),
        MakeRecord(4, "Gamma", std::nullopt, "gamma-pw"),
        MakeRecord(5, std::nullopt, "nameless"),
        MakeRecord(6, "Beta", "second", "beta-2"),
        MakeRecord(7, kThirty, "thirty", "thirty-pw"),
        MakeRecord(8, Repeated("é", 20).toStdString()),
        MakeRecord(9, Repeated("é", 30).toStdString()),
        MakeRecord(10, "ê"),
    };
}

} // namespace

class TestToolFind : public QObject {
    Q_OBJECT

private:
    // Shared by the search, layout and usage slots; no slot writes to it after initTestCase, so
    // every row searches the same ten records.
    std::unique_ptr<ToolHome> FHome;

private slots:
    void initTestCase() {
        FHome = std::make_unique<ToolHome>();
        QVERIFY(FHome->InitTable());
        InsertAll(*FHome->OpenTable(), Records());
    }

    void findsTheRecordTheSearchMakesCurrent_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("atOrAfter"); // false: find says none sorts after and exits 1
        QTest::newRow("exact name") << "Gamma" << 4 << true;
        QTest::newRow("exact name of two records: the lower Code") << "Beta" << 2 << true;
        QTest::newRow("prefix") << "Al" << 1 << true;
        // "C" falls between "Beta" and "Gamma", so the first record at or after it is Gamma, Code
        // 4.
        QTest::newRow("between two names") << "C" << 4 << true;
        // In binary order every lower-case letter sorts after every upper-case one, so "alpha"
        // passes "Gamma" and stops at "beta", Code 3.
        QTest::newRow("case-only difference sorts elsewhere") << "alpha" << 3 << true;
        // "ÿ" sorts after "ê", so nothing is at or after it; find still prints the last record,
        // Code 10, but exits 1.
        QTest::newRow("after every name: the last record") << "ÿ" << 10 << false;
        QTest::newRow("empty text: the first record") << "" << 5 << true;
        // Uncut, kThirty + "ZZZ" would sort after kThirty and land on "Alpha"; cut to 30
        // characters it equals kThirty exactly.
        QTest::newRow("cut to 30 characters") << QString(kThirty) + "ZZZ" << 7 << true;
        // Thirty "é" plus "a" is 31 characters and 61 bytes; cut at 30 characters it equals record
        // 9's website, while a cut at 30 bytes would leave fifteen "é" and land on record 8.
        QTest::newRow("cut to 30 characters, not bytes") << Repeated("é", 30) + "a" << 9 << true;
        QTest::newRow("text starting with a dash") << "-x" << 7 << true;
    }
    void findsTheRecordTheSearchMakesCurrent() {
        QFETCH(QString, text);
        QFETCH(int, code);
        QFETCH(bool, atOrAfter);
        // Every row passes "--" before the text, so "-x" and the empty text both reach find as the
        // TEXT rather than as options.
        const ToolRun run = FHome->Run({"find", "--", text});
        QVERIFY2(run.ExitCode == (atOrAfter ? 0 : 1), qPrintable(run.Err));
        QCOMPARE(run.Err.contains("No website sorts at or after"), !atOrAfter);
        // Only the first line is checked here; printsFieldByField checks the whole layout.
        QVERIFY2(run.Out.startsWith(QString("Code: %1\n").arg(code)), qPrintable(run.Out));
    }

    void printsFieldByField_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("password hidden") << QStringList{"find", "Alpha"}
                                         << "Code: 1\nWebSite: Alpha\nUserName: al\n"
                                            "Password: (hidden; use --show-password)\n"
                                            "Memo: first line\n      second line\n";
        QTest::newRow("password shown") << QStringList{"find", "--show-password", "Alpha"}
                                        << "Code: 1\nWebSite: Alpha\nUserName: al\nPassword: alpha-pw\n"
                                           "Memo: first line\n      second line\n";
        // Options may follow the TEXT; record 4 has no UserName and no memo, and each is printed
        // as an empty value after its label.
        QTest::newRow("empty fields") << QStringList{"find", "Gamma", "--show-password"}
                                      << "Code: 4\nWebSite: Gamma\nUserName: \nPassword: gamma-pw\nMemo: \n";
    }
    void printsFieldByField() {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        const ToolRun run = FHome->Run(args);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        QCOMPARE(run.Out, expected);
        QCOMPARE(run.Err, QString());
    }

    void emptyTableFindsNothing() {
        ToolHome empty;
        QVERIFY(empty.InitTable());
        const ToolRun run = empty.Run({"find", "Alpha"});
        QCOMPARE(run.ExitCode, 1);
        QCOMPARE(run.Out, QString());
        QVERIFY2(run.Err.contains("is empty"), qPrintable(run.Err));
    }

    void protectedTableAsksThePassword() {
        ToolHome home;
        QVERIFY(home.InitTable("secret"));
        home.OpenTable("secret")->Insert(MakeRecord(9, "Delta", "d", "delta-pw"));
        // The second argument of Run is fed to standard input, where the tool reads the table's
        // password.
        const ToolRun run = home.Run({"find", "--show-password", "D"}, "secret\n");
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        QVERIFY(run.Out.contains("Password: delta-pw\n"));
        // A wrong password fails before anything reaches standard output.
        const ToolRun wrong = home.Run({"find", "D"}, "guess\n");
        QCOMPARE(wrong.ExitCode, 1);
        QCOMPARE(wrong.Out, QString());
        QVERIFY2(wrong.Err.contains("Wrong password"), qPrintable(wrong.Err));
    }

    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no text") << QStringList{"find"} << 2 << "give the TEXT";
        QTest::newRow("two texts") << QStringList{"find", "a", "b"} << 2 << "unexpected argument 'b'";
        QTest::newRow("unknown option") << QStringList{"find", "--show"} << 2 << "unknown option '--show'";
        QTest::newRow("dashes and nothing after") << QStringList{"find", "--"} << 2 << "'--'";
        QTest::newRow("help") << QStringList{"find", "--help"} << 0 << "--show-password";
    }
    void usage() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        const ToolRun run = FHome->Run(args);
        QCOMPARE(run.ExitCode, exitCode);
        // Help is written to standard output with exit 0; usage errors go to standard error with
        // exit 2.
        QVERIFY2((exitCode == 0 ? run.Out : run.Err).contains(expected), qPrintable(run.Out + run.Err));
    }
};

QTEST_GUILESS_MAIN(TestToolFind)
#include "tst_toolfind.moc"
