#pragma once
// The password table's settings: the alias that names its folder, the table, the browsing index and
// the names of its fields.

#include "engine/Fields.h"
#include "engine/TavikAlias.h"

#include <QString>

class TTable;
class TDataSource;

namespace PasswordTable {
inline const QString kDatabaseName = QString::fromLatin1(vm::engine::kTavikAlias);
inline const QString kTableName = QString::fromLatin1(vm::engine::kTavikTableFile);
inline const QString kIndexName = QStringLiteral("WebSite");
inline const QString kCode = QString::fromLatin1(vm::engine::Field(vm::engine::FieldId::Code).Name);
inline const QString kWebSite = QString::fromLatin1(vm::engine::Field(vm::engine::FieldId::WebSite).Name);
inline const QString kUserName = QString::fromLatin1(vm::engine::Field(vm::engine::FieldId::UserName).Name);
inline const QString kPassword = QString::fromLatin1(vm::engine::Field(vm::engine::FieldId::Password).Name);
inline const QString kMemo = QString::fromLatin1(vm::engine::Field(vm::engine::FieldId::Memo).Name);

// Gives the table its alias, name and index; opening it is left to the window's loading.
void Configure(TTable& table);
} // namespace PasswordTable
