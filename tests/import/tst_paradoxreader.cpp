// The Paradox reader against tables that pxlib wrote: every field read back exactly, and damaged
// files refused with a message instead of a crash.

#include "ExpectError.h"
#include "FixtureText.h"
#include "ParadoxFixture.h"
#include "RecordPrinting.h"
#include "engine/EngineError.h"
#include "import/ParadoxReader.h"

#include "Pxlib.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <functional>

using vm::engine::EngineError;
using vm::engine::ErrorCode;
using vm::engine::Record;
using vm::import::ImportOptions;
using vm::import::MemoryByteSource;
using vm::import::ParadoxReader;

Q_DECLARE_METATYPE(ErrorCode)
Q_DECLARE_METATYPE(std::optional<std::int32_t>)

namespace {

using fixture::LittleEndian32;
using fixture::PutLe16;
using fixture::PutLe32;
using fixture::ReadFile;
using fixture::Repeat;
using fixture::Text;
using fixture::ToRow;
using fixture::WriteFile;
using namespace fixture::layout;

std::vector<Record> ReadAll(ParadoxReader& reader) {
    std::vector<Record> records;
    while (auto record = reader.Next())
        records.push_back(*record);
    return records;
}

qsizetype BlockSize(const QByteArray& db) {
    return static_cast<unsigned char>(db[5]) * 0x400;
}
qsizetype BlockAt(const QByteArray& db, int number) {
    return kHeaderSize + (number - 1) * BlockSize(db);
}

// A damaged copy of the fixture: the .DB bytes, the .MB bytes (empty: no memo file).
struct Damage {
    std::function<void(QByteArray& db, QByteArray& mb)> Apply;
};

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestParadoxReader : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    QString FTable;     // the main fixture: fixture::OldTableRecords()
    QString FLongTable; // 70 records over three data blocks, a memo in each
    std::vector<Record> FLongRecords;

    QString Path(const QString& name) const { return FDir.filePath(name); }

    void Write(const QString& db, const std::vector<fixture::Field>& fields,
               const std::vector<fixture::Row>& rows) {
        QString mb = db;
        mb.replace(".DB", ".MB");
        fixture::WriteTable(db.toStdString(), mb.toStdString(), fields, rows);
    }

private slots:
    void initTestCase() {
        QVERIFY(FDir.isValid());
        PX_boot();
        FTable = Path("Tavik.DB");
        std::vector<fixture::Row> rows;
        for (const Record& record : fixture::OldTableRecords())
            rows.push_back(ToRow(record));
        Write(FTable, fixture::PasswordTableFields(), rows);

        FLongTable = Path("Long.DB");
        rows.clear();
        for (int i = 0; i < 70; ++i) {
            FLongRecords.push_back({i * 3 - 100, Text("site " + std::to_string(i)), Text("user"),
                                    std::nullopt,
                                    Text(Repeat("m" + std::to_string(i) + " ", 1 + (i * 37) % 400))});
            rows.push_back(ToRow(FLongRecords.back()));
        }
        Write(FLongTable, fixture::PasswordTableFields(), rows);
    }

    void cleanupTestCase() { PX_shutdown(); }

    // Each record of the main fixture, field by field.
    void readsEveryField_data() {
        QTest::addColumn<int>("index");
        const auto records = fixture::OldTableRecords();
        for (size_t i = 0; i < records.size(); ++i)
            QTest::addRow("record %d", static_cast<int>(i + 1)) << static_cast<int>(i);
    }

    void readsEveryField() {
        QFETCH(int, index);
        const auto reader = ParadoxReader::Open(FTable.toStdString());
        QCOMPARE(reader->RecordCount(), static_cast<std::uint32_t>(fixture::OldTableRecords().size()));
        const auto records = ReadAll(*reader);
        QCOMPARE(records.size(), fixture::OldTableRecords().size());
        const Record expected = fixture::OldTableRecords()[index];
        const Record& got = records[index];
        QCOMPARE(got.Code, expected.Code);
        QCOMPARE(got.WebSite, expected.WebSite);
        QCOMPARE(got.UserName, expected.UserName);
        QCOMPARE(got.Password, expected.Password);
        QCOMPARE(got.Memo, expected.Memo);
        QCOMPARE(reader->Header().CodePage, std::uint16_t{1252});
    }

    // The table across several data blocks and memo blocks, from files and from memory alike.
    void readsBlockChainFromFileAndMemory() {
        const auto fromFile = ParadoxReader::Open(FLongTable.toStdString());
        QVERIFY(fromFile->Header().FileBlocks >= 3);
        const auto records = ReadAll(*fromFile);
        QCOMPARE(records.size(), FLongRecords.size());
        for (size_t i = 0; i < records.size(); ++i)
            QVERIFY2(records[i] == FLongRecords[i], qPrintable(QString("record %1 differs").arg(i + 1)));

        const QByteArray db = ReadFile(FLongTable);
        const QByteArray mb = ReadFile(Path("Long.MB"));
        ParadoxReader fromMemory(
            std::make_unique<MemoryByteSource>("Long.DB", std::string_view(db.data(), db.size())),
            std::make_unique<MemoryByteSource>("Long.MB", std::string_view(mb.data(), mb.size())), "Long.MB");
        QVERIFY(ReadAll(fromMemory) == records);
    }

    // pxlib ends a memo file where its last memo's data ends rather than at a whole block.
    void readsMemoFileEndingInsideItsLastBlock() {
        const QString db = Path("Unpadded.DB");
        const std::string memo = Repeat("z", 3000);
        Write(db, fixture::PasswordTableFields(), {{std::int64_t{1}, std::string("s"), {}, {}, memo}});
        QVERIFY(QFileInfo(Path("Unpadded.MB")).size() % 4096 != 0);
        const auto reader = ParadoxReader::Open(db.toStdString());
        const auto record = reader->Next();
        QVERIFY(record);
        QCOMPARE(record->Memo, Text(memo));
    }

    // A Paradox long integer stores -2147483648 as all zero bytes, which is also its blank value:
    // such a Code comes back blank. The neighbouring extremes survive.
    void mostNegativeCodeReadsAsBlank_data() {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<std::optional<std::int32_t>>("expected");
        QTest::newRow("-2147483648") << qint64(INT_MIN) << std::optional<std::int32_t>();
        QTest::newRow("-2147483647") << qint64(INT_MIN + 1) << std::optional<std::int32_t>(INT_MIN + 1);
        QTest::newRow("2147483647") << qint64(INT_MAX) << std::optional<std::int32_t>(INT_MAX);
        QTest::newRow("0") << qint64(0) << std::optional<std::int32_t>(0);
    }

    void mostNegativeCodeReadsAsBlank() {
        QFETCH(qint64, stored);
        QFETCH(std::optional<std::int32_t>, expected);
        const QString db = Path("Extreme.DB");
        Write(db, fixture::PasswordTableFields(), {{std::int64_t{stored}, std::string("site"), {}, {}, {}}});
        const auto reader = ParadoxReader::Open(db.toStdString());
        const auto record = reader->Next();
        QVERIFY(record);
        QCOMPARE(record->Code, expected);
        QCOMPARE(record->WebSite, Text("site"));
        QVERIFY(!reader->Next());
    }

    // Fields are found by name in any letter case and order; other fields are skipped over; Code may
    // be any integer-valued field type.
    void matchesFieldsByName_data() {
        QTest::addColumn<int>("codeType");
        QTest::addColumn<int>("codeSize");
        QTest::addColumn<qint64>("code");
        QTest::newRow("long") << int(pxfLong) << 4 << qint64(-123456);
        QTest::newRow("autoincrement") << int(pxfAutoInc) << 4 << qint64(99);
        QTest::newRow("short") << int(pxfShort) << 2 << qint64(-32767);
        QTest::newRow("number") << int(pxfNumber) << 8 << qint64(2147483647);
    }

    void matchesFieldsByName() {
        QFETCH(int, codeType);
        QFETCH(int, codeSize);
        QFETCH(qint64, code);
        const std::vector<fixture::Field> fields = {{"PASSWORD", pxfAlpha, 20},   {"Notes", pxfAlpha, 50},
                                                    {"code", codeType, codeSize}, {"website", pxfAlpha, 40},
                                                    {"Amount", pxfNumber, 8},     {"uSeRnAmE", pxfAlpha, 30},
                                                    {"mEMO", pxfMemoBLOb, 25}};
        const QString db = Path("Shuffled.DB");
        Write(db, fields,
              {{std::string("sécret"), std::string("ignored"), std::int64_t{code}, std::string("Ünïcödé.org"),
                3.25, std::string("me"), std::string("a memo longer than its part")},
               {{}, {}, {}, {}, {}, {}, {}}});
        const auto reader = ParadoxReader::Open(db.toStdString());
        const auto first = reader->Next();
        QVERIFY(first);
        QCOMPARE(first->Code, std::optional<std::int32_t>(static_cast<std::int32_t>(code)));
        QCOMPARE(first->WebSite, Text("Ünïcödé.org"));
        QCOMPARE(first->UserName, Text("me"));
        QCOMPARE(first->Password, Text("sécret"));
        QCOMPARE(first->Memo, Text("a memo longer than its part"));
        const auto blank = reader->Next();
        QVERIFY(blank);
        QCOMPARE(*blank, Record{});
        QVERIFY(!reader->Next());
    }

    // A Code kept in a floating-point field must be a whole 32-bit number.
    void refusesNumberCodeThatIsNotWhole_data() {
        QTest::addColumn<double>("stored");
        QTest::newRow("fraction") << 1.5;
        QTest::newRow("above the 32-bit range") << 2147483648.0;
        QTest::newRow("below the 32-bit range") << -2147483649.0;
    }

    void refusesNumberCodeThatIsNotWhole() {
        QFETCH(double, stored);
        std::vector<fixture::Field> fields = fixture::PasswordTableFields();
        fields[0] = {"Code", pxfNumber, 8};
        const QString db = Path("Fraction.DB");
        Write(db, fields, {{std::int64_t{5}, {}, {}, {}, {}}, {stored, {}, {}, {}, {}}});
        const auto reader = ParadoxReader::Open(db.toStdString());
        const auto first = reader->Next();
        QVERIFY(first);
        QCOMPARE(first->Code, std::optional<std::int32_t>(5));
        ExpectError([&] { reader->Next(); }, ErrorCode::InvalidValue, {"Fraction.DB, record 2: Code"});
    }

    // Text wider than the table's 30 characters: refused, or cut to 30 characters (not bytes).
    void textOverThirtyCharacters_data() {
        QTest::addColumn<bool>("truncate");
        QTest::newRow("refused") << false;
        QTest::newRow("truncated") << true;
    }

    void textOverThirtyCharacters() {
        QFETCH(bool, truncate);
        const QString db = Path("Wide.DB");
        std::vector<fixture::Field> fields = fixture::PasswordTableFields();
        fields[2].Size = 40;
        Write(db, fields,
              {{std::int64_t{1}, std::string("short"), std::string("ok"), {}, {}},
               {std::int64_t{2}, std::string("fine"), Repeat("é", 35), {}, {}}});
        ImportOptions options;
        options.Truncate = truncate;
        const auto reader = ParadoxReader::Open(db.toStdString(), options);
        QVERIFY(reader->Next());
        if (!truncate) {
            ExpectError([&] { reader->Next(); }, ErrorCode::InvalidValue,
                        {"Wide.DB, record 2", "UserName", "35 characters"});
            return;
        }
        const auto record = reader->Next();
        QVERIFY(record);
        QCOMPARE(record->UserName, Text(Repeat("é", 30)));
    }

    // Tables copied from Windows keep the letter case they had there.
    void findsMemoFileInAnyLetterCase() {
        QDir dir(FDir.path());
        dir.mkdir("cased");
        const QString db = Path("cased/Tavik.DB");
        QVERIFY(QFile::copy(FTable, db));
        QVERIFY(QFile::copy(Path("Tavik.MB"), Path("cased/tavik.mb")));
        QCOMPARE(QString::fromStdString(ParadoxReader::MemoFileOf(db.toStdString()).filename().string()),
                 QString("tavik.mb"));
        const auto reader = ParadoxReader::Open(db.toStdString());
        QVERIFY(ReadAll(*reader) == fixture::OldTableRecords());
    }

    // Each damaged input stops with an EngineError that names the file (and the record where there
    // is one) and never crashes: the sanitizer build runs these rows too.
    void refusesDamagedInput_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<ErrorCode>("code");
        QTest::addColumn<QStringList>("message");
        const QString main = "Tavik";
        const QString chained = "Long";

        QTest::newRow("truncated header")
            << main << Damage{[](QByteArray& db, QByteArray&) { db.truncate(0x40); }}
            << ErrorCode::TableDamaged << QStringList{"Damaged.DB", "fewer than a header"};
        QTest::newRow("header size past the end")
            << main << Damage{[](QByteArray& db, QByteArray&) { db.truncate(0x500); }}
            << ErrorCode::TableDamaged << QStringList{"Damaged.DB", "header size 2048 is past the end"};
        QTest::newRow("truncated data block")
            << main << Damage{[](QByteArray& db, QByteArray&) { db.truncate(kHeaderSize + 100); }}
            << ErrorCode::TableDamaged << QStringList{"Damaged.DB", "truncated"};
        QTest::newRow("last data block missing")
            << chained << Damage{[](QByteArray& db, QByteArray&) {
                   PutLe16(db, 0x0C, 2);        // the header stops counting the third block...
                   db.truncate(BlockAt(db, 3)); // ...which is gone, but the second still links to it
               }}
            << ErrorCode::TableDamaged
            << QStringList{"Damaged.DB", "data block 3", "past the end of the file"};
        QTest::newRow("block chain cycle")
            << chained << Damage{[](QByteArray& db, QByteArray&) { PutLe16(db, BlockAt(db, 3), 2); }}
            << ErrorCode::TableDamaged << QStringList{"Damaged.DB", "data block 2", "loops"};
        QTest::newRow("block linked to itself")
            << main << Damage{[](QByteArray& db, QByteArray&) { PutLe16(db, BlockAt(db, 1), 1); }}
            << ErrorCode::TableDamaged << QStringList{"Damaged.DB", "data block 1", "loops"};
        QTest::newRow("records overflowing their block") << main << Damage{[](QByteArray& db, QByteArray&) {
            PutLe16(db, BlockAt(db, 1) + 4, 40 * kRecordSize);
        }} << ErrorCode::TableDamaged << QStringList{"Damaged.DB", "do not fit"};
        QTest::newRow("record offset between records") << main << Damage{[](QByteArray& db, QByteArray&) {
            PutLe16(db, BlockAt(db, 1) + 4, kRecordSize + 3);
        }} << ErrorCode::TableDamaged << QStringList{"Damaged.DB", "not a whole number of records"};
        QTest::newRow("field count past the field list")
            << main << Damage{[](QByteArray& db, QByteArray&) { PutLe16(db, 0x21, 250); }}
            << ErrorCode::TableDamaged << QStringList{"Damaged.DB", "of 250"};
        QTest::newRow("field count past the header")
            << main << Damage{[](QByteArray& db, QByteArray&) {
                   PutLe16(db, 0x21, 250);
                   PutLe16(db, 0x02, 0x400); // a header too short for 250 fields
               }}
            << ErrorCode::TableDamaged
            << QStringList{"Damaged.DB", "250 fields", "past the end of the header"};
        QTest::newRow("record count above the blocks")
            << main << Damage{[](QByteArray& db, QByteArray&) { PutLe32(db, 0x06, 8); }}
            << ErrorCode::TableDamaged << QStringList{"Damaged.DB", "declares 8 records", "hold 7"};
        QTest::newRow("record count below the blocks")
            << main << Damage{[](QByteArray& db, QByteArray&) { PutLe32(db, 0x06, 5); }}
            << ErrorCode::TableDamaged << QStringList{"Damaged.DB, record 6", "only 5 records"};
        QTest::newRow("memo pointer past the .MB end") << main << Damage{[](QByteArray& db, QByteArray&) {
            PutLe32(db, RecordAt(1) + kMemoPointerInRecord, 0x00F000FF);
        }} << ErrorCode::TableDamaged << QStringList{"Damaged.DB, record 2", "Damaged.MB", "past the end"};
        QTest::newRow("memo pointer into the .MB header")
            << main << Damage{[](QByteArray& db, QByteArray&) {
                   PutLe32(db, RecordAt(1) + kMemoPointerInRecord, 0x3F);
               }}
            << ErrorCode::TableDamaged
            << QStringList{"Damaged.DB, record 2", "not the offset of a data block"};
        QTest::newRow("memo pointer to an unused entry") << main << Damage{[](QByteArray& db, QByteArray&) {
            auto& byte = db[RecordAt(1) + kMemoPointerInRecord];
            byte = static_cast<char>(0x10); // same block, an index entry nobody filled
        }} << ErrorCode::TableDamaged << QStringList{"Damaged.DB, record 2", "holds no memo"};
        QTest::newRow("memo length disagreeing with its block")
            << main << Damage{[](QByteArray& db, QByteArray&) {
                   PutLe32(db, RecordAt(2) + kMemoPointerInRecord + 4, 4000);
               }}
            << ErrorCode::TableDamaged << QStringList{"Damaged.DB, record 3", "4000 bytes"};
        QTest::newRow("memo longer than its record part without a pointer")
            << main
            << Damage{[](QByteArray& db, QByteArray&) { PutLe32(db, RecordAt(1) + kMemoPointerInRecord, 0); }}
            << ErrorCode::TableDamaged << QStringList{"Damaged.DB, record 2", "no pointer"};
        QTest::newRow("memo block overrunning the file")
            << main << Damage{[](QByteArray& db, QByteArray& mb) {
                   // Cut the memo file one byte short of record 7's memo, inside its block.
                   const qsizetype pointer = RecordAt(6) + kMemoPointerInRecord;
                   const quint32 blockAt = LittleEndian32(db, pointer) & ~0xFFu;
                   mb.truncate(blockAt + 9 + LittleEndian32(db, pointer + 4) - 1);
               }}
            << ErrorCode::TableDamaged
            << QStringList{"Damaged.DB, record 7", "Damaged.MB", "runs past the end"};
        QTest::newRow("not a memo file")
            << main << Damage{[](QByteArray&, QByteArray& mb) { mb = QByteArray(100, 'x'); }}
            << ErrorCode::TableDamaged << QStringList{"Damaged.MB", "not a Paradox memo file"};
        QTest::newRow("missing .MB") << main << Damage{[](QByteArray&, QByteArray& mb) { mb.clear(); }}
                                     << ErrorCode::TableDamaged
                                     << QStringList{"Damaged.DB, record 2", "Damaged.MB", "missing"};
        QTest::newRow("wrong field type")
            << main << Damage{[](QByteArray& db, QByteArray&) { db[0x78] = static_cast<char>(pxfAlpha); }}
            << ErrorCode::FieldMissing << QStringList{"Damaged.DB", "Code", "alpha"};
        QTest::newRow("memo field of binary type")
            << main << Damage{[](QByteArray& db, QByteArray&) { db[0x78 + 8] = static_cast<char>(pxfBLOb); }}
            << ErrorCode::FieldMissing << QStringList{"Damaged.DB", "Memo", "binary BLOB"};
        QTest::newRow("missing field") << main << Damage{[](QByteArray& db, QByteArray&) {
            db.replace(db.indexOf(QByteArray("UserName\0", 9)), 8, "UserNick");
        }} << ErrorCode::FieldMissing << QStringList{"Damaged.DB", "no field UserName", "UserNick"};
        QTest::newRow("field sizes not adding up to the record")
            << main << Damage{[](QByteArray& db, QByteArray&) { db[0x78 + 3] = 29; }}
            << ErrorCode::TableDamaged << QStringList{"Damaged.DB", "104 bytes", "105"};
        QTest::newRow("index file instead of a table")
            << main << Damage{[](QByteArray& db, QByteArray&) { db[4] = 1; }} << ErrorCode::TableDamaged
            << QStringList{"Damaged.DB", "file type 1"};
        QTest::newRow("encrypted table")
            << main << Damage{[](QByteArray& db, QByteArray&) { PutLe32(db, 0x5C, 0x12345678); }}
            << ErrorCode::TableDamaged << QStringList{"Damaged.DB", "encrypted"};
        QTest::newRow("text file") << main
                                   << Damage{[](QByteArray& db, QByteArray&) { db = QByteArray(4000, 'a'); }}
                                   << ErrorCode::TableDamaged
                                   << QStringList{"Damaged.DB", "not a readable Paradox table"};
        QTest::newRow("empty file") << main << Damage{[](QByteArray& db, QByteArray&) { db.clear(); }}
                                    << ErrorCode::TableDamaged << QStringList{"Damaged.DB", "0 bytes"};
    }

    void refusesDamagedInput() {
        QFETCH(QString, table);
        QFETCH(Damage, damage);
        QFETCH(ErrorCode, code);
        QFETCH(QStringList, message);
        QByteArray db = ReadFile(Path(table + ".DB"));
        QByteArray mb = ReadFile(Path(table + ".MB"));
        damage.Apply(db, mb);
        QDir dir(FDir.path());
        dir.mkpath("damaged");
        const QString damagedDb = Path("damaged/Damaged.DB");
        WriteFile(damagedDb, db);
        QFile::remove(Path("damaged/Damaged.MB"));
        if (!mb.isEmpty())
            WriteFile(Path("damaged/Damaged.MB"), mb);
        ExpectError([&] { ReadAll(*ParadoxReader::Open(damagedDb.toStdString())); }, code, message);
    }

    void missingTableFile() {
        ExpectError([&] { ParadoxReader::Open(Path("Nowhere.DB").toStdString()); }, ErrorCode::TableMissing,
                    {"Nowhere.DB"});
    }
};

QTEST_GUILESS_MAIN(TestParadoxReader)
#include "tst_paradoxreader.moc"
