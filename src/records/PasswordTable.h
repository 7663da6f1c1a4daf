#pragma once
// The password table's settings: the alias that names its folder, the table, the browsing index and
// the names of its fields.

#include <QString>

class TTable;
class TDataSource;

namespace PasswordTable {
inline const QString kDatabaseName = QStringLiteral("Tavik");
inline const QString kTableName = QStringLiteral("Tavik.DB");
inline const QString kIndexName = QStringLiteral("WebSite");
inline const QString kCode = QStringLiteral("Code");
inline const QString kWebSite = QStringLiteral("WebSite");
inline const QString kUserName = QStringLiteral("UserName");
inline const QString kPassword = QStringLiteral("Password");
inline const QString kMemo = QStringLiteral("Memo");

// Gives the table its alias, name and index; opening it is left to the window's loading.
void Configure(TTable& table);
} // namespace PasswordTable
