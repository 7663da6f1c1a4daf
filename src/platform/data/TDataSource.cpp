/*
 * Relays a table's notifications to the links registered with it, and keeps its own registration
 * in a table in step with the table it is set to. Each notify call walks a copy of the link list,
 * so a link that adds or removes links while handling the call does not disturb the loop.
 */
#include "TDataSource.h"

#include "TTable.h"

#include <algorithm>

TDataSource::TDataSource(QObject* owner) : QObject(owner) {}

TDataSource::~TDataSource() {
    if (FDataSet)
        FDataSet->RemoveDataSource(this);
}

// The source leaves the old table before joining the new one. It then tells every link twice,
// state first and record second, so bound controls rebind their field and reload their text even
// when the new table is null.
void TDataSource::SetDataSet(TTable* table) {
    if (FDataSet)
        FDataSet->RemoveDataSource(this);
    FDataSet = table;
    if (FDataSet)
        FDataSet->AddDataSource(this);
    NotifyStateChanged();
    NotifyDataChanged();
}

void TDataSource::AddLink(TDataLink* link) { FLinks.push_back(link); }

void TDataSource::RemoveLink(TDataLink* link) { FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), link), FLinks.end()); }

void TDataSource::NotifyDataChanged(TField* field) {
    const auto links = FLinks;
    for (TDataLink* link : links)
        link->DataChanged(field);
}

void TDataSource::NotifyStateChanged() {
    const auto links = FLinks;
    for (TDataLink* link : links)
        link->StateChanged();
}

void TDataSource::NotifyUpdateRecord() {
    const auto links = FLinks;
    for (TDataLink* link : links)
        link->UpdateRecord();
}

// The call is ignored unless AutoEdit is on and the table is browsing. In edit, insert or key
// state nothing happens.
void TDataSource::Edit() {
    if (FAutoEdit && FDataSet && FDataSet->State() == dsBrowse)
        FDataSet->Edit();
}

QString TDataSource::ControlBoundTo(const QString& fieldName) const {
    for (const TDataLink* link : FLinks)
        if (QString name = link->ControlFor(fieldName); !name.isEmpty())
            return name;
    return {};
}
