#pragma once
// Positions the password table on a website name through the table's key entry and nearest-key
// positioning (TTable::GotoNearest says where that lands).

#include <QString>

class TTable;

namespace WebsiteSearch {
// Settles a pending record first (posting a modified one); a failure there stops the search and
// passes on. The text is cut to the field's size.
void Run(TTable& table, const QString& text);
} // namespace WebsiteSearch
