#include "WebsiteSearch.h"

#include "PasswordTable.h"
#include "platform/data/TField.h"
#include "platform/data/TTable.h"

void WebsiteSearch::Run(TTable& table, const QString& text) {
    // Naming the index it already has performs the pending-record check.
    table.SetIndexName(PasswordTable::kIndexName);
    table.SetKey();
    table.FieldByName(PasswordTable::kWebSite)->SetAsString(text);
    table.GotoNearest();
}
