#include "KdbxEntries.h"

#include "ByteOrder.h"
#include "Gzip.h"
#include "KdbxError.h"

#include "engine/Fields.h"

#include <sodium.h>

#include <ctime>

namespace vm::import::kdbx {

using engine::Field;
using engine::FieldId;
using engine::Record;

namespace {

// Seconds from 0001-01-01 (where 4.x times count from) to 1970-01-01.
constexpr std::int64_t kSecondsToUnixEpoch = 62135596800;

bool IsTrue(QStringView text) {
    return text.compare(u"True", Qt::CaseInsensitive) == 0;
}

bool IsProtected(const QXmlStreamAttributes& attributes) {
    return IsTrue(attributes.value(QLatin1String("Protected")));
}

// 4.x writes times as base64 of a little-endian count of seconds; 3.1 as ISO 8601 text.
std::string ReadableTime(const std::string& text) {
    if (text.find('-') != std::string::npos)
        return text;
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(text));
    if (bytes.size() != 8)
        return text;
    const auto seconds =
        static_cast<std::int64_t>(LittleEndian64(reinterpret_cast<const unsigned char*>(bytes.data())));
    const std::time_t unix = static_cast<std::time_t>(seconds - kSecondsToUnixEpoch);
    std::tm parts{};
    char out[32];
    if (!gmtime_r(&unix, &parts) || std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0)
        return text;
    return out;
}

// Tags as one list "a, b", whichever separator the writer used.
std::string TagList(const std::string& tags) {
    std::string list;
    std::size_t start = 0;
    while (start <= tags.size()) {
        std::size_t end = tags.find_first_of(";,", start);
        if (end == std::string::npos)
            end = tags.size();
        const std::size_t first = tags.find_first_not_of(' ', start);
        const std::size_t last = tags.find_last_not_of(' ', end == 0 ? 0 : end - 1);
        if (first < end && last != std::string::npos && last >= first)
            list += (list.empty() ? "" : ", ") + tags.substr(first, last - first + 1);
        start = end + 1;
    }
    return list;
}

} // namespace

KdbxEntryReader::KdbxEntryReader(std::shared_ptr<const KdbxContent> content, ImportOptions options)
    : FContent(std::move(content)), FOptions(options),
      FStream(FContent->StreamId, FContent->StreamKey, FContent->File), FScratch(std::string_view{}) {
    const std::string_view xml = FContent->Xml();
    FXmlBytes.setData(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
    FXmlBytes.open(QIODevice::ReadOnly);
    FXml.setDevice(&FXmlBytes);
}

KdbxEntryReader::~KdbxEntryReader() = default;

std::uint64_t KdbxEntryReader::Offset() const {
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(FXml.characterOffset()), Size());
}

std::string KdbxEntryReader::Where() const {
    std::string where = FContent->File + ", entry " + std::to_string(FEntryNumber);
    if (!FTitle.empty())
        where += " \"" + FTitle + "\"";
    return where;
}

void KdbxEntryReader::Damaged(const std::string& what) const {
    ThrowDamaged(FContent->File, what);
}

void KdbxEntryReader::CheckXml() const {
    if (FXml.hasError())
        Damaged("the decrypted contents are not well-formed XML (" + FXml.errorString().toStdString() +
                " at line " + std::to_string(FXml.lineNumber()) + ")");
}

std::optional<Record> KdbxEntryReader::Next() {
    while (!FXml.atEnd()) {
        const QXmlStreamReader::TokenType token = FXml.readNext();
        if (token == QXmlStreamReader::EndElement && FXml.name() == u"Group") {
            FGroups.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = FXml.name();
        if (name == u"KeePassFile" || name == u"Root") {
            continue; // read into
        } else if (name == u"Meta") {
            ReadMeta();
        } else if (name == u"Group") {
            FGroups.push_back({{}, !FGroups.empty() && FGroups.back().InRecycleBin});
        } else if (!FGroups.empty() && name == u"UUID") {
            const QByteArray uuid = QByteArray::fromBase64(FXml.readElementText().toLatin1());
            if (!FRecycleBin.isEmpty() && uuid == FRecycleBin)
                FGroups.back().InRecycleBin = true;
        } else if (!FGroups.empty() && name == u"Name") {
            FGroups.back().Name = FXml.readElementText().toStdString();
        } else if (!FGroups.empty() && name == u"Entry") {
            Entry entry = ReadEntry();
            if (FGroups.back().InRecycleBin) {
                ++FRecycled;
                continue;
            }
            return ToRecord(std::move(entry));
        } else {
            SkipElement();
        }
    }
    CheckXml();
    if (!FGroups.empty())
        Damaged("the decrypted XML ends inside a group");
    return std::nullopt;
}

void KdbxEntryReader::ReadMeta() {
    while (FXml.readNextStartElement()) {
        const QStringView name = FXml.name();
        if (name == u"RecycleBinUUID") {
            FRecycleBin = QByteArray::fromBase64(FXml.readElementText().toLatin1());
            if (FRecycleBin.count('\0') == FRecycleBin.size())
                FRecycleBin.clear(); // the zero UUID: no bin
        } else if (name == u"HeaderHash") {
            const QByteArray hash = QByteArray::fromBase64(FXml.readElementText().toLatin1());
            if (!FContent->HeaderSha256.empty() && hash.toStdString() != FContent->HeaderSha256)
                Damaged("the file is damaged (its header does not match the hash its contents keep of it)");
        } else if (name == u"Binaries") {
            ReadMetaBinaries();
        } else {
            SkipElement();
        }
    }
    CheckXml();
}

void KdbxEntryReader::ReadMetaBinaries() {
    while (FXml.readNextStartElement()) {
        if (FXml.name() != u"Binary") {
            SkipElement();
            continue;
        }
        const QString id = FXml.attributes().value(QLatin1String("ID")).toString();
        const bool compressed = IsTrue(FXml.attributes().value(QLatin1String("Compressed")));
        QByteArray bytes = IsProtected(FXml.attributes())
                               ? ReadProtectedBytes()
                               : QByteArray::fromBase64(FXml.readElementText().toLatin1());
        std::uint64_t size = static_cast<std::uint64_t>(bytes.size());
        if (compressed) {
            const std::optional<engine::SecretBuffer> plain =
                Gunzip({bytes.constData(), static_cast<std::size_t>(bytes.size())});
            if (!plain)
                Damaged("the file is damaged (an attachment's compressed contents do not unpack)");
            size = plain->Size();
        }
        sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
        FMetaBinarySizes[id] = size;
    }
}

KdbxEntryReader::Entry KdbxEntryReader::ReadEntry() {
    Entry entry;
    while (FXml.readNextStartElement()) {
        const QStringView name = FXml.name();
        if (name == u"String") {
            entry.Strings.push_back(ReadKeyValue());
        } else if (name == u"Binary") {
            ReadAttachment(entry);
        } else if (name == u"Tags") {
            entry.Tags = FXml.readElementText().toStdString();
        } else if (name == u"Times") {
            ReadTimes(entry);
        } else if (name == u"History") {
            while (FXml.readNextStartElement()) {
                if (FXml.name() == u"Entry")
                    ++FHistory;
                SkipElement();
            }
        } else {
            SkipElement();
        }
    }
    CheckXml();
    return entry;
}

void KdbxEntryReader::ReadTimes(Entry& entry) {
    while (FXml.readNextStartElement()) {
        if (FXml.name() == u"Expires")
            entry.Expires = IsTrue(FXml.readElementText());
        else if (FXml.name() == u"ExpiryTime")
            entry.ExpiryTime = ReadableTime(FXml.readElementText().toStdString());
        else
            SkipElement();
    }
}

void KdbxEntryReader::ReadAttachment(Entry& entry) {
    std::string key;
    std::optional<std::uint64_t> size;
    while (FXml.readNextStartElement()) {
        if (FXml.name() == u"Key") {
            key = FXml.readElementText().toStdString();
        } else if (FXml.name() == u"Value") {
            const QXmlStreamAttributes attributes = FXml.attributes();
            if (attributes.hasAttribute(QLatin1String("Ref"))) {
                const QString ref = attributes.value(QLatin1String("Ref")).toString();
                if (FContent->Header.Major >= 4) {
                    bool number = false;
                    const unsigned index = ref.toUInt(&number);
                    if (number && index < FContent->BinarySizes.size())
                        size = FContent->BinarySizes[index];
                } else if (const auto it = FMetaBinarySizes.find(ref); it != FMetaBinarySizes.end()) {
                    size = it->second;
                }
                SkipElement();
                if (!size)
                    Damaged(
                        "the file is damaged (an attachment of an entry refers to none of its attachments)");
            } else {
                // Older files keep an attachment's bytes in the entry itself.
                QByteArray bytes = IsProtected(attributes)
                                       ? ReadProtectedBytes()
                                       : QByteArray::fromBase64(FXml.readElementText().toLatin1());
                size = static_cast<std::uint64_t>(bytes.size());
                sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
            }
        } else {
            SkipElement();
        }
    }
    entry.Attachments.emplace_back(std::move(key), size.value_or(0));
}

std::pair<std::string, std::string> KdbxEntryReader::ReadKeyValue() {
    std::string key;
    std::string value;
    while (FXml.readNextStartElement()) {
        if (FXml.name() == u"Key")
            key = FXml.readElementText().toStdString();
        else if (FXml.name() == u"Value")
            value = ReadValue();
        else
            SkipElement();
    }
    return {std::move(key), std::move(value)};
}

std::string KdbxEntryReader::ReadValue() {
    if (!IsProtected(FXml.attributes()))
        return FXml.readElementText().toStdString();
    QByteArray bytes = ReadProtectedBytes();
    std::string value(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return value;
}

QByteArray KdbxEntryReader::ReadProtectedBytes() {
    const QByteArray text = FXml.readElementText().toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        Damaged("the file is damaged (a protected value is not base64)");
    // Decrypted in locked memory; the caller's copy is the record field itself.
    FScratch.Resize(0);
    FScratch.Append({decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size())});
    FStream.Apply(FScratch.Data(), FScratch.Size());
    QByteArray plain(FScratch.Data(), static_cast<qsizetype>(FScratch.Size()));
    FScratch.Resize(0);
    return plain;
}

void KdbxEntryReader::SkipElement() {
    int depth = 1;
    if (IsProtected(FXml.attributes())) {
        QByteArray bytes = ReadProtectedBytes();
        sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
        return;
    }
    while (depth > 0 && !FXml.atEnd()) {
        const QXmlStreamReader::TokenType token = FXml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (IsProtected(FXml.attributes())) {
                QByteArray bytes = ReadProtectedBytes();
                sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    CheckXml();
}

std::string KdbxEntryReader::GroupPath() const {
    // The top group holds everything; its name says nothing about an entry.
    std::string path;
    for (std::size_t i = 1; i < FGroups.size(); ++i)
        path += (path.empty() ? "" : "/") + FGroups[i].Name;
    return path;
}

std::optional<Record> KdbxEntryReader::ToRecord(Entry entry) {
    ++FEntryNumber;
    std::map<std::string, std::string> standard;
    std::vector<std::pair<std::string, std::string>> custom;
    for (auto& [key, value] : entry.Strings) {
        if (key == "Title" || key == "UserName" || key == "Password" || key == "Notes" || key == "URL")
            standard[key] = std::move(value);
        else
            custom.emplace_back(std::move(key), std::move(value));
    }
    FTitle = standard["Title"];
    const std::string where = Where();

    std::string memo = std::move(standard["Notes"]);
    const std::string lineBreak = memo.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const auto addLine = [&](const std::string& name, const std::string& value) {
        if (!value.empty())
            memo += (memo.empty() ? "" : lineBreak) + name + ": " + value;
    };
    addLine("URL", standard["URL"]);
    // The one-time password settings first, under the name the CSV export gives the otp attribute.
    for (const auto& [key, value] : custom)
        if (key == "otp")
            addLine("TOTP", value);
        else if (key == "TOTP Seed" || key == "TOTP Settings")
            addLine(key, value);
    addLine("Group", GroupPath());
    addLine("Tags", TagList(entry.Tags));
    for (const auto& [key, value] : custom)
        if (key != "otp" && key != "TOTP Seed" && key != "TOTP Settings")
            addLine(key, value);
    if (entry.Expires)
        addLine("Expires", entry.ExpiryTime);
    for (const auto& [name, size] : entry.Attachments)
        addLine("Attachment", name + ", " + std::to_string(size) + (size == 1 ? " byte" : " bytes"));

    Record record;
    record.WebSite =
        ImportedText(std::move(standard["Title"]), Field(FieldId::WebSite).Name, FOptions, where);
    record.UserName =
        ImportedText(std::move(standard["UserName"]), Field(FieldId::UserName).Name, FOptions, where);
    record.Password =
        ImportedText(std::move(standard["Password"]), Field(FieldId::Password).Name, FOptions, where);
    record.Memo = ImportedMemo(std::move(memo));
    FCut = KeepWholeTexts(record, FOptions);
    for (auto& [key, value] : custom)
        engine::SecretBuffer::Wipe(value);
    return record;
}

} // namespace vm::import::kdbx
