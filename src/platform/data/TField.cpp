/*
 * Reads and writes one field's value in whichever record the table currently exposes, converting
 * between text and the engine's record slots. Integer fields live in the record's Code member;
 * every other field is found by name through the engine's field list. Writes go to the table's
 * editable record, which raises outside edit, insert or key state. Each write ends by telling the
 * table, which marks the record modified and notifies bound controls.
 */
#include "TField.h"

#include "IntegerText.h"
#include "TTable.h"
#include "engine/Fields.h"
#include "platform/forms/Exceptions.h"

namespace {
// Any engine type not listed in the switch falls through to ftString.
TFieldType ToFieldType(vm::engine::FieldType type) {
    switch (type) {
    case vm::engine::FieldType::Integer: return ftInteger;
    case vm::engine::FieldType::String: return ftString;
    case vm::engine::FieldType::Memo: return ftMemo;
    }
    return ftString;
}
} // namespace

// Returns null when the engine knows no field by that name, so readers treat an unknown field as
// having no value.
std::optional<std::string>* TextSlot(vm::engine::Record& record, const QString& fieldName) {
    const vm::engine::FieldSpec* field = vm::engine::FindField(fieldName.toStdString());
    return field ? vm::engine::TextOf(record, field->Id) : nullptr;
}

const std::optional<std::string>* TextSlot(const vm::engine::Record& record, const QString& fieldName) {
    const vm::engine::FieldSpec* field = vm::engine::FindField(fieldName.toStdString());
    return field ? vm::engine::TextOf(record, field->Id) : nullptr;
}

TField::TField(TTable* table, const vm::engine::FieldInfo& info)
    : FTable(table), FFieldName(QString::fromStdString(info.Name)), FDataType(ToFieldType(info.Type)),
      FSize(info.Size), FRequired(info.Required) {}

bool TField::IsNull() const {
    const vm::engine::Record& record = FTable->ActiveRecord();
    if (FDataType == ftInteger)
        return !record.Code.has_value();
    const auto* slot = TextSlot(record, FFieldName);
    return !slot || !slot->has_value();
}

QString TField::AsString() const {
    const vm::engine::Record& record = FTable->ActiveRecord();
    if (FDataType == ftInteger)
        return record.Code ? QString::number(*record.Code) : QString();
    const auto* slot = TextSlot(record, FFieldName);
    return (slot && *slot) ? QString::fromStdString(**slot) : QString();
}

std::optional<std::int32_t> TField::AsInteger() const {
    return FDataType == ftInteger ? FTable->ActiveRecord().Code : std::nullopt;
}

void TField::SetAsString(const QString& value) {
    vm::engine::Record& record = FTable->EditableRecord();
    if (FDataType == ftInteger) {
        if (value.isEmpty()) {
            record.Code.reset();
        } else {
            const auto number = ParseIntegerText(value);
            if (!number)
                throw EConvertError(
                    QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(value, FFieldName));
            record.Code = *number;
        }
    } else if (auto* slot = TextSlot(record, FFieldName)) {
        // A text field holds at most its size in characters; the memo any length.
        QString text = (FDataType == ftString && FSize > 0) ? value.left(FSize) : value;
        // An empty result clears the slot, so it reads back as null rather than as an empty
        // string.
        if (text.isEmpty())
            slot->reset();
        else
            *slot = text.toStdString();
    }
    // This is also reached when the name matches no slot, so the table is told even though nothing
    // was stored.
    FTable->FieldAssigned(this);
}

void TField::Clear() { SetAsString(QString()); }
