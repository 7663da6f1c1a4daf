#pragma once
// The table key: Argon2id over the 16-byte salt that heads a protected table file. The salt also
// records the cost it was made with, so a table opens with its own cost after the default is raised.

#include "SecretBuffer.h"
#include "Table.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vm::engine {

inline constexpr std::size_t kSaltSize = 16;
using Salt = std::array<std::uint8_t, kSaltSize>;

// Bytes 0..1 'V','M', byte 2 the layout version, byte 3 OpsLimit, byte 4 log2 of MemLimit, the rest random.
inline constexpr std::uint8_t kSaltMarker0 = 'V';
inline constexpr std::uint8_t kSaltMarker1 = 'M';
inline constexpr std::uint8_t kSaltVersion = 1;

Salt MakeSalt(KdfCost cost);
// The cost itself, or ErrorCode::InvalidValue when a salt could not record it.
KdfCost CheckedCost(KdfCost cost);
// The cost a salt records; std::nullopt when the salt is not ours or its cost is out of range.
std::optional<KdfCost> CostOfSalt(const Salt& salt);

// The raw key with its salt in the form SQLCipher takes: x'<64 hex key><32 hex salt>'.
// Throws ErrorCode::Storage when the derivation cannot get its memory.
SecretBuffer DeriveKeyText(std::string_view password, const Salt& salt);

} // namespace vm::engine
