#pragma once
// What a bound edit control shares: its data source and field, whether its text was changed since
// it was loaded, which keys start editing, and moving the text into the record.

#include "TDataSource.h"

#include <QPointer>
#include <QString>
#include <functional>

class QFocusEvent;
class QKeyEvent;
class QWidget;
class TField;

class TFieldDataLink : public TDataLink {
public:
    TFieldDataLink(QWidget* control, bool multiLine);
    ~TFieldDataLink() override;

    TDataSource* DataSource() const { return FDataSource.data(); }
    void SetDataSource(TDataSource* source);
    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString& name);
    TField* Field() const { return FField; }
    TTable* Table() const;

    bool CanModify() const;
    bool Editing() const;
    bool Modified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }

    // True for the keys that change text: a printable character, Backspace, Delete, Shift+Insert,
    // Ctrl+V, Ctrl+X, and Enter in a memo.
    bool IsEditingKey(const QKeyEvent* event) const;
    // Puts the record into edit state (or starts a new one on an empty table); false when the table
    // cannot be changed.
    bool StartEdit();
    // Moves the control's text into the record when it was changed.
    void UpdateRecord() override;
    // Called as the control loses the focus. Only a move to another control of the window leaves
    // the field; a menu (opened by mouse or keyboard) or another window taking the keyboard (the
    // error box among them) does not.
    // When the text cannot go into the record, the focus comes back to the control, `onRefused`
    // runs and the error is shown. True when the field was left with its text in the record.
    bool LeaveField(const QFocusEvent* event, const std::function<void()>& onRefused = {});
    void DataChanged(TField* field) override;
    void StateChanged() override;
    QString ControlFor(const QString& fieldName) const override;

    // Set by the control.
    std::function<void()> OnLoadText;          // show the field's value
    std::function<QString()> OnReadText;       // the text to move into the record
    std::function<void()> OnEditingChanged;    // the control becomes writable or read-only

private:
    void BindField();

    QWidget* FControl;
    bool FMultiLine;
    QPointer<TDataSource> FDataSource; // may be destroyed before the control
    QString FFieldName;
    TField* FField = nullptr;
    bool FModified = false;
};
