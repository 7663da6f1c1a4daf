#pragma once
// Positions the password table on the first record whose website name sorts at or after a text,
// in the index's case-sensitive order; on the last record when none does.

#include <QString>

class TTable;

namespace WebsiteSearch {
// Settles a pending record first (posting a modified one); a failure there stops the search and
// passes on. The text is cut to the field's size.
void Run(TTable& table, const QString& text);
} // namespace WebsiteSearch
