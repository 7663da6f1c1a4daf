// The programs keep their secrets inside the process: no core file, and no other process of the
// same user can read their memory or environment. Run as root, the programs and the reader run as
// an unprivileged user, since root may read any process; the programs are copied where that user
// can reach them.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kUnprivileged = 65534;

bool Root() {
    return ::geteuid() == 0;
}

// Drops root in the child before it starts the program.
void BecomeUnprivileged() {
    if (Root() && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivileged) != 0 || ::setuid(kUnprivileged) != 0))
        ::_exit(126);
}

QString StatusLine(qint64 pid, const QString& key) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key.toLatin1()))
            return QString::fromLatin1(line);
    return {};
}

// Waits until the program sleeps (in its password read or its error box) and has been up a moment.
bool WaitUntilWaiting(QProcess& process) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000 && process.state() == QProcess::Running) {
        if (timer.elapsed() > 1500 && StatusLine(process.processId(), "State:").contains("(sleeping)"))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// The programs where the unprivileged user can start them: the build tree may lie under a folder
// only its owner can enter (a clone in a private temporary folder, under /root), so a copy goes to
// a folder of its own in the system's temporary folder, readable by all.
class ReachablePrograms {
public:
    // `program` itself when no user switch happens, else its copy; empty when it cannot be made.
    QString Reachable(const QString& program) {
        if (!Root())
            return program;
        if (!FDir.isValid() || !QFile::setPermissions(FDir.path(), kReadableByAll))
            return {};
        const QString copy = FDir.filePath(QFileInfo(program).fileName());
        if (!QFile::exists(copy) && (!QFile::copy(program, copy) || !QFile::setPermissions(copy, kReadableByAll)))
            return {};
        return copy;
    }

private:
    static constexpr QFileDevice::Permissions kReadableByAll =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
        QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    QTemporaryDir FDir{QDir::tempPath() + "/velmoran-protection-XXXXXX"};
};

// Exit code of `cat FILE` run as the same user as the program.
int ReadAsSameUser(const QString& file) {
    QProcess cat;
    cat.setChildProcessModifier(BecomeUnprivileged);
    cat.start("/bin/cat", {file});
    if (!cat.waitForFinished(10000))
        return -1;
    return cat.exitStatus() == QProcess::NormalExit ? cat.exitCode() : -1;
}

} // namespace

class TestProcessProtection : public QObject {
    Q_OBJECT

private:
    ReachablePrograms FPrograms;

private slots:
    void secretsStayInTheProcess_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        // Waits for the new password on standard input.
        QTest::newRow("velmoran-db") << qEnvironmentVariable("VELMORAN_DB") << QStringList{"init"};
        // Without an alias it shows the error box and waits for it to be answered.
        QTest::newRow("velmoran") << qEnvironmentVariable("VELMORAN_PROGRAM") << QStringList{};
        // Without an alias it shows the first-use window and waits for the new password.
        QTest::newRow("velmoran-launch") << qEnvironmentVariable("VELMORAN_LAUNCHER") << QStringList{};
    }
    void secretsStayInTheProcess() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QVERIFY2(QFile::exists(program), qPrintable(program));
        program = FPrograms.Reachable(program);
        QVERIFY2(!program.isEmpty(), "no copy of the program where the unprivileged user can reach it");
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QVERIFY(QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                       QFileDevice::WriteOther | QFileDevice::ExeOther));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PROTECTION_TEST_MARKER", "visible-only-to-the-process");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path());
        process.setChildProcessModifier(BecomeUnprivileged);
        process.start(program, args);
        QVERIFY(process.waitForStarted());
        const auto stop = qScopeGuard([&] {
            process.kill();
            process.waitForFinished();
        });
        QVERIFY2(WaitUntilWaiting(process), process.readAllStandardError().constData());
        const QString proc = QString("/proc/%1").arg(process.processId());

        QFile limits(proc + "/limits");
        QVERIFY(limits.open(QIODevice::ReadOnly));
        const QByteArray limitText = limits.readAll();
        QRegularExpression core("Max core file size\\s+0\\s+0\\s");
        QVERIFY2(core.match(QString::fromLatin1(limitText)).hasMatch(), limitText.constData());

        if (Root()) {
            QVERIFY(StatusLine(process.processId(), "Uid:").contains(QString::number(kUnprivileged)));
            struct stat info {};
            QVERIFY(::stat(QFile::encodeName(proc + "/environ").constData(), &info) == 0);
            QCOMPARE(info.st_uid, uid_t(0));
        }
        QVERIFY(ReadAsSameUser(proc + "/environ") != 0);
        // The reader itself works: it can read its own kind of file.
        QCOMPARE(ReadAsSameUser("/proc/self/status"), 0);
    }
};

QTEST_GUILESS_MAIN(TestProcessProtection)
#include "tst_processprotection.moc"
