#pragma once
// Looks for secrets left in files: the scan every test of "no password lies in the clear" ends with.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Files under `folder` (hidden ones and subfolders included, links not followed) whose bytes hold
// any of `secrets`, other than those named in `allowed` (file names, such as the table's).
QStringList FilesHolding(const QString& folder, const QList<QByteArray>& secrets, const QStringList& allowed = {});

// The forms a text takes in a file: UTF-8, and UTF-16 as Qt keeps it in memory.
QList<QByteArray> InFiles(const QStringList& secrets);
