#pragma once
// One field of the table's record buffer: its definition as the table reports it, and its value in
// the record the table currently holds (the current record, or the pending one while editing).

#include "engine/Record.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

class TTable;

enum TFieldType { ftInteger, ftString, ftMemo };

class TField {
public:
    TField(TTable* table, const vm::engine::FieldInfo& info);

    const QString& FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    bool Required() const { return FRequired; }

    bool IsNull() const;
    QString AsString() const;
    std::optional<std::int32_t> AsInteger() const;
    // Converts text the way typing does: empty is null; Code text goes through the integer
    // conversion and raises EConvertError when it is not a whole number.
    void SetAsString(const QString& value);
    void Clear();

    // The control that shows this field; it takes the focus when a required value is missing.
    QWidget* FocusControl() const { return FFocusControl.data(); }
    void SetFocusControl(QWidget* control) { FFocusControl = control; }

private:
    TTable* FTable;
    QString FFieldName;
    TFieldType FDataType;
    int FSize;
    bool FRequired;
    QPointer<QWidget> FFocusControl;
};

// The value of the named field in a record (Code, WebSite, UserName, Password, Memo).
std::optional<std::string>* TextSlot(vm::engine::Record& record, const QString& fieldName);
const std::optional<std::string>* TextSlot(const vm::engine::Record& record, const QString& fieldName);
