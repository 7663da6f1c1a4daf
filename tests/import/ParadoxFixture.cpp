#include "ParadoxFixture.h"

#include "FixtureText.h"
#include "Pxlib.h"

#include <QFile>

#include <cerrno>
#include <iconv.h>
#include <stdexcept>
#include <vector>

namespace fixture {

std::vector<Field> PasswordTableFields(int memoPart) {
    return {{"Code", pxfLong, 4},
            {"WebSite", pxfAlpha, 30},
            {"UserName", pxfAlpha, 30},
            {"Password", pxfAlpha, 30},
            {"Memo", pxfMemoBLOb, memoPart + 10}};
}

std::string ToCp1252(const std::string& utf8) {
    iconv_t cd = iconv_open("CP1252", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv has no CP1252");
    std::string in = utf8;
    std::string out(in.size(), '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    size_t inLeft = in.size();
    size_t outLeft = out.size();
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1))
        throw std::runtime_error("no code page 1252 form for: " + utf8);
    out.resize(out.size() - outLeft);
    return out;
}

void WriteTable(const std::string& dbFile, const std::string& mbFile, const std::vector<Field>& fields,
                const std::vector<Row>& rows) {
    pxdoc_t* doc = PX_new();
    if (!doc)
        throw std::runtime_error("PX_new failed");
    // pxlib takes ownership of the field list and frees it with its own allocator.
    auto* list =
        static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t) * fields.size(), "fixture fields"));
    bool hasMemo = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        list[i].px_fname = PX_strdup(doc, fields[i].Name.c_str());
        list[i].px_ftype = static_cast<char>(fields[i].Type);
        list[i].px_flen = fields[i].Size;
        list[i].px_fdc = 0;
        hasMemo = hasMemo || fields[i].Type == pxfMemoBLOb;
    }
    const auto fail = [&](const std::string& what) {
        PX_delete(doc);
        throw std::runtime_error(what + " (" + dbFile + ")");
    };
    if (PX_create_file(doc, list, static_cast<int>(fields.size()), dbFile.c_str(), pxfFileTypNonIndexDB) < 0)
        fail("PX_create_file failed");
    if (hasMemo && PX_set_blob_file(doc, mbFile.c_str()) < 0)
        fail("PX_set_blob_file failed");

    std::vector<char> record(static_cast<size_t>(PX_get_recordsize(doc)));
    for (const Row& row : rows) {
        std::fill(record.begin(), record.end(), 0);
        char* at = record.data();
        for (size_t i = 0; i < fields.size(); ++i) {
            const Field& field = fields[i];
            const Value& value = row.at(i);
            if (const auto* integer = std::get_if<std::int64_t>(&value)) {
                if (field.Type == pxfShort)
                    PX_put_data_short(doc, at, field.Size, static_cast<short>(*integer));
                else if (field.Type == pxfNumber)
                    PX_put_data_double(doc, at, field.Size, static_cast<double>(*integer));
                else
                    PX_put_data_long(doc, at, field.Size, static_cast<int>(*integer));
            } else if (const auto* number = std::get_if<double>(&value)) {
                PX_put_data_double(doc, at, field.Size, *number);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                std::string bytes = ToCp1252(*text);
                if (field.Type == pxfMemoBLOb) {
                    if (PX_put_data_blob(doc, at, field.Size, bytes.data(), static_cast<int>(bytes.size())) <
                        0)
                        fail("PX_put_data_blob failed");
                } else {
                    PX_put_data_alpha(doc, at, field.Size, bytes.data());
                }
            }
            at += field.Size;
        }
        if (PX_put_record(doc, record.data()) < 0)
            fail("PX_put_record failed");
    }
    PX_close(doc);
    PX_delete(doc);
}

Row ToRow(const vm::engine::Record& record) {
    const auto value = [](const std::optional<std::string>& text) -> Value {
        if (!text)
            return std::monostate();
        return *text;
    };
    return {record.Code ? Value(std::int64_t{*record.Code}) : Value(std::monostate()), value(record.WebSite),
            value(record.UserName), value(record.Password), value(record.Memo)};
}

std::vector<vm::engine::Record> OldTableRecords() {
    return {
        {1, Text("example.com"), Text("jörg"), Text("pässwörd€"), Text("x")},
        {-2147483647, std::nullopt, Text("Ñandú Œuvre"), Text("‰…†‡ˆŠ‹ŒŽ"), Text(Repeat("Ærø ", 25))},
        {2147483647, Text("ÀÁÂÃÄÅàáâãäåÿ"), std::nullopt, Text("“quoted” – — ™ š › œ ž Ÿ"),
         Text(Repeat("line with é\r\n", 500))},
        {0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {-1, Text("exactly thirty characters long"), Text("Ü"), Text("€"), Text(Repeat("a", 2047))},
        {42, Text(Repeat("€", 30)), Text("x"), Text("y"), Text(Repeat("b", 2048))},
        {7, Text("tab\tand spaces  "), Text("u"), Text("p"), Text(Repeat("¡", 4089))},
    };
}

void PutLe16(QByteArray& bytes, qsizetype at, quint16 value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void PutLe32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

quint32 LittleEndian32(const QByteArray& bytes, qsizetype at) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace fixture
