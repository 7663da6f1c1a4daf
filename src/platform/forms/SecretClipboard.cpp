#include "SecretClipboard.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace SecretClipboard {

namespace {
// Clipboard managers that honour this marker keep the copy out of their history.
const QString kPasswordManagerHint = QStringLiteral("x-kde-passwordManagerHint");

std::chrono::milliseconds gDelay = kClearDelay;
// The secret copies on the clipboard and on the selection. The clipboard frees its data when
// anything else is copied (or selected), here or in another program, which clears the guard: a
// later copy is never mistaken for ours.
QPointer<QMimeData> gCopy;
QPointer<QMimeData> gSelection;

QPointer<QMimeData>& GuardOf(QClipboard::Mode mode) { return mode == QClipboard::Selection ? gSelection : gCopy; }

bool Owns(QClipboard* clipboard, QClipboard::Mode mode) {
    return mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
}

void ClearIfStillOurs(const QPointer<QMimeData>& copy, QClipboard::Mode mode) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!copy || copy != GuardOf(mode) || !Owns(clipboard, mode) || clipboard->mimeData(mode) != copy)
        return;
    // The clipboard is emptied with an empty text rather than let go: a compositor or clipboard
    // manager that keeps the last text offered (weston does) would offer the password again once
    // nobody else does. The selection, which they do not keep, is let go.
    if (mode == QClipboard::Clipboard)
        clipboard->setText(QString(), mode);
    else
        clipboard->clear(mode);
}
} // namespace

void Copy(const QString& text, QClipboard::Mode mode) {
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(kPasswordManagerHint, QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data, mode);
    GuardOf(mode) = data;
    QTimer::singleShot(gDelay, QGuiApplication::instance(),
                       [copy = QPointer<QMimeData>(data), mode] { ClearIfStillOurs(copy, mode); });
}

void ProtectSelection(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (text.isEmpty() || !clipboard->supportsSelection() || !clipboard->ownsSelection())
        return;
    const QMimeData* published = clipboard->mimeData(QClipboard::Selection);
    if (!published || published == gSelection || published->hasFormat(kPasswordManagerHint) ||
        published->text() != text)
        return;
    // Replaced before this program reads its next event: no other program can have asked for the
    // unmarked one, as requests for the selection are answered from the event loop.
    Copy(text, QClipboard::Selection);
}

void ClearNow() {
    ClearIfStillOurs(gCopy, QClipboard::Clipboard);
    ClearIfStillOurs(gSelection, QClipboard::Selection);
}

void SetClearDelayForTesting(std::chrono::milliseconds delay) {
    gDelay = delay.count() > 0 ? delay : kClearDelay;
}

} // namespace SecretClipboard
