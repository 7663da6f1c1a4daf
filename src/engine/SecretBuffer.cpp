#include "SecretBuffer.h"

#include <sodium.h>

namespace vm::engine {

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept : FBytes(std::move(other.FBytes)) {
    other.Clear();
}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
    if (this != &other) {
        Clear();
        FBytes = std::move(other.FBytes);
        other.Clear();
    }
    return *this;
}

SecretBuffer::~SecretBuffer() {
    Clear();
}

void SecretBuffer::Clear() {
    Wipe(FBytes);
}

void SecretBuffer::Wipe(std::string& text) {
    // The whole capacity: a shrunk string may still hold older bytes past its size.
    text.resize(text.capacity());
    sodium_memzero(text.data(), text.size());
    text.clear();
}

} // namespace vm::engine
