#include "TableImpl.h"

#include "EngineError.h"
#include "Statement.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vm::engine {

namespace {

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

struct ColumnInfo {
    std::string Name;
    std::string Type;
    bool PrimaryKey = false;
};

std::vector<ColumnInfo> TableColumns(Connection& db) {
    Statement statement(db.Handle(), "PRAGMA table_info(Tavik)", db.File());
    StatementUse use(statement);
    std::vector<ColumnInfo> columns;
    while (use.Step())
        columns.push_back({use.Text(1).value_or(""), use.Text(2).value_or(""), use.Integer(5) == 1});
    return columns;
}

bool HasWebSiteIndex(Connection& db) {
    std::optional<std::string> indexName;
    {
        Statement list(db.Handle(), "PRAGMA index_list(Tavik)", db.File());
        StatementUse use(list);
        while (use.Step())
            if (const auto name = use.Text(1); name && SameName(*name, "WebSite"))
                indexName = name;
    }
    if (!indexName)
        return false;
    Statement info(db.Handle(), "PRAGMA index_info(\"" + *indexName + "\")", db.File());
    StatementUse use(info);
    return use.Step() && SameName(use.Text(2).value_or(""), "WebSite");
}

FieldInfo KnownField(const std::string& name) {
    if (SameName(name, "Code"))
        return {"Code", FieldType::Integer, 0, true};
    if (SameName(name, "Memo"))
        return {"Memo", FieldType::Memo, 1, false};
    for (const char* text : {"WebSite", "UserName", "Password"})
        if (SameName(name, text))
            return {text, FieldType::String, kTextFieldSize, false};
    return {name, FieldType::String, 0, false};
}

} // namespace

Schema ReadTableSchema(Connection& db) {
    const std::string path = db.File().string();
    const std::vector<ColumnInfo> columns = TableColumns(db);
    if (columns.empty())
        throw EngineError(ErrorCode::TableDamaged,
                          "The table " + path +
                              " is damaged or is not a password table (it holds no password records).");

    Schema schema;
    static constexpr std::array kFields = {"Code", "WebSite", "UserName", "Password", "Memo"};
    for (const char* field : kFields) {
        const auto column = std::find_if(columns.begin(), columns.end(),
                                         [&](const ColumnInfo& c) { return SameName(c.Name, field); });
        if (column == columns.end())
            throw EngineError(ErrorCode::FieldMissing, "The table " + path + " has no field '" + field + "'.",
                              field);
        if (SameName(field, "Code") && (!column->PrimaryKey || !SameName(column->Type, "INTEGER")))
            throw EngineError(ErrorCode::TableDamaged,
                              "The table " + path +
                                  " is damaged or is not a password table (Code is not "
                                  "its integer primary key).");
    }
    for (const ColumnInfo& column : columns) {
        const FieldInfo field = KnownField(column.Name);
        if (std::find_if(kFields.begin(), kFields.end(), [&](const char* f) { return field.Name == f; }) !=
            kFields.end())
            schema.Fields.push_back(field);
    }
    if (!HasWebSiteIndex(db))
        throw EngineError(ErrorCode::IndexMissing,
                          "The table " + path +
                              " has no \"WebSite\" index, so its records cannot be browsed.");
    schema.IndexFields = {"WebSite"};
    return schema;
}

} // namespace vm::engine
