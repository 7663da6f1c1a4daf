#pragma once
// Keeps the secrets a process holds inside it: no core file that could carry a password to disk,
// and no reading of its memory by other processes of the same user (ptrace, /proc/PID/mem).

namespace vm::engine {

// Call first thing in main, before any password is read. Failures are ignored: a kernel without
// these controls cannot be made safer from here, and the program must still run.
void KeepSecretsInProcess();

} // namespace vm::engine
