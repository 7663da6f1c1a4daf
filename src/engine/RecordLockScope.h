#pragma once
// A record's lock held for the length of one operation: taken unless this table already holds it,
// and given back if the operation fails, but only when this scope took it. A lock held before (a
// record being edited) stays held through a failure, so the edit can go on.

#include "Table.h"

#include <cstdint>

namespace vm::engine {

class RecordLockScope {
public:
    // Throws ErrorCode::RecordLocked when another process holds the lock.
    RecordLockScope(Table& table, std::int32_t code) : FTable(table), FCode(code) {
        if (!FTable.HoldsLock(FCode)) {
            FTable.Lock(FCode);
            FTaken = true;
        }
    }
    ~RecordLockScope() {
        if (FTaken)
            FTable.Unlock(FCode);
    }
    RecordLockScope(const RecordLockScope&) = delete;
    RecordLockScope& operator=(const RecordLockScope&) = delete;

    // The operation succeeded: the lock is the caller's concern from here (kept for an edit, or
    // released by the write that needed it).
    void Dismiss() { FTaken = false; }

private:
    Table& FTable;
    std::int32_t FCode;
    bool FTaken = false;
};

} // namespace vm::engine
