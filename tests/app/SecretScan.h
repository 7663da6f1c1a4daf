#pragma once
// Looks for passwords left in the clear: every file under a folder is searched for each secret, as
// UTF-8 and as UTF-16, except the password table and its lock file, which are the user's own.

#include <QString>
#include <QStringList>

// The files under `folder` holding any of `secrets`, each as "path: secret".
QStringList FilesHoldingSecrets(const QString& folder, const QStringList& secrets);
