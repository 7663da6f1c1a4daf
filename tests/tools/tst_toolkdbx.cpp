// velmoran-db import --kdbx and export --kdbx: KeePass files written by other programs (kdbxweb and
// keepassxc-cli, see tests/import/kdbx/make-fixtures) brought in exactly, every wrong key or bad
// file refused with the table left as it was, and our own files read back by keepassxc-cli.

#include "ToolHome.h"

#include "engine/EngineTestSupport.h"
#include "import/Csv.h"
#include "import/FixtureText.h"
#include "import/RecordPrinting.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <sstream>

using namespace tools::test;
using fixture::Text;
using vm::engine::Record;
using vm::engine::test::MakeRecord;

namespace {

const QString kFixtures = QStringLiteral(VELMORAN_KDBX_FIXTURES);
const QByteArray kFilePassword = "fixture-pw\n";

// Reads a file from the fixture folder; a missing or unreadable fixture stops the whole test run
// through qFatal, so it can never pass as a refused import.
QByteArray ReadFixture(const QString& name) {
    QFile file(kFixtures + "/" + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read fixture %s", qPrintable(name));
    return file.readAll();
}

// A short write counts as a failure too, so every row that writes its bytes gets exactly those
// bytes on disk.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Two records holding Codes 100 and 101, so an import numbers its records from 102 on;
// ImportedRecords leaves out exactly these two Codes, and ExpectTableUnchanged compares the whole
// table against them, the CR-LF memo included.
std::vector<Record> SeededRecords() {
    return {MakeRecord(100, "Seeded", "seed", "seed-pw", "kept\r\nas it was"), MakeRecord(101, "Zeta")};
}

// The live entries every fixture holds (make-fixtures.mjs), as records without their Codes, in
// website order. KeePassXC keeps an entry's attributes and tags sorted by name, so its own file
// lists them in that order.
std::vector<Record> FixtureEntries(bool sortedByKeePassXc = false) {
    // Only the attribute lines differ between the two orders; everything else in the second
    // entry's memo is the same for every fixture.
    const std::string attributes = sortedByKeePassXc ? "Tags: mail, work\nPIN: 4711\nRecovery: blue horse\n"
                                                     : "Tags: work, mail\nRecovery: blue horse\nPIN: 4711\n";
    // Codes are left empty because ImportedRecords clears them before comparing; the Codes are
    // checked separately.
    return {
        {std::nullopt, Text("Café Ñ"), std::nullopt, Text("pw, with comma"),
         Text("Group: Shops/Food\nAttachment: receipt.txt, 12 bytes")},
        {std::nullopt, Text("Mail"), Text("me@example.org"), Text("s3cr\"et <&> ü"),
         Text("two\nlines\nURL: https://mail.example.org\nTOTP: otpauth://totp/M?secret=JBSWY3DP\n" +
              attributes + "Expires: 2030-01-02T03:04:05Z")},
        {std::nullopt, Text("Old bank"), Text("Ωmega"), std::nullopt,
         Text("TOTP Seed: JBFHX9CSUMMI2IFV\nTOTP Settings: 30;6\nGroup: Shops")},
    };
}

// Flips one byte, `from` bytes from the start (or from the end when negative).
QByteArray Flipped(QByteArray bytes, qsizetype from) {
    // A negative offset counts back from the end: for a file of 1000 bytes, from = -40 gives at =
    // 960.
    const qsizetype at = from >= 0 ? from : bytes.size() + from;
    // XOR with 0x40 toggles one bit, so the byte always differs from what it was.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
    return bytes;
}

// Replaces the first occurrence of a UUID (a cipher's or a key derivation's) with another.
QByteArray Replaced(QByteArray bytes, const QByteArray& hexFrom, const QByteArray& hexTo) {
    // The hex is turned into its 16 raw bytes and searched for; a fixture without them stops the
    // run instead of testing an unchanged file.
    const qsizetype at = bytes.indexOf(QByteArray::fromHex(hexFrom));
    if (at < 0)
        qFatal("UUID not in the fixture");
    // Exactly 16 bytes are overwritten, so the file keeps its length and only the UUID differs.
    bytes.replace(at, 16, QByteArray::fromHex(hexTo));
    return bytes;
}

struct CsvRows {
    std::vector<std::vector<std::string>> Rows;
};

// Runs keepassxc-cli's CSV through the project's own CSV reader; every row is kept, the header row
// included, until Next returns nothing.
CsvRows ParseCsv(const QString& text) {
    std::istringstream in(text.toStdString());
    vm::import::CsvReader reader(in, "keepassxc-cli output");
    CsvRows rows;
    while (auto row = reader.Next())
        rows.Rows.push_back(row->Fields);
    return rows;
}

// ExitCode stays -1 when the peer could not start or did not exit normally.
struct PeerRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Starts keepassxc-cli with the given arguments and feeds `input` as its standard input, for the
// passwords it asks.
PeerRun RunPeer(const QStringList& args, const QByteArray& input) {
    QProcess peer;
    peer.start("keepassxc-cli", args);
    // A peer that cannot be started yields the default PeerRun, whose exit code -1 fails the
    // callers' checks.
    if (!peer.waitForStarted())
        return {};
    peer.write(input);
    // Closing standard input lets the peer see the end of input rather than wait for more.
    peer.closeWriteChannel();
    // Waits at most 60 seconds; a peer still running then is read as it stands.
    peer.waitForFinished(60000);
    // A crash is reported as -1, so only a normal exit passes on its real exit code.
    return {peer.exitStatus() == QProcess::NormalExit ? peer.exitCode() : -1,
            QString::fromUtf8(peer.readAllStandardOutput()), QString::fromUtf8(peer.readAllStandardError())};
}

} // namespace

Q_DECLARE_METATYPE(Record)

class TestToolKdbx : public QObject {
    Q_OBJECT

private:
    // A fresh home per test, made by init and dropped by cleanup; tests that need a
    // password-protected table replace it with their own.
    std::unique_ptr<ToolHome> FHome;

    // The records the import added (not the seeded ones), without Codes, in website order; their
    // Codes, sorted, in `codes`.
    std::vector<Record> ImportedRecords(std::vector<std::int32_t>& codes) const {
        std::vector<Record> added;
        // Each record is taken by value, so clearing its Code does not touch what the table
        // returned; every stored record is assumed to carry a Code.
        for (Record record : AllRecords(*FHome->OpenTable())) {
            if (*record.Code == 100 || *record.Code == 101)
                continue;
            codes.push_back(*record.Code);
            record.Code.reset();
            added.push_back(std::move(record));
        }
        // Sorted, so the check against {102, 103, 104} does not depend on the website order of the
        // records.
        std::sort(codes.begin(), codes.end());
        return added;
    }

    // Opens the table with no password, so this fits only the unprotected table that init seeds.
    void ExpectTableUnchanged() const {
        const auto table = FHome->OpenTable();
        QCOMPARE(AllRecords(*table), SeededRecords());
    }

private slots:
    // Every test starts from an unprotected table holding only the two seeded records.
    void init() {
        FHome = std::make_unique<ToolHome>();
        QVERIFY(FHome->InitTable());
        InsertAll(*FHome->OpenTable(), SeededRecords());
    }
    void cleanup() { FHome.reset(); }

    // Every format, cipher and key derivation the peers write: the same three live entries, whole,
    // with their attributes in the memo; the bin and the history left out and counted.
    void importsEveryFixture_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("keyFile");
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("3.1 AES-256 AES-KDF Salsa20 (kdbxweb)") << "v31-aes-aeskdf.kdbx"
                                                               << "" << kFilePassword;
        QTest::newRow("3.1 AES-256 AES-KDF Salsa20 (keepassxc-cli)") << "v31-keepassxc.kdbx"
                                                                     << "" << kFilePassword;
        QTest::newRow("4.0 AES-256 Argon2d") << "v40-aes-argon2d.kdbx"
                                             << "" << kFilePassword;
        QTest::newRow("4.0 ChaCha20 Argon2id uncompressed") << "v40-chacha-argon2id-plain.kdbx"
                                                            << "" << kFilePassword;
        QTest::newRow("4.0 ChaCha20 AES-KDF") << "v40-chacha-aeskdf.kdbx"
                                              << "" << kFilePassword;
        QTest::newRow("4.0 AES-256 AES-KDF") << "v40-aes-aeskdf.kdbx"
                                             << "" << kFilePassword;
        // kdbxweb's AES file re-encrypted by to-twofish; keepassxc-cli reads it too.
        QTest::newRow("4.0 Twofish AES-KDF") << "v40-twofish-aeskdf.kdbx"
                                             << "" << kFilePassword;
        QTest::newRow("4.1 ChaCha20 Argon2id") << "v41-chacha-argon2id.kdbx"
                                               << "" << kFilePassword;
        QTest::newRow("4.1 AES-256 Argon2id with key file") << "v41-aes-argon2id-keyfile.kdbx"
                                                            << "keyfile.keyx" << kFilePassword;
        QTest::newRow("XML key file version 1.0") << "v40-keyfile-v1.kdbx"
                                                  << "keyfile-v1.key" << kFilePassword;
        QTest::newRow("key file of 32 bytes") << "v40-keyfile-binary.kdbx"
                                              << "keyfile-binary.key" << kFilePassword;
        QTest::newRow("key file of 64 hex digits") << "v40-keyfile-hex.kdbx"
                                                   << "keyfile-hex.key" << kFilePassword;
        // Any other file is hashed; an empty line means the file has no password.
        QTest::newRow("key file alone") << "v40-keyfile-only.kdbx"
                                        << "keyfile-other.key" << QByteArray("\n");
    }
    void importsEveryFixture() {
        QFETCH(QString, fixture);
        QFETCH(QString, keyFile);
        QFETCH(QByteArray, input);
        // Fixture paths are absolute, so the tool reads them straight from the fixture folder.
        QStringList args{"import", "--kdbx", kFixtures + "/" + fixture};
        if (!keyFile.isEmpty())
            args << "--key-file" << kFixtures + "/" + keyFile;
        // The seeded table has no password, so the single input line is the file's password (or an
        // empty line when there is none).
        const ToolRun run = FHome->Run(args, input);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        // Three live entries after the seeded Codes 100 and 101 are numbered 102, 103 and 104.
        QVERIFY2(run.Out.contains("Imported 3 records from") && run.Out.contains("numbered 102 to 104."),
                 qPrintable(run.Out));
        QVERIFY2(run.Out.contains("Left out 2 entries of the file's recycle bin."), qPrintable(run.Out));
        QVERIFY2(run.Out.contains("Left out 2 old versions of entries (history is not imported)."),
                 qPrintable(run.Out));
        std::vector<std::int32_t> codes;
        // Only the file keepassxc-cli wrote has its attributes and tags in sorted order.
        QCOMPARE(ImportedRecords(codes), FixtureEntries(fixture == "v31-keepassxc.kdbx"));
        QCOMPARE(codes, (std::vector<std::int32_t>{102, 103, 104}));
    }

    // The table's password comes first, then the file's, each a line of standard input.
    void asksTheTablePasswordFirst() {
        // A new home with a password-protected table and no seeded records, so the count of 3 can
        // only come from the import.
        FHome = std::make_unique<ToolHome>();
        QVERIFY(FHome->InitTable("table-pw"));
        const ToolRun run = FHome->Run({"import", "--kdbx", kFixtures + "/v41-chacha-argon2id.kdbx"},
                                       "table-pw\n" + kFilePassword);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        QCOMPARE(FHome->OpenTable("table-pw")->RecordCount(), 3);
    }

    // With an encrypted table, nothing the file decrypts to is found in any file afterwards, the
    // table's folder and our own KDBX export included.
    void leavesNothingDecryptedInFiles() {
        FHome = std::make_unique<ToolHome>();
        QVERIFY(FHome->InitTable("table-pw"));
        // The fixture is copied into the home so that it is among the files searched afterwards as
        // well.
        WriteFile(FHome->Path("in.kdbx"), ReadFixture("v40-chacha-argon2id-plain.kdbx"));
        const ToolRun imported = FHome->Run({"import", "--kdbx", "in.kdbx"}, "table-pw\n" + kFilePassword);
        QVERIFY2(imported.ExitCode == 0, qPrintable(imported.Err));
        const ToolRun exported =
            FHome->Run({"export", "--kdbx", "--uncompressed", "--kdf-cost", "cheapest", "out.kdbx"},
                       "table-pw\nexport-pw\n");
        QVERIFY2(exported.ExitCode == 0, qPrintable(exported.Err));
        // Both passwords typed on standard input are searched for too, so neither may end up
        // written in any file.
        const QList<QByteArray> secrets =
            InFiles({"pw, with comma", "otpauth://totp/M?secret=JBSWY3DP", "blue horse", "JBFHX9CSUMMI2IFV",
                     "receipt.txt", "s3cr\"et <&> ü", "fixture-pw", "export-pw"});
        // Path("") is the home folder itself; an empty list means no file in it holds any of the
        // secrets.
        QCOMPARE(FilesHolding(FHome->Path(""), secrets), QStringList());
    }

    // A wrong key, a damaged or cut file, or one using what the reader does not know: a message
    // naming the file, and nothing stored.
    void refusesBadKeysAndFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("named"); // the file the message names
        // Each fixture is read once here and then damaged in a different way per row.
        const QByteArray v41 = ReadFixture("v41-chacha-argon2id.kdbx");
        const QByteArray v31 = ReadFixture("v31-aes-aeskdf.kdbx");
        const QByteArray keyed = ReadFixture("v41-aes-argon2id-keyfile.kdbx");
        const QStringList none;
        const QString wrongKey = "wrong password or key file";
        // The password differs from the right one only in letter case.
        QTest::newRow("4.1 wrong password")
            << v41 << none << QByteArray("fixture-PW\n") << wrongKey << "in.kdbx";
        QTest::newRow("3.1 wrong password") << v31 << none << QByteArray("nope\n") << wrongKey << "in.kdbx";
        // Empty input: the tool gets no line at all for the file's password.
        QTest::newRow("no password given") << v41 << none << QByteArray() << "no password was given"
                                           << "in.kdbx";
        QTest::newRow("key file left out") << keyed << none << kFilePassword << wrongKey << "in.kdbx";
        // other.key is written by the test function for every row: 32 bytes of 'k'.
        QTest::newRow("wrong key file")
            << keyed << QStringList{"--key-file", "other.key"} << kFilePassword << wrongKey << "in.kdbx";
        // Here the message must name the key file rather than in.kdbx.
        QTest::newRow("key file damaged") << keyed << QStringList{"--key-file", "damaged.keyx"}
                                          << kFilePassword << "check hash does not match"
                                          << "damaged.keyx";
        QTest::newRow("4.1 byte flipped in the header")
            << Flipped(v41, 60) << none << kFilePassword << "header fails its hash check"
            << "in.kdbx";
        QTest::newRow("4.1 byte flipped in the payload")
            << Flipped(v41, -40) << none << kFilePassword << "fails its HMAC check"
            << "in.kdbx";
        // For 3.1 only the word "damaged" is required of the message.
        QTest::newRow("3.1 byte flipped in the payload")
            << Flipped(v31, -40) << none << kFilePassword << "damaged"
            << "in.kdbx";
        // 3.1 has no header HMAC: a flipped stream key would garble every password unseen, were it not for
        // the header hash the XML keeps.
        QTest::newRow("3.1 byte flipped in the stream key (kdbxweb)")
            << Flipped(v31, 150) << none << kFilePassword << "header does not match the hash"
            << "in.kdbx";
        QTest::newRow("3.1 byte flipped in the stream key (keepassxc-cli)")
            << Flipped(ReadFixture("v31-keepassxc.kdbx"), 150) << none << kFilePassword
            << "header does not match the hash"
            << "in.kdbx";
        QTest::newRow("4.1 cut in half") << v41.left(v41.size() / 2) << none << kFilePassword << "truncated"
                                         << "in.kdbx";
        // Half the file plus three bytes.
        QTest::newRow("3.1 cut in half")
            << v31.left(v31.size() / 2 + 3) << none << kFilePassword << "truncated"
            << "in.kdbx";
        QTest::newRow("4.1 cut after the header") << v41.left(300) << none << kFilePassword << "truncated"
                                                  << "in.kdbx";
        QTest::newRow("cut inside the header")
            << v41.left(40) << none << kFilePassword << "ends inside its header"
            << "in.kdbx";
        // A CSV header line given as if it were a KDBX file.
        QTest::newRow("not a KDBX file") << QByteArray("Code,WebSite,UserName,Password,Memo\n") << none
                                         << kFilePassword << "not a KeePass database"
                                         << "in.kdbx";
        // Only the 16 bytes of that UUID are swapped for another, so everything else in the file
        // is still valid.
        QTest::newRow("unknown cipher")
            << Replaced(v41, "d6038a2b8b6f4cb5a524339a31dbb59a", "00112233445566778899aabbccddeeff") << none
            << kFilePassword << "cipher this import does not know"
            << "in.kdbx";
        QTest::newRow("unknown key derivation")
            << Replaced(v41, "9e298b1956db4773b23dfc3ec6f0a1e6", "00112233445566778899aabbccddeeff") << none
            << kFilePassword << "key derivation this import does not know"
            << "in.kdbx";
        // The message names the entry by its number and title and gives the website's length.
        QTest::newRow("title over 30 characters")
            << ReadFixture("v40-long-title.kdbx") << none << kFilePassword
            << "entry 4 \"A title of forty characters, too long..\": "
               "WebSite has 39 characters"
            << "in.kdbx";
    }
    // Every row must end with exit code 1, a message naming the file, nothing on standard output
    // and the seeded table as it was.
    void refusesBadKeysAndFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        QFETCH(QString, named);
        // The tool is given relative names below, matching the files written into the home here.
        WriteFile(FHome->Path("in.kdbx"), bytes);
        WriteFile(FHome->Path("other.key"), QByteArray(32, 'k'));
        // Builds damaged.keyx from the valid key file by changing one character of the key data
        // inside its Data element.
        QByteArray damagedKey = ReadFixture("keyfile.keyx");
        const qsizetype data = damagedKey.indexOf("<Data");
        const qsizetype digit = damagedKey.indexOf('>', data) + 1;
        // Spaces and newlines right after the '>' are removed first, so the character changed is
        // the first one of the key data, not whitespace: "<Data>\n  A1..." becomes "<Data>A1...".
        while (damagedKey[digit] == ' ' || damagedKey[digit] == '\n')
            damagedKey.remove(digit, 1);
        // A '0' becomes '1' and anything else becomes '0', so the character always changes.
        damagedKey[digit] = damagedKey[digit] == '0' ? '1' : '0';
        WriteFile(FHome->Path("damaged.keyx"), damagedKey);
        // The row's options come after the file name.
        const ToolRun run = FHome->Run(QStringList{"import", "--kdbx", "in.kdbx"} + options, input);
        // Exit code 1 is a refused file or key; usage errors further down give 2.
        QCOMPARE(run.ExitCode, 1);
        // The error must name the file after "import: ", contain the row's message and end with
        // the statement that nothing was imported.
        QVERIFY2(run.Err.contains("import: " + named) && run.Err.contains(message) &&
                     run.Err.trimmed().endsWith("Nothing was imported."),
                 qPrintable(run.Err));
        QCOMPARE(run.Out, QString());
        // Nothing was stored: the table still holds exactly the two seeded records.
        ExpectTableUnchanged();
    }

    // --truncate lets the long title in, cut, with the whole of it kept in the memo.
    void truncatesALongTitleWhenAsked() {
        const ToolRun run =
            FHome->Run({"import", "--kdbx", "--truncate", kFixtures + "/v40-long-title.kdbx"}, kFilePassword);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        // Four entries after the seeded Codes number 102 to 105; the message ties entry 4 to
        // record 105 and shows its cut title.
        QVERIFY2(run.Out.contains("Imported 4 records") && run.Out.contains("entry 4, the record 105 (A title of forty characters, t): WebSite"),
                 qPrintable(run.Out));
        const auto cut = FHome->OpenTable()->Locate(105);
        QVERIFY(cut);
        // The website keeps its first 30 characters.
        QCOMPARE(cut->WebSite, Text("A title of forty characters, t"));
        // The memo keeps the whole title, so nothing of it is lost.
        QCOMPARE(cut->Memo, Text("Full website: A title of forty characters, too long.."));
    }

    // A second import of the same file with --skip-duplicates adds nothing.
    void skipsEntriesTheTableHas() {
        const QStringList args{"import", "--kdbx", "--skip-duplicates", kFixtures + "/v40-aes-argon2d.kdbx"};
        // The first run adds the file's three entries.
        QCOMPARE(FHome->Run(args, kFilePassword).ExitCode, 0);
        const ToolRun again = FHome->Run(args, kFilePassword);
        QVERIFY2(again.ExitCode == 0, qPrintable(again.Err));
        QVERIFY2(again.Out.contains("Skipped 3 records whose website, user name and password"),
                 qPrintable(again.Out));
        // Two seeded plus three from the first run: the second run added nothing.
        QCOMPARE(FHome->OpenTable()->RecordCount(), 5);
    }

    // keepassxc-cli reads our file back: every record's website, user name, password, memo and Code,
    // exactly, compressed or not.
    void exportIsReadBackByKeePassXc_data() {
        QTest::addColumn<bool>("compressed");
        QTest::newRow("gzip") << true;
        QTest::newRow("uncompressed") << false;
    }
    void exportIsReadBackByKeePassXc() {
        QFETCH(bool, compressed);
        // Edge cases for the round trip: a negative Code, the largest int32 Code, absent fields,
        // leading and trailing spaces, and memo text that looks like XML markup or a CDATA end.
        const std::vector<Record> records = {
            MakeRecord(-7, "Ünïcødé 日本", "ユーザー", "pä$$ \"quoted\" <&>", "line one\nline two\ttab"),
            MakeRecord(1, "Bank", "me", "pw,comma", std::nullopt),
            MakeRecord(2147483647, "Empty fields", std::nullopt, std::nullopt, std::nullopt),
            MakeRecord(5, "Emoji 🔑", "x", "  spaces  ", "]]> &amp; <b>not markup</b>"),
        };
        InsertAll(*FHome->OpenTable(), records);
        QStringList args{"export", "--kdbx", "--kdf-cost", "cheapest", "out.kdbx"};
        // Inserted at index 2, giving "export --kdbx --uncompressed --kdf-cost cheapest out.kdbx".
        if (!compressed)
            args.insert(2, "--uncompressed");
        // The table is unprotected, so the only line read is the export file's password.
        const ToolRun run = FHome->Run(args, "export-pw\n");
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        // Six records: the two seeded plus the four inserted above.
        QVERIFY2(run.Out.contains("Exported 6 records to out.kdbx"), qPrintable(run.Out));
        // The exported file must be readable and writable by its owner only, with no other
        // permission bits set.
        QCOMPARE(std::filesystem::status(FHome->Path("out.kdbx").toStdString()).permissions(),
                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

        // keepassxc-cli writes the file's entries as CSV on its standard output.
        const PeerRun exported =
            RunPeer({"export", "--format", "csv", FHome->Path("out.kdbx")}, "export-pw\n");
        QVERIFY2(exported.ExitCode == 0, qPrintable(exported.Err));
        const CsvRows csv = ParseCsv(exported.Out);
        QVERIFY(!csv.Rows.empty());
        // Row 0 is the header; the title is in column 1, and the data rows start at index 1.
        QCOMPARE(csv.Rows[0][1], std::string("Title"));
        std::vector<Record> read;
        for (std::size_t i = 1; i < csv.Rows.size(); ++i) {
            const auto& row = csv.Rows[i];
            // An empty CSV field is read as an absent one, matching the records whose fields are
            // std::nullopt.
            const auto field = [](const std::string& text) {
                return text.empty() ? std::nullopt : Text(text);
            };
            QCOMPARE(row[0], std::string("Tavik"));
            // Each entry's Code attribute is asked for separately, found by the entry's title; all
            // titles used here differ.
            const PeerRun code =
                RunPeer({"show", "-s", "-a", "Code", FHome->Path("out.kdbx"), QString::fromStdString(row[1])},
                        "export-pw\n");
            QVERIFY2(code.ExitCode == 0, qPrintable(code.Err));
            // The fields are filled in order: Code, website from the title, user name, password,
            // and memo from column 5.
            read.push_back(
                {code.Out.trimmed().toInt(), field(row[1]), field(row[2]), field(row[3]), field(row[5])});
        }
        std::vector<Record> expected = SeededRecords();
        expected.insert(expected.end(), records.begin(), records.end());
        // Both lists are sorted by Code, since keepassxc-cli's order need not match the table's.
        const auto byCode = [](const Record& a, const Record& b) { return a.Code < b.Code; };
        std::sort(read.begin(), read.end(), byCode);
        std::sort(expected.begin(), expected.end(), byCode);
        QCOMPARE(read, expected);
    }

    // Options that do not go together are refused before anything is read or asked.
    void refusesOptionsThatDoNotGoTogether_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("import --csv --kdbx")
            << QStringList{"import", "--csv", "--kdbx", "in.kdbx"} << "--csv and --kdbx exclude each other";
        QTest::newRow("import --key-file alone")
            << QStringList{"import", "--key-file", "k", "in.csv"} << "--key-file goes with --kdbx";
        QTest::newRow("export --kdbx to standard output")
            << QStringList{"export", "--kdbx", "-"} << "a KDBX export needs a file name";
        QTest::newRow("export --csv --uncompressed")
            << QStringList{"export", "--csv", "--uncompressed", "x.csv"}
            << "--uncompressed and --kdf-cost go with --kdbx";
        QTest::newRow("export --kdbx --kdf-cost other")
            << QStringList{"export", "--kdbx", "--kdf-cost", "low", "x"}
            << "--kdf-cost takes 'default' or 'cheapest'";
    }
    void refusesOptionsThatDoNotGoTogether() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // Exit code 2 for options that do not go together; the "pw" line is not meant to be
        // needed.
        const ToolRun run = FHome->Run(args, "pw\n");
        QCOMPARE(run.ExitCode, 2);
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
        // The table is untouched, since the options are refused before anything is read or asked.
        ExpectTableUnchanged();
    }

    // An existing file is replaced only with --force; the password is asked after the table's.
    void exportKeepsAnExistingFile() {
        // A file that is not a KDBX file, so replacing it is easy to see.
        WriteFile(FHome->Path("out.kdbx"), "mine");
        const ToolRun refused =
            FHome->Run({"export", "--kdbx", "--kdf-cost", "cheapest", "out.kdbx"}, "pw\n");
        QCOMPARE(refused.ExitCode, 1);
        QVERIFY2(refused.Err.contains("already exists"), qPrintable(refused.Err));
        // The refused export left the file's bytes exactly as they were.
        QCOMPARE(ReadFixtureFrom(FHome->Path("out.kdbx")), QByteArray("mine"));
        const ToolRun forced =
            FHome->Run({"export", "--kdbx", "--force", "--kdf-cost", "cheapest", "out.kdbx"}, "pw\n");
        QVERIFY2(forced.ExitCode == 0, qPrintable(forced.Err));
        // Only the first eight bytes are checked, which is enough to show that "mine" was replaced
        // by the export.
        QVERIFY(ReadFixtureFrom(FHome->Path("out.kdbx")).startsWith(QByteArray::fromHex("03d9a29a67fb4bb5")));
    }

private:
    // Returns empty bytes when the file cannot be read, instead of stopping the run as ReadFixture
    // does.
    static QByteArray ReadFixtureFrom(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// A test main without a GUI application; each private slot runs as one test, between init and
// cleanup.
QTEST_GUILESS_MAIN(TestToolKdbx)
#include "tst_toolkdbx.moc"
