#include "AppFixture.h"

vm::engine::Record MakeRecord(std::int32_t code, std::optional<std::string> site, std::optional<std::string> user,
                              std::optional<std::string> password, std::optional<std::string> memo) {
    vm::engine::Record record;
    record.Code = code;
    record.WebSite = std::move(site);
    record.UserName = std::move(user);
    record.Password = std::move(password);
    record.Memo = std::move(memo);
    return record;
}

AppFixture::AppFixture() : FBase(FDir.path()) { Setup(); }

AppFixture::AppFixture(const QString& baseDir) : FBase(baseDir) { Setup(); }

void AppFixture::Setup() {
    FOldConfig = qgetenv("XDG_CONFIG_HOME");
    FOldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_CONFIG_HOME", (FBase + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (FBase + QStringLiteral("/data")).toUtf8());
    std::filesystem::create_directories(DataDir());
    EngineSession::Reset();
    SetDialogs(&Dialogs);
}

AppFixture::~AppFixture() {
    Stop();
    SetDialogs(nullptr);
    EngineSession::Reset();
    qputenv("XDG_CONFIG_HOME", FOldConfig);
    qputenv("XDG_DATA_HOME", FOldData);
}

std::filesystem::path AppFixture::DataDir() const { return std::filesystem::path(FBase.toStdString()) / "data"; }

std::filesystem::path AppFixture::ConfigFile() const { return vm::engine::Session::DefaultConfigFile(); }

std::filesystem::path AppFixture::TablePath() const { return DataDir() / "Tavik.DB"; }

void AppFixture::DefineAlias() {
    auto session = vm::engine::Session::Start();
    session.DefineAlias("Tavik", DataDir());
}

void AppFixture::CreateTable(const std::vector<vm::engine::Record>& records, const std::optional<std::string>& password,
                             int textSize) {
    DefineAlias();
    vm::engine::Table::Create(TablePath(), password, vm::engine::KdfCost::Cheapest(), textSize);
    auto table = vm::engine::Table::Open(TablePath(), [&](int) { return password ? std::optional<vm::engine::SecretBuffer>(vm::engine::SecretBuffer(*password)) : std::nullopt; });
    for (const auto& record : records)
        table->Insert(record);
}

std::vector<vm::engine::Record> AppFixture::StoredRecords(const std::optional<std::string>& password) const {
    std::vector<vm::engine::Record> records;
    auto table = vm::engine::Table::Open(TablePath(), [&](int attempt) -> std::optional<vm::engine::SecretBuffer> {
        if (attempt != 1 || !password)
            return std::nullopt;
        return vm::engine::SecretBuffer(*password);
    });
    for (auto record = table->First(); record; record = table->Next())
        records.push_back(*record);
    return records;
}

bool AppFixture::Start() { return Startup::CreateWindowSet(*Application); }

void AppFixture::Stop() {
    Startup::DestroyWindowSet(*Application);
    EngineSession::Reset();
}
