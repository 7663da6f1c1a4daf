/*
 * Restores from a zero-delay timer, after the minimise has completed, and only if the window still
 * exists, is visible and is still minimised.
 */
#include "WindowRestore.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

void RestoreWindow(QWidget* window) {
    QTimer::singleShot(0, window, [guard = QPointer<QWidget>(window)] {
        if (!guard || !guard->isVisible() || !(guard->windowState() & Qt::WindowMinimized))
            return;
        guard->setWindowState(guard->windowState() & ~Qt::WindowMinimized);
        guard->raise();
        guard->activateWindow();
    });
}
