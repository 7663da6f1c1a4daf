// velmoran-db export: every record in website order as CSV, in a file only its owner can read, never
// over an existing file unless forced; a CSV round trip of 100,000 records through the tool; the
// progress bar on a terminal only.

#include "ToolHome.h"

#include "engine/EngineTestSupport.h"
#include "import/RecordPrinting.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tools::test;
using vm::engine::Record;
using vm::engine::test::MakeRecord;

namespace {

constexpr int kRoundTripRecords = 100000;
const QByteArray kHeader = "Code,WebSite,UserName,Password,Memo\r\n";

// Text that CSV must quote or keep as it is: separators, quotes, every kind of line break, letters
// beyond ASCII and beyond the Basic Multilingual Plane, spaces at either end. "" is NULL.
const std::vector<std::string> kPieces = {
    "",
    "plain",
    "comma, inside",
    "quote \" inside",
    "\"starts quoted",
    "line\r\nbreak",
    "lone\rcr",
    "lone\nlf",
    "ünïcödé €",
    "emoji 😀 ok",
    "  spaced  ",
    "tab\there",
    "-5",
    "a,\"b\",\r\nc",
    "Ωμέγα",
    "\"",
};

std::vector<Record> RoundTripRecords() {
    std::mt19937 random(20240611);
    const auto piece = [&] { return kPieces[random() % kPieces.size()]; };
    const auto text = [](std::string value) -> std::optional<std::string> {
        if (value.empty())
            return std::nullopt;
        return value;
    };
    std::vector<Record> records;
    records.reserve(kRoundTripRecords);
    for (int i = 0; i < kRoundTripRecords; ++i) {
        Record record;
        record.Code = i == 0 ? INT_MIN : i == 1 ? INT_MAX : i * 2 - kRoundTripRecords;
        record.WebSite =
            text(i % 1000 == 0 ? std::string(15, 'x') + "éééééééééééééé" + "€"
                               : piece() + (random() % 3 ? " " + std::to_string(random() % 5000) : ""));
        record.UserName = text(piece());
        record.Password = text(piece() + piece());
        std::string memo = piece();
        if (i % 997 == 0)
            for (int line = 0; line < 500; ++line)
                memo += "memo line " + std::to_string(line) + ", \"quoted\"\r\n";
        record.Memo = text(memo);
        records.push_back(std::move(record));
    }
    return records;
}

int FileMode(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

QByteArray ReadFile(const QString& path) {
    return vm::engine::test::ReadFileBytes(path.toStdString());
}

// Files in a folder, hidden ones included: a temporary file left behind would show.
QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

struct TerminalRun {
    int Status = -1; // as waitpid gives it
    QByteArray Output;
};

// Runs the tool with a pseudo-terminal as its standard input, output and error, and returns all it
// wrote there.
TerminalRun RunOnTerminal(const ToolHome& home, const QStringList& args) {
    std::vector<std::string> strings{qEnvironmentVariable("VELMORAN_DB").toStdString()};
    for (const QString& arg : args)
        strings.push_back(arg.toStdString());
    std::vector<std::string> environment{"XDG_CONFIG_HOME=" + home.ConfigHome().toStdString(),
                                         "XDG_DATA_HOME=" + home.DataHome().toStdString(),
                                         "HOME=" + home.Path("").toStdString(),
                                         // a fast machine exports the records well inside the usual delay
                                         "VELMORAN_PROGRESS_FIRST_DRAW_MS=0"};
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& s : environment)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string folder = home.Path("").toStdString();

    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        return {};
    if (child == 0) {
        if (::chdir(folder.c_str()) == 0)
            ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    TerminalRun run;
    for (;;) {
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 300000) <= 0)
            break;
        char buffer[4096];
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break; // EIO once the tool has exited and closed the terminal
        run.Output.append(buffer, got);
    }
    ::close(terminal);
    ::waitpid(child, &run.Status, 0);
    return run;
}

struct Refusal {
    std::function<void(const ToolHome&)> Prepare;
};

} // namespace

Q_DECLARE_METATYPE(Refusal)

class TestToolExport : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ToolHome> FBig; // kRoundTripRecords records, unprotected

private slots:
    void initTestCase() {
        FBig = std::make_unique<ToolHome>();
        QVERIFY(FBig->InitTable());
        InsertAll(*FBig->OpenTable(), RoundTripRecords());
    }

    // Export, import into an empty table: the same records; a second export: the same bytes. Off a
    // terminal neither draws a progress bar.
    void csvRoundTripOfManyRecords() {
        const ToolRun exported = FBig->Run({"export", "--csv", "all.csv"});
        QVERIFY2(exported.ExitCode == 0, qPrintable(exported.Err));
        QCOMPARE(exported.Err, QString());
        QVERIFY2(exported.Out.startsWith(QString("Exported %1 records to all.csv.").arg(kRoundTripRecords)),
                 qPrintable(exported.Out));
        QCOMPARE(FileMode(FBig->Path("all.csv")), 0600);

        ToolHome copy;
        QVERIFY(copy.InitTable());
        const ToolRun imported = copy.Run({"import", "--csv", FBig->Path("all.csv")});
        QVERIFY2(imported.ExitCode == 0, qPrintable(imported.Err));
        QCOMPARE(imported.Err, QString());
        QVERIFY2(imported.Out.startsWith(QString("Imported %1 records").arg(kRoundTripRecords)),
                 qPrintable(imported.Out));

        const std::vector<Record> original = AllRecords(*FBig->OpenTable());
        const std::vector<Record> copied = AllRecords(*copy.OpenTable());
        QCOMPARE(copied.size(), original.size());
        const auto difference = std::mismatch(original.begin(), original.end(), copied.begin());
        if (difference.first != original.end())
            QCOMPARE(*difference.second, *difference.first);

        const ToolRun again = copy.Run({"export", "--csv", "again.csv"});
        QVERIFY2(again.ExitCode == 0, qPrintable(again.Err));
        const QByteArray first = ReadFile(FBig->Path("all.csv"));
        QVERIFY(first.startsWith(kHeader));
        QVERIFY(first == ReadFile(copy.Path("again.csv")));
    }

    // On a terminal the export of many records shows its bar, ending full.
    void progressBarOnATerminal() {
        const TerminalRun run = RunOnTerminal(*FBig, {"export", "--csv", "tty.csv"});
        const QByteArray& output = run.Output;
        QVERIFY2(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0, output.constData());
        QVERIFY2(output.contains("\rExporting tty.csv [") && output.contains("##] 100%"), output.constData());
        QVERIFY2(output.contains("Exported 100000 records"), output.constData());
        QVERIFY(ReadFile(FBig->Path("tty.csv")) == ReadFile(FBig->Path("all.csv")));
    }

    // Our header, then every record in website order (NULL first, binary order, ties by Code),
    // quoted only where CSV needs it, UTF-8 as stored.
    void writesEveryFieldInWebsiteOrder() {
        ToolHome home;
        QVERIFY(home.InitTable());
        InsertAll(*home.OpenTable(), {MakeRecord(2, "beta", "b", "é"),
                                      MakeRecord(1, "Alpha", "al", "pw,1", "a \"quoted\"\r\nmemo"),
                                      MakeRecord(3, std::nullopt, std::nullopt, std::nullopt, "only a memo"),
                                      MakeRecord(-5, "Alpha")});
        const ToolRun run = home.Run({"export", "--csv", "few.csv"});
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        QCOMPARE(ReadFile(home.Path("few.csv")), kHeader +
                                                     "3,,,,only a memo\r\n"
                                                     "-5,Alpha,,,\r\n"
                                                     "1,Alpha,al,\"pw,1\",\"a \"\"quoted\"\"\r\nmemo\"\r\n"
                                                     "2,beta,b,é,\r\n");
        const ToolRun empty = [] {
            ToolHome none;
            return none.InitTable() ? none.Run({"export", "--csv", "none.csv"}) : ToolRun{};
        }();
        QVERIFY2(empty.ExitCode == 0 && empty.Out.startsWith("Exported 0 records"), qPrintable(empty.Err));
    }

    // Each refusal: exit code and message, the existing file and the table as they were, and no
    // temporary file left behind.
    void refusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const Refusal nothing{[](const ToolHome&) {}};
        QTest::newRow("existing file") << QStringList{"export", "--csv", "out.csv"} << nothing << 1
                                       << "out.csv already exists; export with --force to replace it.";
        QTest::newRow("the table itself")
            << QStringList{"export", "--csv", "--force", "data/velmoran/Tavik.DB"} << nothing << 1
            << "is the table itself";
        QTest::newRow("missing folder") << QStringList{"export", "--csv", "nowhere/out.csv"} << nothing << 1
                                        << "Could not create a file in the folder of nowhere/out.csv";
        QTest::newRow("wrong password")
            << QStringList{"export", "--csv", "new.csv"} << Refusal{[](const ToolHome& home) {
                   QVERIFY(home.Run({"passwd", "--kdf-cost", "cheapest"}, "new\n").ExitCode == 0);
               }}
            << 1 << "Wrong password";
        QTest::newRow("no format") << QStringList{"export", "new.csv"} << nothing << 2 << "--csv";
        QTest::newRow("no file") << QStringList{"export", "--csv"} << nothing << 2 << "name the file";
    }
    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(Refusal, refusal);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        ToolHome home;
        QVERIFY(home.InitTable());
        InsertAll(*home.OpenTable(), {MakeRecord(1, "Alpha", "a", "pw")});
        vm::engine::test::WriteFileBytes(home.Path("out.csv").toStdString(), "keep");
        refusal.Prepare(home);
        const QByteArray table = vm::engine::test::ReadFileBytes(home.TablePath());

        const ToolRun run = home.Run(args, "guess\n");
        QCOMPARE(run.ExitCode, exitCode);
        QCOMPARE(run.Out, QString());
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
        QCOMPARE(ReadFile(home.Path("out.csv")), QByteArray("keep"));
        QCOMPARE(FilesIn(home.Path("")), QStringList{"out.csv"});
        QVERIFY(vm::engine::test::ReadFileBytes(home.TablePath()) == table);
    }

    // --force replaces an existing file by a private one, whatever the file's mode and the umask.
    void forceReplacesWithAPrivateFile_data() {
        QTest::addColumn<int>("umask");
        QTest::newRow("usual umask") << 022;
        QTest::newRow("umask without the owner's write") << 0277;
    }
    void forceReplacesWithAPrivateFile() {
        QFETCH(int, umask);
        ToolHome home;
        QVERIFY(home.InitTable("secret"));
        InsertAll(*home.OpenTable("secret"), {MakeRecord(1, "Alpha", "a", "pw")});
        vm::engine::test::WriteFileBytes(home.Path("out.csv").toStdString(), "old contents");
        QVERIFY(QFile::setPermissions(home.Path("out.csv"), QFile::ReadOwner | QFile::WriteOwner |
                                                                QFile::ReadGroup | QFile::ReadOther));
        const mode_t saved = ::umask(static_cast<mode_t>(umask));
        const ToolRun run = home.Run({"export", "--csv", "--force", "out.csv"}, "secret\n");
        ::umask(saved);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        QVERIFY2(run.Out.contains("in the clear"), qPrintable(run.Out));
        QCOMPARE(ReadFile(home.Path("out.csv")), kHeader + "1,Alpha,a,pw,\r\n");
        QCOMPARE(FileMode(home.Path("out.csv")), 0600);
        QCOMPARE(FilesIn(home.Path("")), QStringList{"out.csv"});
    }

    void helpWarnsAboutClearPasswords() {
        const ToolRun run = FBig->Run({"export", "--help"});
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(run.Out.contains("passwords in the clear") && run.Out.contains("0600"), qPrintable(run.Out));
    }
};

QTEST_GUILESS_MAIN(TestToolExport)
#include "tst_toolexport.moc"
