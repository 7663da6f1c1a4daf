#pragma once
// Links a table to the controls that show it: tells them when the record, the state or the open
// state changed, and asks them to move their changed text into the record before it is used.

#include "TTable.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class TField;

// What a bound control hears from its data source.
class TDataLink {
public:
    virtual ~TDataLink() = default;
    virtual void DataChanged(TField* field) { (void)field; } // another record (field null) or a new value of field
    virtual void StateChanged() {}  // browse, edit, insert, key entry, open or closed
    virtual void UpdateRecord() {}  // move changed text into the record (may raise)
    // The name of the control showing this field, when this link binds one.
    virtual QString ControlFor(const QString& fieldName) const { (void)fieldName; return {}; }
};

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr);
    ~TDataSource() override;

    TTable* DataSet() const { return FDataSet.data(); }
    void SetDataSet(TTable* table);
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool value) { FAutoEdit = value; }
    bool Enabled() const { return FEnabled; }

    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);

    // Called by the table.
    void NotifyDataChanged(TField* field = nullptr);
    void NotifyStateChanged();
    void NotifyUpdateRecord();

    // The name of a control bound to the field, or an empty string.
    QString ControlBoundTo(const QString& fieldName) const;

    // A key arrived in a bound control: start editing when AutoEdit allows it.
    void Edit();

private:
    QPointer<TTable> FDataSet; // windows destroy their components in creation order: it may go first
    bool FAutoEdit = true;
    bool FEnabled = true;
    std::vector<TDataLink*> FLinks;
};
