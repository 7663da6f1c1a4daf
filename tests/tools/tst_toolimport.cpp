// velmoran-db import: old Paradox tables (written with pxlib) and CSV files, our own and KeePassXC's,
// brought into the table exactly, and every bad input refused with the table left as it was.

#include "ToolHome.h"

#include "engine/EngineTestSupport.h"
#include "import/FixtureText.h"
#include "import/ParadoxFixture.h"
#include "import/Pxlib.h"
#include "import/RecordPrinting.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <climits>
#include <unistd.h>
#include <functional>

using namespace tools::test;
using vm::engine::Record;
using vm::engine::test::MakeRecord;

namespace {

// Runs velmoran-db import through a ToolHome whose table is recreated for every test function and
// data row with two seeded records, then checks both what the tool prints and what the table holds
// afterwards. Paradox fixtures are written once with pxlib into a temporary folder in
// initTestCase; rows that need a copy, damaged or not, get an Input whose Write callback puts the
// bytes into the home's folder just before the run. CSV inputs cover the tool's own header,
// KeePassXC's columns and another manager's lower-case header, read from files, pipes and standard
// input. Failing cases compare the whole table before and after the run, so any partial import
// shows up as a difference.
const QByteArray kHeader = "Code,WebSite,UserName,Password,Memo\r\n";

using fixture::PutLe32;
using fixture::ReadFile;
using fixture::Repeat;
using fixture::Text;
using fixture::ToRow;
using fixture::WriteFile;
using namespace fixture::layout;

// The old table, and a memo of forty bytes: the in-record part is one byte in most fixtures, forty
// in one of them.
std::vector<Record> OldRecords() {
    // The added record, Code 8, has a 40-byte memo, the same length as Tavik40's in-record memo
    // part; its UserName and Password are left absent.
    auto records = fixture::OldTableRecords();
    records.push_back({8, Text("memo of forty bytes"), {}, {}, Text(Repeat("m", 40))});
    return records;
}

// Records the table holds before each import; their Codes are none of the old table's.
std::vector<Record> SeededRecords() {
    // These make 101 the highest stored Code, so records without a Code are numbered from 102
    // unless the input brings a higher Code; record 100's "\r\n" memo is compared byte for byte
    // after imports.
    return {MakeRecord(100, "Seeded", "seed", "seed-pw", "kept\r\nas it was"), MakeRecord(101, "Zeta")};
}

// An input file for a row: written into the folder the tool runs in.
struct Input {
    // Called with the home's folder; a callback that writes nothing stands for a missing file.
    std::function<void(const QString& folder)> Write;
};

} // namespace

// Registering Input and Record lets QTest carry them in data columns.
Q_DECLARE_METATYPE(Input)
Q_DECLARE_METATYPE(Record)

class TestToolImport : public QObject {
    Q_OBJECT

private:
    // Holds the fixtures built in initTestCase; tests only copy or read from it, so every row
    // starts from the same bytes.
    QTemporaryDir FFixtures;
    std::unique_ptr<ToolHome> FHome;

    QString Fixture(const QString& name) const { return FFixtures.filePath(name); }

    // Writes name.DB and name.MB into the fixture folder, after ToRow turns each engine Record
    // into the row shape WriteTable takes.
    void WriteParadox(const QString& name, const std::vector<fixture::Field>& fields,
                      const std::vector<Record>& records) {
        std::vector<fixture::Row> rows;
        for (const Record& record : records)
            rows.push_back(ToRow(record));
        fixture::WriteTable(Fixture(name + ".DB").toStdString(), Fixture(name + ".MB").toStdString(), fields,
                            rows);
    }

    // A copy of a fixture as Old.DB and Old.MB, damaged; an empty .MB is left out.
    Input DamagedCopy(const QString& name, std::function<void(QByteArray& db, QByteArray& mb)> damage) const {
        // The bytes are read while the data rows are built and captured by value, so each run
        // damages its own copy and the fixture files stay intact.
        const QByteArray db = ReadFile(Fixture(name + ".DB"));
        const QByteArray mb = QFile::exists(Fixture(name + ".MB")) ? ReadFile(Fixture(name + ".MB")) : QByteArray();
        return {[=](const QString& folder) {
            QByteArray damagedDb = db;
            QByteArray damagedMb = mb;
            damage(damagedDb, damagedMb);
            WriteFile(folder + "/Old.DB", damagedDb);
            // An emptied memo buffer means Old.MB is not written at all, which is how the "memo
            // file missing" row removes it.
            if (!damagedMb.isEmpty())
                WriteFile(folder + "/Old.MB", damagedMb);
        }};
    }
    // Writes the bytes unchanged, so rows can carry malformed UTF-8, embedded NULs and either line
    // ending.
    static Input Csv(const QString& name, const QByteArray& bytes) {
        return {[=](const QString& folder) { WriteFile(folder + "/" + name, bytes); }};
    }

    // Reads the whole table for before-and-after comparisons; the password has to match the one
    // the table was made with.
    std::vector<Record> TableRecords(const std::optional<std::string>& password = std::nullopt) const {
        return AllRecords(*FHome->OpenTable(password));
    }

private slots:
    void initTestCase() {
        QVERIFY(FFixtures.isValid());
        // pxlib is booted before any fixture is written and shut down in cleanupTestCase.
        PX_boot();
        WriteParadox("Tavik", fixture::PasswordTableFields(), OldRecords());
        WriteParadox("Tavik40", fixture::PasswordTableFields(40), OldRecords());
        // Code 10 is on records 1 and 3, which the duplicate rows expect to be reported as record
        // 3 clashing with record 1.
        WriteParadox("Dup", fixture::PasswordTableFields(),
                     {MakeRecord(10, "one"), MakeRecord(11, "two"), MakeRecord(10, "three")});
        std::vector<fixture::Field> wide = fixture::PasswordTableFields();
        // Widening field 2 to 40 lets the fixture hold a 35-character UserName, which the import
        // then refuses at its 30-character limit unless --truncate is given.
        wide[2].Size = 40;
        WriteParadox("Wide", wide,
                     {MakeRecord(10, "short", "ok"), MakeRecord(11, "long", Repeat("é", 35), "pw", "memo")});
        // The two Code-less records sit among Codes 3 and 120; 120 is above the seeded 101, so
        // they become 121 and 122.
        WriteParadox("Blank", fixture::PasswordTableFields(),
                     {MakeRecord(3, "three"), Record{std::nullopt, Text("first blank"), {}, {}, Text("m")},
                      MakeRecord(120, "one hundred twenty"),
                      Record{std::nullopt, Text("second blank"), {}, {}, {}}});
    }
    void cleanupTestCase() { PX_shutdown(); }

    void init() {
        // A fresh home for each test function and data row, so one import never sees another's
        // records.
        FHome = std::make_unique<ToolHome>();
        QVERIFY(FHome->InitTable());
        InsertAll(*FHome->OpenTable(), SeededRecords());
    }
    void cleanup() { FHome.reset(); }

    // Each record of the old table read back from the engine, field by field; memos kept in the
    // memo file, and with a wider in-record part also in the record itself.
    void importsParadoxTableExactly_data() {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("memo part of 1 byte") << "Tavik";
        QTest::newRow("memo part of 40 bytes") << "Tavik40";
    }
    void importsParadoxTableExactly() {
        QFETCH(QString, fixture);
        // Both rows copy their fixture under the name Tavik, so the expected output line is the
        // same for either.
        QVERIFY(QFile::copy(Fixture(fixture + ".DB"), FHome->Path("Tavik.DB")));
        QVERIFY(QFile::copy(Fixture(fixture + ".MB"), FHome->Path("Tavik.MB")));
        const ToolRun run = FHome->Run({"import", "Tavik.DB"});
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        QVERIFY2(run.Out.startsWith("Imported 8 records from Tavik.DB into "), qPrintable(run.Out));
        QCOMPARE(run.Err, QString());

        const auto table = FHome->OpenTable();
        // Eight imported records plus the two seeded ones.
        QCOMPARE(table->RecordCount(), 10);
        for (const Record& expected : OldRecords()) {
            const auto got = table->Locate(*expected.Code);
            QVERIFY2(got, qPrintable(QString("Code %1 missing").arg(*expected.Code)));
            QCOMPARE(got->WebSite, expected.WebSite);
            QCOMPARE(got->UserName, expected.UserName);
            QCOMPARE(got->Password, expected.Password);
            QCOMPARE(got->Memo, expected.Memo);
        }
        // The seeded record with the "\r\n" memo must come through the import unchanged.
        QCOMPARE(*table->Locate(100), SeededRecords()[0]);
        QCOMPARE(table->IntegrityCheck(), std::string("ok"));
    }

    // A blank Code gets the next one after the highest, the old table's own Codes included.
    void paradoxBlankCodesAreNumbered() {
        QVERIFY(QFile::copy(Fixture("Blank.DB"), FHome->Path("Blank.DB")));
        QVERIFY(QFile::copy(Fixture("Blank.MB"), FHome->Path("Blank.MB")));
        const ToolRun run = FHome->Run({"import", "Blank.DB"});
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        QVERIFY2(run.Out.contains("2 records had no Code and were numbered 121 to 122."),
                 qPrintable(run.Out));
        const auto table = FHome->OpenTable();
        // Four Paradox records plus the two seeded ones.
        QCOMPARE(table->RecordCount(), 6);
        QCOMPARE(*table->Locate(121), (Record{121, Text("first blank"), {}, {}, Text("m")}));
        QCOMPARE(*table->Locate(122), MakeRecord(122, "second blank"));
        QCOMPARE(table->Locate(3)->WebSite, Text("three"));
    }

    // KeePassXC's columns: Title is the website and Notes the memo; Codes follow the table's highest.
    void importsKeePassXcExport() {
        // The rows cover a doubled quote inside a quoted field, a comma inside a quoted password,
        // a newline inside quoted Notes and an empty Title.
        const QByteArray csv =
            "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
            "\"Last Modified\",\"Created\"\n"
            "\"Root\",\"Mail\",\"me@example.org\",\"s3cr\"\"et\",\"https://mail.example.org\","
            "\"two\nlines\",\"\",\"0\",\"2024-01-01T10:00:00Z\",\"2023-01-01T10:00:00Z\"\n"
            "\"Root/Shops\",\"Café Ñ\",\"\",\"pw, with comma\",\"\",\"\",\"\",\"0\",\"\",\"\"\n"
            "\"Root\",\"\",\"nobody\",\"\",\"https://x.example\",\"no title\",\"\",\"0\",\"\",\"\"\n";
        WriteFile(FHome->Path("keepass.csv"), csv);
        const ToolRun run = FHome->Run({"import", "--csv", "keepass.csv"});
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        QVERIFY2(run.Out.contains("Imported 3 records") && run.Out.contains("numbered 102 to 104."),
                 qPrintable(run.Out));
        const auto table = FHome->OpenTable();
        // Notes come first in the memo, then the URL on its own line; the group "Root" is not
        // recorded, while "Root/Shops" is.
        QCOMPARE(*table->Locate(102), MakeRecord(102, "Mail", "me@example.org", "s3cr\"et", "two\nlines\nURL: https://mail.example.org"));
        QCOMPARE(*table->Locate(103), MakeRecord(103, "Café Ñ", std::nullopt, "pw, with comma", "Group: Root/Shops"));
        // An empty Title gives a record with no website, and an empty Password one with no
        // password.
        QCOMPARE(*table->Locate(104), MakeRecord(104, std::nullopt, "nobody", std::nullopt, "no title\nURL: https://x.example"));
        QCOMPARE(table->RecordCount(), 5);
    }

    // What other managers make (a 49-character address, a 40-character generated password) goes
    // into a table made by init whole; a classic table refuses the same file whole, naming the field
    // and how to widen it, until `widen` lets its fields hold more; then the same import succeeds.
    void textsAsLongAsTheTableHolds() {
        // 6 + 39 + 4 = 49 characters: past the classic limit of 30, within the 255 that widen
        // gives.
        const std::string site = "login." + Repeat("w", 39) + ".org";
        const std::string password = Repeat("P", 20) + Repeat("9", 20);
        QCOMPARE(site.size(), 49u);
        const QByteArray csv = "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\n"
                               "\"Root\",\"" + QByteArray::fromStdString(site) + "\",\"me\",\"" +
                               QByteArray::fromStdString(password) + "\",\"\",\"\"\n";
        const Record expected = MakeRecord(1, site, "me", password);

        ToolHome wide;
        // Made with both optional init arguments absent; this table takes the 49-character website
        // whole.
        QVERIFY(wide.InitTable(std::nullopt, std::nullopt));
        WriteFile(wide.Path("k.csv"), csv);
        const ToolRun whole = wide.Run({"import", "--csv", "k.csv"});
        QVERIFY2(whole.ExitCode == 0, qPrintable(whole.Err));
        // The table starts empty, so the Code-less KeePassXC row is numbered 1.
        QCOMPARE(AllRecords(*wide.OpenTable()), std::vector<Record>{expected});

        ToolHome classic;
        QVERIFY(classic.InitTable());
        WriteFile(classic.Path("k.csv"), csv);
        const ToolRun refused = classic.Run({"import", "--csv", "k.csv"});
        QCOMPARE(refused.ExitCode, 1);
        // The refusal names the file and line, the length and the limit, and points to widen.
        for (const char* part : {"k.csv, line 2", "WebSite has 49 characters", "at most 30", "velmoran-db widen",
                                 "Nothing was imported"})
            QVERIFY2(refused.Err.contains(part), qPrintable(refused.Err));
        QVERIFY(AllRecords(*classic.OpenTable()).empty());

        // Asking for 20 when the fields hold 30 is refused with exit 1.
        const ToolRun narrower = classic.Run({"widen", "--field-size", "20"});
        QCOMPARE(narrower.ExitCode, 1);
        QVERIFY2(narrower.Err.contains("never made narrower"), qPrintable(narrower.Err));
        // Without --field-size, widen goes to 255 characters, as its output reports.
        const ToolRun widened = classic.Run({"widen"});
        QVERIFY2(widened.ExitCode == 0 && widened.Out.contains("now hold 255 characters (they held 30)"),
                 qPrintable(widened.Out + widened.Err));
        const ToolRun again = classic.Run({"import", "--csv", "k.csv"});
        QVERIFY2(again.ExitCode == 0, qPrintable(again.Err));
        QCOMPARE(AllRecords(*classic.OpenTable()), std::vector<Record>{expected});
    }

    // Our own CSV with some Codes empty: those are numbered after every Code, the file's too, in
    // file order.
    void csvRecordsWithoutACodeAreNumberedAfterEveryCode() {
        WriteFile(FHome->Path("mixed.csv"),
                  kHeader + ",First,,,\r\n500,Given,,,\r\n,Second,,,\r\n-3,Negative,,,\r\n");
        const ToolRun run = FHome->Run({"import", "--csv", "mixed.csv"});
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        const auto table = FHome->OpenTable();
        QCOMPARE(table->Locate(501)->WebSite, Text("First"));
        QCOMPARE(table->Locate(502)->WebSite, Text("Second"));
        QCOMPARE(table->Locate(500)->WebSite, Text("Given"));
        QCOMPARE(table->Locate(-3)->WebSite, Text("Negative"));
        QCOMPARE(table->RecordCount(), 6);
    }

    // Numbering stops cleanly at the highest 32-bit Code.
    void numberingUpToTheHighestCode_data() {
        QTest::addColumn<int>("highest");
        QTest::addColumn<int>("uncoded");
        QTest::addColumn<bool>("fits");
        // With INT_MAX - 1 taken, exactly one Code, INT_MAX, is left for one Code-less row.
        QTest::newRow("last Code free") << INT_MAX - 1 << 1 << true;
        // Two Code-less rows would need INT_MAX and INT_MAX + 1, so the whole import is refused.
        QTest::newRow("one too many") << INT_MAX - 1 << 2 << false;
        // Nothing is left above INT_MAX.
        QTest::newRow("highest Code taken") << INT_MAX << 1 << false;
    }
    void numberingUpToTheHighestCode() {
        QFETCH(int, highest);
        QFETCH(int, uncoded);
        QFETCH(bool, fits);
        // The top record is stored before the snapshot, so before includes it; the file's Code 5
        // lies below it and does not move the numbering.
        FHome->OpenTable()->Insert(MakeRecord(highest, "top"));
        const std::vector<Record> before = TableRecords();
        QByteArray csv = kHeader + "5,coded,,,\r\n";
        for (int i = 0; i < uncoded; ++i)
            csv += ",uncoded,,,\r\n";
        WriteFile(FHome->Path("codes.csv"), csv);
        const ToolRun run = FHome->Run({"import", "--csv", "codes.csv"});
        if (fits) {
            QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
            QCOMPARE(FHome->OpenTable()->Locate(INT_MAX)->WebSite, Text("uncoded"));
            return;
        }
        QCOMPARE(run.ExitCode, 1);
        // The message names the file, how many rows lacked a Code, and the ceiling 2147483647.
        QVERIFY2(run.Err.contains("codes.csv: " + QString::number(uncoded)) &&
                     run.Err.contains("2147483647") && run.Err.contains("Nothing was imported."),
                 qPrintable(run.Err));
        QCOMPARE(TableRecords(), before);
    }

    // Every bad input: exit 1, a message naming the file and the record or line, and the table just
    // as it was (the good records before the bad one are not stored either).
    void badInputStoresNothing_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Input>("input");
        QTest::addColumn<QStringList>("message");
        const QStringList csv{"import", "--csv", "bad.csv"};
        // A valid record comes before each bad line, so storing records as they are read would
        // leave Code 10 behind and fail the before-and-after comparison.
        const QByteArray good = "10,One,,,\r\n";

        QTest::newRow("duplicate Code in the file")
            << csv << Csv("bad.csv", kHeader + good + "11,Two,,,\r\n10,Three,,,\r\n")
            << QStringList{"bad.csv, line 4, the record 10 (Three): its Code is also on line 2", "--skip-duplicates"};
        QTest::newRow("Code already in the table")
            << csv << Csv("bad.csv", kHeader + good + "100,Two,,,\r\n")
            << QStringList{"bad.csv, line 3, the record 100 (Two): its Code is already in the table", "--skip-duplicates"};
        QTest::newRow("text over 30 characters")
            << csv
            << Csv("bad.csv", kHeader + good + "11," + QByteArray::fromStdString(Repeat("é", 31)) + ",,,\r\n")
            << QStringList{"bad.csv, line 3", "WebSite has 31 characters", "--truncate"};
        QTest::newRow("missing field")
            << csv << Csv("bad.csv", "Code,WebSite,UserName,Password\r\n10,One,,\r\n")
            << QStringList{"bad.csv, line 1", "missing Memo"};
        QTest::newRow("Code not a number") << csv << Csv("bad.csv", kHeader + good + "1x,Two,,,\r\n")
                                           << QStringList{"bad.csv, line 3", "Code \"1x\""};
        // 2147483648 is INT_MAX + 1.
        QTest::newRow("Code past 32 bits") << csv << Csv("bad.csv", kHeader + good + "2147483648,Two,,,\r\n")
                                           << QStringList{"bad.csv, line 3", "Code \"2147483648\""};
        QTest::newRow("fields missing in a row")
            << csv << Csv("bad.csv", kHeader + good + "11,Two\r\n")
            << QStringList{"bad.csv, line 3", "2 fields where the header has 5"};
        QTest::newRow("quote inside a field") << csv << Csv("bad.csv", kHeader + good + "11,T\"wo,,,\r\n")
                                              << QStringList{"bad.csv, line 3", "quote inside a field"};
        QTest::newRow("text after a closing quote")
            << csv << Csv("bad.csv", kHeader + good + "11,\"Two\"s,,,\r\n")
            << QStringList{"bad.csv, line 3", "after the closing quote"};
        QTest::newRow("quote never closed")
            << csv << Csv("bad.csv", kHeader + good + "11,\"Two,,,\r\n12,Three,,,\r\n")
            << QStringList{"bad.csv, line 3", "never closed"};
        // The byte written as \xE9 does not form a valid UTF-8 sequence with what follows it.
        QTest::newRow("not UTF-8") << csv << Csv("bad.csv", kHeader + good + "11,Tw\xE9,,,\r\n")
                                   << QStringList{"bad.csv, line 3", "not UTF-8"};
        QTest::newRow("NUL in a password")
            << csv << Csv("bad.csv", kHeader + good + QByteArray("11,Two,,p\0w,\r\n", 14))
            << QStringList{"bad.csv, line 3", "Field 'Password' holds a NUL character"};
        QTest::newRow("NUL in a memo")
            << csv << Csv("bad.csv", kHeader + good + QByteArray("11,Two,,,\"m\0\"\r\n", 15))
            << QStringList{"bad.csv, line 3", "Field 'Memo' holds a NUL character"};
        QTest::newRow("empty file") << csv << Csv("bad.csv", "") << QStringList{"bad.csv", "empty"};
        // The callback creates nothing, so bad.csv does not exist when the tool runs.
        QTest::newRow("missing file")
            << csv << Input{[](const QString&) {}} << QStringList{"bad.csv", "cannot open"};

        const QStringList old{"import", "Old.DB"};
        QTest::newRow("truncated Paradox table")
            << old
            << DamagedCopy("Tavik", [](QByteArray& db, QByteArray&) { db.truncate(kHeaderSize + 100); })
            << QStringList{"Old.DB", "truncated"};
        QTest::newRow("memo pointer past the end of the memo file")
            << old
            << DamagedCopy("Tavik",
                           [](QByteArray& db, QByteArray&) {
                               // RecordAt(1) is the second record, reported as record 2; the
                               // 32-bit little-endian value written into its memo pointer is one
                               // the tool must find beyond the end of Old.MB.
                               PutLe32(db, RecordAt(1) + kMemoPointerInRecord, 0x00F000FF);
                           })
            << QStringList{"Old.DB, record 2", "Old.MB", "past the end"};
        QTest::newRow("memo file missing")
            << old << DamagedCopy("Tavik", [](QByteArray&, QByteArray& mb) { mb.clear(); })
            << QStringList{"Old.DB, record 2", "Old.MB", "missing"};
        QTest::newRow("field missing") << old << DamagedCopy("Tavik", [](QByteArray& db, QByteArray&) {
            // Searching with the trailing NUL matches the whole field name; replacing its 8 bytes
            // with another 8-byte name keeps every offset in the header.
            db.replace(db.indexOf(QByteArray("UserName\0", 9)), 8, "UserNick");
        }) << QStringList{"Old.DB", "no field UserName"};
        QTest::newRow("field of another type")
            << old
            << DamagedCopy("Tavik", [](QByteArray& db,
                                       QByteArray&) { db[kFirstFieldType] = static_cast<char>(pxfAlpha); })
            << QStringList{"Old.DB", "Code", "alpha"};
        QTest::newRow("not a Paradox table")
            << old << DamagedCopy("Tavik", [](QByteArray& db, QByteArray&) { db = QByteArray(4000, 'a'); })
            << QStringList{"Old.DB", "not a readable Paradox table"};
        QTest::newRow("duplicate Code in the Paradox table")
            << QStringList{"import", "Old.DB"} << DamagedCopy("Dup", [](QByteArray&, QByteArray&) {})
            << QStringList{"Old.DB, record 3, the record 10 (three): its Code is also on record 1"};
        QTest::newRow("Paradox text over 30 characters")
            << old << DamagedCopy("Wide", [](QByteArray&, QByteArray&) {})
            << QStringList{"Old.DB, record 2", "UserName has 35 characters"};
        QTest::newRow("CSV file without --csv")
            << QStringList{"import", "data.csv"} << Csv("data.csv", kHeader + good)
            << QStringList{"data.csv", "not a readable Paradox table", "--csv"};
    }
    void badInputStoresNothing() {
        QFETCH(QStringList, args);
        QFETCH(Input, input);
        QFETCH(QStringList, message);
        // Path("") is the home's folder, where the tool runs and finds bad.csv or Old.DB by
        // relative name.
        input.Write(FHome->Path(""));
        const std::vector<Record> before = TableRecords();
        const ToolRun run = FHome->Run(args);
        QCOMPARE(run.ExitCode, 1);
        QCOMPARE(run.Out, QString());
        // Every failure also carries the command prefix and the closing sentence.
        for (const QString& part : message + QStringList{"velmoran-db import: ", "Nothing was imported."})
            QVERIFY2(run.Err.contains(part), qPrintable("\"" + part + "\" missing from: " + run.Err));
        QCOMPARE(TableRecords(), before);
        // Besides being unchanged, the table must still pass the engine's integrity check after
        // the refused import.
        QCOMPARE(FHome->OpenTable()->IntegrityCheck(), std::string("ok"));
    }

    // --skip-duplicates keeps the first of each Code (the table's own first of all) and says how many
    // it left out; --truncate keeps the first 30 characters, names each record it cut and keeps the
    // whole text as the memo's last line.
    void optionsRelaxDuplicatesAndLength_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Input>("input");
        QTest::addColumn<QStringList>("summary");
        QTest::addColumn<Record>("stored"); // the record the import must leave under its Code
        QTest::addColumn<int>("count");
        // Code 100 is already stored and Code 10 repeats, so One (10) and Two (11) are imported
        // and the other two skipped; 2 + 2 seeded = 4.
        QTest::newRow("skip duplicates in CSV")
            << QStringList{"import", "--csv", "--skip-duplicates", "in.csv"}
            << Csv("in.csv", kHeader + "10,One,,,\r\n100,Clash,,,\r\n10,Again,,,\r\n11,Two,,,\r\n")
            << QStringList{"Imported 2 records from in.csv into ",
                           "Skipped 2 records whose Code was already taken."}
            << MakeRecord(10, "One") << 4;
        // The only row clashes, so nothing is imported, the seeded record 100 stays, and the table
        // keeps 2 records.
        QTest::newRow("stored record wins")
            << QStringList{"import", "--csv", "--skip-duplicates", "in.csv"}
            << Csv("in.csv", kHeader + "100,Clash,,,\r\n")
            << QStringList{"Imported 0 records", "Skipped 1 record whose"} << SeededRecords()[0] << 2;
        QTest::newRow("skip duplicates in a Paradox table")
            << QStringList{"import", "--skip-duplicates", "Old.DB"}
            << DamagedCopy("Dup", [](QByteArray&, QByteArray&) {})
            << QStringList{"Imported 2 records", "Skipped 1 record whose"} << MakeRecord(10, "one") << 4;
        // An empty WebSite is named "no website" in the message; the 31-character UserName is cut
        // to 30 and kept whole in the memo after "Full user name: "; 1 + 2 seeded = 3.
        QTest::newRow("truncate CSV")
            << QStringList{"import", "--csv", "--truncate", "in.csv"}
            << Csv("in.csv", kHeader + "12,," + QByteArray::fromStdString(Repeat("ß", 31)) + ",,\r\n")
            << QStringList{"Imported 1 record from in.csv", "Cut to 30 characters in 1 record",
                           "in.csv, line 2, the record 12 (no website): UserName"}
            << MakeRecord(12, std::nullopt, Repeat("ß", 30), std::nullopt, "Full user name: " + Repeat("ß", 31))
            << 3;
        // The cut record already has a memo, so the full name is added after it on a new line.
        QTest::newRow("truncate a Paradox table")
            << QStringList{"import", "--truncate", "Old.DB"}
            << DamagedCopy("Wide", [](QByteArray&, QByteArray&) {})
            << QStringList{"Imported 2 records from Old.DB", "Old.DB, record 2, the record 11 (long): UserName"}
            << MakeRecord(11, "long", Repeat("é", 30), "pw", "memo\nFull user name: " + Repeat("é", 35)) << 4;
        // The header has no Code column, so the record is numbered after the seeded 101, as 102.
        QTest::newRow("truncate a numbered KeePassXC record")
            << QStringList{"import", "--csv", "--truncate", "kp.csv"}
            << Csv("kp.csv", "Title,Username,Password,Notes\r\nsite,u," +
                                 QByteArray::fromStdString(Repeat("x", 31)) + ",note\r\n")
            << QStringList{"Imported 1 record", "kp.csv, line 2, the record 102 (site): Password"}
            << MakeRecord(102, "site", "u", Repeat("x", 30), "note\nFull password: " + Repeat("x", 31)) << 3;
    }
    void optionsRelaxDuplicatesAndLength() {
        QFETCH(QStringList, args);
        QFETCH(Input, input);
        QFETCH(QStringList, summary);
        QFETCH(Record, stored);
        QFETCH(int, count);
        input.Write(FHome->Path(""));
        const ToolRun run = FHome->Run(args);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        for (const QString& part : summary)
            QVERIFY2(run.Out.contains(part), qPrintable("\"" + part + "\" missing from: " + run.Out));
        const auto table = FHome->OpenTable();
        QCOMPARE(*table->Locate(*stored.Code), stored);
        QCOMPARE(table->RecordCount(), count);
    }

    // A protected table asks its password; a wrong one stores nothing.
    void protectedTableAsksThePassword() {
        ToolHome home;
        QVERIFY(home.InitTable("secret"));
        InsertAll(*home.OpenTable("secret"), SeededRecords());
        WriteFile(home.Path("in.csv"), kHeader + "10,One,u,p,m\r\n");

        // Run's second argument is the answer given on standard input.
        const ToolRun wrong = home.Run({"import", "--csv", "in.csv"}, "guess\n");
        QCOMPARE(wrong.ExitCode, 1);
        QVERIFY2(wrong.Err.contains("Wrong password") && wrong.Err.contains("Nothing was imported."),
                 qPrintable(wrong.Err));
        QCOMPARE(AllRecords(*home.OpenTable("secret")), SeededRecords());

        // With nothing on standard input no password is read, the import fails and the record
        // count stays the same.
        const ToolRun none = home.Run({"import", "--csv", "in.csv"});
        QCOMPARE(none.ExitCode, 1);
        QCOMPARE(AllRecords(*home.OpenTable("secret")).size(), SeededRecords().size());

        const ToolRun right = home.Run({"import", "--csv", "in.csv"}, "secret\n");
        QVERIFY2(right.ExitCode == 0, qPrintable(right.Err));
        QCOMPARE(*home.OpenTable("secret")->Locate(10), MakeRecord(10, "One", "u", "p", "m"));
    }

    // A CSV file that arrives through a pipe: standard input ("-"), a named FIFO, or the /dev/fd path
    // of the shell's <(...). Read once, it is still numbered, which takes a second reading; and it
    // comes from another manager's export, recognised by its header.
    void importsFromAPipe_data() {
        QTest::addColumn<QString>("script"); // run by bash in the home's folder; "$DB" is velmoran-db
        QTest::newRow("standard input") << R"("$DB" import --csv - < in.csv)";
        // The writer runs in the background because opening a FIFO for writing blocks until the
        // tool opens it for reading.
        QTest::newRow("named FIFO") << R"(mkfifo pipe && { cat in.csv > pipe & } && "$DB" import --csv pipe)";
        QTest::newRow("process substitution") << R"("$DB" import --csv <(cat in.csv))";
    }
    void importsFromAPipe() {
        QFETCH(QString, script);
        // A header the tool is expected to map: url goes into the memo as "url: ...", after any
        // note.
        WriteFile(FHome->Path("in.csv"), "name,url,username,password,note\n"
                                         "Piped,https://piped.example,ann,pw-1,\n"
                                         "Second,https://second.example,bob,pw-2,kept\n");
        QProcess bash;
        QProcessEnvironment env = FHome->Environment();
        // Taken from the test process's own VELMORAN_DB variable; the rest of the environment is
        // FHome's.
        env.insert("DB", qEnvironmentVariable("VELMORAN_DB"));
        bash.setProcessEnvironment(env);
        bash.setWorkingDirectory(FHome->Path(""));
        bash.start("bash", {"-c", script});
        QVERIFY(bash.waitForFinished(120000));
        const QString err = QString::fromUtf8(bash.readAllStandardError());
        QVERIFY2(bash.exitCode() == 0, qPrintable(err));
        QVERIFY2(QString::fromUtf8(bash.readAllStandardOutput()).contains("Imported 2 records"), qPrintable(err));
        // The expected list places the new records, numbered 102 and 103 after the seeded 101,
        // ahead of the seeded ones, matching the order the table reads back in.
        std::vector<Record> expected = SeededRecords();
        expected.insert(expected.begin(), MakeRecord(102, "Piped", "ann", "pw-1", "url: https://piped.example"));
        expected.insert(expected.begin() + 1,
                        MakeRecord(103, "Second", "bob", "pw-2", "kept\nurl: https://second.example"));
        QCOMPARE(TableRecords(), expected);
    }

    // With the file on standard input, a protected table's password is asked on the terminal; a
    // process without one is told so, and nothing is stored.
    void standardInputWithoutATerminal() {
        ToolHome home;
        QVERIFY(home.InitTable("secret"));
        InsertAll(*home.OpenTable("secret"), SeededRecords());
        // The callback calls setsid, which starts a new session without a controlling terminal, so
        // the tool has no terminal to ask the password on.
        const auto tool = home.Start({"import", "--csv", "-"}, [] { ::setsid(); });
        QVERIFY(tool->waitForStarted());
        tool->write(kHeader + "10,One,u,p,m\r\n");
        // Closing the write channel ends the CSV on the tool's standard input.
        tool->closeWriteChannel();
        QVERIFY(tool->waitForFinished(60000));
        const QString err = QString::fromUtf8(tool->readAllStandardError());
        QCOMPARE(tool->exitCode(), 1);
        QVERIFY2(err.contains("is asked on the terminal, and there is none") && err.contains("Nothing was imported."),
                 qPrintable(err));
        QCOMPARE(AllRecords(*home.OpenTable("secret")), SeededRecords());
    }

    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no file") << QStringList{"import", "--csv"} << 2 << "name the file to import";
        QTest::newRow("two files") << QStringList{"import", "a.DB", "b.DB"} << 2
                                   << "unexpected argument 'b.DB'";
        QTest::newRow("unknown option")
            << QStringList{"import", "--force", "a.DB"} << 2 << "unknown option '--force'";
        // Standard input is accepted only together with --csv.
        QTest::newRow("standard input as a Paradox table") << QStringList{"import", "-"} << 2 << "add --csv";
        QTest::newRow("help") << QStringList{"import", "--help"} << 0 << "--skip-duplicates";
    }
    void usage() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        const ToolRun run = FHome->Run(args);
        QCOMPARE(run.ExitCode, exitCode);
        QVERIFY2((exitCode == 0 ? run.Out : run.Err).contains(expected), qPrintable(run.Out + run.Err));
        // Neither help nor a usage error touches the table.
        QCOMPARE(TableRecords(), SeededRecords());
    }
};

QTEST_GUILESS_MAIN(TestToolImport)
#include "tst_toolimport.moc"
