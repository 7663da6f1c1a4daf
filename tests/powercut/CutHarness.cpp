/*
 * Runs power-cut trials of the tool and its helpers and judges what a cut leaves on disk. NewHome
 * prepares a fresh home on the ForgetFs mount and an environment pointing the XDG folders into it,
 * and must come before RunAs, which it undoes. Run starts a program, waits for a cut that FFs
 * reports or the plan forces, kills the program and restores the file system. ApplyWriterLog turns
 * a writer's output into the Expectation, Check holds the home against it, and GoOnFrom bases the
 * next step on what was found.
 */
#include "CutHarness.h"

#include "engine/AliasFile.h"
#include "engine/EngineError.h"
#include "engine/SecretBuffer.h"
#include "engine/SyncCopies.h"
#include "engine/Table.h"
#include "import/CsvRecords.h"
#include "support/SanitizerExit.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace powercut {

namespace {

// A step that neither ends nor meets the cut in this time is a hang, reported as such.
constexpr int kStepTimeoutMs = 120000;
// Makes a file's data, or for a folder its list of entries, durable with fsync so it survives a
// later cut; false when the open or the fsync fails, though the callers here ignore that. The
// descriptor is closed either way.
bool FlushPath(const QString& path, bool folder) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | (folder ? O_DIRECTORY : 0));
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Opens the table with one password; the engine's message when it does not open with it.
std::unique_ptr<vm::engine::Table> OpenWith(const std::filesystem::path& table, const std::string& password,
                                            QString& error) {
    try {
        // Answers only the first attempt, so the engine is given this one password; a wrong one
        // ends in the exception caught below, whose message becomes error.
        return vm::engine::Table::Open(table, [&](int attempt) -> std::optional<vm::engine::SecretBuffer> {
            if (attempt > 1)
                return std::nullopt;
            return vm::engine::SecretBuffer(password);
        });
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return nullptr;
    }
}

// Reads a CSV export into contents keyed by each record's Code, a later record with the same code
// replacing the earlier; an unreadable file or a parse error leaves the reason in error and yields
// nothing.
std::optional<TableContents> ReadExport(const QString& path, QString& error) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    if (!in) {
        error = QStringLiteral("cannot be read");
        return std::nullopt;
    }
    try {
        vm::import::CsvRecordReader reader(in, path.toStdString());
        TableContents contents;
        while (auto record = reader.Next())
            contents[*record->Code] = *record;
        return contents;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

} // namespace

// Folds the random part of a temporary name into twelve X, so many such files count under one
// leftover key: '.records.csv.AbCdEfGhIjKl' becomes '.records.csv.XXXXXXXXXXXX'. A '-journal'
// ending is set aside and put back, so a journal's name folds the same way.
QString NamePattern(const QString& name) {
    const QString journal = QStringLiteral("-journal");
    // The size check keeps a name that is just '-journal' from recursing into an empty one.
    if (name.endsWith(journal) && name.size() > journal.size())
        return NamePattern(name.chopped(journal.size())) + journal;
    static const QRegularExpression random(QStringLiteral("[A-Za-z]{12}$"));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    // The later of the last dot and the last dash ends the prefix; with neither, cut is -1 and the
    // name is returned unchanged.
    const qsizetype cut = std::max(dot, dash);
    // The part after the separator must be exactly twelve characters and the expression checks
    // they are all letters; 'Tavik.DB' has two after its dot and stays as it is.
    if (cut >= 0 && name.size() - cut - 1 == 12 && random.match(name).hasMatch())
        return name.left(cut + 1) + QStringLiteral("XXXXXXXXXXXX");
    return name;
}

CutHarness::CutHarness() {
    if (!FDir.isValid())
        return;
    const QString mount = FDir.filePath(QStringLiteral("mnt"));
    QDir().mkpath(mount);
    // Another user of RunAs passes through to the mount and the programs' copies.
    ::chmod(QFile::encodeName(FDir.path()).constData(), 0711);
    // FFs serves the file system on mnt, where every home and its table live; the import files,
    // the dropped copy and the program copies stay in FDir, outside it.
    FFs = std::make_unique<ForgetFs>(mount);
}

CutHarness::~CutHarness() {
    // Released in the body, so the file system goes before any member, FDir included, is
    // destroyed.
    FFs.reset();
}

void CutHarness::NewHome(const QString& name, bool tableFolders) {
    // A cut armed for work that finished before it must not fire here.
    FFs->Restore();
    const QString mount = FFs->MountPoint();
    // The previous home is removed and the removal flushed, so it is durable before the new home
    // begins.
    if (!FHome.isEmpty()) {
        QDir(FHome).removeRecursively();
        FlushPath(mount, true);
    }
    FHome = mount + QLatin1Char('/') + name;
    for (const QString& sub : {QStringLiteral("config"), QStringLiteral("data"), QStringLiteral("export"),
                               QStringLiteral("synced")})
        QDir().mkpath(FHome + QLatin1Char('/') + sub);
    if (tableFolders) {
        // The program's own folders are made only when asked; their parents are flushed so the new
        // entries survive a cut.
        QDir().mkpath(HomePath(QStringLiteral("config/velmoran")));
        QDir().mkpath(HomePath(QStringLiteral("data/velmoran")));
        FlushPath(HomePath(QStringLiteral("config")), true);
        FlushPath(HomePath(QStringLiteral("data")), true);
    }
    // Home first, then mount: the home's entries and then the home's own entry in the mount are
    // durable before any step runs.
    FlushPath(FHome, true);
    FlushPath(mount, true);

    // Built from the test's own environment; HOME points at FDir, outside the mount, and the
    // offscreen platform lets the programs run with no display.
    FEnv = QProcessEnvironment::systemEnvironment();
    FEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), HomePath(QStringLiteral("config")));
    FEnv.insert(QStringLiteral("XDG_DATA_HOME"), HomePath(QStringLiteral("data")));
    FEnv.insert(QStringLiteral("HOME"), FDir.path());
    FEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    SetSanitizerExitCode(FEnv);
    // A new home starts with no known secrets, no file reported and no other user.
    FSecrets.clear();
    FStraysReported.clear();
    FRunAs.reset();
}

// Hands the home and everything in it to uid, as owner and as group, so a program run as that user
// can work there; lchown changes a link itself, not its target. The iterator yields only what is
// inside, so the home is listed first, and a failure is only warned about. NewHome clears the
// setting, so this must follow it.
void CutHarness::RunAs(uid_t uid) {
    FRunAs = uid;
    QDirIterator it(FHome, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    std::vector<QString> paths{FHome};
    while (it.hasNext())
        paths.push_back(it.next());
    for (const QString& path : paths)
        if (::lchown(QFile::encodeName(path).constData(), uid, uid) != 0)
            qWarning("could not give %s to user %u", qPrintable(path), static_cast<unsigned>(uid));
    // Flushes only the home folder itself; the files below it are not flushed here.
    FlushPath(FHome, true);
}

// For a program run as another user, returns a copy in FDir/bin that the user can reach and run;
// otherwise the program itself. A copy already there is reused, matched by file name alone, so a
// changed program of the same name is not copied again.
QString CutHarness::Reachable(const QString& program) {
    if (!FRunAs)
        return program;
    const QString bin = FDir.filePath(QStringLiteral("bin"));
    const QString copy = bin + QLatin1Char('/') + QFileInfo(program).fileName();
    if (!QFile::exists(copy)) {
        QDir().mkpath(bin);
        ::chmod(QFile::encodeName(bin).constData(), 0755);
        QFile::copy(program, copy);
        ::chmod(QFile::encodeName(copy).constData(), 0755);
    }
    return copy;
}

QString CutHarness::HomePath(const QString& relative) const {
    return FHome + QLatin1Char('/') + relative;
}

// CheckAliasFile expects the alias Tavik to name data/velmoran, the folder of this table.
std::filesystem::path CutHarness::TablePath() const {
    return HomePath(QStringLiteral("data/velmoran/Tavik.DB")).toStdString();
}

QString CutHarness::AliasFile() const {
    return HomePath(QStringLiteral("config/velmoran/aliases.conf"));
}

QString CutHarness::ExportPath() const {
    return HomePath(QStringLiteral("export/records.csv"));
}

QString CutHarness::BackupPath() const {
    return HomePath(QStringLiteral("export/backup.DB"));
}

QString CutHarness::SyncedPath() const {
    return HomePath(QStringLiteral("synced"));
}

// Plays another machine: a copy of the table gets a new sync identity and the given records, then
// appears in the synced folder under its sync file name. It is built in FDir, written to
// '.arriving' and renamed into place. The name goes to expect.DroppedCopy, which Check leaves out
// of this copy's own published files; the table must open with expect.Password.
bool CutHarness::DropCopy(const TableContents& records, Expectation& expect, QString& error) {
    const std::filesystem::path made = FDir.filePath(QStringLiteral("other-machine.DB")).toStdString();
    std::error_code failed;
    std::filesystem::copy_file(TablePath(), made, std::filesystem::copy_options::overwrite_existing, failed);
    if (failed) {
        error =
            QStringLiteral("the table could not be copied: %1").arg(QString::fromStdString(failed.message()));
        return false;
    }
    const std::string copy = vm::engine::NewSyncCopyIdentity();
    {
        // The block closes the table before its file is read below.
        const std::unique_ptr<vm::engine::Table> other = OpenWith(made, expect.Password, error);
        if (!other)
            return false;
        try {
            other->SetSyncCopy({copy, "other machine"});
            // Records are inserted inside InTransaction; an exception from any of them ends up in
            // error.
            other->InTransaction([&] {
                for (const auto& entry : records)
                    other->Insert(entry.second);
            });
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            return false;
        }
    }
    const QString name = QString::fromStdString(vm::engine::SyncCopyFileName(copy));
    const QString arriving = SyncedPath() + QStringLiteral("/.arriving");
    QFile from(QString::fromStdString(made.string()));
    QFile to(arriving);
    // Fails unless every byte of the made copy was written and flushed; a short write counts as
    // failure.
    if (!from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        to.write(from.readAll()) != from.size() || !to.flush()) {
        error = QStringLiteral("the copy could not be written: %1").arg(to.errorString());
        return false;
    }
    to.close();
    const QString target = SyncedPath() + QLatin1Char('/') + name;
    // rename replaces the target name in one step, so the synced folder shows no copy or all of
    // it, never a part-written one.
    if (::rename(arriving.toLocal8Bit().constData(), target.toLocal8Bit().constData()) != 0) {
        error = QStringLiteral("the copy could not be renamed into place: %1").arg(std::strerror(errno));
        return false;
    }
    // The made copy in FDir is not needed once its bytes are in the synced folder.
    std::filesystem::remove(made);
    expect.DroppedCopy = name;
    return true;
}

void CutHarness::FlushFolder(const QString& relative) {
    FlushPath(HomePath(relative), true);
}

// The tool's path comes from VELMORAN_DB in the test's own environment, not from FEnv.
StepResult CutHarness::RunTool(const QStringList& args, const QByteArray& input, const CutPlan& plan) {
    return Run(qEnvironmentVariable("VELMORAN_DB"), args, input, plan);
}

// Helpers live in the VELMORAN_TEST_BIN folder and are given no input.
StepResult CutHarness::RunHelper(const QString& name, const QStringList& args, const CutPlan& plan) {
    return Run(qEnvironmentVariable("VELMORAN_TEST_BIN") + QLatin1Char('/') + name, args, {}, plan);
}

// Runs one step and stops it at a cut. Each pass polls FFs for a cut without waiting, forces one
// once the plan's delay has passed, and otherwise waits a millisecond for the program to end,
// giving up after kStepTimeoutMs. Example: with AfterMicroseconds 5000, the first pass after 5 ms
// calls CutNow with the plan's mode and seed. A program still running is then killed.
StepResult CutHarness::Run(const QString& program, const QStringList& args, const QByteArray& input,
                           const CutPlan& plan) {
    StepResult result;
    QProcess process;
    process.setProcessEnvironment(FEnv);
    process.setWorkingDirectory(FDir.path());
    if (FRunAs) {
        const uid_t uid = *FRunAs;
        // The child drops its supplementary groups, then its group, then its user; once the user
        // is changed it could no longer change groups. Any failure ends the child with 126 before
        // the program runs.
        process.setChildProcessModifier([uid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        });
    }
    process.start(Reachable(program), args);
    if (!process.waitForStarted()) {
        result.Err = process.errorString().toUtf8();
        return result;
    }
    result.Started = true;
    // The whole input is written up front and the channel closed, so the program meets the end of
    // its input after it.
    process.write(input);
    process.closeWriteChannel();
    QElapsedTimer clock;
    clock.start();
    std::optional<CutReport> cut;
    for (;;) {
        if ((cut = FFs->WaitForCut(0)))
            break;
        // nsecsElapsed over 1000 gives microseconds, the unit of AfterMicroseconds.
        if (plan.AfterMicroseconds && clock.nsecsElapsed() / 1000 >= *plan.AfterMicroseconds) {
            cut = FFs->CutNow(plan.Mode, plan.Seed);
            break;
        }
        // A program that ended without a cut ends the loop; the one-millisecond wait paces the
        // polling.
        if (process.state() == QProcess::NotRunning || process.waitForFinished(1))
            break;
        if (clock.elapsed() > kStepTimeoutMs) {
            result.Err = "timed out\n";
            break;
        }
    }
    // The power is off: the process stops where it is.
    if (process.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        // After SIGKILL, which leaves the program no chance to clean up, waits up to 30 s for it
        // to end.
        process.waitForFinished(30000);
    }
    if (!cut)
        cut = FFs->WaitForCut(0); // it fired in the process's last moments
    result.Cut = cut.has_value();
    if (cut) {
        // A cut reported as 'command' struck at a random moment and carries the count of durable
        // operations before it; any other reads as the operation and its number, such as
        // '<operation> #3'.
        FLastCut = cut->Operation == QStringLiteral("command")
                       ? QStringLiteral("a random moment, %1 durable operations in").arg(cut->Count)
                       : QStringLiteral("%1 #%2").arg(cut->Operation).arg(cut->Count);
        // Restore, as in NewHome, also keeps a cut still armed from firing during the checks.
        FFs->Restore();
    }
    // A crash or the kill gives -1, so a killed step is never acknowledged.
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Acknowledged = result.ExitCode == 0;
    result.Out = process.readAllStandardOutput();
    // Appended, so a timeout's note comes before the program's own errors.
    result.Err += process.readAllStandardError();
    return result;
}

// Writes the records as CSV to a file in FDir, outside the home, so ScanFiles never sees it; each
// record's password and user name become secrets to look for in the home's files.
QString CutHarness::WriteImportFile(const QString& name, const TableContents& records) {
    const QString path = FDir.filePath(name);
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    vm::import::CsvRecordWriter writer(out);
    for (const auto& entry : records) {
        writer.Write(entry.second);
        AddSecret(entry.second.Password.value_or(""));
        AddSecret(entry.second.UserName.value_or(""));
    }
    return path;
}

void CutHarness::AddSecret(const std::string& secret) {
    // Shorter texts would turn up in random bytes.
    if (secret.size() >= 6)
        FSecrets.insert(QByteArray::fromStdString(secret));
}

// Replays a writer's output into expect: a post line without its acknowledgement starts a post,
// the same line with it must follow before the next starts, and only then is the post applied to
// the model, its code recorded and acknowledged raised. Returns an empty text when the output
// keeps this order, else what broke it. A post still open at the end stays in PostInFlight for
// Check.
QString CutHarness::ApplyWriterLog(const QByteArray& output, Expectation& expect, int& acknowledged) {
    // A line without its newline was cut off by the kill: never written whole.
    const qsizetype end = output.lastIndexOf('\n');
    bool ready = false;
    // Only a post left open by this output counts as in flight.
    expect.PostInFlight.reset();
    // Example: for 'ready x', a post, its acknowledgement and a second post with no newline, the
    // second is dropped; with no newline at all, end is -1 and nothing is read.
    for (const QByteArray& raw : output.left(end + 1).split('\n')) {
        if (raw.isEmpty() || raw == "done")
            continue;
        if (raw.startsWith("ready ")) {
            ready = true;
            continue;
        }
        if (raw.startsWith("error "))
            continue; // the power went off under it; the exit code tells the harness
        const std::optional<proof::PostLine> post = proof::ParsePostLine(raw.toStdString());
        if (!post)
            return QStringLiteral("unexpected line '%1'").arg(QString::fromUtf8(raw));
        if (!ready)
            return QStringLiteral("a post before 'ready'");
        if (!post->Acknowledged) {
            if (expect.PostInFlight)
                return QStringLiteral("a post started before the previous one returned");
            expect.PostInFlight = *post;
            // The values of a post in flight may reach the disk, so they join the secrets before
            // any check.
            if (post->Values) {
                AddSecret(post->Values->Password.value_or(""));
                AddSecret(post->Values->UserName.value_or(""));
            }
            continue;
        }
        // An acknowledgement must repeat the started post exactly, apart from the flag.
        proof::PostLine started = *post;
        started.Acknowledged = false;
        if (!expect.PostInFlight || !(*expect.PostInFlight == started))
            return QStringLiteral("an acknowledgement without its post");
        proof::ApplyPost(expect.Model, *post);
        expect.AcknowledgedChanges.push_back({post->Code});
        expect.PostInFlight.reset();
        // Raised, not set: the caller's count accumulates across calls.
        ++acknowledged;
    }
    return {};
}

// Compares the home after a cut with expect and adds one fault per problem, each labelled with
// where, raising counts as it goes; CutsSurvived rises only when this call added no fault. found
// starts from the expectation and takes the password that opened the table and the contents read
// from it, for GoOnFrom.
CutHarness::Found CutHarness::Check(const Expectation& expect, const QString& where, std::vector<Fault>& faults,
                                    Counts& counts) {
    const std::size_t before = faults.size();
    const auto fault = [&](const QString& kind, const QString& detail) {
        faults.push_back({kind, where + QStringLiteral(": ") + detail});
    };
    Found found;
    found.Contents = expect.Model;
    found.Password = expect.Password;
    CheckAliasFile(expect, where, faults);

    // A backup that does not open is a loss; one that opens but fails its integrity check is a
    // fault only.
    if (expect.BackupPassword) {
        QString error;
        const std::unique_ptr<vm::engine::Table> backup =
            OpenWith(BackupPath().toStdString(), *expect.BackupPassword, error);
        if (!backup) {
            fault(QStringLiteral("backup lost"), error);
            ++counts.Lost;
        } else if (const std::string integrity = backup->IntegrityCheck(); integrity != "ok") {
            fault(QStringLiteral("backup fails its integrity check"), Text(integrity));
        }
    }

    if (expect.Published) {
        // Every publish replaces this copy's file whole, so whatever the cut, the file there opens
        // whole. A cut may also take the last publish away (the tool does not fail a command whose
        // publish failed: the table has it, the next command publishes again), so none is allowed.
        const QStringList own =
            QDir(SyncedPath())
                .entryList({QStringLiteral("Tavik.*.DB")}, QDir::Files)
                .filter(QRegularExpression(QStringLiteral("^(?!") +
                                           QRegularExpression::escape(expect.DroppedCopy) +
                                           QStringLiteral("$)")));
        if (own.size() > 1) {
            fault(QStringLiteral("published copy doubled"),
                  QStringLiteral("the synced folder holds %1 files of this copy").arg(own.size()));
        } else if (own.isEmpty()) {
            counts.Leftovers[QStringLiteral("published copy not there after the cut")].insert(SyncedPath());
        } else {
            // With a passwd in flight, the published copy may hold either password.
            std::vector<std::string> passwords{expect.Password};
            if (expect.NewPassword)
                passwords.push_back(*expect.NewPassword);
            QString error;
            std::unique_ptr<vm::engine::Table> published;
            for (const std::string& password : passwords)
                if ((published = OpenWith((SyncedPath() + QLatin1Char('/') + own.front()).toStdString(),
                                          password, error)))
                    break;
            if (!published)
                fault(QStringLiteral("published copy damaged"), own.front() + QStringLiteral(": ") + error);
            else if (const std::string integrity = published->IntegrityCheck(); integrity != "ok")
                fault(QStringLiteral("published copy fails its integrity check"), Text(integrity));
        }
    }

    const std::filesystem::path table = TablePath();
    struct stat info {};
    // A missing table is a loss only once init has returned.
    found.TablePresent = ::stat(table.c_str(), &info) == 0;
    if (!found.TablePresent) {
        if (expect.InitAcknowledged) {
            fault(QStringLiteral("table lost"), QStringLiteral("init returned, but %1 is gone").arg(table.c_str()));
            ++counts.Lost;
        }
    } else {
        // The acknowledged password first, then the one a passwd in flight may have set.
        std::vector<std::string> passwords{expect.Password};
        if (expect.NewPassword)
            passwords.push_back(*expect.NewPassword);
        std::unique_ptr<vm::engine::Table> opened;
        QStringList errors;
        for (const std::string& password : passwords) {
            QString error;
            opened = OpenWith(table, password, error);
            if (opened) {
                found.Password = password;
                found.Opened = true;
                break;
            }
            errors << QStringLiteral("'%1': %2").arg(Text(password), error);
        }
        if (!opened) {
            fault(expect.InitAcknowledged ? QStringLiteral("table does not open")
                                          : QStringLiteral("interrupted init leaves a table that does not open"),
                  errors.join(QStringLiteral("; ")));
            if (expect.InitAcknowledged)
                ++counts.Lost;
        } else {
            // The new password opening the table means the passwd landed; the old one, with a
            // passwd in flight, means it was undone.
            if (found.Password != expect.Password) {
                if (expect.NewPassword)
                    ++counts.InFlightLanded;
            } else if (expect.NewPassword) {
                ++counts.InFlightUndone;
            }
            const std::string integrity = opened->IntegrityCheck();
            if (integrity != "ok")
                fault(QStringLiteral("integrity check fails"), Text(integrity));
            const TableContents stored = ReadContents(*opened);
            found.Contents = stored;
            // What may be there: every acknowledged change, plus the one in flight or not.
            std::vector<TableContents> allowed{expect.InitAcknowledged ? expect.Model : TableContents{}};
            // Entry 0 is the state without a change in flight and each later entry adds one
            // change, so where the match falls tells undone from landed.
            if (expect.PostInFlight) {
                TableContents landed = expect.Model;
                proof::ApplyPost(landed, *expect.PostInFlight);
                allowed.push_back(landed);
            }
            if (expect.ImportInFlight) {
                TableContents landed = expect.Model;
                landed.insert(expect.ImportInFlight->begin(), expect.ImportInFlight->end());
                allowed.push_back(landed);
            }
            // A match at entry 0 with a change in flight counts as undone, a later match as
            // landed.
            const auto match = std::find(allowed.begin(), allowed.end(), stored);
            if (match == allowed.end()) {
                // Differences are counted against the state without the change in flight. Example:
                // the model holds codes 1 and 2, the table 1 and 3: differing is {2, 3}, and with
                // acknowledged changes [[2], [5]] one loss is counted.
                const TableContents& model = allowed.front();
                QSet<std::int32_t> differing;
                for (const auto& entry : model) {
                    const auto it = stored.find(entry.first);
                    if (it == stored.end() || !(it->second == entry.second))
                        differing.insert(entry.first);
                }
                for (const auto& entry : stored)
                    if (!model.count(entry.first))
                        differing.insert(entry.first);
                for (const std::vector<std::int32_t>& change : expect.AcknowledgedChanges)
                    if (std::any_of(change.begin(), change.end(), [&](std::int32_t code) { return differing.contains(code); }))
                        ++counts.Lost;
                fault(QStringLiteral("acknowledged records lost or changed"),
                      QStringLiteral("%1 of %2 records differ%3: %4")
                          .arg(differing.size())
                          .arg(model.size())
                          .arg(expect.PostInFlight || expect.ImportInFlight ? QStringLiteral(" (one change in flight)")
                                                                           : QString(),
                               DescribeDifference(stored, model)));
            } else if (match != allowed.begin()) {
                ++counts.InFlightLanded;
            } else if (expect.PostInFlight || expect.ImportInFlight) {
                ++counts.InFlightUndone;
            }
        }
    }
    // Exports and stray files are checked whatever became of the table.
    CheckExports(expect, where, faults, counts);
    found.ExportTemporaries = ScanFiles(expect, where, faults, counts);
    if (faults.size() == before)
        ++counts.CutsSurvived;
    return found;
}

// Makes what the last check found the expectation of the next step, so a change in flight that
// landed is kept, a loss already reported is not counted again, and nothing stays in flight.
// Temporaries tolerated so far become stale ones, which ScanFiles still allows. Each export is
// read again: a readable one counts as acknowledged with what it holds, any other is removed and
// expected absent.
void CutHarness::GoOnFrom(const Found& found, Expectation& expect) {
    expect.Model = found.Contents;
    expect.Password = found.Password;
    expect.NewPassword.reset();
    expect.PostInFlight.reset();
    expect.ImportInFlight.reset();
    expect.AcknowledgedChanges.clear();
    expect.StaleExportTemporaries.unite(found.ExportTemporaries);
    for (auto& [path, wanted] : expect.Exports) {
        QString error;
        const std::optional<TableContents> contents = QFile::exists(path) ? ReadExport(path, error) : std::nullopt;
        if (!contents)
            QFile::remove(path); // a torn export counted once; the next starts afresh
        wanted.Acknowledged = contents.has_value();
        wanted.Contents = contents.value_or(TableContents{});
        wanted.Before.reset();
    }
}

// The alias file must parse, and once init has returned must map Tavik to data/velmoran. Paths are
// compared after lexical normalization, so 'a/./b' and 'a/c/../b' both match 'a/b', with no look
// at links. A parse failure ends the check there.
void CutHarness::CheckAliasFile(const Expectation& expect, const QString& where, std::vector<Fault>& faults) {
    const std::filesystem::path file = AliasFile().toStdString();
    std::map<std::string, std::filesystem::path> aliases;
    try {
        aliases = vm::engine::ReadAliasFile(file);
    } catch (const std::exception& error) {
        faults.push_back({QStringLiteral("alias file does not parse"), where + QStringLiteral(": ") +
                                                                          QString::fromUtf8(error.what())});
        return;
    }
    const auto tavik = aliases.find("Tavik");
    const std::filesystem::path wanted = HomePath(QStringLiteral("data/velmoran")).toStdString();
    if (tavik == aliases.end()) {
        if (expect.InitAcknowledged)
            faults.push_back({QStringLiteral("alias lost"),
                              where + QStringLiteral(": init returned, but %1 has no alias Tavik").arg(file.c_str())});
    } else if (tavik->second.lexically_normal() != wanted.lexically_normal()) {
        faults.push_back({QStringLiteral("alias wrong"),
                          where + QStringLiteral(": Tavik names %1").arg(tavik->second.c_str())});
    }
}

// A missing export is a loss when it was acknowledged or had earlier contents in Before; an export
// in flight that never existed may be missing.
void CutHarness::CheckExports(const Expectation& expect, const QString& where, std::vector<Fault>& faults,
                              Counts& counts) {
    for (const auto& [path, wanted] : expect.Exports) {
        if (!QFile::exists(path)) {
            if (wanted.Acknowledged || wanted.Before) {
                faults.push_back({QStringLiteral("acknowledged export lost"),
                                  where + QStringLiteral(": %1 is gone").arg(path)});
                ++counts.Lost;
            }
            continue;
        }
        QString error;
        const std::optional<TableContents> contents = ReadExport(path, error);
        const bool whole = contents && *contents == wanted.Contents;
        const bool old = contents && wanted.Before && *contents == *wanted.Before;
        // A present export must hold wanted.Contents or, while still in flight, its earlier
        // Before. Example: an export in flight over contents B that reads as B passes; one that
        // reads half-written is a fault but not a loss, as it was never acknowledged.
        if (whole || (old && !wanted.Acknowledged))
            continue;
        faults.push_back({QStringLiteral("export not whole"),
                          where + QStringLiteral(": %1 (%2, %3 bytes): %4")
                                      .arg(path, wanted.Acknowledged ? QStringLiteral("acknowledged")
                                                                     : QStringLiteral("in flight"))
                                      .arg(QFileInfo(path).size())
                                      .arg(contents ? DescribeDifference(*contents, wanted.Contents) : error)});
        if (wanted.Acknowledged)
            ++counts.Lost;
    }
}

namespace {

// True for a file in the folder of an export still in flight, named by a dot, the export's name, a
// dot and twelve letters: for export/records.csv, export/.records.csv.AbCdEfGhIjKl.
bool IsTemporaryOfExportInFlight(const Expectation& expect, const QString& path) {
    const QFileInfo file(path);
    for (const auto& [exportPath, wanted] : expect.Exports) {
        const QFileInfo target(exportPath);
        if (wanted.Acknowledged || target.absolutePath() != file.absolutePath())
            continue;
        static const QRegularExpression suffix(QStringLiteral("^\\.[A-Za-z]{12}$"));
        const QString name = file.fileName();
        const QString prefix = QLatin1Char('.') + target.fileName();
        if (name.startsWith(prefix) && suffix.match(name.mid(prefix.size())).hasMatch())
            return true;
    }
    return false;
}

} // namespace

// Walks every file in the home, hidden ones too. Exports are skipped whole; temporaries of an
// export in flight are tallied and returned as tolerated, stale ones only tallied. Any other file
// outside the table, its journal and lock, the alias file and the backup is tallied under its
// folder and NamePattern. Every file left, the known ones included, is then searched for the
// secrets.
QSet<QString> CutHarness::ScanFiles(const Expectation& expect, const QString& where, std::vector<Fault>& faults,
                                    Counts& counts) {
    QSet<QString> tolerated;
    const QString table = QString::fromStdString(TablePath().string());
    const QSet<QString> known{table, table + QStringLiteral("-journal"), table + QStringLiteral(".lck"), AliasFile(),
                              BackupPath()};
    QDirIterator files(FHome, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The export holds the passwords in the clear on purpose.
        if (expect.Exports.count(path))
            continue;
        // This file system has no unnamed files, so an export writes a named ".<name>.<random>" first;
        // a cut before its rename was flushed can keep it. Nothing can remove it before the next
        // export to the same file, which does: it is tolerated until that export returns.
        if (IsTemporaryOfExportInFlight(expect, path)) {
            counts.Leftovers[QStringLiteral("export temporary in flight")].insert(path);
            tolerated.insert(path);
            continue;
        }
        if (expect.StaleExportTemporaries.contains(path)) {
            counts.Leftovers[QStringLiteral("export temporary awaiting the next export")].insert(path);
            continue;
        }
        // Example: an untolerated export/.records.csv.AbCdEfGhIjKl counts under
        // 'export/.records.csv.XXXXXXXXXXXX'.
        if (!known.contains(path))
            counts.Leftovers[path.mid(FHome.size() + 1).section(QLatin1Char('/'), 0, -2) + QLatin1Char('/') +
                             NamePattern(QFileInfo(path).fileName())]
                .insert(path);
        QFile file(path);
        // A file is reported at most once per home, until NewHome clears FStraysReported; one that
        // does not open is skipped.
        if (FStraysReported.contains(path) || !file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QByteArray& secret : FSecrets) {
            if (bytes.contains(secret)) {
                faults.push_back({QStringLiteral("secret left in the clear"),
                                  where + QStringLiteral(": %1 (%2 bytes) holds '%3'")
                                              .arg(path)
                                              .arg(bytes.size())
                                              .arg(QString::fromUtf8(secret))});
                FStraysReported.insert(path);
                // Only the first secret found in a file is named.
                break;
            }
        }
    }
    return tolerated;
}

// One line per kind, ordered by the kind's text, with its count and its first detail, as '3 x
// table lost, first: <where>: ...'.
QString DescribeFaults(const std::vector<Fault>& faults) {
    QMap<QString, QStringList> byKind;
    for (const Fault& fault : faults)
        byKind[fault.Kind] << fault.Detail;
    QStringList lines;
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
        lines << QStringLiteral("%1 x %2, first: %3").arg(it.value().size()).arg(it.key(), it.value().front());
    return lines.join(QLatin1Char('\n'));
}

// 'found after' is Acknowledged minus Lost, derived rather than counted; each leftover key shows
// how many distinct paths it had, and the last arg fills both %8 and %9.
QString DescribeCounts(const Counts& counts) {
    QStringList leftovers;
    for (auto it = counts.Leftovers.cbegin(); it != counts.Leftovers.cend(); ++it)
        leftovers << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value().size());
    QStringList cutAt;
    for (auto it = counts.CutOperations.cbegin(); it != counts.CutOperations.cend(); ++it)
        cutAt << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
    return QStringLiteral("%1 cuts, %2 survived with no fault; %3 operations acknowledged before a cut, %4 found "
                          "after it, %5 lost; in flight at the cut: %6 landed, %7 undone; cut after: %8; files "
                          "left behind: %9")
        .arg(counts.Cuts)
        .arg(counts.CutsSurvived)
        .arg(counts.Acknowledged)
        .arg(counts.Acknowledged - counts.Lost)
        .arg(counts.Lost)
        .arg(counts.InFlightLanded)
        .arg(counts.InFlightUndone)
        .arg(cutAt.isEmpty() ? QStringLiteral("none") : cutAt.join(QStringLiteral(", ")),
             leftovers.isEmpty() ? QStringLiteral("none") : leftovers.join(QStringLiteral(", ")));
}

} // namespace powercut
