#include "FilesHolding.h"

#include <QDirIterator>
#include <QFile>

QStringList FilesHolding(const QString& folder, const QList<QByteArray>& secrets, const QStringList& allowed) {
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (allowed.contains(files.fileName()))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            found.append(path + " (unreadable)");
            continue;
        }
        const QByteArray bytes = file.readAll();
        for (const QByteArray& secret : secrets)
            if (bytes.contains(secret)) {
                found.append(path);
                break;
            }
    }
    return found;
}

QList<QByteArray> InFiles(const QStringList& secrets) {
    QList<QByteArray> forms;
    for (const QString& secret : secrets) {
        forms << secret.toUtf8();
        forms << QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
    }
    return forms;
}
