#pragma once
// A KDBX file from disk to decrypted XML: the file is read and its header checked before any
// password is asked; Unlock then derives the keys, checks the header's HMAC (4.x) or the stream's
// start bytes (3.1), checks every block, decrypts and decompresses. Nothing decrypted leaves locked
// memory, and nothing is written anywhere.

#include "KdbxHeader.h"

#include "engine/SecretBuffer.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vm::import::kdbx {

// The decrypted XML and what reading its protected values and attachments needs.
struct KdbxContent {
    std::string File; // as the user named it
    KdbxHeader Header;
    engine::SecretBuffer Payload;
    std::size_t XmlStart = 0; // the XML follows the 4.x inner header
    InnerStreamId StreamId = InnerStreamId::None;
    engine::SecretBuffer StreamKey;
    std::vector<std::uint64_t> BinarySizes; // 4.x; 3.1 keeps its attachments in the XML
    // 3.1: the header's SHA-256, which the XML repeats (Meta/HeaderHash) to show the header intact.
    std::string HeaderSha256;

    std::string_view Xml() const { return Payload.View().substr(XmlStart); }
};

class LockedKdbx {
public:
    // ErrorCode::TableMissing when the file cannot be read, TableDamaged or InvalidValue for a
    // header that is damaged or uses what this reader does not know.
    static LockedKdbx Read(const std::filesystem::path& file);
    static LockedKdbx FromBytes(std::string bytes, std::string name);

    const KdbxHeader& Header() const { return FHeader; }
    const std::string& Name() const { return FName; }

    // `password` and `keyFileKey` (see KeyFileKey) may each be absent, not both.
    // ErrorCode::WrongPassword when they do not open the file; TableDamaged for a damaged payload.
    std::shared_ptr<const KdbxContent> Unlock(const engine::SecretBuffer* password,
                                              const engine::SecretBuffer* keyFileKey) const;

private:
    LockedKdbx(std::string bytes, std::string name, KdbxHeader header)
        : FBytes(std::move(bytes)), FName(std::move(name)), FHeader(std::move(header)) {}

    std::string FBytes; // the encrypted file
    std::string FName;
    KdbxHeader FHeader;
};

// The key a key file stands for, read straight into locked memory. ErrorCode::TableMissing when it
// cannot be read.
engine::SecretBuffer ReadKeyFile(const std::filesystem::path& file);

} // namespace vm::import::kdbx
