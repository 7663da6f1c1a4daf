#include "KdbxInnerStream.h"

#include "ByteOrder.h"
#include "KdbxError.h"

#include <botan/hash.h>

namespace vm::import::kdbx {

using engine::SecretBuffer;

namespace {

const std::uint8_t* Bytes(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

SecretBuffer Hash(const char* algorithm, const SecretBuffer& input) {
    const auto hash = Botan::HashFunction::create_or_throw(algorithm);
    hash->update(Bytes(input.View()), input.Size());
    SecretBuffer out(hash->output_length());
    hash->final(reinterpret_cast<std::uint8_t*>(out.Data()));
    return out;
}

void PutField(SecretBuffer& out, InnerField id, std::string_view data) {
    std::string head(1, static_cast<char>(id));
    PutLittleEndian(head, data.size(), 4);
    out.Append(head);
    out.Append(data);
}

} // namespace

InnerStream::InnerStream(InnerStreamId id, const SecretBuffer& key, const std::string& file) {
    if (id == InnerStreamId::Salsa20) {
        const SecretBuffer streamKey = Hash("SHA-256", key);
        FCipher = Botan::StreamCipher::create_or_throw("Salsa20");
        FCipher->set_key(Bytes(streamKey.View()), streamKey.Size());
        FCipher->set_iv(kSalsa20Iv.data(), kSalsa20Iv.size());
    } else if (id == InnerStreamId::ChaCha20) {
        const SecretBuffer hash = Hash("SHA-512", key);
        FCipher = Botan::StreamCipher::create_or_throw("ChaCha(20)");
        FCipher->set_key(Bytes(hash.View()), 32);
        FCipher->set_iv(Bytes(hash.View()) + 32, 12);
    } else {
        ThrowUnsupported(file, "the file protects its passwords with an inner stream cipher this import does "
                               "not know (Salsa20 and ChaCha20 are known)");
    }
}

void InnerStream::Apply(char* data, std::size_t size) {
    FCipher->cipher1(reinterpret_cast<std::uint8_t*>(data), size);
}

InnerHeader ReadInnerHeader(std::string_view payload, const std::string& file) {
    InnerHeader header;
    std::size_t at = 0;
    for (;;) {
        if (payload.size() - at < 5)
            ThrowDamaged(file, "the inner header is cut short");
        const auto id = static_cast<InnerField>(payload[at]);
        const std::uint32_t size =
            LittleEndian32(reinterpret_cast<const unsigned char*>(payload.data()) + at + 1);
        at += 5;
        if (payload.size() - at < size)
            ThrowDamaged(file, "the inner header is cut short");
        const std::string_view data = payload.substr(at, size);
        at += size;
        if (id == InnerField::End)
            break;
        if (id == InnerField::StreamId) {
            if (size != 4)
                ThrowDamaged(file, "the inner header's stream id is damaged");
            header.StreamId = static_cast<InnerStreamId>(
                LittleEndian32(reinterpret_cast<const unsigned char*>(data.data())));
        } else if (id == InnerField::StreamKey) {
            header.StreamKey = SecretBuffer(data);
        } else if (id == InnerField::Binary) {
            if (size < 1)
                ThrowDamaged(file, "an attachment in the inner header is damaged");
            header.BinarySizes.push_back(size - 1); // after its flags byte
        }
    }
    header.Size = at;
    return header;
}

void WriteInnerHeader(SecretBuffer& out, InnerStreamId id, const SecretBuffer& key) {
    std::string idBytes;
    PutLittleEndian(idBytes, static_cast<std::uint32_t>(id), 4);
    PutField(out, InnerField::StreamId, idBytes);
    PutField(out, InnerField::StreamKey, key.View());
    PutField(out, InnerField::End, {});
}

} // namespace vm::import::kdbx
