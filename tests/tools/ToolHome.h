#pragma once
// velmoran-db run as a user runs it, in a home of its own: XDG folders in a temporary folder, the
// alias Tavik defined there, passwords on standard input.

#include "engine/Record.h"
#include "engine/Table.h"
#include "support/FilesHolding.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tools::test {

struct ToolRun {
    int ExitCode = -1; // -1: it did not start, crashed or timed out; 86: a sanitizer report
    QString Out;
    QString Err;
};

class ToolHome {
public:
    ToolHome();

    QString Path(const QString& name) const { return FDir.filePath(name); }
    QString ConfigHome() const { return FDir.filePath("config"); }
    QString DataHome() const { return FDir.filePath("data"); }
    std::filesystem::path TablePath() const;

    // Runs the tool with `input` on its standard input, which is then closed.
    ToolRun Run(const QStringList& args, const QByteArray& input = {}) const;
    // Starts the tool and leaves it running (standard input open), for tests that interrupt it.
    // `childSetup` runs in the child before the tool starts (resource limits).
    std::unique_ptr<QProcess> Start(const QStringList& args, const std::function<void()>& childSetup = {}) const;
    // The environment the tool runs in: the home's XDG folders.
    QProcessEnvironment Environment() const;
    // `velmoran-db init`: unprotected, or protected by `password` at the cheapest key cost, with text
    // fields of `fieldSize` characters (the classic table unless a test says otherwise; std::nullopt
    // leaves the size to init). True when it worked.
    bool InitTable(const std::optional<std::string>& password = std::nullopt,
                   std::optional<int> fieldSize = vm::engine::kClassicTextFieldSize) const;
    std::unique_ptr<vm::engine::Table>
    OpenTable(const std::optional<std::string>& password = std::nullopt) const;

private:
    QTemporaryDir FDir;
};

// The scan for secrets left in files, shared with the window tests.
using ::FilesHolding;

// Every record in website order.
std::vector<vm::engine::Record> AllRecords(vm::engine::Table& table);
// Stores the records in one transaction.
void InsertAll(vm::engine::Table& table, const std::vector<vm::engine::Record>& records);

} // namespace tools::test
