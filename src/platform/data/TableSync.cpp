#include "TableSync.h"

#include "engine/EngineError.h"
#include "engine/SyncCopies.h"
#include "engine/Table.h"

#include <QDeadlineTimer>
#include <QFileSystemWatcher>
#include <QThread>
#include <QTimer>
#include <optional>

using vm::engine::ErrorCode;

namespace {
// Publishing that fails this many times in a row for one reason is told to the user; a single
// failure (a folder briefly away, a disk briefly full) is only tried again.
constexpr int kFailuresBeforeTelling = 3;
// Failed publishes are tried again less and less often, up to this.
constexpr std::chrono::milliseconds kLongestRetry{60000};
// A publish reads the whole table, and a post has to wait for that read to end (seconds at a million
// records), so none starts while the window edits a record, unless the edit goes on this long.
constexpr std::chrono::milliseconds kLongestEditHold{60000};
} // namespace

// Everything that touches the table or the folder, on the sync thread: moved there with its timers,
// and the folder watch made there, so all of them fire there too.
class SyncWorker : public QObject {
public:
    SyncWorker(TableSync* owner, std::filesystem::path table, vm::engine::SecretBuffer key,
               std::filesystem::path dir, const TableSyncTimings& timings)
        : FOwner(owner), FPath(std::move(table)), FKey(std::move(key)), FDir(std::move(dir)),
          FTimings(timings) {}

    void Start() {
        try {
            FTable = vm::engine::Table::OpenWithKey(FPath, FKey, vm::engine::OpenMode::Shared);
        } catch (const std::exception& error) {
            Tell(QStringLiteral("The table is not kept in step with %1 while this window is open: %2")
                     .arg(QString::fromStdString(FDir.string()), QString::fromUtf8(error.what())));
        }
        FKey = vm::engine::SecretBuffer(); // wiped: the connection holds what it needs
        if (!FTable)
            return;
        FFoldTimer.setSingleShot(true);
        FPublishTimer.setSingleShot(true);
        connect(&FFoldTimer, &QTimer::timeout, this, [this] { FoldIn(); });
        connect(&FPublishTimer, &QTimer::timeout, this, [this] { Publish(); });
        connect(&FPollTimer, &QTimer::timeout, this, [this] { FoldIn(); });
        FPollTimer.start(FTimings.Poll);
        FWatcher = new QFileSystemWatcher(this);
        connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { FolderChanged(); });
        connect(FWatcher, &QFileSystemWatcher::fileChanged, this, [this] { FolderChanged(); });
        Watch();
        // A file that arrived since the window's own fold-in at open, before the watch began.
        FFoldTimer.start(FTimings.FoldInSettle);
        // A change committed before a crash, or by a command that could not publish, goes out now.
        FPending = true;
        FFirstPending.setRemainingTime(FTimings.PublishLatest);
        FPublishTimer.start(0);
    }

    void Changed() {
        if (!FTable)
            return;
        if (!FPending) {
            FPending = true;
            FFirstPending.setRemainingTime(FTimings.PublishLatest);
        }
        // Restarted at every change, but never beyond the latest moment of the first one waiting.
        const auto quiet = std::min<std::chrono::milliseconds>(
            FTimings.PublishQuiet, std::chrono::milliseconds(FFirstPending.remainingTime()));
        if (FFailures == 0 || !FPublishTimer.isActive())
            FPublishTimer.start(std::max(quiet, std::chrono::milliseconds(0)));
    }

    // While the window edits a record, publishing waits for the post (see kLongestEditHold).
    void Editing(bool editing) {
        FEditing = editing;
        if (!editing && FHeldForEdit) {
            FHeldForEdit = false;
            Changed();
        }
    }

    // At the window's close: the last change goes out before the close returns.
    QString Finish() {
        FFoldTimer.stop();
        FPublishTimer.stop();
        FPollTimer.stop();
        delete FWatcher;
        FWatcher = nullptr;
        QString failure;
        if (FTable) {
            try {
                vm::engine::SyncCopies(*FTable, FDir).Publish();
            } catch (const std::exception& error) {
                // Nothing tries again once the window is closed: the user has to know.
                failure = QStringLiteral("Your last changes could not be written to the synced folder %1: %2 "
                                         "They are kept in the table and written there the next time it is "
                                         "opened.")
                              .arg(QString::fromStdString(FDir.string()), QString::fromUtf8(error.what()));
            }
            FTable.reset();
        }
        return failure;
    }

private:
    void FolderChanged() {
        Watch();
        if (!FFoldTimer.isActive())
            FFoldTimer.start(FTimings.FoldInSettle);
    }

    // A replaced file drops out of the watch: its new version is watched again.
    void Watch() {
        if (!FWatcher)
            return;
        QStringList paths{QString::fromStdString(FDir.string())};
        std::error_code error;
        for (std::filesystem::directory_iterator it(FDir, error), end; !error && it != end;
             it.increment(error))
            if (vm::engine::CopyOfFileName(it->path().filename().string()))
                paths << QString::fromStdString(it->path().string());
        const QStringList watched = FWatcher->directories() + FWatcher->files();
        for (const QString& path : paths)
            if (!watched.contains(path))
                FWatcher->addPath(path);
    }

    void FoldIn() {
        if (!FTable)
            return;
        vm::engine::FoldInReport report;
        try {
            report = vm::engine::SyncCopies(*FTable, FDir).FoldIn();
        } catch (const std::exception&) {
            // The folder or the remembered state could not be read (a folder briefly away): the
            // next change or poll tries again, and 'sync --status' says what is wrong.
            FFoldTimer.start(FTimings.Retry);
            return;
        }
        for (const vm::engine::SyncCopyStatus& refused : report.Refused)
            if (refused.Problem == ErrorCode::RecordLocked) {
                // The window, or another program, edits a record the copy changes: tried again until
                // the edit is posted or cancelled, when the merge rules decide between the two.
                FFoldTimer.start(FTimings.Retry);
                break;
            }
        if (!report.Merged.Wrote() && report.Removed.empty())
            return;
        // Only a record that changed is shown again; a history learned goes out with the next publish.
        if (report.Merged.Changed() || !report.Removed.empty())
            QMetaObject::invokeMethod(
                FOwner, [owner = FOwner] { emit owner->FoldedIn(); }, Qt::QueuedConnection);
        Changed();
    }

    void Publish() {
        if (!FTable)
            return;
        if (FEditing) {
            if (!FHeldForEdit) {
                FHeldForEdit = true;
                FHoldLimit.setRemainingTime(kLongestEditHold);
            }
            if (!FHoldLimit.hasExpired()) {
                FPublishTimer.start(FTimings.Retry);
                return;
            }
        }
        FHeldForEdit = false;
        try {
            vm::engine::SyncCopies(*FTable, FDir).Publish();
            FPending = false;
            FFailures = 0;
            FLastFailure.clear();
        } catch (const std::exception& error) {
            const QString why = QString::fromUtf8(error.what());
            FFailures = why == FLastFailure ? FFailures + 1 : 1;
            FLastFailure = why;
            if (FFailures == kFailuresBeforeTelling)
                Tell(QStringLiteral("The table could not be written to the synced folder %1: %2 Your "
                                    "changes are kept in the table; Velmoran tries again.")
                         .arg(QString::fromStdString(FDir.string()), why));
            FPublishTimer.start(std::min(FTimings.Retry * FFailures, kLongestRetry));
        }
    }

    void Tell(const QString& message) {
        QMetaObject::invokeMethod(
            FOwner, [owner = FOwner, message] { emit owner->Failing(message); }, Qt::QueuedConnection);
    }

    TableSync* FOwner;
    std::filesystem::path FPath;
    vm::engine::SecretBuffer FKey;
    std::filesystem::path FDir;
    TableSyncTimings FTimings;
    std::unique_ptr<vm::engine::Table> FTable;
    QFileSystemWatcher* FWatcher = nullptr;
    QTimer FFoldTimer{this};
    QTimer FPublishTimer{this};
    QTimer FPollTimer{this};
    bool FPending = false;
    bool FEditing = false;
    bool FHeldForEdit = false;
    QDeadlineTimer FHoldLimit;
    QDeadlineTimer FFirstPending;
    int FFailures = 0;
    QString FLastFailure;
};

TableSync::TableSync(const std::filesystem::path& table, vm::engine::SecretBuffer key,
                     const std::filesystem::path& dir, const TableSyncTimings& timings, QObject* owner)
    : QObject(owner), FThread(std::make_unique<QThread>()) {
    FThread->setObjectName(QStringLiteral("table sync"));
    FWorker = new SyncWorker(this, table, std::move(key), dir, timings);
    FWorker->moveToThread(FThread.get());
    FThread->start();
    QMetaObject::invokeMethod(
        FWorker, [worker = FWorker] { worker->Start(); }, Qt::QueuedConnection);
}

TableSync::~TableSync() {
    Finish();
}

void TableSync::Changed() {
    if (!FFinished)
        QMetaObject::invokeMethod(
            FWorker, [worker = FWorker] { worker->Changed(); }, Qt::QueuedConnection);
}

void TableSync::Editing(bool editing) {
    if (!FFinished)
        QMetaObject::invokeMethod(
            FWorker, [worker = FWorker, editing] { worker->Editing(editing); }, Qt::QueuedConnection);
}

QString TableSync::Finish() {
    if (FFinished)
        return {};
    FFinished = true;
    QString failure;
    QMetaObject::invokeMethod(
        FWorker, [worker = FWorker, &failure] { failure = worker->Finish(); }, Qt::BlockingQueuedConnection);
    // Deleted on its own thread as that thread ends, with the timers and the watch it made there.
    FWorker->deleteLater();
    FWorker = nullptr;
    FThread->quit();
    FThread->wait();
    return failure;
}
