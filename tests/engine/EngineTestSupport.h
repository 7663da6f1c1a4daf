#pragma once
// What the engine tests share: tables in temporary folders at the cheapest key cost, records written
// compactly, and the engine error a call raised.

#include "engine/EngineError.h"
#include "engine/Table.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vm::engine::test {

Record MakeRecord(std::int32_t code, std::optional<std::string> webSite = std::nullopt,
                  std::optional<std::string> userName = std::nullopt,
                  std::optional<std::string> password = std::nullopt,
                  std::optional<std::string> memo = std::nullopt);

// "code|website|user|password|memo" with "~" for NULL, or "none".
QString Describe(const std::optional<Record>& record);
QString Q(const std::string& text);

// The error fn raised; std::nullopt when it raised none.
std::optional<EngineError> ErrorOf(const std::function<void()>& fn);

// A prompt that answers the same password every time.
PasswordPrompt Answer(const std::string& password);
// A prompt that never gets called; the test fails if it is.
PasswordPrompt NoPrompt();

// A folder of its own for each test, and the table file in it.
class TableFolder {
public:
    TableFolder();
    std::filesystem::path Dir() const { return FDir.path().toStdString(); }
    std::filesystem::path TablePath() const { return Dir() / "Tavik.DB"; }
    // Creates the table at the cheapest key cost (protected when password is given).
    std::filesystem::path Create(const std::optional<std::string>& password = std::nullopt) const;
    std::unique_ptr<Table> Open(const std::optional<std::string>& password = std::nullopt,
                                OpenMode mode = OpenMode::Shared) const;

private:
    QTemporaryDir FDir;
};

// Creates the folder's unprotected table holding `records` (stored in one transaction) and opens it
// afresh, so a test starts from what is on disk.
std::unique_ptr<Table> OpenFilled(const TableFolder& folder, const std::vector<Record>& records);

QByteArray ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const QByteArray& bytes);
// Codes in index order, walking the table from First with Next.
QList<int> CodesInOrder(Table& table);

} // namespace vm::engine::test
