#include "TableImpl.h"

#include "EngineError.h"
#include "Fields.h"
#include "Statement.h"
#include "TextFieldSize.h"

#include <algorithm>

namespace vm::engine {

namespace {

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
            if (const auto name = use.Text(1); name && SameFieldName(*name, Field(FieldId::WebSite).Name))
                indexName = name;
    }
    if (!indexName)
        return false;
    Statement info(db.Handle(), "PRAGMA index_info(\"" + *indexName + "\")", db.File());
    StatementUse use(info);
    return use.Step() && SameFieldName(use.Text(2).value_or(""), "WebSite");
}

FieldInfo InfoOf(const FieldSpec& field, int textSize) {
    return {field.Name, field.Type, field.Type == FieldType::String ? textSize : field.Size, field.Required};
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
    for (const FieldSpec& field : kFields) {
        const auto column = std::find_if(columns.begin(), columns.end(),
                                         [&](const ColumnInfo& c) { return SameFieldName(c.Name, field.Name); });
        if (column == columns.end())
            throw EngineError(ErrorCode::FieldMissing,
                              "The table " + path + " has no field '" + field.Name + "'.", field.Name);
        if (field.Id == FieldId::Code && (!column->PrimaryKey || !SameFieldName(column->Type, "INTEGER")))
            throw EngineError(ErrorCode::TableDamaged,
                              "The table " + path +
                                  " is damaged or is not a password table (Code is not "
                                  "its integer primary key).");
    }
    schema.TextSize = ReadTextFieldSize(db);
    // In the table's own column order; columns of later versions are not fields of this one.
    for (const ColumnInfo& column : columns)
        if (const FieldSpec* field = FindField(column.Name))
            schema.Fields.push_back(InfoOf(*field, schema.TextSize));
    if (!HasWebSiteIndex(db))
        throw EngineError(ErrorCode::IndexMissing,
                          "The table " + path +
                              " has no \"WebSite\" index, so its records cannot be browsed.");
    schema.IndexFields = {Field(FieldId::WebSite).Name};
    return schema;
}

} // namespace vm::engine
