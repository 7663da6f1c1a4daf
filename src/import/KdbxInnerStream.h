#pragma once
// The inner stream cipher that hides protected values (passwords, protected attributes) inside the
// XML: Salsa20 or ChaCha20, one key stream running through every protected value in document order.
// And the 4.x inner header at the start of the decrypted payload, which names that cipher and key
// and carries the attachments.

#include "KdbxFormat.h"

#include "engine/SecretBuffer.h"

#include <botan/stream_cipher.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vm::import::kdbx {

class InnerStream {
public:
    // ErrorCode::InvalidValue naming `file` for a cipher other than Salsa20 and ChaCha20.
    InnerStream(InnerStreamId id, const engine::SecretBuffer& key, const std::string& file);
    // XORs the next `size` bytes of key stream into `data`.
    void Apply(char* data, std::size_t size);

private:
    std::unique_ptr<Botan::StreamCipher> FCipher;
};

struct InnerHeader {
    InnerStreamId StreamId = InnerStreamId::None;
    engine::SecretBuffer StreamKey;
    // The size of each attachment, in the order the XML's references count them.
    std::vector<std::uint64_t> BinarySizes;
    std::size_t Size = 0; // where the XML starts
};

// ErrorCode::TableDamaged naming `file` when the header is cut short.
InnerHeader ReadInnerHeader(std::string_view payload, const std::string& file);
// Appends an inner header without attachments.
void WriteInnerHeader(engine::SecretBuffer& out, InnerStreamId id, const engine::SecretBuffer& key);

} // namespace vm::import::kdbx
