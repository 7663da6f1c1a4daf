#pragma once
// A byte buffer for passwords and keys in locked memory (never swapped out, guarded against
// overruns) that is wiped when it goes away, so secrets do not linger in freed memory or reach a
// swap file.

#include <cstddef>
#include <string>
#include <string_view>

namespace vm::engine {

class SecretBuffer {
public:
    SecretBuffer() = default;
    explicit SecretBuffer(std::size_t size);
    explicit SecretBuffer(std::string_view text);
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    SecretBuffer(SecretBuffer&& other) noexcept;
    SecretBuffer& operator=(SecretBuffer&& other) noexcept;
    ~SecretBuffer();

    char* Data() { return FBytes; }
    const char* Data() const { return FBytes; }
    std::size_t Size() const { return FSize; }
    bool Empty() const { return FSize == 0; }
    std::string_view View() const { return {FBytes ? FBytes : "", FSize}; }

    // Grows by one byte; the old storage is wiped, never left behind in a freed block.
    void Append(char byte);
    // Grows by `bytes`, as Append(char) grows.
    void Append(std::string_view bytes);
    // Grows (with zero bytes) or shrinks (wiping what is cut off) to `size`.
    void Resize(std::size_t size);
    // Drops the last byte (a terminal's erase key), wiping it.
    void PopBack();

    // Wipes a string the engine was handed by code that cannot use a SecretBuffer.
    static void Wipe(std::string& text);

private:
    void Allocate(std::size_t capacity);
    // Moves the bytes to a block of at least `capacity` (doubling, so appends stay cheap).
    void Reserve(std::size_t capacity);
    void Release();

    char* FBytes = nullptr;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
};

} // namespace vm::engine
