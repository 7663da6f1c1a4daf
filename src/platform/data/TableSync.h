#pragma once
// Keeps an open table in step with its synced folder while the window shows it: the other copies'
// files are folded in within moments of arriving, and the table's own file is rewritten a few
// seconds after the window's last change and once more when the window closes. The work runs on a
// thread of its own, with a connection of its own to the table opened with the window's key, so the
// window never waits for a copy being written, and a record the window edits is locked against a
// merge exactly as against any other writer.

#include "engine/SecretBuffer.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <memory>

class QThread;
class SyncWorker;

// How quickly the synced folder is answered.
struct TableSyncTimings {
    // A burst of changes is published this long after the last one...
    std::chrono::milliseconds PublishQuiet{2000};
    // ...but never later than this after the first one not yet published.
    std::chrono::milliseconds PublishLatest{10000};
    // A file a sync tool delivers is folded in this long after the folder last changed.
    std::chrono::milliseconds FoldInSettle{300};
    // Looked at anyway this often: a change the folder watch missed, a conflict copy beside the table.
    std::chrono::milliseconds Poll{15000};
    // A fold-in waiting for a record being edited, or a failed publish, is tried again after this.
    std::chrono::milliseconds Retry{3000};
};

class TableSync : public QObject {
    Q_OBJECT
public:
    // `key` is the one the window's table is open with, so no password is asked again. The table
    // must have its copy identity in the synced folder `dir`.
    TableSync(const std::filesystem::path& table, vm::engine::SecretBuffer key,
              const std::filesystem::path& dir, const TableSyncTimings& timings = {},
              QObject* owner = nullptr);
    ~TableSync() override;

    // The window committed a change: its copy is published once the changes pause.
    void Changed();
    // The window started or ended editing a record: no publish starts meanwhile, as the post would
    // wait for it.
    void Editing(bool editing);
    // Publishes what is not published yet, at once, and stops; returns when that is done. What to
    // tell the user when that last publish failed; empty when it succeeded or nothing needed writing.
    QString Finish();

signals:
    // Other copies' changes were merged into the table: what the window shows is read again.
    void FoldedIn();
    // Publishing failed several times in a row for the same reason, or syncing could not start:
    // something the user has to see to. The change stays in the table and is tried again.
    void Failing(const QString& message);

private:
    std::unique_ptr<QThread> FThread;
    SyncWorker* FWorker = nullptr; // lives on FThread, deleted there when it finishes
    bool FFinished = false;
};
