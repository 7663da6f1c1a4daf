#pragma once
// What the two-writers test and its worker agree on: the shared records both edit, the counter each
// worker keeps in them, and the records both try to insert.

#include <QString>
#include <cstdint>

namespace two_writers {

inline constexpr int kSharedRecords = 8;
// Every this many steps a worker tries to insert the next new record; both try the same Codes, so
// one of them must meet a key violation each time.
inline constexpr int kInsertEvery = 20;
inline constexpr std::int32_t kFirstNewCode = 1000;

// Shared record k (0-based) has Code k + 1 and this website, which no edit changes.
inline QString SharedSite(int k) {
    return QStringLiteral("shared-%1").arg(k);
}
inline QString NewSite(int j) {
    return QStringLiteral("new-%1").arg(j);
}
inline QString InsertedBy(int worker) {
    return QStringLiteral("by-%1").arg(worker);
}

// Worker 0 counts its edits in UserName, worker 1 in Password; both count the record's total in Memo.
inline QString CounterField(int worker) {
    return worker == 0 ? QStringLiteral("UserName") : QStringLiteral("Password");
}

} // namespace two_writers
