#include "KdbxWriter.h"

#include "ByteOrder.h"
#include "Gzip.h"
#include "KdbxHeader.h"
#include "KdbxKey.h"
#include "KdbxPayload.h"

#include "engine/EngineError.h"
#include "engine/Fields.h"

#include <botan/hash.h>
#include <sodium.h>

#include <ctime>

namespace vm::import::kdbx {

using engine::SecretBuffer;

namespace {

constexpr std::int64_t kSecondsFromYearOne = 62135596800;
constexpr std::size_t kStreamKeySize = 64;

SecretBuffer RandomKey(std::size_t size) {
    if (sodium_init() < 0)
        throw std::bad_alloc();
    SecretBuffer key(size);
    randombytes_buf(key.Data(), key.Size());
    return key;
}

std::string RandomBytes(std::size_t size) {
    std::string bytes(size, '\0');
    randombytes_buf(bytes.data(), bytes.size());
    return bytes;
}

std::string Base64(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1); // the terminating zero
    return out;
}

// A 4.x time: base64 of the seconds since 0001-01-01, little-endian.
std::string TimeNow() {
    std::string seconds;
    PutLittleEndian(seconds, static_cast<std::uint64_t>(std::time(nullptr) + kSecondsFromYearOne), 8);
    return Base64(seconds);
}

// XML 1.0 allows no control characters but tab and the line ends.
bool CarriableInXml(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
    return true;
}

} // namespace

KdbxWriteOptions KdbxWriteOptions::CheapestForTests() {
    KdbxWriteOptions options;
    options.MemoryBytes = 1 << 20;
    options.Iterations = 1;
    options.Parallelism = 1;
    return options;
}

KdbxWriter::KdbxWriter(KdbxWriteOptions options)
    : FOptions(options), FStreamKey(RandomKey(kStreamKeySize)),
      FStream(InnerStreamId::ChaCha20, FStreamKey, {}), FXml(std::string_view{}), FNow(TimeNow()) {
    FXml.Append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<KeePassFile><Meta>"
                "<Generator>velmoran-db</Generator><DatabaseName>Tavik</DatabaseName>"
                "<MemoryProtection><ProtectTitle>False</ProtectTitle><ProtectUserName>False</ProtectUserName>"
                "<ProtectPassword>True</ProtectPassword><ProtectURL>False</ProtectURL>"
                "<ProtectNotes>False</ProtectNotes></MemoryProtection>"
                "<RecycleBinEnabled>False</RecycleBinEnabled></Meta><Root><Group>");
    AppendUuid();
    FXml.Append("<Name>Tavik</Name>");
    AppendTimes();
}

KdbxWriter::~KdbxWriter() = default;

void KdbxWriter::AppendText(std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&':
            FXml.Append("&amp;");
            break;
        case '<':
            FXml.Append("&lt;");
            break;
        case '>':
            FXml.Append("&gt;");
            break;
        case '"':
            FXml.Append("&quot;");
            break;
        case '\r':
            FXml.Append("&#13;"); // a bare CR would be read back as a line feed
            break;
        default:
            FXml.Append(c);
        }
    }
}

void KdbxWriter::AppendElement(std::string_view name, std::string_view text) {
    FXml.Append("<");
    FXml.Append(name);
    FXml.Append(">");
    AppendText(text);
    FXml.Append("</");
    FXml.Append(name);
    FXml.Append(">");
}

void KdbxWriter::AppendUuid() {
    AppendElement("UUID", Base64(RandomBytes(16)));
}

void KdbxWriter::AppendTimes() {
    FXml.Append("<Times>");
    for (const char* name :
         {"CreationTime", "LastModificationTime", "LastAccessTime", "ExpiryTime", "LocationChanged"})
        AppendElement(name, FNow);
    FXml.Append("<Expires>False</Expires><UsageCount>0</UsageCount></Times>");
}

void KdbxWriter::AppendString(std::string_view key, const std::optional<std::string>& value, bool isProtected,
                              const engine::Record& record) {
    const std::string_view text = value ? std::string_view(*value) : std::string_view();
    if (!CarriableInXml(text))
        throw engine::EngineError(
            engine::ErrorCode::InvalidValue,
            "Record " +
                (record.Code ? "Code " + std::to_string(*record.Code) : std::string("without a Code")) +
                ": its " + std::string(key) + " holds a control character that a KDBX file cannot carry");
    FXml.Append("<String>");
    AppendElement("Key", key);
    if (!isProtected) {
        AppendElement("Value", text);
    } else {
        SecretBuffer hidden(text);
        FStream.Apply(hidden.Data(), hidden.Size());
        FXml.Append("<Value Protected=\"True\">");
        FXml.Append(Base64(hidden.View()));
        FXml.Append("</Value>");
    }
    FXml.Append("</String>");
}

void KdbxWriter::Add(const engine::Record& record) {
    FXml.Append("<Entry>");
    AppendUuid();
    AppendTimes();
    AppendString("Title", record.WebSite, false, record);
    AppendString("UserName", record.UserName, false, record);
    AppendString("Password", record.Password, true, record);
    AppendString("URL", std::nullopt, false, record);
    AppendString("Notes", record.Memo, false, record);
    if (record.Code)
        AppendString("Code", std::to_string(*record.Code), false, record);
    FXml.Append("</Entry>");
}

std::string KdbxWriter::Finish(const SecretBuffer& password) {
    FXml.Append("</Group></Root></KeePassFile>\n");

    KdbxHeader header;
    header.Major = 4;
    header.Minor = 0;
    header.PayloadCipher = Cipher::ChaCha20;
    header.Compressed = FOptions.Compress;
    header.MasterSeed = RandomBytes(32);
    header.EncryptionIv = RandomBytes(12);
    header.Kdf.Kind = KdfKind::Argon2id;
    header.Kdf.Seed = RandomBytes(32);
    header.Kdf.MemoryBytes = FOptions.MemoryBytes;
    header.Kdf.Iterations = FOptions.Iterations;
    header.Kdf.Parallelism = FOptions.Parallelism;
    const std::string headerBytes = WriteHeader(header);

    const SecretBuffer composite = CompositeKey(&password, nullptr);
    const MasterKeys keys = DeriveMasterKeys(header.MasterSeed, TransformKey(composite, header.Kdf));

    SecretBuffer payload(std::string_view{});
    WriteInnerHeader(payload, InnerStreamId::ChaCha20, FStreamKey);
    payload.Append(FXml.View());
    FXml = SecretBuffer(std::string_view{});
    if (FOptions.Compress)
        payload = Gzip(payload.View());
    EncryptInPlace(Cipher::ChaCha20, keys.Payload, header.EncryptionIv, payload);

    const auto sha256 = Botan::HashFunction::create_or_throw("SHA-256");
    std::string out = headerBytes;
    out += std::string_view(reinterpret_cast<const char*>(sha256->process(headerBytes).data()), 32);
    out += HmacSha256(BlockHmacKey(keys.Hmac, ~std::uint64_t{0}), {headerBytes}).View();
    out += WriteHmacBlocks(payload.View(), keys.Hmac);
    return out;
}

} // namespace vm::import::kdbx
