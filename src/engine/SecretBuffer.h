#pragma once
// A byte buffer for passwords and keys that is wiped when it goes away, so secrets do not linger in
// freed memory.

#include <cstddef>
#include <string>
#include <string_view>

namespace vm::engine {

class SecretBuffer {
public:
    SecretBuffer() = default;
    explicit SecretBuffer(std::size_t size) : FBytes(size, '\0') {}
    explicit SecretBuffer(std::string_view text) : FBytes(text) {}
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    SecretBuffer(SecretBuffer&& other) noexcept;
    SecretBuffer& operator=(SecretBuffer&& other) noexcept;
    ~SecretBuffer();

    char* Data() { return FBytes.data(); }
    const char* Data() const { return FBytes.data(); }
    std::size_t Size() const { return FBytes.size(); }
    std::string_view View() const { return FBytes; }

    // Wipes a string the engine was handed (a password returned by a prompt).
    static void Wipe(std::string& text);

private:
    void Clear();
    std::string FBytes;
};

} // namespace vm::engine
