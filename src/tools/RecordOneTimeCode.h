#pragma once
// The current one-time code of a record, for totp and clip --totp: the secret is read from the
// memo, used once and wiped.

#include "OneTimeCode.h"

#include "engine/Record.h"

namespace vm::tools {

// The code now (or at the moment the tests fix). The record's memo and password are wiped. An
// EngineError naming the record (Code and website) when its memo holds no secret or an unusable
// one; `nothingDone` ends that message.
OneTimeCode CurrentCodeOf(engine::Record& record, std::string_view nothingDone);

} // namespace vm::tools
