#pragma once
// The entries of a decrypted KDBX file's XML as password records, one at a time: Title becomes the
// website, UserName and Password stay, Notes becomes the memo, and whatever else the entry holds
// that a record has no field for is kept as memo lines "Name: value" (URL, TOTP, group, tags,
// custom attributes, expiry, the names and sizes of attachments). Entries in the file's recycle bin
// and old versions (history) are left out and counted. Protected values are decrypted through the
// inner stream in document order.

#include "ImportText.h"
#include "KdbxFile.h"
#include "KdbxInnerStream.h"

#include "engine/Record.h"

#include <QBuffer>
#include <QXmlStreamReader>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vm::import::kdbx {

class KdbxEntryReader {
public:
    // Reads from the start of the XML; any number of readers may share one content.
    KdbxEntryReader(std::shared_ptr<const KdbxContent> content, ImportOptions options = {});
    ~KdbxEntryReader();

    // The next live entry, std::nullopt at the end. Malformed XML is ErrorCode::TableDamaged; a text
    // over the field size is ErrorCode::InvalidValue unless the options allow truncating.
    std::optional<engine::Record> Next();

    // The number of the entry Next returned last, counting live entries in file order from 1.
    std::int64_t EntryNumber() const { return FEntryNumber; }
    const std::vector<std::string>& CutFields() const { return FCut; }
    std::int64_t RecycledLeftOut() const { return FRecycled; }
    std::int64_t HistoryLeftOut() const { return FHistory; }
    // How far into the XML the reading has got, of its size.
    std::uint64_t Offset() const;
    std::uint64_t Size() const { return FContent->Xml().size(); }

private:
    struct Group {
        std::string Name;
        bool InRecycleBin = false;
    };
    struct Entry {
        std::vector<std::pair<std::string, std::string>> Strings; // in file order
        std::vector<std::pair<std::string, std::uint64_t>> Attachments;
        std::string Tags;
        bool Expires = false;
        std::string ExpiryTime;
    };

    void ReadMeta();
    void ReadMetaBinaries();
    Entry ReadEntry();
    void ReadTimes(Entry& entry);
    void ReadAttachment(Entry& entry);
    std::pair<std::string, std::string> ReadKeyValue();
    // The text of the element just started, decrypted when it is protected; ends on its end tag.
    std::string ReadValue();
    QByteArray ReadProtectedBytes();
    // Skips the element just started, running every protected value in it through the inner stream.
    void SkipElement();
    std::optional<engine::Record> ToRecord(Entry entry);
    std::string GroupPath() const;
    std::string Where() const;
    [[noreturn]] void Damaged(const std::string& what) const;
    void CheckXml() const;

    std::shared_ptr<const KdbxContent> FContent;
    ImportOptions FOptions;
    // The XML read through a device in chunks: handed over whole, the reader decodes it all into
    // one growing string first, which made reading several times slower.
    QBuffer FXmlBytes;
    QXmlStreamReader FXml;
    InnerStream FStream;
    engine::SecretBuffer FScratch;
    QByteArray FRecycleBin;                            // the bin group's UUID, base64 as the XML has it
    std::map<QString, std::uint64_t> FMetaBinarySizes; // 3.1
    std::vector<Group> FGroups;
    std::vector<std::string> FCut;
    std::int64_t FEntryNumber = 0;
    std::int64_t FRecycled = 0;
    std::int64_t FHistory = 0;
    std::string FTitle; // of the entry being read, for messages
};

} // namespace vm::import::kdbx
