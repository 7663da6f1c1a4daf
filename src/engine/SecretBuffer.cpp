#include "SecretBuffer.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace vm::engine {

namespace {

// sodium_malloc needs the library started; sodium_init is cheap once it has run.
char* LockedBlock(std::size_t capacity) {
    if (sodium_init() < 0)
        throw std::bad_alloc();
    void* block = sodium_malloc(capacity);
    if (!block)
        throw std::bad_alloc();
    return static_cast<char*>(block);
}

} // namespace

SecretBuffer::SecretBuffer(std::size_t size) {
    Allocate(size);
    sodium_memzero(FBytes, size);
    FSize = size;
}

SecretBuffer::SecretBuffer(std::string_view text) {
    Allocate(text.size());
    if (!text.empty())
        std::memcpy(FBytes, text.data(), text.size());
    FSize = text.size();
}

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : FBytes(std::exchange(other.FBytes, nullptr)), FSize(std::exchange(other.FSize, 0)),
      FCapacity(std::exchange(other.FCapacity, 0)) {}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        FBytes = std::exchange(other.FBytes, nullptr);
        FSize = std::exchange(other.FSize, 0);
        FCapacity = std::exchange(other.FCapacity, 0);
    }
    return *this;
}

SecretBuffer::~SecretBuffer() {
    Release();
}

void SecretBuffer::Allocate(std::size_t capacity) {
    FBytes = LockedBlock(capacity == 0 ? 1 : capacity);
    FCapacity = capacity == 0 ? 1 : capacity;
}

void SecretBuffer::Release() {
    if (FBytes)
        sodium_free(FBytes); // wipes the block before unlocking and unmapping it
    FBytes = nullptr;
    FSize = 0;
    FCapacity = 0;
}

void SecretBuffer::Reserve(std::size_t capacity) {
    if (capacity <= FCapacity)
        return;
    SecretBuffer larger(std::string_view{});
    larger.Release();
    larger.Allocate(std::max(capacity, FCapacity < 32 ? std::size_t{64} : FCapacity * 2));
    if (FSize > 0)
        std::memcpy(larger.FBytes, FBytes, FSize);
    larger.FSize = FSize;
    *this = std::move(larger);
}

void SecretBuffer::Append(char byte) {
    Reserve(FSize + 1);
    FBytes[FSize++] = byte;
}

void SecretBuffer::Append(std::string_view bytes) {
    if (bytes.empty())
        return;
    Reserve(FSize + bytes.size());
    std::memcpy(FBytes + FSize, bytes.data(), bytes.size());
    FSize += bytes.size();
}

void SecretBuffer::Resize(std::size_t size) {
    if (size > FSize) {
        Reserve(size);
        sodium_memzero(FBytes + FSize, size - FSize);
    } else if (size < FSize) {
        sodium_memzero(FBytes + size, FSize - size);
    }
    FSize = size;
}

void SecretBuffer::PopBack() {
    if (FSize > 0)
        sodium_memzero(FBytes + --FSize, 1);
}

void SecretBuffer::Wipe(std::string& text) {
    // The whole capacity: a shrunk string may still hold older bytes past its size.
    text.resize(text.capacity());
    sodium_memzero(text.data(), text.size());
    text.clear();
}

} // namespace vm::engine
