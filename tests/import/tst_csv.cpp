// CSV rows as RFC 4180 has them, and password records through them: our own columns, the exports
// of KeePassXC, Chrome, Firefox and Bitwarden, text over the field size, and a round trip of 100,000 records.

#include "ExpectError.h"
#include "FixtureText.h"
#include "RecordPrinting.h"
#include "engine/EngineError.h"
#include "import/Csv.h"
#include "import/CsvRecords.h"

#include <QElapsedTimer>
#include <QtTest>

#include <climits>
#include <random>
#include <sstream>

using vm::engine::EngineError;
using vm::engine::ErrorCode;
using vm::engine::Record;
using vm::import::CsvLayout;
using vm::import::CsvReader;
using vm::import::CsvRecordReader;
using vm::import::CsvRecordWriter;
using vm::import::CsvWriter;
using vm::import::ImportOptions;

Q_DECLARE_METATYPE(ErrorCode)
Q_DECLARE_METATYPE(Record)
Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

using Rows = QList<QStringList>;

using fixture::Repeat;
using fixture::Text;

std::vector<Record> ReadRecords(const QByteArray& csv, ImportOptions options = {},
                                CsvLayout* layout = nullptr) {
    std::istringstream in(csv.toStdString());
    CsvRecordReader reader(in, "input.csv", options);
    if (layout)
        *layout = reader.Layout();
    std::vector<Record> records;
    while (auto record = reader.Next())
        records.push_back(*record);
    return records;
}

} // namespace

class TestCsv : public QObject {
    Q_OBJECT

private slots:
    void readsRows_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QList<int>>("lines");
        QTest::newRow("CRLF") << QByteArray("a,b,c\r\n1,2,3\r\n") << Rows{{"a", "b", "c"}, {"1", "2", "3"}}
                              << QList<int>{1, 2};
        QTest::newRow("LF, no final line break")
            << QByteArray("a,b\n1,2") << Rows{{"a", "b"}, {"1", "2"}} << QList<int>{1, 2};
        QTest::newRow("lone CR") << QByteArray("a\r1\r") << Rows{{"a"}, {"1"}} << QList<int>{1, 2};
        QTest::newRow("quotes and commas") << QByteArray("\"a,b\",\"say \"\"hi\"\"\",\"\"\r\n")
                                           << Rows{{"a,b", "say \"hi\"", ""}} << QList<int>{1};
        QTest::newRow("line breaks inside quotes")
            << QByteArray("\"one\r\ntwo\",x\r\n\"three\nfour\nfive\",y\r\nlast,z\r\n")
            << Rows{{"one\r\ntwo", "x"}, {"three\nfour\nfive", "y"}, {"last", "z"}} << QList<int>{1, 3, 6};
        QTest::newRow("empty fields")
            << QByteArray(",,\r\n,x,\r\n") << Rows{{"", "", ""}, {"", "x", ""}} << QList<int>{1, 2};
        QTest::newRow("byte order mark")
            << QByteArray("\xEF\xBB\xBF\"Code\",b\r\n") << Rows{{"Code", "b"}} << QList<int>{1};
        QTest::newRow("text that only starts like a byte order mark")
            << QByteArray("\xEF\xBF\xBDx,y\n") << Rows{{QString(QChar(0xFFFD)) + "x", "y"}} << QList<int>{1};
        QTest::newRow("UTF-8 text") << QByteArray("Grüße,€ 😀\n") << Rows{{"Grüße", "€ 😀"}} << QList<int>{1};
        QTest::newRow("empty input") << QByteArray() << Rows{} << QList<int>{};
    }

    void readsRows() {
        QFETCH(QByteArray, input);
        QFETCH(Rows, rows);
        QFETCH(QList<int>, lines);
        std::istringstream in(input.toStdString());
        CsvReader reader(in, "input.csv");
        Rows gotRows;
        QList<int> gotLines;
        while (auto row = reader.Next()) {
            QStringList fields;
            for (const std::string& field : row->Fields)
                fields << QString::fromStdString(field);
            gotRows << fields;
            gotLines << static_cast<int>(row->Line);
        }
        QCOMPARE(gotRows, rows);
        QCOMPARE(gotLines, lines);
    }

    void refusesMalformedInput_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("what");
        QTest::newRow("quote inside an unquoted field")
            << QByteArray("a,b\r\n1,2\r\n3,fo\"o\r\n") << "input.csv, line 3"
            << "a quote inside a field";
        QTest::newRow("text after a closing quote")
            << QByteArray("a,b\n\"one\" two,2\n") << "input.csv, line 2"
            << "after the closing quote";
        QTest::newRow("quote never closed, reported where it opened")
            << QByteArray("a,b\n1,2\n3,4\n5,\"open\nand on\nand on\n") << "input.csv, line 4"
            << "never closed";
        QTest::newRow("text after a quote that closed on a later line")
            << QByteArray("a,b\n\"x\ny\"z,1\n") << "input.csv, line 3"
            << "after the closing quote";
        QTest::newRow("not UTF-8") << QByteArray("a,b\nok,ok\ncaf\xE9,x\n") << "input.csv, line 3"
                                   << "not UTF-8";
        QTest::newRow("overlong UTF-8") << QByteArray("\xC0\xAF\n") << "input.csv, line 1"
                                        << "not UTF-8";
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE"
                                              "a\0,\0b\0",
                                              8)
                                << "input.csv, line 1"
                                << "UTF-16";
    }

    void refusesMalformedInput() {
        QFETCH(QByteArray, input);
        QFETCH(QString, where);
        QFETCH(QString, what);
        std::istringstream in(input.toStdString());
        CsvReader reader(in, "input.csv");
        ExpectError(
            [&] {
                while (reader.Next()) {
                }
            },
            ErrorCode::TableDamaged, {where + ":", what});
    }

    void writerQuotesOnlyWhenNeeded_data() {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << QStringList{"a", "b c", ""} << QByteArray("a,b c,\r\n");
        QTest::newRow("comma") << QStringList{"a,b"} << QByteArray("\"a,b\"\r\n");
        QTest::newRow("quote") << QStringList{"say \"hi\""} << QByteArray("\"say \"\"hi\"\"\"\r\n");
        QTest::newRow("line breaks") << QStringList{"1\n2", "3\r\n4", "5\r"}
                                     << QByteArray("\"1\n2\",\"3\r\n4\",\"5\r\"\r\n");
        QTest::newRow("UTF-8") << QStringList{"Ñandú"} << QByteArray("Ñandú\r\n");
    }

    void writerQuotesOnlyWhenNeeded() {
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, expected);
        std::vector<std::string> texts;
        for (const QString& field : fields)
            texts.push_back(field.toStdString());
        std::ostringstream out;
        CsvWriter(out).WriteRow({texts.begin(), texts.end()});
        QCOMPARE(QByteArray::fromStdString(out.str()), expected);
    }

    // Every header layout, mapped onto the record's fields.
    void readsRecords_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("layout");
        QTest::addColumn<Record>("expected");
        QTest::newRow("own header")
            << QByteArray(
                   "Code,WebSite,UserName,Password,Memo\r\n12,example.com,me,s3cret,\"two\r\nlines\"\r\n")
            << int(CsvLayout::Velmoran)
            << Record{12, Text("example.com"), Text("me"), Text("s3cret"), Text("two\r\nlines")};
        QTest::newRow("own header, other case and order")
            << QByteArray("memo,PASSWORD,code,username,website\n,pw,-2147483648,,site\n")
            << int(CsvLayout::Velmoran)
            << Record{INT_MIN, Text("site"), std::nullopt, Text("pw"), std::nullopt};
        QTest::newRow("empty Code left to the importer")
            << QByteArray("Code,WebSite,UserName,Password,Memo\n,a,b,c,d\n") << int(CsvLayout::Velmoran)
            << Record{std::nullopt, Text("a"), Text("b"), Text("c"), Text("d")};
        QTest::newRow("KeePassXC export")
            << QByteArray(
                   "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
                   "\"Last Modified\",\"Created\"\n"
                   "\"Root/Web\",\"Forum\",\"jörg\",\"p,\"\"w\",\"https://forum.example\",\"note\nmore\","
                   "\"\",\"0\",\"2024-01-01T00:00:00Z\",\"2023-01-01T00:00:00Z\"\n")
            << int(CsvLayout::KeePassXC)
            << Record{std::nullopt, Text("Forum"), Text("jörg"), Text("p,\"w"),
                      Text("note\nmore\nGroup: Root/Web\nURL: https://forum.example")};
        QTest::newRow("KeePassXC export whose top group is not Root")
            << QByteArray("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\n"
                          "\"Passwords\",\"Bank\",\"ann\",\"pw\",\"\",\"\"\n")
            << int(CsvLayout::KeePassXC) << Record{std::nullopt, Text("Bank"), Text("ann"), Text("pw"), std::nullopt};
        QTest::newRow("Chrome export")
            << QByteArray("name,url,username,password,note\n"
                          "mail.example.org,https://mail.example.org/login,ann,\"p,w\",\"two\nlines\"\n")
            << int(CsvLayout::Chrome)
            << Record{std::nullopt, Text("mail.example.org"), Text("ann"), Text("p,w"),
                      Text("two\nlines\nurl: https://mail.example.org/login")};
        QTest::newRow("Chromium export without the note column")
            << QByteArray("name,url,username,password\nwiki,https://wiki.example/,bob,pw\n") << int(CsvLayout::Chrome)
            << Record{std::nullopt, Text("wiki"), Text("bob"), Text("pw"), Text("url: https://wiki.example/")};
        QTest::newRow("Firefox export: the host is the website, bookkeeping left out")
            << QByteArray("\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\","
                          "\"timeCreated\",\"timeLastUsed\",\"timePasswordChanged\"\n"
                          "\"https://ann@Shop.Example.com:8443/cart?x=1\",\"ann\",\"pw\",\"\","
                          "\"https://shop.example.com\",\"{0b5c-11}\",\"1700000000000\",\"1700000000001\","
                          "\"1700000000002\"\n")
            << int(CsvLayout::Firefox)
            << Record{std::nullopt, Text("Shop.Example.com"), Text("ann"), Text("pw"),
                      Text("url: https://ann@Shop.Example.com:8443/cart?x=1\n"
                           "formActionOrigin: https://shop.example.com")};
        QTest::newRow("Firefox export: a realm, an address without a path")
            << QByteArray("url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,"
                          "timePasswordChanged\n"
                          "http://[::1]:8080,root,pw,Router,,{1},1,2,3\n")
            << int(CsvLayout::Firefox)
            << Record{std::nullopt, Text("[::1]"), Text("root"), Text("pw"),
                      Text("url: http://[::1]:8080\nhttpRealm: Router")};
        QTest::newRow("Bitwarden export")
            << QByteArray("folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
                          "login_password,login_totp\n"
                          "Work,1,login,Forum,\"note\",\"PIN: 12\",0,https://forum.example,jörg,pw,JBSWY3DP\n")
            << int(CsvLayout::Bitwarden)
            << Record{std::nullopt, Text("Forum"), Text("jörg"), Text("pw"),
                      Text("note\nfolder: Work\nfields: PIN: 12\nlogin_uri: https://forum.example\n"
                           "login_totp: JBSWY3DP")};
        QTest::newRow("blank lines skipped")
            << QByteArray("Code,WebSite,UserName,Password,Memo\r\n\r\n2147483647,w,,,\r\n\r\n")
            << int(CsvLayout::Velmoran)
            << Record{INT_MAX, Text("w"), std::nullopt, std::nullopt, std::nullopt};
    }

    void readsRecords() {
        QFETCH(QByteArray, input);
        QFETCH(int, layout);
        QFETCH(Record, expected);
        CsvLayout gotLayout{};
        const auto records = ReadRecords(input, {}, &gotLayout);
        QCOMPARE(int(gotLayout), layout);
        QCOMPARE(records.size(), size_t{1});
        QCOMPARE(records.front(), expected);
    }

    // What is not a log-in is left out and counted: KeePassXC's Recycle Bin directly under the top
    // group, whatever it is called, and Bitwarden's cards, identities and secure notes.
    void leavesOutWhatIsNoLogin_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("websites");
        QTest::addColumn<int>("recycled");
        QTest::addColumn<int>("nonLogins");
        const QByteArray keePass = "Group,Title,Username,Password,URL,Notes\n";
        QTest::newRow("KeePassXC, top group Root")
            << keePass + "Root,A,,,,\nRoot/Recycle Bin,B,,,,\nRoot/Recycle Bin/Old,C,,,,\nRoot/Recycle Bins,D,,,,\n"
            << QStringList{"A", "D"} << 2 << 0;
        QTest::newRow("KeePassXC, top group Passwords")
            << keePass + "Passwords,A,,,,\nPasswords/Recycle Bin,B,,,,\nPasswords/Work/Recycle Bin,C,,,,\n"
            << QStringList{"A", "C"} << 1 << 0;
        QTest::newRow("Bitwarden")
            << QByteArray("folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,"
                          "login_totp\n"
                          ",,login,A,,,,,,,\n,,note,B,secret note,,,,,,\n,,card,C,,,,,,,\n,,Login,D,,,,,,,\n")
            << QStringList{"A", "D"} << 0 << 2;
    }
    void leavesOutWhatIsNoLogin() {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, websites);
        QFETCH(int, recycled);
        QFETCH(int, nonLogins);
        std::istringstream in(input.toStdString());
        CsvRecordReader reader(in, "input.csv");
        QStringList read;
        while (auto record = reader.Next())
            read << QString::fromStdString(record->WebSite.value_or(""));
        QCOMPARE(read, websites);
        QCOMPARE(reader.RecycledLeftOut(), std::int64_t{recycled});
        QCOMPARE(reader.NonLoginsLeftOut(), std::int64_t{nonLogins});
    }

    void refusesBadRecords_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<ErrorCode>("code");
        QTest::addColumn<QStringList>("message");
        QTest::newRow("unknown header")
            << QByteArray("Name,Secret\nx,y\n") << ErrorCode::FieldMissing
            << QStringList{"input.csv, line 1", "missing Code, WebSite, UserName, Password, Memo", "Title",
                           "name,url,username,password,note (Chrome, Chromium)", "httpRealm", "login_password"};
        QTest::newRow("header without Memo")
            << QByteArray("Code,WebSite,UserName,Password\n") << ErrorCode::FieldMissing
            << QStringList{"line 1", "missing Memo"};
        QTest::newRow("column twice")
            << QByteArray("Code,WebSite,UserName,Password,Memo,code\n") << ErrorCode::TableDamaged
            << QStringList{"line 1", "code appears twice"};
        QTest::newRow("empty file") << QByteArray("") << ErrorCode::TableDamaged
                                    << QStringList{"input.csv", "empty"};
        QTest::newRow("missing field")
            << QByteArray("Code,WebSite,UserName,Password,Memo\n1,a,b,c,d\n2,a,b,c\n")
            << ErrorCode::TableDamaged << QStringList{"line 3", "4 fields", "5"};
        QTest::newRow("Code not a number, after a memo of three lines")
            << QByteArray("Code,WebSite,UserName,Password,Memo\n1,a,b,c,\"m\r\nm\r\nm\"\nx1,,,,\n")
            << ErrorCode::InvalidValue << QStringList{"input.csv, line 5", "\"x1\""};
        QTest::newRow("Code too large") << QByteArray("Code,WebSite,UserName,Password,Memo\n2147483648,,,,\n")
                                        << ErrorCode::InvalidValue << QStringList{"line 2", "2147483648"};
        QTest::newRow("Code with spaces") << QByteArray("Code,WebSite,UserName,Password,Memo\n 5,,,,\n")
                                          << ErrorCode::InvalidValue << QStringList{"line 2", "\" 5\""};
        QTest::newRow("malformed quote in a record")
            << QByteArray("Code,WebSite,UserName,Password,Memo\n1,a,b,c,d\n2,\"a\"b,,,\n")
            << ErrorCode::TableDamaged << QStringList{"line 3", "after the closing quote"};
    }

    void refusesBadRecords() {
        QFETCH(QByteArray, input);
        QFETCH(ErrorCode, code);
        QFETCH(QStringList, message);
        ExpectError([&] { ReadRecords(input); }, code, message);
    }

    // WebSite, UserName and Password hold 30 characters (not bytes); the memo any length.
    void textOverThirtyCharacters_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("truncate");
        QTest::addColumn<Record>("expected");   // when no error is expected
        QTest::addColumn<QStringList>("error"); // parts of the message, empty when none
        const std::string thirty = Repeat("é", 30);
        const std::string header = "Code,WebSite,UserName,Password,Memo\n";
        const std::string longMemo = Repeat("ß", 10000);
        QTest::newRow("exactly 30, memo of 10,000")
            << QByteArray::fromStdString(header + "1," + thirty + ",u,p," + longMemo + "\n") << false
            << Record{1, Text(thirty), Text("u"), Text("p"), Text(longMemo)} << QStringList{};
        QTest::newRow("31 refused") << QByteArray::fromStdString(header + "1,w,w,w,\n2,w," + thirty +
                                                                 "€,p,\n")
                                    << false << Record{}
                                    << QStringList{"input.csv, line 3", "UserName", "31 characters"};
        QTest::newRow("31 truncated")
            << QByteArray::fromStdString(header + "2,w," + thirty + "€,p,\n") << true
            << Record{2, Text("w"), Text(thirty), Text("p"), Text("Full user name: " + thirty + "€")}
            << QStringList{};
        QTest::newRow("emoji counted as one character each")
            << QByteArray::fromStdString(header + "3,,," + Repeat("😀", 40) + ",\n") << true
            << Record{3, std::nullopt, std::nullopt, Text(Repeat("😀", 30)),
                      Text("Full password: " + Repeat("😀", 40))}
            << QStringList{};
        QTest::newRow("every cut field kept, after a memo with CRLF lines")
            << QByteArray::fromStdString(header + "4," + Repeat("w", 31) + ",u," + Repeat("p", 32) +
                                         ",\"line\r\nmore\"\n")
            << true
            << Record{4, Text(Repeat("w", 30)), Text("u"), Text(Repeat("p", 30)),
                      Text("line\r\nmore\r\nFull website: " + Repeat("w", 31) + "\r\nFull password: " +
                           Repeat("p", 32))}
            << QStringList{};
        QTest::newRow("KeePassXC title refused")
            << QByteArray::fromStdString("Title,Username,Password,Notes\n" + Repeat("t", 45) + ",u,p,n\n")
            << false << Record{} << QStringList{"line 2", "WebSite", "45 characters"};
    }

    void textOverThirtyCharacters() {
        QFETCH(QByteArray, input);
        QFETCH(bool, truncate);
        QFETCH(Record, expected);
        QFETCH(QStringList, error);
        ImportOptions options;
        options.Truncate = truncate;
        if (!error.isEmpty()) {
            ExpectError([&] { ReadRecords(input, options); }, ErrorCode::InvalidValue, error);
            return;
        }
        const auto records = ReadRecords(input, options);
        QCOMPARE(records.size(), size_t{1});
        QCOMPARE(records.front(), expected);
    }

    // Export then import: 100,000 records of every awkward kind come back equal.
    void roundTripOfHundredThousandRecords() {
        std::mt19937 random(20240611);
        // Single characters of 1 to 4 UTF-8 bytes and the separators CSV must quote; CRLF counts two.
        const std::vector<std::string> pieces = {"a",  "Z", "0", " ", ",", "\"", "\n",
                                                 "\r", "é", "€", "😀", "Ω", "\t"};
        const auto text = [&](int maxCharacters) -> std::optional<std::string> {
            const int length = static_cast<int>(random() % (maxCharacters + 1));
            if (length == 0)
                return std::nullopt;
            std::string value;
            for (int i = 0; i < length; ++i)
                value += pieces[random() % pieces.size()];
            return value;
        };
        std::vector<Record> records;
        records.reserve(100000);
        for (int i = 0; i < 100000; ++i) {
            Record record;
            record.Code = i == 0        ? INT_MIN
                          : i == 1      ? INT_MAX
                          : i % 97 == 0 ? std::optional<std::int32_t>()
                                        : i - 50000;
            record.WebSite = text(30);
            record.UserName = text(30);
            record.Password = text(30);
            record.Memo = text(i % 1000 == 0 ? 5000 : 60);
            records.push_back(std::move(record));
        }

        QElapsedTimer timer;
        timer.start();
        std::stringstream file;
        CsvRecordWriter writer(file);
        for (const Record& record : records)
            writer.Write(record);
        const qint64 writeMs = timer.restart();
        file.seekg(0);
        CsvRecordReader reader(file, "round-trip.csv");
        QCOMPARE(int(reader.Layout()), int(CsvLayout::Velmoran));
        std::vector<Record> back;
        back.reserve(records.size());
        while (auto record = reader.Next())
            back.push_back(std::move(*record));
        const qint64 readMs = timer.elapsed();
        qInfo("100,000 records, %zu bytes: written in %lld ms, read in %lld ms", file.str().size(), writeMs,
              readMs);

        QCOMPARE(back.size(), records.size());
        for (size_t i = 0; i < records.size(); ++i)
            if (!(back[i] == records[i]))
                QCOMPARE(back[i], records[i]); // reports the first record that differs
    }
};

QTEST_GUILESS_MAIN(TestCsv)
#include "tst_csv.moc"
