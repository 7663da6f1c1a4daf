#include "KeyDerivation.h"

#include "EngineError.h"

#include <sodium.h>

namespace vm::engine {

namespace {

constexpr std::uint8_t kMaxMemLimitLog2 = 32; // 4 GiB: beyond that no machine we target opens the table
constexpr std::size_t kKeySize = 32;

} // namespace

// Measured on the 2-core build machine: Argon2id with 3 passes over 256 MiB takes about 0.53 s.
KdfCost KdfCost::Default() {
    return KdfCost{3, 28};
}

KdfCost KdfCost::Cheapest() {
    static_assert(crypto_pwhash_MEMLIMIT_MIN == 8192, "MemLimitLog2 of the cheapest cost assumes 2^13 bytes");
    return KdfCost{static_cast<std::uint8_t>(crypto_pwhash_OPSLIMIT_MIN), 13};
}

Salt MakeSalt(KdfCost cost) {
    Salt salt{};
    salt[0] = kSaltMarker0;
    salt[1] = kSaltMarker1;
    salt[2] = kSaltVersion;
    salt[3] = cost.OpsLimit;
    salt[4] = cost.MemLimitLog2;
    randombytes_buf(salt.data() + 5, salt.size() - 5);
    return salt;
}

KdfCost CheckedCost(KdfCost cost) {
    if (!CostOfSalt(MakeSalt(cost)))
        throw EngineError(ErrorCode::InvalidValue, "The key derivation cost is out of range.");
    return cost;
}

std::optional<KdfCost> CostOfSalt(const Salt& salt) {
    if (salt[0] != kSaltMarker0 || salt[1] != kSaltMarker1 || salt[2] != kSaltVersion)
        return std::nullopt;
    const KdfCost cost{salt[3], salt[4]};
    if (cost.OpsLimit < crypto_pwhash_OPSLIMIT_MIN || cost.MemLimitLog2 < 13 ||
        cost.MemLimitLog2 > kMaxMemLimitLog2)
        return std::nullopt;
    return cost;
}

SecretBuffer DeriveKeyText(std::string_view password, const Salt& salt) {
    const std::optional<KdfCost> cost = CostOfSalt(salt);
    if (!cost)
        throw EngineError(ErrorCode::TableDamaged, "The table's key parameters are not valid.");
    static_assert(crypto_pwhash_SALTBYTES == kSaltSize);
    SecretBuffer key(kKeySize);
    if (crypto_pwhash(reinterpret_cast<unsigned char*>(key.Data()), key.Size(), password.data(),
                      password.size(), salt.data(), cost->OpsLimit, std::size_t{1} << cost->MemLimitLog2,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw EngineError(ErrorCode::Storage, "Not enough memory to derive the table key.");

    // "x'" + 64 + 32 hex digits + "'"; sodium_bin2hex writes a terminating zero as well.
    SecretBuffer text(2 + 2 * kKeySize + 2 * kSaltSize + 1 + 1);
    char* out = text.Data();
    out[0] = 'x';
    out[1] = '\'';
    sodium_bin2hex(out + 2, 2 * kKeySize + 1, reinterpret_cast<const unsigned char*>(key.Data()), key.Size());
    sodium_bin2hex(out + 2 + 2 * kKeySize, 2 * kSaltSize + 1, salt.data(), salt.size());
    out[2 + 2 * kKeySize + 2 * kSaltSize] = '\'';
    SecretBuffer trimmed(std::string_view(out, 2 + 2 * kKeySize + 2 * kSaltSize + 1));
    return trimmed;
}

} // namespace vm::engine
