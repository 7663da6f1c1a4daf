#pragma once
// A table key handed from a process to the program it starts (the launcher to the window, right
// after the table was created), so the password is not asked twice. It goes through a pipe the
// program inherits: never on a command line, in the environment or in a file, and the pipe's bytes
// stay in kernel memory, which is never swapped out, until they are read.

#include "RegularFile.h"
#include "SecretBuffer.h"

#include <optional>

namespace vm::engine {

// The option that names the pipe's descriptor on the started program's command line.
inline constexpr const char* kTableKeyFdOption = "--table-key-fd";

// A pipe holding `key`, its write end closed: the read end, to be left open across exec. Throws
// ErrorCode::Storage when no pipe could be made or filled.
FileDescriptor PipeHoldingKey(const SecretBuffer& key);

// Reads a key handed over on `fd` and closes `fd`. std::nullopt, closing nothing that is not such a
// pipe, when `fd` is not a pipe, holds no key, or its writer has not finished: the caller asks for
// the password instead.
std::optional<SecretBuffer> TakeHandedKey(int fd);

} // namespace vm::engine
