/*
 * Helpers for the engine tests: they build records, turn them into comparable text, catch the
 * EngineError a call raises, make password prompts, and place tables in per-test temporary
 * folders. TableFolder creates a table at the cheapest key cost. It opens one with a prompt that
 * answers the given password, or with one that fails the test when no password was given.
 * OpenFilled chains Create, a single-transaction fill and a fresh Open.
 */
#include "EngineTestSupport.h"

#include <QFile>
#include <QTest>

namespace vm::engine::test {

Record MakeRecord(std::int32_t code, std::optional<std::string> webSite, std::optional<std::string> userName,
                  std::optional<std::string> password, std::optional<std::string> memo) {
    return Record{code, std::move(webSite), std::move(userName), std::move(password), std::move(memo)};
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// For example, MakeRecord(3, "w") gives "3|w|~|~|~", and an empty optional gives "none".
QString Describe(const std::optional<Record>& record) {
    if (!record)
        return "none";
    const auto text = [](const std::optional<std::string>& value) {
        return value ? Q(*value) : QString("~");
    };
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(record->Code ? QString::number(*record->Code) : QString("~"), text(record->WebSite),
             text(record->UserName), text(record->Password), text(record->Memo));
}

// Only EngineError is caught; any other exception still escapes the call.
std::optional<EngineError> ErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const EngineError& error) {
        return error;
    }
    return std::nullopt;
}

PasswordPrompt Answer(const std::string& password) {
    return [password](int) { return std::optional<SecretBuffer>(SecretBuffer(password)); };
}

PasswordPrompt NoPrompt() {
    return [](int) -> std::optional<SecretBuffer> {
        // qFail records the failure, but the lambda still returns nullopt, so the engine sees a
        // prompt that gave no answer.
        QTest::qFail("the password prompt was called for an unprotected table", __FILE__, __LINE__);
        return std::nullopt;
    };
}

TableFolder::TableFolder() {
    QVERIFY(FDir.isValid());
}

std::filesystem::path TableFolder::Create(const std::optional<std::string>& password) const {
    Table::Create(TablePath(), password, KdfCost::Cheapest());
    return TablePath();
}

std::unique_ptr<Table> TableFolder::Open(const std::optional<std::string>& password, OpenMode mode) const {
    return Table::Open(TablePath(), password ? Answer(*password) : NoPrompt(), mode);
}

// The inner scope destroys the writing handle before the second Open, so the returned table starts
// from what was committed.
std::unique_ptr<Table> OpenFilled(const TableFolder& folder, const std::vector<Record>& records) {
    folder.Create();
    {
        const std::unique_ptr<Table> table = folder.Open();
        table->InTransaction([&] {
            for (const Record& record : records)
                table->Insert(record);
        });
    }
    return folder.Open();
}

QByteArray ReadFileBytes(const std::filesystem::path& file) {
    QFile in(QString::fromStdString(file.string()));
    // A missing or unreadable file yields an empty array, the same as an empty file.
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

void WriteFileBytes(const std::filesystem::path& file, const QByteArray& bytes) {
    QFile out(QString::fromStdString(file.string()));
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(bytes), bytes.size());
}

QList<int> CodesInOrder(Table& table) {
    QList<int> codes;
    // Walking stops at the first empty optional. Every record is assumed to have a Code.
    for (auto record = table.First(); record; record = table.Next())
        codes.append(*record->Code);
    return codes;
}

} // namespace vm::engine::test
