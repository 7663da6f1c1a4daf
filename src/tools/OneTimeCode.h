#pragma once
// Time-based one-time codes (RFC 6238 over RFC 4226's HMAC truncation) from the secret a record's
// memo carries: an otpauth://totp/ line, a "TOTP: " line (a URI or a bare base32 secret, as the
// imports write the otp attribute and the TOTP column), or the "TOTP Seed: " and "TOTP Settings: "
// pair older KeePass plugins keep.

#include "engine/SecretBuffer.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vm::tools {

enum class OtpAlgorithm { Sha1, Sha256, Sha512 };

struct OneTimeSecret {
    engine::SecretBuffer Key; // the decoded secret
    OtpAlgorithm Algorithm = OtpAlgorithm::Sha1;
    int Digits = 6;
    std::int64_t Period = 30; // seconds
};

// A secret line that cannot be used; what() says what is wrong with it, never the secret.
struct MalformedSecret : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The first one-time password secret in `memo`; std::nullopt when it holds none. MalformedSecret
// when the line is there but unusable (bad base32, unknown algorithm, digits outside 6 to 8, a
// counter-based or Steam secret).
std::optional<OneTimeSecret> FindOneTimeSecret(std::string_view memo);

// The RFC 4648 base32 text as bytes: any letter case, spaces and '=' padding ignored.
// MalformedSecret for any other character or a length no byte string encodes to.
engine::SecretBuffer DecodeBase32(std::string_view text);

struct OneTimeCode {
    std::string Digits;       // zero-padded to the secret's number of digits
    std::int64_t SecondsLeft; // until the next period begins
};

// The code at `unixSeconds` (seconds since the epoch).
OneTimeCode CodeAt(const OneTimeSecret& secret, std::int64_t unixSeconds);

} // namespace vm::tools
