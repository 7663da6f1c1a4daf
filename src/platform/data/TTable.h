#pragma once
// The password table as the windows use it: one current record and its copy for editing, the
// record states, the at-beginning and at-end flags, key entry and nearest-key positioning, and the
// pending-record check before every move. Only this class talks to the engine.

#include "TField.h"
#include "engine/Record.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace vm::engine {
class Table;
}
class TDataSource;
class TableSync;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey };

class TTable : public QObject {
    Q_OBJECT
public:
    explicit TTable(QObject* owner = nullptr);
    ~TTable() override;

    QString DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString& value) { FDatabaseName = value; }
    QString TableName() const { return FTableName; }
    void SetTableName(const QString& value) { FTableName = value; }
    QString IndexName() const { return FIndexName; }
    // Setting the index first settles a pending record, as any change of order would need.
    void SetIndexName(const QString& value);

    bool Active() const { return FState != dsInactive; }
    void SetActive(bool value);
    void Open();
    void Close();

    TDataSetState State() const { return FState; }
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    bool Modified() const { return FModified; }
    bool CanModify() const;
    bool ReadOnlyTable() const;
    bool IsEmpty() const { return !FCurrent.has_value(); }
    bool Pending() const { return FState == dsEdit || FState == dsInsert; }

    const std::vector<std::unique_ptr<TField>>& Fields() const { return FFields; }
    TField* FindField(const QString& name) const;
    // Raises "Field 'X' not found" when the table has no such field.
    TField* FieldByName(const QString& name) const;

    void First();
    void Last();
    void Next();
    void Prior();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void Refresh();
    // Posts a modified pending record, cancels one not modified.
    void CheckBrowseMode();

    void SetKey();
    // Ends key entry and reads at the key's place in the index: the first record at or after the key
    // (case-sensitive order), or, when none sorts after it, the record before that place, the last
    // one; none on an empty table. The at-beginning and at-end flags are cleared. False when no
    // record is current.
    bool GotoNearest();

    // The record the fields read: the pending record while editing, the key in key entry.
    const vm::engine::Record& ActiveRecord() const;
    vm::engine::Record& EditableRecord();
    void FieldAssigned(TField* field);

    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);

private:
    void OpenEngineTable();
    // The synced folder of the table's alias: its copies folded in at open, then kept in step.
    void StartSync();
    void FinishSync();
    void ShowFoldedIn();
    void SyncChanged();
    void BuildFields();
    void SetState(TDataSetState state);
    void ShowRecord(const std::optional<vm::engine::Record>& record);
    void SetFlags(bool bof, bool eof);
    void UpdateRecordFromControls();
    void NotifyDataChanged(TField* field = nullptr);
    void NotifyStateChanged();
    [[noreturn]] void RaiseEngineError(const std::exception& error) const;
    template <class F> auto Engine(F&& operation) -> decltype(operation());

    QString FDatabaseName;
    QString FTableName;
    QString FIndexName;
    TDataSetState FState = dsInactive;
    bool FBof = true;
    bool FEof = true;
    bool FModified = false;
    std::unique_ptr<vm::engine::Table> FEngineTable;
    std::vector<std::unique_ptr<TField>> FFields;
    std::optional<vm::engine::Record> FCurrent;
    vm::engine::Record FBuffer; // the pending record
    vm::engine::Record FKey;    // the search key
    std::optional<std::int32_t> FEditedCode; // the stored Code of the record being edited
    std::vector<TDataSource*> FDataSources;
    std::unique_ptr<TableSync> FSync;
};
