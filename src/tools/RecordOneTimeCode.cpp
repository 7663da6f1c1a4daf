#include "RecordOneTimeCode.h"

#include "RecordOptions.h"

#include "engine/EngineError.h"
#include "engine/SecretBuffer.h"

#include <chrono>
#include <cstdlib>

namespace vm::tools {

namespace {

// Test hook, not a setting: the tests set VELMORAN_TEST_TOTP_NOW to seconds since the epoch, so
// codes can be compared with another program's at the same moment.
std::int64_t Now() {
    if (const char* fixed = std::getenv("VELMORAN_TEST_TOTP_NOW"))
        return std::strtoll(fixed, nullptr, 10);
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

OneTimeCode CurrentCodeOf(engine::Record& record, std::string_view nothingDone) {
    if (record.Password)
        engine::SecretBuffer::Wipe(*record.Password);
    const engine::SecretBuffer memo(record.Memo.value_or(std::string()));
    if (record.Memo)
        engine::SecretBuffer::Wipe(*record.Memo);
    std::optional<OneTimeSecret> secret;
    try {
        secret = FindOneTimeSecret(memo.View());
    } catch (const MalformedSecret& malformed) {
        throw engine::EngineError(engine::ErrorCode::InvalidValue,
                                  "The one-time password secret in the memo of the " + RecordPhrase(record) +
                                      " cannot be used: " + malformed.what() + "; " +
                                      std::string(nothingDone) + ".");
    }
    if (!secret)
        throw engine::EngineError(engine::ErrorCode::FieldMissing,
                                  "The memo of the " + RecordPhrase(record) +
                                      " holds no one-time password secret (an otpauth://totp/ line or a "
                                      "'TOTP: ' line); " +
                                      std::string(nothingDone) + ".");
    return CodeAt(*secret, Now());
}

} // namespace vm::tools
