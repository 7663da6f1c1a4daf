/*
 * Registers a SQLite VFS that forwards every call to the default VFS, except that xWrite and xSync
 * first pass a shared countdown that can make them return an I/O error. Open places the real file
 * object directly after FaultFile, inside the buffer SQLite allocates from szOsFile, and each
 * method reaches it through RealOf. ArmFaultAt sets the countdown for all files opened through
 * this layer. FailNow spends it and sets gFired, which FaultFired reports.
 */
#include "FaultVfs.h"

#include <sqlite3.h>

#include <cstring>

namespace vm::engine::test {

namespace {

// gReal is set once by RegisterFaultVfs, and a non-null value marks the layer as registered. gVfs
// has static storage because SQLite keeps the registered pointer.
sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs;
int gCountdown = 0;
bool gFired = false;

struct FaultFile {
    sqlite3_file Base;
    sqlite3_file* Real;
};

sqlite3_file* RealOf(sqlite3_file* file) {
    return reinterpret_cast<FaultFile*>(file)->Real;
}

// After ArmFaultAt(3), the first two calls take the countdown 3→2→1 and pass. The third takes 1→0,
// fails and sets gFired. Later calls see 0 and pass. A countdown of 0 or less never fails.
bool FailNow() {
    if (gCountdown <= 0)
        return false;
    if (--gCountdown > 0)
        return false;
    gFired = true;
    return true;
}

int Close(sqlite3_file* f) {
    return RealOf(f)->pMethods->xClose(RealOf(f));
}
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    return RealOf(f)->pMethods->xRead(RealOf(f), buffer, amount, offset);
}
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    if (FailNow())
        return SQLITE_IOERR_WRITE;
    return RealOf(f)->pMethods->xWrite(RealOf(f), buffer, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return RealOf(f)->pMethods->xTruncate(RealOf(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    if (FailNow())
        return SQLITE_IOERR_FSYNC;
    return RealOf(f)->pMethods->xSync(RealOf(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return RealOf(f)->pMethods->xFileSize(RealOf(f), size);
}
int Lock(sqlite3_file* f, int level) {
    return RealOf(f)->pMethods->xLock(RealOf(f), level);
}
int Unlock(sqlite3_file* f, int level) {
    return RealOf(f)->pMethods->xUnlock(RealOf(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    return RealOf(f)->pMethods->xCheckReservedLock(RealOf(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return RealOf(f)->pMethods->xFileControl(RealOf(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return RealOf(f)->pMethods->xSectorSize(RealOf(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
    return RealOf(f)->pMethods->xDeviceCharacteristics(RealOf(f));
}

// The table uses the rollback journal: no shared memory and no memory-mapped pages.
const sqlite3_io_methods kMethods = {
    1,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// kMethods is installed only when the real open installed its own methods. Otherwise pMethods
// stays null, and SQLite does not call xClose on this file.
int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* wrapper = reinterpret_cast<FaultFile*>(file);
    // wrapper + 1 is the first byte after FaultFile, inside the extra room added to szOsFile
    // below.
    wrapper->Real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    const int rc = gReal->xOpen(gReal, name, wrapper->Real, flags, outFlags);
    wrapper->Base.pMethods = wrapper->Real->pMethods ? &kMethods : nullptr;
    return rc;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    return gReal->xDelete(gReal, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return gReal->xAccess(gReal, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return gReal->xFullPathname(gReal, name, size, out);
}
int Randomness(sqlite3_vfs*, int size, char* out) {
    return gReal->xRandomness(gReal, size, out);
}
int Sleep(sqlite3_vfs*, int micros) {
    return gReal->xSleep(gReal, micros);
}
int CurrentTime(sqlite3_vfs*, double* now) {
    return gReal->xCurrentTime(gReal, now);
}
int GetLastError(sqlite3_vfs*, int size, char* out) {
    return gReal->xGetLastError(gReal, size, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
    return gReal->xCurrentTimeInt64(gReal, now);
}

} // namespace

void RegisterFaultVfs() {
    if (gReal)
        return;
    gReal = sqlite3_vfs_find(nullptr);
    std::memset(&gVfs, 0, sizeof gVfs);
    // Version 2 includes xCurrentTimeInt64. The system-call hooks of later versions stay null from
    // the memset.
    gVfs.iVersion = 2;
    gVfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + gReal->szOsFile;
    gVfs.mxPathname = gReal->mxPathname;
    gVfs.zName = kFaultVfsName;
    gVfs.xOpen = Open;
    gVfs.xDelete = Delete;
    gVfs.xAccess = Access;
    gVfs.xFullPathname = FullPathname;
    gVfs.xRandomness = Randomness;
    gVfs.xSleep = Sleep;
    gVfs.xCurrentTime = CurrentTime;
    gVfs.xGetLastError = GetLastError;
    gVfs.xCurrentTimeInt64 = CurrentTimeInt64;
    // With makeDflt 0 the layer is not the default, so only connections that name kFaultVfsName
    // use it.
    sqlite3_vfs_register(&gVfs, 0);
}

void ArmFaultAt(int nth) {
    gCountdown = nth;
    gFired = false;
}

bool FaultFired() {
    return gFired;
}

} // namespace vm::engine::test
