// The forgetting file system itself: what survives a cut is exactly what was flushed (plus, in the
// modes that allow it, parts of what was not), the power stays off until restored, and an armed cut
// fires after the right durable operation. The power-cut harness proves nothing unless this holds.

#include "ForgetFs.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace powercut;

namespace {

// A file's bytes as runs of one letter: "A1000B24", zero bytes as "z"; "-" for an absent file, ""
// for an empty one.
QString Runs(const QByteArray& bytes) {
    QString text;
    for (qsizetype i = 0; i < bytes.size();) {
        qsizetype j = i;
        while (j < bytes.size() && bytes[j] == bytes[i])
            ++j;
        text += (bytes[i] == '\0' ? QChar('z') : QChar(bytes[i])) + QString::number(j - i);
        i = j;
    }
    return text;
}

std::optional<QByteArray> ReadAll(const QString& path) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    char buffer[8192];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    ::close(fd);
    return bytes;
}

// Runs one step of a row's script in `dir`; an empty string when it worked.
//   mkdir D | write F OFFSET LETTER COUNT | dsync-write F OFFSET LETTER COUNT | truncate F SIZE
//   fsync F | fsyncdir D ("." is the row's folder) | rename A B | unlink F | link A B
QString RunStep(const QString& dir, const QString& step) {
    const QStringList w = step.split(QLatin1Char(' '));
    const auto path = [&](int i) { return (dir + QLatin1Char('/') + w[i]).toLocal8Bit(); };
    int rc = 0;
    if (w[0] == QStringLiteral("mkdir")) {
        rc = ::mkdir(path(1).constData(), 0700);
    } else if (w[0] == QStringLiteral("write") || w[0] == QStringLiteral("dsync-write")) {
        const int flags = O_WRONLY | O_CREAT | (w[0] == QStringLiteral("dsync-write") ? O_DSYNC : 0);
        const int fd = ::open(path(1).constData(), flags, 0600);
        const QByteArray bytes(w[4].toInt(), w[3].at(0).toLatin1());
        rc = fd < 0 ? -1 : (::pwrite(fd, bytes.data(), bytes.size(), w[2].toLongLong()) == bytes.size() ? 0 : -1);
        if (fd >= 0)
            ::close(fd);
    } else if (w[0] == QStringLiteral("truncate")) {
        rc = ::truncate(path(1).constData(), w[2].toLongLong());
    } else if (w[0] == QStringLiteral("fsync") || w[0] == QStringLiteral("fsyncdir")) {
        const int fd = ::open(path(1).constData(), O_RDONLY | (w[0] == QStringLiteral("fsyncdir") ? O_DIRECTORY : 0));
        rc = fd < 0 ? -1 : ::fsync(fd);
        if (fd >= 0)
            ::close(fd);
    } else if (w[0] == QStringLiteral("rename")) {
        rc = ::rename(path(1).constData(), path(2).constData());
    } else if (w[0] == QStringLiteral("unlink")) {
        rc = ::unlink(path(1).constData());
    } else if (w[0] == QStringLiteral("link")) {
        rc = ::link(path(1).constData(), path(2).constData());
    } else {
        return QStringLiteral("unknown step '%1'").arg(step);
    }
    return rc == 0 ? QString() : QStringLiteral("'%1': %2").arg(step, QString::fromLocal8Bit(strerror(errno)));
}

// A new folder for one run, made durable before the run starts.
QString FreshFolder(const QString& root, int number) {
    const QString dir = root + QStringLiteral("/run%1").arg(number);
    if (::mkdir(dir.toLocal8Bit().constData(), 0700) != 0)
        return {};
    const int fd = ::open(root.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return synced ? dir : QString();
}

} // namespace

class ForgetFsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cutKeepsWhatWasFlushed_data();
    void cutKeepsWhatWasFlushed();
    void powerStaysOffUntilRestored();
    void armedCutFiresAfterTheNthDurableOperation();
    void armedCutAsTheFlushArrives_data();
    void armedCutAsTheFlushArrives();
    void garbageFillsLostSectors_data();
    void garbageFillsLostSectors();
    void otherProcessesStopAtTheCut_data();
    void otherProcessesStopAtTheCut();

private:
    QTemporaryDir FDir;
    std::unique_ptr<ForgetFs> FFs;
    int FRuns = 0;
};

void ForgetFsTest::initTestCase() {
    QVERIFY(FDir.isValid());
    const QString mount = FDir.filePath(QStringLiteral("mnt"));
    QVERIFY(QDir().mkpath(mount));
    FFs = std::make_unique<ForgetFs>(mount);
    QVERIFY2(FFs->Mounted(), qPrintable(FFs->Diagnostics()));
}

void ForgetFsTest::cleanupTestCase() {
    FFs.reset();
}

void ForgetFsTest::cutKeepsWhatWasFlushed_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<CutMode>("mode");
    QTest::addColumn<QString>("file");
    // The file's bytes after the cut as runs (Runs above), "-" when absent: a pattern over every seed.
    QTest::addColumn<QString>("survivors");
    // At least this many different outcomes over the seeds: the random modes really vary.
    QTest::addColumn<int>("outcomes");

    const QStringList durableA{"write f 0 A 1000", "fsync f", "fsyncdir ."};
    QTest::newRow("new file, nothing flushed") << QStringList{"write f 0 A 1000"} << CutMode::Scatter << "f"
                                               << "-" << 1;
    QTest::newRow("file flushed, its folder not") << QStringList{"write f 0 A 1000", "fsync f"} << CutMode::Torn
                                                  << "f" << "-" << 1;
    QTest::newRow("folder flushed, the file not")
        << QStringList{"write f 0 A 1000", "fsyncdir ."} << CutMode::Clean << "f" << "" << 1;
    QTest::newRow("file and folder flushed") << durableA << CutMode::Clean << "f" << "A1000" << 1;
    QTest::newRow("unflushed overwrite, clean")
        << durableA + QStringList{"write f 0 B 1000"} << CutMode::Clean << "f" << "A1000" << 1;
    QTest::newRow("unflushed overwrite, torn at sectors")
        << durableA + QStringList{"write f 0 B 1000"} << CutMode::Torn << "f" << "A1000|B512A488" << 2;
    QTest::newRow("torn write starting inside a sector")
        << durableA + QStringList{"write f 100 B 900"} << CutMode::Torn << "f" << "A1000|A100B412A488" << 2;
    QTest::newRow("unflushed overwrite, scattered sectors")
        << durableA + QStringList{"write f 0 B 1000"} << CutMode::Scatter << "f"
        << "A1000|B512A488|A512B488|B1000" << 4;
    QTest::newRow("unflushed growth, scattered sectors")
        << durableA + QStringList{"write f 1024 C 512"} << CutMode::Scatter << "f" << "A1000|A1000z24C512" << 2;
    QTest::newRow("flushed overwrite") << durableA + QStringList{"write f 0 B 1000", "fsync f"} << CutMode::Scatter
                                       << "f" << "B1000" << 1;
    QTest::newRow("write through O_DSYNC")
        << durableA + QStringList{"dsync-write f 0 B 600"} << CutMode::Clean << "f" << "B600A400" << 1;
    QTest::newRow("unflushed truncation") << durableA + QStringList{"truncate f 10"} << CutMode::Clean << "f"
                                          << "A1000" << 1;
    QTest::newRow("flushed truncation") << durableA + QStringList{"truncate f 10", "fsync f"} << CutMode::Clean
                                        << "f" << "A10" << 1;
    QTest::newRow("unlink, folder not flushed") << durableA + QStringList{"unlink f"} << CutMode::Namespace << "f"
                                                << "A1000|-" << 2;
    QTest::newRow("unlink, folder flushed") << durableA + QStringList{"unlink f", "fsyncdir ."} << CutMode::Clean
                                            << "f" << "-" << 1;
    const QStringList replace{"write t 0 B 800", "fsync t", "rename t f"};
    QTest::newRow("rename over, folder not flushed") << durableA + replace << CutMode::Clean << "f" << "A1000" << 1;
    QTest::newRow("rename over, folder flushed")
        << durableA + replace + QStringList{"fsyncdir ."} << CutMode::Clean << "f" << "B800" << 1;
    QTest::newRow("rename over, journal order")
        << durableA + replace << CutMode::Namespace << "f" << "A1000|B800" << 2;
    // The mistake the durable-write rule is there for: renamed and folder flushed, data never flushed.
    QTest::newRow("rename of an unflushed file")
        << durableA + QStringList{"write t 0 B 800", "rename t f", "fsyncdir ."} << CutMode::Clean << "f" << ""
        << 1;
    QTest::newRow("temporary stays when its name was journalled")
        << QStringList{"write t 0 B 800", "fsync t", "rename t f"} << CutMode::Namespace << "t" << "B800|-" << 2;
    QTest::newRow("folder made, its parent not flushed")
        << QStringList{"mkdir d", "write d/f 0 A 10", "fsync d/f", "fsyncdir d"} << CutMode::Clean << "d/f" << "-"
        << 1;
    QTest::newRow("folder made and its parent flushed")
        << QStringList{"mkdir d", "write d/f 0 A 10", "fsync d/f", "fsyncdir d", "fsyncdir ."} << CutMode::Clean
        << "d/f" << "A10" << 1;
    QTest::newRow("hard link flushed")
        << durableA + QStringList{"link f g", "unlink f", "fsyncdir ."} << CutMode::Clean << "g" << "A1000" << 1;
}

void ForgetFsTest::cutKeepsWhatWasFlushed() {
    QFETCH(QStringList, steps);
    QFETCH(CutMode, mode);
    QFETCH(QString, file);
    QFETCH(QString, survivors);
    QFETCH(int, outcomes);
    const QRegularExpression allowed(QStringLiteral("^(%1)$").arg(survivors));
    QSet<QString> seen;
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        const QString dir = FreshFolder(FFs->MountPoint(), ++FRuns);
        QVERIFY(!dir.isEmpty());
        for (const QString& step : steps) {
            const QString failed = RunStep(dir, step);
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        QVERIFY(FFs->CutNow(mode, seed));
        QVERIFY(FFs->Restore());
        const std::optional<QByteArray> bytes = ReadAll(dir + QLatin1Char('/') + file);
        const QString outcome = bytes ? Runs(*bytes) : QStringLiteral("-");
        QVERIFY2(allowed.match(outcome).hasMatch(),
                 qPrintable(QStringLiteral("seed %1: %2 holds %3").arg(seed).arg(file, outcome)));
        seen.insert(outcome);
    }
    QVERIFY2(seen.size() >= outcomes,
             qPrintable(QStringLiteral("only %1 seen").arg(QStringList(seen.values()).join(", "))));
}

void ForgetFsTest::powerStaysOffUntilRestored() {
    const QString dir = FreshFolder(FFs->MountPoint(), ++FRuns);
    QVERIFY(!dir.isEmpty());
    const QByteArray file = (dir + QStringLiteral("/f")).toLocal8Bit();
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "abc", 3), ssize_t(3));
    QVERIFY(FFs->CutNow(CutMode::Clean, 1));
    errno = 0;
    QCOMPARE(::write(fd, "d", 1), ssize_t(-1));
    QCOMPARE(errno, EIO);
    struct stat info {};
    QCOMPARE(::stat(dir.toLocal8Bit().constData(), &info), -1);
    QCOMPARE(errno, EIO);
    QVERIFY2(!FFs->CutNow(CutMode::Clean, 1), "a second cut while the power is off");
    QVERIFY2(!FFs->Arm(1, CutMode::Clean, 1), "armed while the power is off");
    QVERIFY(FFs->Restore());
    // The folder was durable, the file's name was not; a handle from before the cut stays dead.
    QCOMPARE(::stat(dir.toLocal8Bit().constData(), &info), 0);
    QCOMPARE(::access(file.constData(), F_OK), -1);
    QCOMPARE(errno, ENOENT);
    QCOMPARE(::write(fd, "d", 1), ssize_t(-1));
    QCOMPARE(errno, EIO);
    ::close(fd);
}

void ForgetFsTest::armedCutFiresAfterTheNthDurableOperation() {
    const QString dir = FreshFolder(FFs->MountPoint(), ++FRuns);
    QVERIFY(!dir.isEmpty());
    QVERIFY(FFs->Arm(3, CutMode::Clean, 7));
    const QStringList steps{"write a 0 A 10", "fsync a", "fsyncdir .", "write b 0 B 10", "fsync b"};
    for (const QString& step : steps)
        QVERIFY2(RunStep(dir, step).isEmpty(), qPrintable(step));
    const std::optional<CutReport> cut = FFs->WaitForCut(5000);
    QVERIFY(cut);
    QCOMPARE(cut->Count, std::uint64_t(3));
    QCOMPARE(cut->Operation, QStringLiteral("fsync /run%1/b").arg(FRuns));
    // The durable operation that cut the power returned; the next one finds it off.
    QVERIFY(!RunStep(dir, QStringLiteral("fsync b")).isEmpty());
    QVERIFY(FFs->Restore());
    QCOMPARE(ReadAll(dir + QStringLiteral("/a")), std::optional<QByteArray>("AAAAAAAAAA"));
    QCOMPARE(ReadAll(dir + QStringLiteral("/b")), std::optional<QByteArray>());
    QCOMPARE(FFs->Count(), std::uint64_t(0));
}

// Armed "arriving", the power goes off as the flush comes in: it fails, and none of what it would
// have made durable is.
void ForgetFsTest::armedCutAsTheFlushArrives_data() {
    QTest::addColumn<bool>("arriving");
    QTest::addColumn<QByteArray>("kept");
    QTest::newRow("after the flush") << false << QByteArray("BBBBBBBBBB");
    QTest::newRow("as it arrives") << true << QByteArray("AAAAAAAAAA");
}

void ForgetFsTest::armedCutAsTheFlushArrives() {
    QFETCH(bool, arriving);
    QFETCH(QByteArray, kept);
    const QString dir = FreshFolder(FFs->MountPoint(), ++FRuns);
    QVERIFY(!dir.isEmpty());
    QVERIFY(FFs->Arm(3, CutMode::Clean, 7, arriving));
    for (const QString step : {"write a 0 A 10", "fsync a", "fsyncdir .", "write a 0 B 10"})
        QVERIFY2(RunStep(dir, step).isEmpty(), qPrintable(step));
    const QString last = RunStep(dir, QStringLiteral("fsync a"));
    QCOMPARE(last.isEmpty(), !arriving);
    const std::optional<CutReport> cut = FFs->WaitForCut(5000);
    QVERIFY(cut);
    QCOMPARE(cut->Count, std::uint64_t(3));
    QCOMPARE(cut->Operation, QStringLiteral("fsync /run%1/a").arg(FRuns));
    QVERIFY(FFs->Restore());
    QCOMPARE(ReadAll(dir + QStringLiteral("/a")), std::optional<QByteArray>(kept));
}

// Each unflushed sector of an overwrite ends whole as it was, whole as written, or random, and all
// three happen: at the sector size set.
void ForgetFsTest::garbageFillsLostSectors_data() {
    QTest::addColumn<int>("sector");
    QTest::newRow("512-byte sectors") << 512;
    QTest::newRow("4,096-byte sectors") << 4096;
}

void ForgetFsTest::garbageFillsLostSectors() {
    QFETCH(int, sector);
    QVERIFY(FFs->SetSector(sector));
    const int size = 4 * sector;
    QSet<QString> fates;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        const QString dir = FreshFolder(FFs->MountPoint(), ++FRuns);
        QVERIFY(!dir.isEmpty());
        for (const QString& step : {QStringLiteral("write f 0 A %1").arg(size), QStringLiteral("fsync f"),
                                    QStringLiteral("fsyncdir ."), QStringLiteral("write f 0 B %1").arg(size)})
            QVERIFY2(RunStep(dir, step).isEmpty(), qPrintable(step));
        QVERIFY(FFs->CutNow(CutMode::Garbage, seed));
        QVERIFY(FFs->Restore());
        const std::optional<QByteArray> bytes = ReadAll(dir + QStringLiteral("/f"));
        QVERIFY(bytes);
        QCOMPARE(bytes->size(), size);
        for (int at = 0; at < size; at += sector) {
            const QByteArray part = bytes->mid(at, sector);
            fates.insert(part == QByteArray(sector, 'A')   ? QStringLiteral("lost")
                         : part == QByteArray(sector, 'B') ? QStringLiteral("written")
                                                           : QStringLiteral("garbage"));
            // A sector is one unit: never part old and part new.
            QVERIFY2(!(part.contains('A') && part.contains('B') && part.count('A') + part.count('B') == sector),
                     qPrintable(QStringLiteral("seed %1: a sector at %2 torn inside").arg(seed).arg(at)));
        }
    }
    QVERIFY(FFs->SetSector(512));
    QCOMPARE(fates.size(), 3);
}

// A program running when the power goes off never learns of it: at its next operation on the file
// system it is stopped, as the machine would stop it. Closing a file is the exception, so that a
// program whose last flush cut the power ends with the status it chose.
void ForgetFsTest::otherProcessesStopAtTheCut_data() {
    QTest::addColumn<QString>("after"); // shell commands run once the power is off
    QTest::addColumn<bool>("stopped");
    QTest::newRow("looking up a name") << "[ -e \"$1/f\" ]; echo went on" << true;
    QTest::newRow("writing to an open file") << "echo more >&3; echo went on" << true;
    QTest::newRow("closing an open file") << "exec 3>&-; echo went on" << false;
}

void ForgetFsTest::otherProcessesStopAtTheCut() {
    QFETCH(QString, after);
    QFETCH(bool, stopped);
    const QString dir = FreshFolder(FFs->MountPoint(), ++FRuns);
    QVERIFY(!dir.isEmpty());
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("exec 3>\"$1/f\"; echo ready; read go; ") + after,
                 QStringLiteral("sh"), dir});
    QVERIFY(shell.waitForStarted());
    QVERIFY(shell.waitForReadyRead(10000));
    QCOMPARE(shell.readLine(), QByteArray("ready\n"));
    QVERIFY(FFs->CutNow(CutMode::Clean, 1));
    shell.write("go\n");
    QVERIFY(shell.waitForFinished(10000));
    QVERIFY(FFs->Restore());
    const QByteArray out = shell.readAllStandardOutput();
    if (stopped) {
        QCOMPARE(shell.exitStatus(), QProcess::CrashExit);
        QVERIFY2(!out.contains("went on"), out.constData());
    } else {
        QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
        QCOMPARE(shell.exitCode(), 0);
        QCOMPARE(out, QByteArray("went on\n"));
    }
}

QTEST_GUILESS_MAIN(ForgetFsTest)
#include "tst_forgetfs.moc"
