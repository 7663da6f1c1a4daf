// velmoran-db's everyday commands through the real executable: search, add, edit, rm, generate,
// backup, clip, export to standard output, find without a match, --version, and a KeePassXC export
// brought in without loss.

#include "ToolHome.h"

#include "engine/EngineTestSupport.h"
#include "import/RecordPrinting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <tuple>

using namespace tools::test;
using vm::engine::Record;
using vm::engine::test::MakeRecord;

namespace {

const std::string kTablePassword = "Table-Pass-Cm42";

QByteArray Line(const std::string& text) {
    return QByteArray::fromStdString(text + "\n");
}

std::vector<Record> Seeded() {
    return {MakeRecord(1, "Example.org", "Ann", "pw-ann", "first memo"),
            MakeRecord(2, "mail.example", "bob", "pw-bob", "Shared with CÉLINE"),
            MakeRecord(7, "Ωmega", "Zoë", "example-pw", std::nullopt),
            MakeRecord(9, std::nullopt, "nameless", "pw-none", "TOTP: JBSWY3DPEHPK3PXP")};
}

// Websites for naming a record by text: one is a part of others, two differ only in letter case,
// one is a number's digits.
std::vector<Record> Named() {
    return {MakeRecord(1, "mail.example.org", "ann", "pw-1"), MakeRecord(2, "gmail.com", "bob", "pw-2"),
            MakeRecord(3, "Mail", "carl", "pw-3"),           MakeRecord(4, "Ωmega.example", "zoë", "pw-4"),
            MakeRecord(5, "shop.example", "eve", "pw-5"),    MakeRecord(6, "SHOP.example", "fay", "pw-6"),
            MakeRecord(30, "site3", "gus", "pw-30")};
}

// A home with the seeded records in a protected table.
std::unique_ptr<ToolHome> SeededHome() {
    auto home = std::make_unique<ToolHome>();
    if (!home->InitTable(kTablePassword))
        return nullptr;
    InsertAll(*home->OpenTable(kTablePassword), Seeded());
    return home;
}

QStringList OutputLines(const ToolRun& run) {
    return run.Out.split('\n', Qt::SkipEmptyParts);
}

// An X server of the test's own, for the clipboard; empty when Xvfb is not installed.
class XServer {
public:
    XServer() {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            return;
        FProcess.start(xvfb, {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
        if (!FProcess.waitForStarted() || !FProcess.waitForReadyRead(20000))
            return;
        FDisplay = ":" + QString::fromLatin1(FProcess.readLine()).trimmed();
    }
    ~XServer() {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000))
            FProcess.kill();
    }
    const QString& Display() const { return FDisplay; }

private:
    QProcess FProcess;
    QString FDisplay;
};

// Starts `velmoran-db ARGS` on display `x` over a seeded table, its password on standard input. The
// home it runs in must outlive the tool; null when the table could not be made or the tool not started.
std::unique_ptr<ToolHome> StartOnDisplay(QProcess& tool, const XServer& x, const QStringList& args) {
    auto home = SeededHome();
    if (!home)
        return nullptr;
    QProcessEnvironment env = home->Environment();
    env.remove("WAYLAND_DISPLAY");
    env.insert("DISPLAY", x.Display());
    tool.setProcessEnvironment(env);
    tool.start(qEnvironmentVariable("VELMORAN_DB"), args);
    if (!tool.waitForStarted())
        return nullptr;
    tool.write(Line(kTablePassword));
    tool.closeWriteChannel();
    return home;
}


// xclip run as another X client would: the clipboard's text, or sets it.
QByteArray ReadClipboard(const QString& display, const QString& target = {}) {
    QProcess xclip;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xclip.setProcessEnvironment(env);
    QStringList args{"-selection", "clipboard", "-out"};
    if (!target.isEmpty())
        args << "-t" << target;
    xclip.start("xclip", args);
    xclip.waitForFinished(10000);
    return xclip.readAllStandardOutput();
}

void WriteClipboard(const QString& display, const QByteArray& text) {
    QProcess xclip;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xclip.setProcessEnvironment(env);
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.setStandardErrorFile(QProcess::nullDevice());
    xclip.start("xclip", {"-selection", "clipboard", "-in"});
    xclip.write(text);
    xclip.closeWriteChannel();
    xclip.waitForFinished(10000);
}

} // namespace

Q_DECLARE_METATYPE(std::optional<Record>)

class TestToolCommands : public QObject {
    Q_OBJECT

private slots:
    void version() {
        ToolHome home;
        const ToolRun run = home.Run({"--version"});
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(QRegularExpression("^velmoran-db \\d+\\.\\d+").match(run.Out).hasMatch(), qPrintable(run.Out));
    }

    // Website, user name or memo, in any letter case and any alphabet; never the password.
    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("website, other case") << "EXAMPLE" << QStringList{"1\tExample.org\tAnn", "2\tmail.example\tbob"};
        QTest::newRow("user name") << "zoË" << QStringList{"7\tΩmega\tZoë"};
        QTest::newRow("memo, letters beyond ASCII") << "céline" << QStringList{"2\tmail.example\tbob"};
        QTest::newRow("Greek capital") << "ωMEGA" << QStringList{"7\tΩmega\tZoë"};
        QTest::newRow("a record without a website") << "NAMELESS" << QStringList{"9\t\tnameless"};
        QTest::newRow("only in a password: not found") << "pw-" << QStringList{};
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        const auto home = SeededHome();
        QVERIFY(home);
        const ToolRun run = home->Run({"search", text}, Line(kTablePassword));
        if (lines.isEmpty()) {
            QCOMPARE(run.ExitCode, 1);
            QVERIFY2(run.Err.contains("No record contains '" + text + "'."), qPrintable(run.Err));
            QCOMPARE(run.Out, QString());
            return;
        }
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        QCOMPARE(OutputLines(run), lines);
        QVERIFY(!run.Out.contains("pw-"));
    }

    // add, edit and rm keep the window's rules: 30 characters, a unique Code, a locked record refused.
    void recordCommands_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("extraInput"); // after the table's password
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // in stdout on success, stderr on failure
        QTest::addColumn<std::optional<Record>>("expected"); // the record under `code` afterwards
        QTest::addColumn<int>("code");
        QTest::newRow("add takes the next free Code")
            << QStringList{"add", "--website", "new.site", "--username", "eve", "--password-stdin"}
            << Line("pw-eve") << 0 << "Added 10\tnew.site\teve" << std::optional(MakeRecord(10, "new.site", "eve", "pw-eve"))
            << 10;
        QTest::newRow("add with a Code and an asked password")
            << QStringList{"add", "--code", "-5", "--website", "asked", "--ask-password", "--memo", "m"}
            << Line("typed-pw") << 0 << "Added -5\tasked\t" << std::optional(MakeRecord(-5, "asked", std::nullopt, "typed-pw", "m"))
            << -5;
        QTest::newRow("add with a taken Code") << QStringList{"add", "--code", "7", "--website", "x"} << QByteArray() << 1
                                               << "Key violation" << std::optional(Seeded()[2]) << 7;
        QTest::newRow("add a password over 30 characters")
            << QStringList{"add", "--website", "long", "--password-stdin"} << Line(std::string(31, 'p')) << 1
            << "holds at most 30 characters" << std::optional<Record>() << 10;
        QTest::newRow("edit changes only the given fields")
            << QStringList{"edit", "2", "--password-stdin", "--memo", ""} << Line("new-pw") << 0 << "Changed 2\tmail.example\tbob"
            << std::optional(MakeRecord(2, "mail.example", "bob", "new-pw")) << 2;
        QTest::newRow("password-stdin stores the line as it is")
            << QStringList{"edit", "1", "--password-stdin"} << QByteArray("  pw ann\\ \"q\" é\t \nnext line\n") << 0
            << "Changed 1\tExample.org\tAnn"
            << std::optional(MakeRecord(1, "Example.org", "Ann", "  pw ann\\ \"q\" é\t ", "first memo")) << 1;
        QTest::newRow("password-stdin: a line ended by CR LF")
            << QStringList{"edit", "1", "--password-stdin"} << QByteArray("pw-crlf\r\n") << 0
            << "Changed 1\tExample.org\tAnn" << std::optional(MakeRecord(1, "Example.org", "Ann", "pw-crlf", "first memo"))
            << 1;
        QTest::newRow("password-stdin: an empty line empties the password")
            << QStringList{"edit", "1", "--password-stdin"} << QByteArray("\n") << 0 << "Changed 1\tExample.org\tAnn"
            << std::optional(MakeRecord(1, "Example.org", "Ann", std::nullopt, "first memo")) << 1;
        QTest::newRow("password-stdin: a NUL in the line")
            << QStringList{"edit", "1", "--password-stdin"} << QByteArray("p\0w\n", 4) << 1
            << "Field 'Password' holds a NUL character" << std::optional(Seeded()[0]) << 1;
        QTest::newRow("password-stdin: input ends before the line")
            << QStringList{"add", "--website", "no.line", "--password-stdin"} << QByteArray() << 1
            << "No password was given" << std::optional<Record>() << 10;
        QTest::newRow("edit gives a new Code") << QStringList{"edit", "1", "--code", "100"} << QByteArray() << 0
                                               << "Changed 100\tExample.org\tAnn"
                                               << std::optional(MakeRecord(100, "Example.org", "Ann", "pw-ann", "first memo")) << 100;
        QTest::newRow("edit a missing record") << QStringList{"edit", "55", "--website", "x"} << QByteArray() << 1
                                               << "No record has the Code 55." << std::optional<Record>() << 55;
        QTest::newRow("edit a website over 30 characters")
            << QStringList{"edit", "1", "--website", QString(31, 'w')} << QByteArray() << 1 << "holds at most 30 characters"
            << std::optional(Seeded()[0]) << 1;
        QTest::newRow("edit a record the program is editing")
            << QStringList{"edit", "7", "--website", "x"} << QByteArray() << 1
            << "The record 7 (Ωmega) was not changed: Record locked by another user."
            << std::optional(Seeded()[2]) << 7;
        QTest::newRow("rm") << QStringList{"rm", "9"} << QByteArray() << 0 << "Deleted 9\t\tnameless"
                            << std::optional<Record>() << 9;
        QTest::newRow("rm a missing record") << QStringList{"rm", "56"} << QByteArray() << 1 << "No record has the Code 56."
                                             << std::optional<Record>() << 56;
        QTest::newRow("rm a record the program is editing")
            << QStringList{"rm", "7"} << QByteArray() << 1 << "The record 7 (Ωmega) was not deleted: Record locked by another user."
            << std::optional(Seeded()[2])
            << 7;
    }
    void recordCommands() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, extraInput);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(std::optional<Record>, expected);
        QFETCH(int, code);
        const auto home = SeededHome();
        QVERIFY(home);
        // The program editing record 7 holds its lock for as long as the edit lasts.
        const auto editor = home->OpenTable(kTablePassword);
        editor->Lock(7);
        const ToolRun run = home->Run(args, Line(kTablePassword) + extraInput);
        QVERIFY2(run.ExitCode == exitCode, qPrintable(run.Out + run.Err));
        QVERIFY2((exitCode == 0 ? run.Out : run.Err).contains(message), qPrintable(run.Out + run.Err));
        QVERIFY(!run.Out.contains("pw-"));
        const auto table = home->OpenTable(kTablePassword);
        const std::optional<Record> stored = table->Locate(code);
        QCOMPARE(stored.has_value(), expected.has_value());
        if (expected)
            QCOMPARE(*stored, *expected);
        QCOMPARE(table->IntegrityCheck(), std::string("ok"));
    }

    // edit and rm act only on the record TEXT names: a Code, a website in any letter case, or a part
    // that one website alone holds. Anything else changes nothing and lists what it could mean.
    void recordNamedByText_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code"); // the record acted on; 0: none, the command fails
        QTest::addColumn<QStringList>("message"); // in stderr when it fails
        for (const QString command : {"edit", "rm"}) {
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(command + ": " + name)) << command;
            };
            row("a unique part of a website") << "gMail" << 2 << QStringList{};
            row("equal beats containing") << "MAIL" << 3 << QStringList{};
            row("beyond ASCII, in another case") << "ΩMEGA" << 4 << QStringList{};
            row("a number is a Code") << "3" << 3 << QStringList{};
            row("a Code no record has") << "31" << 0 << QStringList{"No record has the Code 31."};
            row("no website holds it")
                << "amazon" << 0 << QStringList{"No record's website is or contains 'amazon'; nothing was"};
            row("several websites hold it")
                << "example" << 0
                << QStringList{"4 records have a website that contains 'example'", "\n  1\tmail.example.org\tann",
                               "\n  4\tΩmega.example\tzoë", "\n  5\tshop.example\teve", "\n  6\tSHOP.example\tfay"};
            row("several websites equal it") << "Shop.Example" << 0
                                             << QStringList{"2 records have a website that is 'Shop.Example'",
                                                            "\n  5\tshop.example\teve", "\n  6\tSHOP.example\tfay"};
        }
    }
    void recordNamedByText() {
        QFETCH(QString, command);
        QFETCH(QString, text);
        QFETCH(int, code);
        QFETCH(QStringList, message);
        ToolHome home;
        QVERIFY(home.InitTable(kTablePassword));
        InsertAll(*home.OpenTable(kTablePassword), Named());
        const QStringList args = command == "edit" ? QStringList{"edit", "--memo", "edited", "--", text}
                                                   : QStringList{"rm", "--", text};
        const ToolRun run = home.Run(args, Line(kTablePassword));
        QVERIFY2(run.ExitCode == (code ? 0 : 1), qPrintable(run.Out + run.Err));
        for (const QString& part : message)
            QVERIFY2(run.Err.contains(part), qPrintable(run.Err));
        QVERIFY2(!run.Err.contains("pw-") && !run.Out.contains("pw-"), qPrintable(run.Out + run.Err));
        std::vector<Record> expected;
        for (Record record : Named()) {
            if (*record.Code == code && command == "rm")
                continue;
            if (*record.Code == code)
                record.Memo = "edited";
            expected.push_back(record);
        }
        std::sort(expected.begin(), expected.end(), [](const Record& a, const Record& b) {
            return std::tie(*a.WebSite, *a.Code) < std::tie(*b.WebSite, *b.Code);
        });
        QCOMPARE(AllRecords(*home.OpenTable(kTablePassword)), expected);
    }

    // A mistyped command names the one it most likely meant instead of the whole usage; a name near
    // none, or as near to two, gets the usage. Always exit 2, nothing done.
    void mistypedCommand_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("suggested"); // empty: the usage is printed
        QTest::newRow("two letters swapped") << "serach" << "search";
        QTest::newRow("a letter missing") << "imprt" << "import";
        QTest::newRow("a letter wrong") << "wident" << "widen";
        QTest::newRow("near no command") << "frobnicate" << "";
        QTest::newRow("as near to two commands") << "ed" << "";
    }
    void mistypedCommand() {
        QFETCH(QString, typed);
        QFETCH(QString, suggested);
        ToolHome home;
        const ToolRun run = home.Run({typed, "x"});
        QCOMPARE(run.ExitCode, 2);
        if (suggested.isEmpty()) {
            QVERIFY2(run.Err.contains("Commands:") && !run.Err.contains("did you mean"), qPrintable(run.Err));
        } else {
            QVERIFY2(run.Err.contains("did you mean '" + suggested + "'?"), qPrintable(run.Err));
            QVERIFY2(!run.Err.contains("Commands:"), qPrintable(run.Err));
        }
        QVERIFY(!QFile::exists(home.DataHome()));
    }

    // A password given on the command line is refused before anything is read or stored: every user
    // of the computer can read a process's arguments.
    void passwordOnTheCommandLineRefused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QString why = "every user of this computer can read it";
        QTest::newRow("add --password VALUE") << QStringList{"add", "--website", "w", "--password", "pw-cli"} << why;
        QTest::newRow("add --password=VALUE") << QStringList{"add", "--password=pw-cli", "--website", "w"} << why;
        QTest::newRow("edit --password VALUE") << QStringList{"edit", "1", "--password", "pw-cli"} << why;
        QTest::newRow("--password without a value") << QStringList{"edit", "1", "--password"} << why;
        QTest::newRow("both ways of giving it")
            << QStringList{"edit", "1", "--ask-password", "--password-stdin"}
            << "give --ask-password or --password-stdin, not both";
    }
    void passwordOnTheCommandLineRefused() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const auto home = SeededHome();
        QVERIFY(home);
        const ToolRun run = home->Run(args, Line(kTablePassword) + Line("pw-stdin"));
        QCOMPARE(run.ExitCode, 2);
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
        QVERIFY2(!run.Err.contains("pw-cli"), qPrintable(run.Err));
        const auto table = home->OpenTable(kTablePassword);
        for (const Record& record : Seeded())
            QCOMPARE(table->Locate(*record.Code), std::optional(record));
        QCOMPARE(table->MaxCode(), std::optional<std::int32_t>(9));
    }

    void generate_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("length");
        QTest::addColumn<QStringList>("classes"); // regular expressions each password must match
        QTest::newRow("default") << QStringList{} << 20 << QStringList{"[a-z]", "[A-Z]", "[0-9]", "[^a-zA-Z0-9]"};
        QTest::newRow("longest") << QStringList{"--length", "255"} << 255 << QStringList{"[a-z]", "[A-Z]", "[0-9]", "[^a-zA-Z0-9]"};
        QTest::newRow("shortest with every class") << QStringList{"--length", "4"} << 4
                                                  << QStringList{"[a-z]", "[A-Z]", "[0-9]", "[^a-zA-Z0-9]"};
        QTest::newRow("no symbols") << QStringList{"--no-symbols", "--length", "12"} << 12
                                    << QStringList{"[a-z]", "[A-Z]", "[0-9]", "^[a-zA-Z0-9]+$"};
        QTest::newRow("digits only") << QStringList{"--no-lower", "--no-upper", "--no-symbols"} << 20
                                     << QStringList{"^[0-9]+$"};
    }
    void generate() {
        QFETCH(QStringList, options);
        QFETCH(int, length);
        QFETCH(QStringList, classes);
        ToolHome home; // needs no table
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const ToolRun run = home.Run(QStringList{"generate"} + options);
            QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
            const QString password = run.Out.trimmed();
            QCOMPARE(password.size(), length);
            for (const QString& pattern : classes)
                QVERIFY2(QRegularExpression(pattern).match(password).hasMatch(), qPrintable(password + " " + pattern));
            seen.insert(password);
        }
        QVERIFY2(seen.size() > 45, "the passwords repeat"); // 50 draws from at least 10^4 values
    }
    void generateRefusals_data() {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("over the largest field's size") << QStringList{"--length", "256"};
        QTest::newRow("zero") << QStringList{"--length", "0"};
        QTest::newRow("shorter than the classes") << QStringList{"--length", "3"};
        QTest::newRow("no class left") << QStringList{"--no-lower", "--no-upper", "--no-digits", "--no-symbols"};
    }
    void generateRefusals() {
        QFETCH(QStringList, options);
        ToolHome home;
        const ToolRun run = home.Run(QStringList{"generate"} + options);
        QCOMPARE(run.ExitCode, 2);
        QCOMPARE(run.Out, QString());
    }

    // A backup is the whole table under the same password, written only where nothing is.
    void backup() {
        const auto home = SeededHome();
        QVERIFY(home);
        const QString file = home->Path("backups/copy.DB");
        QVERIFY(QDir().mkpath(home->Path("backups")));
        const ToolRun run = home->Run({"backup", file}, Line(kTablePassword));
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        QCOMPARE(QDir(home->Path("backups")).entryList(QDir::Files | QDir::Hidden), QStringList{"copy.DB"});
        QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        {
            const auto copy = vm::engine::Table::Open(file.toStdString(), vm::engine::test::Answer(kTablePassword));
            QCOMPARE(AllRecords(*copy), AllRecords(*home->OpenTable(kTablePassword)));
            QCOMPARE(copy->IntegrityCheck(), std::string("ok"));
        }
        QVERIFY(!vm::engine::test::ReadFileBytes(file.toStdString()).contains("pw-ann"));

        const QByteArray before = vm::engine::test::ReadFileBytes(file.toStdString());
        const ToolRun again = home->Run({"backup", file}, Line(kTablePassword));
        QCOMPARE(again.ExitCode, 1);
        QVERIFY2(again.Err.contains("already exists"), qPrintable(again.Err));
        QCOMPARE(vm::engine::test::ReadFileBytes(file.toStdString()), before);
        const ToolRun forced = home->Run({"backup", "--force", file}, Line(kTablePassword));
        QVERIFY2(forced.ExitCode == 0, qPrintable(forced.Err));
        // Opening the copy above left its lock file; the backup itself leaves no working copy.
        QCOMPARE(QDir(home->Path("backups")).entryList(QDir::Files | QDir::Hidden), QStringList({"copy.DB", "copy.DB.lck"}));
    }

    // A folder gets a dated copy in it, named in the message, instead of a refusal.
    void backupIntoAFolder() {
        const auto home = SeededHome();
        QVERIFY(home);
        const QString folder = home->Path("usb");
        QVERIFY(QDir().mkpath(folder));
        const QDateTime before = QDateTime::currentDateTime();
        const ToolRun run = home->Run({"backup", folder}, Line(kTablePassword));
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        const QStringList written = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(written.size(), 1);
        const QRegularExpressionMatch name =
            QRegularExpression("^Tavik-(\\d{8}-\\d{6})\\.DB$").match(written.front());
        QVERIFY2(name.hasMatch(), qPrintable(written.front()));
        const QDateTime stamped = QDateTime::fromString(name.captured(1), "yyyyMMdd-HHmmss");
        QVERIFY2(stamped >= before.addSecs(-1) && stamped <= after, qPrintable(name.captured(1)));
        const QString file = folder + "/" + written.front();
        QVERIFY2(run.Out.contains(" to " + file + "."), qPrintable(run.Out));
        const auto copy = vm::engine::Table::Open(file.toStdString(), vm::engine::test::Answer(kTablePassword));
        QCOMPARE(AllRecords(*copy), AllRecords(*home->OpenTable(kTablePassword)));
    }

    // "-" is standard output: the same bytes a file gets, and no file named "-".
    void exportToStandardOutput() {
        const auto home = SeededHome();
        QVERIFY(home);
        const ToolRun toFile = home->Run({"export", "--csv", "all.csv"}, Line(kTablePassword));
        QVERIFY2(toFile.ExitCode == 0, qPrintable(toFile.Err));
        const ToolRun toOut = home->Run({"export", "--csv", "-"}, Line(kTablePassword));
        QVERIFY2(toOut.ExitCode == 0, qPrintable(toOut.Err));
        QCOMPARE(toOut.Out.toUtf8(), vm::engine::test::ReadFileBytes(home->Path("all.csv").toStdString()));
        QVERIFY(!QFile::exists(home->Path("-")));
        QVERIFY(toOut.Err.contains("Exported 4 records"));
        QFile::remove(home->Path("all.csv"));
    }

    // find shows the window's record, and says so when no website sorts at or after the text.
    void findWithoutAMatch() {
        const auto home = SeededHome();
        QVERIFY(home);
        const ToolRun run = home->Run({"find", "\xF4\x8F\xBF\xBF"}, Line(kTablePassword)); // the last code point
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.contains("No website sorts at or after"), qPrintable(run.Err));
        QVERIFY2(run.Out.contains("WebSite: Ωmega"), qPrintable(run.Out));
        const ToolRun match = home->Run({"find", "mail"}, Line(kTablePassword));
        QCOMPARE(match.ExitCode, 0);
        QCOMPARE(match.Err, QString());
    }

    // Without a display or a clipboard program nothing is copied and the tool says why.
    void clipWithoutAClipboard_data() {
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("no display") << "" << "" << qEnvironmentVariable("PATH") << "no desktop session";
        QTest::newRow("no X server at the display")
            << "" << ":7391" << qEnvironmentVariable("PATH") << "Could not reach the X display :7391";
        QTest::newRow("Wayland without wl-clipboard") << "wayland-7391" << "" << "/nonexistent" << "install wl-clipboard";
    }
    void clipWithoutAClipboard() {
        QFETCH(QString, wayland);
        QFETCH(QString, display);
        QFETCH(QString, path);
        QFETCH(QString, message);
        const auto home = SeededHome();
        QVERIFY(home);
        QProcessEnvironment env = home->Environment();
        env.insert("WAYLAND_DISPLAY", wayland);
        env.insert("DISPLAY", display);
        env.insert("PATH", path);
        QProcess clip;
        clip.setProcessEnvironment(env);
        clip.start(qEnvironmentVariable("VELMORAN_DB"), {"clip", "mail", "1"});
        QVERIFY(clip.waitForStarted());
        clip.write(Line(kTablePassword));
        clip.closeWriteChannel();
        QVERIFY(clip.waitForFinished(60000));
        QCOMPARE(clip.exitCode(), 1);
        const QString err = QString::fromUtf8(clip.readAllStandardError());
        QVERIFY2(err.contains(message), qPrintable(err));
    }

    // Under X the password (or with --totp the one-time code, here at a moment the tool is told
    // to take as now) reaches the clipboard, not standard output, and leaves it after the delay
    // unless something else was copied meanwhile.
    void clipUnderX_data() {
        QTest::addColumn<bool>("copyMeanwhile");
        QTest::addColumn<QStringList>("record");
        QTest::addColumn<QByteArray>("copied");
        QTest::newRow("taken off after the delay") << false << QStringList{"mail"} << QByteArray("pw-bob");
        QTest::newRow("left alone after another copy") << true << QStringList{"mail"} << QByteArray("pw-bob");
        // oathtool --totp --base32 --now=@1234567890 JBSWY3DPEHPK3PXP
        QTest::newRow("a one-time code") << false << QStringList{"--totp", "9"} << QByteArray("742275");
    }
    void clipUnderX() {
        QFETCH(bool, copyMeanwhile);
        QFETCH(QStringList, record);
        QFETCH(QByteArray, copied);
        qputenv("VELMORAN_TEST_TOTP_NOW", "1234567890");
        const auto forgetNow = qScopeGuard([] { qunsetenv("VELMORAN_TEST_TOTP_NOW"); });
        QVERIFY2(!QStandardPaths::findExecutable("xclip").isEmpty(), "xclip is not installed");
        const XServer x;
        QVERIFY2(!x.Display().isEmpty(), "Xvfb did not start");
        // The display serves a clipboard before the tool is asked to use it.
        WriteClipboard(x.Display(), "probe");
        QTRY_COMPARE_WITH_TIMEOUT(ReadClipboard(x.Display()), QByteArray("probe"), 20000);
        QProcess clip;
        // Long enough that the other copy is surely made before the delay ends, even on a busy machine.
        const auto home = StartOnDisplay(clip, x, QStringList{"clip"} + record + QStringList{copyMeanwhile ? "10" : "3"});
        QVERIFY(home);
        // A loaded machine (the whole suite in parallel) can take many seconds to get there. A tool
        // that ends first failed to copy: its own message says why.
        QByteArray seen;
        QElapsedTimer waited;
        waited.start();
        while ((seen = ReadClipboard(x.Display())) != copied && clip.state() != QProcess::NotRunning &&
               waited.elapsed() < 60000)
            QTest::qWait(50);
        QVERIFY2(seen == copied, qPrintable(QStringLiteral("the clipboard held '%1' after %2 ms; velmoran-db: %3")
                                                  .arg(QString::fromUtf8(seen))
                                                  .arg(waited.elapsed())
                                                  .arg(QString::fromUtf8(clip.readAllStandardError()))));
        // Marked for clipboard managers, as the window marks its copies.
        QVERIFY(ReadClipboard(x.Display(), "TARGETS").contains("x-kde-passwordManagerHint"));
        QCOMPARE(ReadClipboard(x.Display(), "x-kde-passwordManagerHint"), QByteArray("secret"));
        if (copyMeanwhile) {
            // The copy shows once xclip's serving process owns the clipboard, which on a loaded
            // machine can be a while after xclip has returned.
            WriteClipboard(x.Display(), "something else");
            QTRY_COMPARE_WITH_TIMEOUT(ReadClipboard(x.Display()), QByteArray("something else"), 20000);
        }
        QVERIFY(clip.waitForFinished(60000));
        QVERIFY2(clip.exitCode() == 0, clip.readAllStandardError().constData());
        const QByteArray out = clip.readAllStandardOutput();
        QVERIFY2(!out.contains(copied) && !out.contains("pw-"), out.constData());
        QCOMPARE(ReadClipboard(x.Display()), copyMeanwhile ? QByteArray("something else") : QByteArray());
    }

    // A clip killed while it waits takes the password with it: nothing it left behind still serves
    // it. An interrupt ends the wait early and takes it off as well.
    void killedClipLeavesNothing_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGKILL") << int(SIGKILL);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void killedClipLeavesNothing() {
        QFETCH(int, signal);
        const XServer x;
        QVERIFY2(!x.Display().isEmpty(), "Xvfb did not start");
        WriteClipboard(x.Display(), "probe");
        QTRY_COMPARE_WITH_TIMEOUT(ReadClipboard(x.Display()), QByteArray("probe"), 20000);
        QProcess clip;
        const auto home = StartOnDisplay(clip, x, {"clip", "mail", "120"});
        QVERIFY(home);
        QElapsedTimer waited;
        waited.start();
        while (ReadClipboard(x.Display()) != "pw-bob" && clip.state() != QProcess::NotRunning && waited.elapsed() < 60000)
            QTest::qWait(50);
        QVERIFY2(ReadClipboard(x.Display()) == "pw-bob", clip.readAllStandardError().constData());
        QVERIFY(::kill(static_cast<pid_t>(clip.processId()), signal) == 0);
        QVERIFY(clip.waitForFinished(60000));
        // Read as soon as the tool is gone: no process of its own is left to serve the copy.
        QCOMPARE(ReadClipboard(x.Display()), QByteArray());
        QVERIFY(!ReadClipboard(x.Display(), "TARGETS").contains("UTF8_STRING"));
    }

    // A TEXT that names no record or several copies nothing: the clipboard keeps what it held.
    void clipCopiesOnlyANamedRecord_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("no record") << "amazon" << "No record's website is or contains 'amazon'; nothing was copied.";
        QTest::newRow("several records") << "EXAMPLE" << "2\tmail.example\tbob";
    }
    void clipCopiesOnlyANamedRecord() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QVERIFY2(!QStandardPaths::findExecutable("xclip").isEmpty(), "xclip is not installed");
        const XServer x;
        QVERIFY2(!x.Display().isEmpty(), "Xvfb did not start");
        WriteClipboard(x.Display(), "held before");
        QTRY_COMPARE_WITH_TIMEOUT(ReadClipboard(x.Display()), QByteArray("held before"), 20000);
        QProcess clip;
        const auto home = StartOnDisplay(clip, x, {"clip", text, "1"});
        QVERIFY(home);
        QVERIFY(clip.waitForFinished(60000));
        const QString err = QString::fromUtf8(clip.readAllStandardError());
        QCOMPARE(clip.exitCode(), 1);
        QVERIFY2(err.contains(message), qPrintable(err));
        QVERIFY2(!err.contains("pw-"), qPrintable(err));
        QCOMPARE(ReadClipboard(x.Display()), QByteArray("held before"));
    }

    // A real KeePassXC export: quoted commas and quotes, multi-line notes, Unicode; the columns
    // without a field of their own go to the memo; the Recycle Bin stays out; a second import with
    // --skip-duplicates adds nothing.
    void keePassXcExportWithoutLoss() {
        ToolHome home;
        QVERIFY(home.InitTable());
        QFile csv(home.Path("keepass.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\",\"Created\"\n"
                  "\"Root\",\"Mail, \"\"home\"\"\",\"ann\",\"p,1\",\"https://mail.example\",\"line one\nline two\","
                  "\"otpauth://totp/x?secret=AB\",\"0\",\"2024-01-01T00:00:00Z\",\"2024-01-01T00:00:00Z\"\n"
                  "\"Root/Recycle Bin\",\"Old\",\"bob\",\"p2\",\"\",\"\",\"\",\"0\",\"\",\"\"\n"
                  "\"Root/Recycle Bin/Older\",\"Older\",\"bob\",\"p3\",\"\",\"\",\"\",\"0\",\"\",\"\"\n"
                  "\"Root/Work\",\"Wiki ✓\",\"célia\",\"p4\",\"\",\"\",\"\",\"12\",\"\",\"\"\n");
        csv.close();
        const ToolRun first = home.Run({"import", "--csv", "--skip-duplicates", "keepass.csv"});
        QVERIFY2(first.ExitCode == 0, qPrintable(first.Err));
        QVERIFY2(first.Out.contains("Imported 2 records"), qPrintable(first.Out));
        QVERIFY2(first.Out.contains("Left out 2 entries of KeePassXC's Recycle Bin."), qPrintable(first.Out));
        const std::vector<Record> expected = {
            MakeRecord(1, "Mail, \"home\"", "ann", "p,1",
                       "line one\nline two\nURL: https://mail.example\nTOTP: otpauth://totp/x?secret=AB"),
            MakeRecord(2, "Wiki ✓", "célia", "p4", "Group: Root/Work")};
        QCOMPARE(AllRecords(*home.OpenTable()), expected);

        const ToolRun second = home.Run({"import", "--csv", "--skip-duplicates", "keepass.csv"});
        QVERIFY2(second.ExitCode == 0, qPrintable(second.Err));
        QVERIFY2(second.Out.contains("Skipped 2 records whose website, user name and password the table already had."),
                 qPrintable(second.Out));
        QCOMPARE(AllRecords(*home.OpenTable()), expected);
    }
};

QTEST_GUILESS_MAIN(TestToolCommands)
#include "tst_toolcommands.moc"
