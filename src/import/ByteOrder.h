#pragma once
// Integers read from raw file bytes: little-endian for the old tables' control data and KeePass
// files, big-endian for the old tables' field values.

#include <cstdint>
#include <string>

namespace vm::import {

inline std::uint16_t LittleEndian16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t LittleEndian32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t LittleEndian64(const unsigned char* p) {
    return static_cast<std::uint64_t>(LittleEndian32(p)) |
           (static_cast<std::uint64_t>(LittleEndian32(p + 4)) << 32);
}

// Appends the `bytes` low bytes of `value`, least significant first.
inline void PutLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::uint64_t BigEndian(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

} // namespace vm::import
