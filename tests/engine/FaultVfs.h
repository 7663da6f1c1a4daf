#pragma once
// A storage layer (SQLite VFS) wrapping the default one that makes the Nth write or sync fail, as
// SQLite's own tests do, to prove a failed post leaves the table intact.

namespace vm::engine::test {

inline constexpr const char* kFaultVfsName = "velmoran-fault";

// Registers the layer once (not as the default).
void RegisterFaultVfs();
// Counts xWrite and xSync calls from now on; the nth one fails with an I/O error. 0 disarms.
void ArmFaultAt(int nth);
// True when the armed fault has fired since ArmFaultAt.
bool FaultFired();

} // namespace vm::engine::test
