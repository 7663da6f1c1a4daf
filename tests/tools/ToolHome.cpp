#include "ToolHome.h"

#include "engine/EngineTestSupport.h"
#include "support/SanitizerExit.h"

#include <QDirIterator>
#include <QFile>

namespace tools::test {

namespace {

// Large imports and exports under the sanitizers take a while.
constexpr int kToolTimeoutMs = 300000;
} // namespace

ToolHome::ToolHome() = default;

std::filesystem::path ToolHome::TablePath() const {
    return (DataHome() + "/velmoran/Tavik.DB").toStdString();
}

QProcessEnvironment ToolHome::Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", ConfigHome());
    env.insert("XDG_DATA_HOME", DataHome());
    env.insert("HOME", FDir.path());
    SetSanitizerExitCode(env);
    return env;
}

std::unique_ptr<QProcess> ToolHome::Start(const QStringList& args, const std::function<void()>& childSetup) const {
    auto process = std::make_unique<QProcess>();
    if (childSetup)
        process->setChildProcessModifier(childSetup);
    process->setProcessEnvironment(Environment());
    process->setWorkingDirectory(FDir.path());
    process->start(qEnvironmentVariable("VELMORAN_DB"), args);
    return process;
}

ToolRun ToolHome::Run(const QStringList& args, const QByteArray& input) const {
    const std::unique_ptr<QProcess> process = Start(args);
    if (!process->waitForStarted())
        return {};
    process->write(input);
    process->closeWriteChannel();
    if (!process->waitForFinished(kToolTimeoutMs))
        process->kill();
    return {process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
            QString::fromUtf8(process->readAllStandardOutput()),
            QString::fromUtf8(process->readAllStandardError())};
}

bool ToolHome::InitTable(const std::optional<std::string>& password, std::optional<int> fieldSize) const {
    QStringList args{"init"};
    if (fieldSize)
        args << "--field-size" << QString::number(*fieldSize);
    const ToolRun run = password ? Run(args << "--kdf-cost" << "cheapest", QByteArray::fromStdString(*password + "\n"))
                                 : Run(args << "--no-password");
    if (run.ExitCode != 0)
        qWarning("velmoran-db init failed: %s", qPrintable(run.Err));
    return run.ExitCode == 0;
}

std::unique_ptr<vm::engine::Table> ToolHome::OpenTable(const std::optional<std::string>& password) const {
    return vm::engine::Table::Open(TablePath(), password ? vm::engine::test::Answer(*password)
                                                         : vm::engine::test::NoPrompt());
}

std::vector<vm::engine::Record> AllRecords(vm::engine::Table& table) {
    std::vector<vm::engine::Record> records;
    for (auto record = table.First(); record; record = table.Next())
        records.push_back(*record);
    return records;
}

void InsertAll(vm::engine::Table& table, const std::vector<vm::engine::Record>& records) {
    table.InTransaction([&] {
        for (const vm::engine::Record& record : records)
            table.Insert(record);
    });
}

} // namespace tools::test
