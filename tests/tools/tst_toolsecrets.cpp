// Passwords never left behind and never cut without a word, tried through the real velmoran-db: an
// export or password change interrupted by any signal leaves no file holding them; files of the
// wrong kind are refused instead of hanging the tool; a linked table keeps its link, owner and mode
// through a password change; a folder name cannot mislead the alias file; a password typed while the
// previous one is checked is never echoed. After every test no file but the table holds a password.

#include "ToolHome.h"
#include "ToolTerminal.h"

#include "engine/AliasFile.h"
#include "engine/EngineTestSupport.h"
#include "engine/Session.h"
#include "support/OpenFiles.h"

#include "powercut/ForgetFs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace tools::test;
using vm::engine::Record;
using vm::engine::test::MakeRecord;

namespace {

// Enough records that an export or a password change is still running when the signal comes.
constexpr int kManyRecords = 200000;
const std::string kTablePassword = "Table-Pass-Qz81";
const std::string kNewPassword = "New-Table-Pass-Wx47";
// Every record password holds this marker, so one search finds any of them.
const QByteArray kRecordMarker = "Sekr1t-";

QList<QByteArray> KnownSecrets() {
    return {kRecordMarker, QByteArray::fromStdString(kTablePassword), QByteArray::fromStdString(kNewPassword)};
}

std::vector<Record> ManyRecords() {
    std::vector<Record> records;
    records.reserve(kManyRecords);
    for (int i = 0; i < kManyRecords; ++i)
        records.push_back(MakeRecord(i, "site" + std::to_string(i), "user" + std::to_string(i),
                                     kRecordMarker.toStdString() + std::to_string(i)));
    return records;
}

QByteArray Line(const std::string& text) {
    return QByteArray::fromStdString(text + "\n");
}

// Names in a folder, hidden ones included.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The signals that end a process by default and that it can catch, as a table's rows, with SIGKILL,
// which it cannot.
struct NamedSignal {
    const char* Name;
    int Number;
};
constexpr NamedSignal kEndingSignals[] = {
    {"SIGINT", SIGINT},   {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},   {"SIGQUIT", SIGQUIT},
    {"SIGABRT", SIGABRT}, {"SIGSEGV", SIGSEGV}, {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2},
    {"SIGALRM", SIGALRM}, {"SIGPIPE", SIGPIPE}, {"SIGRTMIN", 0 /* SIGRTMIN, not a constant */},
    {"SIGKILL", SIGKILL},
};

int Number(const NamedSignal& signal) {
    return signal.Number != 0 ? signal.Number : SIGRTMIN;
}

bool AnyStartsWith(const QStringList& names, const QString& prefix) {
    return std::any_of(names.begin(), names.end(), [&](const QString& name) { return name.startsWith(prefix); });
}

// The table file may hold passwords only when it is unprotected; its lock file never does.
void ExpectNoSecretLeftBehind(const ToolHome& home, const QStringList& allowed = {"Tavik.DB"}) {
    const QStringList leaks = FilesHolding(home.Path(""), KnownSecrets(), allowed);
    QVERIFY2(leaks.isEmpty(), qPrintable("a password lies in: " + leaks.join(", ")));
}

// Waits until `ready` holds or the process ends; true when `ready` held while it still ran.
bool WaitWhileRunning(QProcess& process, const std::function<bool()>& ready, int timeoutMs = 120000) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (process.state() != QProcess::Running)
            return false;
        if (ready())
            return process.state() == QProcess::Running;
        QThread::usleep(500);
        process.waitForReadyRead(0);
    }
    return false;
}

// True when the process has a file open in `folder` (an unnamed one shows as "folder/#123 (deleted)").
bool HasFileOpenIn(qint64 pid, const QString& folder) {
    const QStringList files = FilesOpenBy(pid);
    return std::any_of(files.begin(), files.end(), [&](const QString& file) { return file.startsWith(folder + "/"); });
}

void MakeFifo(const QString& path) {
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
}

void MakeSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(static_cast<std::size_t>(name.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    ::close(fd); // the socket file stays
}

// Puts something other than a regular file at `path`.
void PlantKind(const QString& path, const QString& kind) {
    QFile::remove(path);
    if (kind == "FIFO")
        MakeFifo(path);
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(path));
    else if (kind == "socket")
        MakeSocket(path);
    else if (kind == "dangling link")
        QVERIFY(QFile::link(path + ".nowhere", path));
    else if (kind == "link to a file")
        QVERIFY(QFile::link(QFileInfo(path).absolutePath() + "/elsewhere", path) &&
                QFile(QFileInfo(path).absolutePath() + "/elsewhere").open(QIODevice::WriteOnly));
}

struct FileStatus {
    bool Exists = false;
    bool IsLink = false;
    uid_t Owner = 0;
    gid_t Group = 0;
    int Mode = 0;
};

FileStatus StatusOf(const QString& path, bool follow) {
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if ((follow ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) != 0)
        return {};
    return {true, S_ISLNK(info.st_mode), info.st_uid, info.st_gid, static_cast<int>(info.st_mode & 07777)};
}

QString ProcessState(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("State:"))
            return QString::fromLatin1(line);
    return {};
}

// A file of /proc as a user other than the tool's sees it: run as root, the reader is nobody
// (65534); otherwise it is this user, which sees what every user sees of a process's command
// line, since /proc/PID/cmdline is readable by all.
QByteArray ReadAsAnotherUser(const QString& file) {
    QProcess cat;
    if (::geteuid() == 0)
        cat.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(126);
        });
    cat.start("/bin/cat", {file});
    if (!cat.waitForFinished(10000) || cat.exitStatus() != QProcess::NormalExit || cat.exitCode() != 0)
        return {};
    return cat.readAllStandardOutput();
}

struct TerminalSession {
    QByteArray Output;
    bool EchoSeenOn = false;
    int Status = -1;
};

// Runs `velmoran-db check` on a pseudo-terminal: answers the first prompt with a wrong password,
// types ahead while it is being checked, then answers the second prompt with the right one.
// Watches the terminal's echo flag the whole time.
TerminalSession WrongThenRightOnTerminal(const ToolHome& home, const QByteArray& typedAhead) {
    ToolTerminal terminal(home, {QStringLiteral("check")});
    TerminalSession session;
    if (!terminal.Started())
        return session;
    int prompts = 0;
    bool waitingForCheck = false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 120000) {
        if (prompts > 0 && prompts < 2 && terminal.Echoing() && terminal.Output().count("Password for") == prompts)
            session.EchoSeenOn = true;
        if (!terminal.Read(1))
            break; // the tool exited and closed the terminal
        const int shown = static_cast<int>(terminal.Output().count("Password for"));
        if (shown > prompts) {
            prompts = shown;
            if (prompts == 1) {
                terminal.Type("wrong-one\n");
                // Typed while the wrong password is being checked.
                QThread::msleep(20);
                terminal.Type(typedAhead);
                waitingForCheck = true;
            } else if (prompts == 2 && waitingForCheck) {
                terminal.Type(Line(kTablePassword));
                waitingForCheck = false;
            }
        }
    }
    session.Output = terminal.Output();
    terminal.Finish(0);
    session.Status = terminal.Status();
    return session;
}

struct InterruptedPrompt {
    bool PromptShown = false;
    bool EchoOffAtPrompt = false;
    bool EchoOnAfter = false;
    int Status = -1;
};

// Runs `velmoran-db ARGS` on a pseudo-terminal, types each answer of `answered` at its prompt, waits
// for `prompt`, then ends it with `keys` typed (Ctrl-C, Ctrl-\) or, when `keys` is empty, with
// `signal` sent. The terminal's echo flag is read through a descriptor of the terminal kept open
// here, so it is still there once the tool is gone.
InterruptedPrompt InterruptAtPrompt(const ToolHome& home, const QStringList& args,
                                    const QList<QPair<QByteArray, QByteArray>>& answered, const QByteArray& prompt,
                                    const QByteArray& keys, int signal) {
    ToolTerminal terminal(home, args);
    InterruptedPrompt result;
    if (!terminal.Started())
        return result;
    terminal.KeepOpen();
    QElapsedTimer timer;
    timer.start();
    bool sent = false;
    qsizetype answers = 0;
    // The test's own descriptor of the terminal keeps it open after the tool ends, so the end is
    // seen by waiting for the tool, not by reading.
    while (timer.elapsed() < 60000 && !(sent && terminal.Ended()) && terminal.Read(10)) {
        for (qsizetype i = answers; i < answered.size() && terminal.Output().contains(answered[i].first); i = ++answers)
            terminal.Type(answered[i].second);
        if (!sent && answers == answered.size() && terminal.Output().contains(prompt)) {
            result.PromptShown = true;
            result.EchoOffAtPrompt = !terminal.Echoing();
            if (keys.isEmpty())
                ::kill(terminal.Pid(), signal);
            else
                terminal.Type(keys);
            sent = true;
        }
    }
    terminal.Finish(0);
    result.Status = terminal.Status();
    result.EchoOnAfter = terminal.Echoing();
    return result;
}

} // namespace

class TestToolSecrets : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ToolHome> FMany; // kManyRecords records, protected at the cheapest cost
    QByteArray FManyTable;
    // A folder of FMany's home on a file system without unnamed files (FUSE), where an export
    // has to write a named temporary. Unmounted before the home goes.
    std::unique_ptr<powercut::ForgetFs> FNameless;

    // A home whose table is a copy of the big protected one.
    std::unique_ptr<ToolHome> CopyOfMany() {
        auto home = std::make_unique<ToolHome>();
        if (!home->InitTable(kTablePassword))
            return nullptr;
        QFile table(QString::fromStdString(home->TablePath().string()));
        if (!table.open(QIODevice::WriteOnly | QIODevice::Truncate) || table.write(FManyTable) != FManyTable.size())
            return nullptr;
        return home;
    }

private slots:
    void initTestCase() {
        FMany = std::make_unique<ToolHome>();
        QVERIFY(FMany->InitTable(kTablePassword));
        InsertAll(*FMany->OpenTable(kTablePassword), ManyRecords());
        FManyTable = vm::engine::test::ReadFileBytes(FMany->TablePath());
        QVERIFY(!FManyTable.isEmpty());
        QVERIFY(!FManyTable.contains(kRecordMarker));
        QVERIFY(QDir().mkpath(FMany->Path("nameless")));
        FNameless = std::make_unique<powercut::ForgetFs>(FMany->Path("nameless"));
        QVERIFY2(FNameless->Mounted(), qPrintable(FNameless->Diagnostics()));
    }
    void cleanupTestCase() { FNameless.reset(); }

    // An export stopped by any signal or by the file-size limit leaves no file at all: the rows it
    // had written never had a name. Where the file system has no unnamed files the rows go to a
    // named temporary, which every signal that can be caught removes before the export ends by it;
    // the one SIGKILL leaves is removed by the next export to the same file.
    void interruptedExportLeavesNothing_data() {
        QTest::addColumn<int>("signal"); // 0: the file-size limit
        QTest::addColumn<bool>("nameless");
        for (const bool nameless : {false, true}) {
            for (const NamedSignal& signal : kEndingSignals)
                QTest::addRow("%s, %s", signal.Name, nameless ? "no unnamed files" : "unnamed files")
                    << Number(signal) << nameless;
            QTest::addRow("file-size limit, %s", nameless ? "no unnamed files" : "unnamed files") << 0 << nameless;
        }
    }
    void interruptedExportLeavesNothing() {
        QFETCH(int, signal);
        QFETCH(bool, nameless);
        const QString out = FMany->Path(nameless ? "nameless/out" : "out");
        QVERIFY(QDir().mkpath(out));
        const QStringList before = Entries(out);
        const auto fileSizeLimit = [] {
            const rlimit small{1 << 16, 1 << 16};
            ::setrlimit(RLIMIT_FSIZE, &small);
        };
        const std::unique_ptr<QProcess> export_ =
            FMany->Start({"export", "--csv", out + "/records.csv"}, signal == 0 ? fileSizeLimit : std::function<void()>());
        QVERIFY(export_->waitForStarted());
        export_->write(Line(kTablePassword));
        if (signal != 0) {
            // Past the key and into the rows: the export holds an open file in the folder, named
            // where the file system has no unnamed files.
            const bool writing = WaitWhileRunning(*export_, [&] {
                return HasFileOpenIn(export_->processId(), out) &&
                       (!nameless || AnyStartsWith(Entries(out), ".records.csv."));
            });
            if (!writing)
                qWarning("%s", export_->readAllStandardError().constData());
            QVERIFY2(writing, "the export ended before it could be interrupted");
            QThread::msleep(50);
            QVERIFY(::kill(static_cast<pid_t>(export_->processId()), signal) == 0);
        }
        QVERIFY(export_->waitForFinished(120000));
        // Past the file-size limit the tool is ended by SIGXFSZ, or, where that signal is ignored,
        // its write fails and it says so. Any other signal ends it as that signal does by default.
        if (export_->exitStatus() == QProcess::NormalExit) {
            QCOMPARE(signal, 0);
            QCOMPARE(export_->exitCode(), 1);
            const QByteArray err = export_->readAllStandardError();
            QVERIFY2(err.contains("File too large"), err.constData());
        }
        if (signal == SIGKILL && nameless) {
            // Nothing can answer SIGKILL: the temporary stays until the next export to the file.
            QVERIFY2(AnyStartsWith(Entries(out), ".records.csv."), qPrintable(Entries(out).join(", ")));
            const ToolRun again = FMany->Run({"export", "--csv", out + "/records.csv"}, Line(kTablePassword));
            QVERIFY2(again.ExitCode == 0, qPrintable(again.Err));
            QCOMPARE(Entries(out), QStringList(before) << "records.csv");
            QVERIFY(QFile::remove(out + "/records.csv"));
        }
        QCOMPARE(Entries(out), before);
        ExpectNoSecretLeftBehind(*FMany);
    }

    // A password change stopped by any signal it can catch removes its working copy at once; after
    // SIGKILL the next open of the table removes it. Either way the table opens with its old password and
    // nothing beside it holds a record's password, also when the new table was to be unprotected.
    void interruptedPasswordChangeLeavesNothing_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("protectedCopy");
        for (const bool protectedCopy : {true, false})
            for (const NamedSignal& signal : kEndingSignals)
                QTest::addRow("%s, %s", signal.Name, protectedCopy ? "new password" : "no password")
                    << Number(signal) << protectedCopy;
    }
    void interruptedPasswordChangeLeavesNothing() {
        QFETCH(int, signal);
        QFETCH(bool, protectedCopy);
        const std::unique_ptr<ToolHome> home = CopyOfMany();
        QVERIFY(home);
        const QString folder = QString::fromStdString(home->TablePath().parent_path().string());
        QStringList args{"passwd", "--kdf-cost", "cheapest"};
        if (!protectedCopy)
            args << "--no-password";
        const std::unique_ptr<QProcess> passwd = home->Start(args);
        QVERIFY(passwd->waitForStarted());
        passwd->write(Line(kTablePassword) + (protectedCopy ? Line(kNewPassword) : QByteArray()));
        const bool copying = WaitWhileRunning(*passwd, [&] { return AnyStartsWith(Entries(folder), "Tavik.DB.rekey-"); });
        QVERIFY2(copying, "the password change ended before it could be interrupted");
        QThread::msleep(30);
        QVERIFY(::kill(static_cast<pid_t>(passwd->processId()), signal) == 0);
        QVERIFY(passwd->waitForFinished(120000));
        QCOMPARE(passwd->exitStatus(), QProcess::CrashExit);
        if (signal != SIGKILL)
            QVERIFY2(!AnyStartsWith(Entries(folder), "Tavik.DB.rekey-"), qPrintable(Entries(folder).join(", ")));

        const ToolRun check = home->Run({"check"}, Line(kTablePassword));
        QVERIFY2(check.ExitCode == 0, qPrintable(check.Err));
        QVERIFY2(check.Out.contains(QString::number(kManyRecords)), qPrintable(check.Out));
        QCOMPARE(Entries(folder), QStringList({"Tavik.DB", "Tavik.DB.lck"}));
        ExpectNoSecretLeftBehind(*home);

        // A later password change still works and leaves nothing either.
        const ToolRun again = home->Run({"passwd", "--kdf-cost", "cheapest"}, Line(kTablePassword) + Line(kNewPassword));
        QVERIFY2(again.ExitCode == 0, qPrintable(again.Err));
        QCOMPARE(Entries(folder), QStringList({"Tavik.DB", "Tavik.DB.lck"}));
    }

    // A working copy that SIGKILL or a power cut left (a new table not yet linked in, a backup or a
    // password change not yet renamed, and the journal beside one) is removed by the next command
    // that writes the same kind of copy for the same file; files that only look alike stay.
    void staleWorkingCopiesAreRemoved_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("target"); // relative to the home; the copies lie beside it
        QTest::addColumn<QString>("infix");
        QTest::addColumn<bool>("initFirst");
        QTest::newRow("init") << QStringList{"init", "--kdf-cost", "cheapest"} << "data/velmoran/Tavik.DB"
                              << ".new-" << false;
        QTest::newRow("backup") << QStringList{"backup", "copy.DB"} << "copy.DB" << ".backup-" << true;
        QTest::newRow("passwd") << QStringList{"passwd", "--kdf-cost", "cheapest"} << "data/velmoran/Tavik.DB"
                                << ".rekey-" << true;
    }
    void staleWorkingCopiesAreRemoved() {
        QFETCH(QStringList, args);
        QFETCH(QString, target);
        QFETCH(QString, infix);
        QFETCH(bool, initFirst);
        ToolHome home;
        if (initFirst)
            QVERIFY(home.InitTable(kTablePassword));
        const QString base = home.Path(target);
        QVERIFY(QDir().mkpath(QFileInfo(base).path()));
        const QByteArray secret = kRecordMarker + "stale";
        const QStringList stale{base + infix + "AbCdEfGhIjKl", base + infix + "AbCdEfGhIjKl-journal"};
        // A user's own dated copy beside the ones above, and a link with a working copy's name.
        const QStringList alike{base + infix + "notes.txt", base + infix + "AbCdEfGhIjKl.bak", base + infix + "201224",
                                base + infix + "ZzYyXxWwVvUu"};
        for (const QString& path : stale + alike.mid(0, 3)) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(secret);
        }
        // A link with a working copy's name is not ours to remove, nor is what it names.
        QVERIFY(QFile::link(alike[0], alike[3]));

        QByteArray input = Line(kTablePassword);
        if (args.first() == "passwd")
            input += Line(kNewPassword);
        const ToolRun run = home.Run(args, input);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        for (const QString& path : stale)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        for (const QString& path : alike)
            QVERIFY2(QFileInfo(path).isSymLink() || QFileInfo::exists(path), qPrintable(path));
        QVERIFY(QFileInfo(alike[3]).isSymLink());
    }

    // Something other than a regular file where the tool expects one is refused at once, by name;
    // it never waits on a FIFO for ever (but a FIFO given as a CSV file to import, which is read).
    void wrongKindsOfFileAreRefused_data() {
        QTest::addColumn<QString>("where"); // which file is replaced
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QStringList check{"check"};
        for (const QString kind : {"FIFO", "folder", "socket"}) {
            QTest::addRow("table: %s", qPrintable(kind)) << "table" << kind << check << "is a " + kind + ", not a table file";
            QTest::addRow("alias file: %s", qPrintable(kind))
                << "alias" << kind << check << "is a " + kind + ", not an alias file";
            QTest::addRow("lock file: %s", qPrintable(kind))
                << "lock" << kind << check << "is a " + kind + ", not a lock file";
            // A FIFO named as a CSV file to import is read, as the user asked (tst_tools_import).
            if (kind != "FIFO")
                QTest::addRow("CSV import: %s", qPrintable(kind))
                    << "import" << kind << QStringList{"import", "--csv", "in.csv"}
                    << "is a " + kind + ", not a file to import";
            QTest::addRow("Paradox import: %s", qPrintable(kind))
                << "import" << kind << QStringList{"import", "in.csv"} << "is a " + kind + ", not a file to import";
            QTest::addRow("export target: %s", qPrintable(kind))
                << "export" << kind << QStringList{"export", "--csv", "--force", "in.csv"}
                << "is a " + kind + ", not a regular file";
        }
        QTest::newRow("table: dangling link") << "table" << "dangling link" << check << "does not exist";
        QTest::newRow("lock file: dangling link") << "lock" << "dangling link" << check << "is a symbolic link, not a lock file";
        QTest::newRow("lock file: link to a file") << "lock" << "link to a file" << check << "is a symbolic link, not a lock file";
        QTest::newRow("CSV import: dangling link")
            << "import" << "dangling link" << QStringList{"import", "--csv", "in.csv"} << "cannot open";
        QTest::newRow("export target: dangling link")
            << "export" << "dangling link" << QStringList{"export", "--csv", "in.csv"} << "already exists";
    }
    void wrongKindsOfFileAreRefused() {
        QFETCH(QString, where);
        QFETCH(QString, kind);
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        ToolHome home;
        QVERIFY(home.InitTable());
        const QString path = where == "table"   ? QString::fromStdString(home.TablePath().string())
                             : where == "alias" ? home.ConfigHome() + "/velmoran/aliases.conf"
                             : where == "lock"  ? QString::fromStdString(home.TablePath().string()) + ".lck"
                                                : home.Path("in.csv");
        QFile::remove(path);
        PlantKind(path, kind);
        QElapsedTimer timer;
        timer.start();
        const ToolRun run = home.Run(args);
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
        QVERIFY2(timer.elapsed() < 60000, "the tool waited on the file");
        // Refused, not removed or replaced.
        QVERIFY(StatusOf(path, false).Exists);
    }

    // A table kept as a link (into a synced folder, say) stays a link; the file it names gets the new
    // password and keeps its owner, group and mode.
    void passwordChangeThroughALink() {
        ToolHome home;
        QVERIFY(home.InitTable(kTablePassword));
        InsertAll(*home.OpenTable(kTablePassword), {MakeRecord(1, "site", "user", kRecordMarker.toStdString() + "1")});
        const QString link = QString::fromStdString(home.TablePath().string());
        const QString kept = home.Path("synced/Tavik.DB");
        QVERIFY(QDir().mkpath(home.Path("synced")));
        QVERIFY(QFile::rename(link, kept));
        QVERIFY(QFile::link(kept, link));
        QVERIFY(::chmod(QFile::encodeName(kept).constData(), 0640) == 0);
        const bool root = ::geteuid() == 0;
        // Run by root on another user's table, the table must stay that user's.
        if (root)
            QVERIFY(::chown(QFile::encodeName(kept).constData(), 65534, 65534) == 0);
        const FileStatus before = StatusOf(kept, false);

        const ToolRun run = home.Run({"passwd", "--kdf-cost", "cheapest"}, Line(kTablePassword) + Line(kNewPassword));
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));

        QVERIFY(StatusOf(link, false).IsLink);
        QCOMPARE(QFile::symLinkTarget(link), kept);
        const FileStatus after = StatusOf(kept, false);
        QCOMPARE(after.Mode, 0640);
        QCOMPARE(after.Owner, before.Owner);
        QCOMPARE(after.Group, before.Group);
        QCOMPARE(Entries(home.Path("synced")).join(", "), QString("Tavik.DB"));
        const auto table = vm::engine::Table::Open(kept.toStdString(), vm::engine::test::Answer(kNewPassword));
        QCOMPARE(table->RecordCount(), 1);
        ExpectNoSecretLeftBehind(home);
    }

    // A folder name the alias file cannot hold on one line is refused before anything is created;
    // one with blanks or quotes at its ends comes back exactly.
    void aliasFolderNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("line feed and a section") << "tables\n[Tavik]" << false;
        QTest::newRow("carriage return") << "tables\r" << false;
        QTest::newRow("tab") << "tab\there" << false;
        QTest::newRow("escape") << "esc\x1b" << false;
        QTest::newRow("delete") << "del\x7f" << false;
        QTest::newRow("C1 next line U+0085") << QString::fromUtf16(u"next\u0085line") << false;
        QTest::newRow("C1 control U+0080") << QString::fromUtf16(u"c1\u0080") << false;
        QTest::newRow("C1 control U+009F") << QString::fromUtf16(u"c1\u009f") << false;
        QTest::newRow("line separator U+2028") << QString::fromUtf16(u"line\u2028sep") << false;
        QTest::newRow("paragraph separator U+2029") << QString::fromUtf16(u"para\u2029sep") << false;
        QTest::newRow("no-break space U+00A0, just past C1") << QString::fromUtf16(u"nbsp\u00a0") << true;
        QTest::newRow("letters beyond ASCII") << QString::fromUtf16(u"Céline Ωmega \u2027") << true;
        QTest::newRow("trailing blank") << "tables " << true;
        QTest::newRow("leading blank") << " tables" << true;
        QTest::newRow("section-like text") << "[Tavik]" << true;
        QTest::newRow("quotes at both ends") << "\"quoted\"" << true;
        QTest::newRow("comment-like text") << "#;tables" << true;
    }
    void aliasFolderNames() {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        ToolHome home;
        const QString dir = home.Path("x/" + name);
        const ToolRun init = home.Run({"init", "--no-password", "--dir", dir});
        const QString conf = home.ConfigHome() + "/velmoran/aliases.conf";
        if (!accepted) {
            QCOMPARE(init.ExitCode, 1);
            QVERIFY2(init.Err.contains("control character"), qPrintable(init.Err));
            QVERIFY(!QFile::exists(conf));
            QVERIFY(!QFileInfo::exists(dir));
            return;
        }
        QVERIFY2(init.ExitCode == 0, qPrintable(init.Err));
        const auto aliases = vm::engine::ReadAliasFile(conf.toStdString());
        QCOMPARE(QString::fromStdString(aliases.at("Tavik").string()), dir);
        const ToolRun check = home.Run({"check"});
        QVERIFY2(check.ExitCode == 0, qPrintable(check.Err));
        QVERIFY2(check.Out.contains(dir + "/Tavik.DB"), qPrintable(check.Out));
    }

    // A signal that ends the tool at a password prompt leaves the terminal echoing again, and the
    // tool still ends by that signal, as the shell expects.
    void interruptedPromptRestoresEcho_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("prompt");
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<int>("signal");
        const QStringList check{"check"};
        const QStringList init{"init", "--kdf-cost", "cheapest"};
        QTest::newRow("Ctrl-C at the table's password") << check << QByteArray("Password for") << QByteArray("\x03") << SIGINT;
        QTest::newRow("Ctrl-\\ at the table's password") << check << QByteArray("Password for") << QByteArray("\x1c") << SIGQUIT;
        QTest::newRow("SIGTERM at the table's password") << check << QByteArray("Password for") << QByteArray() << SIGTERM;
        QTest::newRow("SIGHUP at the table's password") << check << QByteArray("Password for") << QByteArray() << SIGHUP;
        QTest::newRow("Ctrl-C at a new password") << init << QByteArray("New password:") << QByteArray("\x03") << SIGINT;
        QTest::newRow("Ctrl-C at the repeated new password")
            << init << QByteArray("Repeat the new password:") << QByteArray("\x03") << SIGINT;
    }
    void interruptedPromptRestoresEcho() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, prompt);
        QFETCH(QByteArray, keys);
        QFETCH(int, signal);
        ToolHome home;
        if (args.first() == "check")
            QVERIFY(home.InitTable(kTablePassword));
        // The repeated password is asked once the first is answered.
        const QList<QPair<QByteArray, QByteArray>> answered =
            prompt.startsWith("Repeat") ? QList<QPair<QByteArray, QByteArray>>{{"New password:", Line(kNewPassword)}}
                                        : QList<QPair<QByteArray, QByteArray>>{};
        const InterruptedPrompt run = InterruptAtPrompt(home, args, answered, prompt, keys, signal);
        QVERIFY2(run.PromptShown, "the prompt never showed");
        QVERIFY(run.EchoOffAtPrompt);
        QVERIFY2(WIFSIGNALED(run.Status) && WTERMSIG(run.Status) == signal, qPrintable(QString::number(run.Status)));
        QVERIFY(run.EchoOnAfter);
    }

    // While add waits for the table's password, its command line, which every user can read, holds
    // no password; one given there is refused before the tool waits for anything.
    void commandLineHoldsNoPassword_data() {
        QTest::addColumn<QStringList>("passwordArgs");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("--password-stdin") << QStringList{"--password-stdin"} << 0;
        QTest::newRow("--password VALUE") << QStringList{"--password", QString::fromLatin1(kRecordMarker) + "cmdline"} << 2;
    }
    void commandLineHoldsNoPassword() {
        QFETCH(QStringList, passwordArgs);
        QFETCH(int, exitCode);
        ToolHome home;
        QVERIFY(home.InitTable(kTablePassword));
        const QByteArray recordPassword = kRecordMarker + "cmdline";
        const std::unique_ptr<QProcess> add = home.Start(QStringList{"add", "--website", "cmdline.site"} + passwordArgs);
        QVERIFY(add->waitForStarted());
        const qint64 pid = add->processId();
        // The lock file is opened just before the password is asked; then the tool sleeps in its read.
        const QString lockFile = QString::fromStdString(home.TablePath().string()) + ".lck";
        const bool waiting = WaitWhileRunning(*add, [&] {
            return FilesOpenBy(pid).contains(lockFile) && ProcessState(pid).contains("sleeping");
        }, 30000);
        if (waiting) {
            const QByteArray cmdline = ReadAsAnotherUser(QString("/proc/%1/cmdline").arg(pid));
            QVERIFY2(cmdline.contains("cmdline.site"), cmdline.constData()); // the reader does see the arguments
            QVERIFY2(!cmdline.contains(kRecordMarker), QByteArray(cmdline).replace('\0', ' ').constData());
            add->write(Line(kTablePassword) + recordPassword + "\n");
        }
        QCOMPARE(waiting, exitCode == 0);
        add->closeWriteChannel();
        QVERIFY(add->state() == QProcess::NotRunning || add->waitForFinished(60000));
        QVERIFY2(add->exitCode() == exitCode, add->readAllStandardError().constData());
        const auto table = home.OpenTable(kTablePassword);
        const std::optional<Record> stored = table->Locate(1);
        QCOMPARE(stored.has_value(), exitCode == 0);
        if (stored)
            QCOMPARE(stored->Password, std::optional(recordPassword.toStdString()));
        ExpectNoSecretLeftBehind(home);
    }

    // On a terminal echo stays off through the whole prompt sequence, also while a wrong answer is
    // checked, and what was typed meanwhile is dropped rather than taken as the next answer.
    void terminalNeverEchoesAPassword() {
        ToolHome home;
        QVERIFY(QDir().mkpath(home.DataHome() + "/velmoran"));
        vm::engine::Table::Create(home.TablePath(), kTablePassword, vm::engine::KdfCost::Default());
        vm::engine::Session::Start((home.ConfigHome() + "/velmoran/aliases.conf").toStdString())
            .DefineAlias("Tavik", home.TablePath().parent_path());
        const QByteArray typedAhead = "typed-ahead\n";
        const TerminalSession session = WrongThenRightOnTerminal(home, typedAhead);
        QVERIFY2(WIFEXITED(session.Status) && WEXITSTATUS(session.Status) == 0, session.Output.constData());
        QVERIFY2(!session.EchoSeenOn, session.Output.constData());
        QVERIFY2(!session.Output.contains("wrong-one"), session.Output.constData());
        QVERIFY2(!session.Output.contains("typed-ahead"), session.Output.constData());
        QVERIFY2(!session.Output.contains(QByteArray::fromStdString(kTablePassword)), session.Output.constData());
        QCOMPARE(session.Output.count("Password for"), 2);
        QVERIFY2(session.Output.contains("Wrong password."), session.Output.constData());
    }
};

QTEST_GUILESS_MAIN(TestToolSecrets)
#include "tst_toolsecrets.moc"
