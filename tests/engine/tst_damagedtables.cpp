// Files that are not a usable password table: each fails the open with its own engine code and a
// message naming the file, and never crashes.

#include "EngineTestSupport.h"

#include <QRandomGenerator>
#include <QTest>

#include <sqlite3.h>

using namespace vm::engine;
using namespace vm::engine::test;

// Registered so that ErrorCode can be a QTest data column.
Q_DECLARE_METATYPE(vm::engine::ErrorCode)

namespace {

// Writes the file through plain SQLite, without the engine, which is how foreign or incomplete
// tables are built below.
void RunSql(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

QByteArray ParadoxHeader() {
    // Two zero-filled 0x800-byte blocks. Only the bytes that the variant rows change are set.
    QByteArray header(0x800 * 2, '\0');
    header[0] = char(0x2A); // record size
    header[2] = char(0x00); // header size 0x0800, little-endian
    header[3] = char(0x08);
    header[4] = char(0x00);  // file type: indexed .DB
    header[5] = char(0x02);  // max table size
    header[0x39] = char(12); // file version
    return header;
}

} // namespace

class TestDamagedTables : public QObject {
    Q_OBJECT

private slots:
    void refusedWithItsMessage_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<ErrorCode>("code");
        QTest::addColumn<QString>("message");
        // Each row gives the kind of file to build, the expected engine code and a piece of text
        // the message must contain.
        QTest::newRow("missing file")
            << "missing" << ErrorCode::TableMissing << "Create it with 'velmoran-db init'";
        QTest::newRow("empty file") << "empty" << ErrorCode::TableDamaged << "empty";
        QTest::newRow("truncated protected table")
            << "truncated protected" << ErrorCode::TableDamaged << "truncated";
        QTest::newRow("truncated unprotected table")
            << "truncated plain" << ErrorCode::TableDamaged << "truncated";
        QTest::newRow("random bytes") << "random" << ErrorCode::TableDamaged << "not a password table";
        QTest::newRow("Paradox header") << "paradox" << ErrorCode::ParadoxTable << "velmoran-db import";
        QTest::newRow("unrelated SQLite database")
            << "foreign" << ErrorCode::TableDamaged << "not a password table";
        QTest::newRow("no WebSite index") << "no index" << ErrorCode::IndexMissing << "\"WebSite\" index";
        QTest::newRow("a missing field") << "no memo" << ErrorCode::FieldMissing << "no field 'Memo'";
        QTest::newRow("Code not the key") << "text code" << ErrorCode::TableDamaged << "primary key";
        QTest::newRow("a folder") << "folder" << ErrorCode::TableDamaged << "is a folder, not a table file";
    }
    void refusedWithItsMessage() {
        QFETCH(QString, kind);
        QFETCH(ErrorCode, code);
        QFETCH(QString, message);
        TableFolder folder;
        const std::filesystem::path file = folder.TablePath();
        // For "missing", no branch runs, so nothing exists at the table path.
        if (kind == "empty") {
            WriteFileBytes(file, {});
        } else if (kind.startsWith("truncated")) {
            const bool protect = kind.endsWith("protected");
            // A real table with one record, protected by "pw" or not, then written back without
            // its last 100 bytes.
            folder.Create(protect ? std::optional<std::string>("pw") : std::nullopt);
            folder.Open(protect ? std::optional<std::string>("pw") : std::nullopt)
                ->Insert(MakeRecord(1, "Alpha"));
            const QByteArray whole = ReadFileBytes(file);
            WriteFileBytes(file, whole.left(whole.size() - 100));
        } else if (kind == "random") {
            QByteArray bytes(8192, '\0');
            // A fixed seed gives the same bytes on every run.
            QRandomGenerator generator(20240601);
            for (char& byte : bytes)
                byte = char(generator.bounded(256));
            bytes[0] = 'x'; // neither our salt marker nor a SQLite header
            WriteFileBytes(file, bytes);
        } else if (kind == "paradox") {
            WriteFileBytes(file, ParadoxHeader());
        } else if (kind == "foreign") {
            RunSql(file,
                   "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes VALUES(1, 'x')");
        } else if (kind == "no index") {
            RunSql(file,
                   "CREATE TABLE Tavik(Code INTEGER PRIMARY KEY, WebSite TEXT, UserName TEXT, Password TEXT, "
                   "Memo TEXT)");
        } else if (kind == "no memo") {
            RunSql(file,
                   "CREATE TABLE Tavik(Code INTEGER PRIMARY KEY, WebSite TEXT, UserName TEXT, Password TEXT);"
                   "CREATE INDEX WebSite ON Tavik(WebSite, Code)");
        } else if (kind == "text code") {
            RunSql(file,
                   "CREATE TABLE Tavik(Code TEXT, WebSite TEXT, UserName TEXT, Password TEXT, Memo TEXT);"
                   "CREATE INDEX WebSite ON Tavik(WebSite, Code)");
        } else if (kind == "folder") {
            // A directory sits where the table file should be.
            std::filesystem::create_directory(file);
        }

        int prompts = 0;
        // The prompt counts its calls and would answer "pw". The check at the end requires that it
        // was never called.
        const PasswordPrompt prompt = [&](int) {
            ++prompts;
            return std::optional<SecretBuffer>(SecretBuffer("pw"));
        };
        const auto error = ErrorOf([&] { Table::Open(file, prompt); });
        QVERIFY(error);
        QCOMPARE(error->Code(), code);
        const QString text = error->what();
        QVERIFY2(text.contains(message), qPrintable(text));
        // Every message must also name the file it refers to.
        QVERIFY2(text.contains(Q(file.string())), qPrintable(text));
        QCOMPARE(prompts, 0); // recognised from the file itself, before any password is asked
    }

    void paradoxHeaderVariants_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("paradox");
        // Offset 4 is already zero, so this row leaves the header unchanged and expects a Paradox
        // table.
        QTest::newRow("as written") << 4 << 0 << true;
        QTest::newRow("header size not a multiple of 0x400") << 2 << 0x01 << false;
        QTest::newRow("header size above 0x8000") << 3 << 0x90 << false;
        QTest::newRow("file type above 8") << 4 << 9 << false;
        QTest::newRow("file version below 3") << 0x39 << 2 << false;
        QTest::newRow("file version above 12") << 0x39 << 13 << false;
    }
    void paradoxHeaderVariants() {
        QFETCH(int, offset);
        QFETCH(int, value);
        QFETCH(bool, paradox);
        TableFolder folder;
        QByteArray header = ParadoxHeader();
        // Each of the other rows changes one header byte, which must turn the verdict into a
        // damaged table.
        header[offset] = char(value);
        WriteFileBytes(folder.TablePath(), header);
        const auto error = ErrorOf([&] { Table::Open(folder.TablePath(), {}); });
        QVERIFY(error);
        QCOMPARE(error->Code(), paradox ? ErrorCode::ParadoxTable : ErrorCode::TableDamaged);
    }
};

QTEST_GUILESS_MAIN(TestDamagedTables)
#include "tst_damagedtables.moc"
