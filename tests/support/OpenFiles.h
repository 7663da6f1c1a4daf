#pragma once
// What files another process has open, read from /proc: tests wait for a tool to reach the point
// where it holds a file before they interrupt or undercut it.

#include <QString>
#include <QStringList>

// The paths behind the process's file descriptors (an unlinked one ends in " (deleted)").
QStringList FilesOpenBy(qint64 pid);
