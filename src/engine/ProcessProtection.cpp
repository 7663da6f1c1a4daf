#include "ProcessProtection.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace vm::engine {

void KeepSecretsInProcess() {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // Not dumpable also makes /proc/PID/* root's and refuses ptrace to other processes of the user.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace vm::engine
