#include "SecretClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace SecretClipboard {

namespace {
// Clipboard managers that honour this marker keep the copy out of their history.
const QString kPasswordManagerHint = QStringLiteral("x-kde-passwordManagerHint");

std::chrono::milliseconds gDelay = kClearDelay;
// The secret copy on the clipboard. The clipboard frees its data when anything else is copied,
// here or in another program, which clears this guard: a later copy is never mistaken for ours.
QPointer<QMimeData> gCopy;

void ClearIfStillOurs(const QPointer<QMimeData>& copy) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Emptied with an empty text rather than let go: a compositor or clipboard manager that keeps
    // the last text offered (weston does) would offer the password again once nobody else does.
    if (copy && copy == gCopy && clipboard->ownsClipboard() && clipboard->mimeData(QClipboard::Clipboard) == copy)
        clipboard->setText(QString(), QClipboard::Clipboard);
}
} // namespace

void Copy(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(kPasswordManagerHint, QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    gCopy = data;
    QTimer::singleShot(gDelay, QGuiApplication::instance(), [copy = QPointer<QMimeData>(data)] { ClearIfStillOurs(copy); });
}

void ClearNow() { ClearIfStillOurs(gCopy); }

void SetClearDelayForTesting(std::chrono::milliseconds delay) {
    gDelay = delay.count() > 0 ? delay : kClearDelay;
}

} // namespace SecretClipboard
