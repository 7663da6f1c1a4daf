#include "SecretScan.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

QStringList FilesHoldingSecrets(const QString& folder, const QStringList& secrets) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        if (name == QLatin1String("Tavik.DB") || name == QLatin1String("Tavik.DB.lck"))
            continue;
        QFile file(path);
        // Sockets and FIFOs hold nothing at rest.
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        for (const QString& secret : secrets) {
            const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
            if (content.contains(secret.toUtf8()) || content.contains(utf16))
                found << path + QStringLiteral(": ") + secret;
        }
    }
    return found;
}
