#include "PasswordTable.h"

#include "platform/data/TTable.h"

void PasswordTable::Configure(TTable& table) {
    table.SetDatabaseName(kDatabaseName);
    table.SetTableName(kTableName);
    table.SetIndexName(kIndexName);
}
