/*
 * Wraps one engine table as a dataset with a state (inactive, browse, edit, insert, key entry) and
 * a current record, and passes every change on to its registered data sources. An edit or insert
 * works in FBuffer and key entry in FKey, both reached through ActiveRecord and EditableRecord,
 * while FCurrent holds the browsed record. Post and Cancel return the table to browse. Engine
 * wraps each engine call so its failures surface as EDatabaseError. When the table has a sync copy
 * and its alias names a folder, a TableSync object folds in other copies' changes and is told
 * after each post or delete.
 */
#include "TTable.h"

#include "EngineSession.h"
#include "TDataSource.h"
#include "TableSync.h"
#include "engine/AliasFile.h"
#include "engine/EngineError.h"
#include "engine/Fields.h"
#include "engine/RecordLockScope.h"
#include "engine/SyncCopies.h"
#include "engine/Table.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Exceptions.h"
#include "platform/forms/TApplication.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

using vm::engine::EngineError;
using vm::engine::ErrorCode;
using vm::engine::Record;

namespace {
// The hourglass while the engine works at something slow; restored however the work ends.
class BusyCursor {
public:
    // Each construction pushes one override cursor and each destruction pops one. The password
    // prompt's restore-then-set pair keeps that count balanced.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// A shared empty record, returned when nothing is current, so ActiveRecord can always return a
// reference.
const Record& BlankRecord() {
    static const Record blank;
    return blank;
}
} // namespace

TTable::TTable(QObject* owner) : QObject(owner) {}

TTable::~TTable() {
    // Closing drops a pending record: nothing that was not posted reaches the table.
    FinishSync();
    FEngineTable.reset();
}

// Turns any failure into EDatabaseError, keeping the engine's native code when there is one. A
// missing field is reported under the name of the first bound control that shows it, found by
// asking each data source in turn. When no control shows it, the general message is used.
[[noreturn]] void TTable::RaiseEngineError(const std::exception& error) const {
    if (const auto* engineError = dynamic_cast<const EngineError*>(&error)) {
        if (engineError->Code() == ErrorCode::FieldMissing) {
            // A table without a field that a control shows: the control's binding is what fails.
            const QString field = QString::fromStdString(engineError->Subject());
            for (const TDataSource* source : FDataSources)
                if (const QString control = source->ControlBoundTo(field); !control.isEmpty())
                    throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(control, field),
                                         engineError->NativeCode());
        }
        if (engineError->Code() == ErrorCode::EngineStart)
            throw EDatabaseError(
                QString::asprintf("An error occurred while attempting to initialize the Borland Database Engine "
                                  "(error $%.4x)",
                                  engineError->NativeCode()),
                engineError->NativeCode());
        throw EDatabaseError(QString::fromUtf8(engineError->what()), engineError->NativeCode());
    }
    throw EDatabaseError(QString::fromUtf8(error.what()));
}

// Exceptions already of type Exception pass through unchanged. Any other std::exception is
// converted by RaiseEngineError, which never returns, so no return is needed after the catch.
template <class F> auto TTable::Engine(F&& operation) -> decltype(operation()) {
    try {
        return operation();
    } catch (const Exception&) {
        throw;
    } catch (const std::exception& error) {
        RaiseEngineError(error);
    }
}

void TTable::SetIndexName(const QString& value) {
    // On an open table, a pending edit is posted or cancelled first. The new name takes effect
    // only at the next open, where OpenEngineTable checks it.
    if (Active())
        CheckBrowseMode();
    FIndexName = value;
}

void TTable::SetActive(bool value) {
    if (value == Active())
        return;
    if (value)
        Open();
    else
        Close();
}

void TTable::Open() {
    if (Active())
        return;
    // If the engine open throws, SetState has not run yet, so the table stays inactive and has no
    // fields.
    BusyCursor busy;
    Engine([&] { OpenEngineTable(); });
    BuildFields();
    FCurrent.reset();
    SetState(dsBrowse);
    ShowRecord(Engine([&] { return FEngineTable->First(); }));
    // An empty table starts with both Bof and Eof set; otherwise only Bof is set.
    SetFlags(true, !FCurrent.has_value());
    NotifyDataChanged();
}

void TTable::OpenEngineTable() {
    vm::engine::Session& session = EngineSession::Get();
    const auto path = session.TablePath(FDatabaseName.toStdString(), FTableName.toStdString());
    const QString tableName = FTableName;
    // The engine calls this for each password attempt. The answer is copied into a SecretBuffer,
    // and both temporary copies are overwritten with zeros before returning. A dismissed dialog
    // yields nullopt.
    auto prompt = [tableName](int attempt) -> std::optional<vm::engine::SecretBuffer> {
        // The password dialog needs the ordinary pointer, not the hourglass.
        QApplication::restoreOverrideCursor();
        auto answer = CurrentDialogs().AskPassword(tableName, attempt);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (!answer)
            return std::nullopt;
        QByteArray utf8 = answer->toUtf8();
        vm::engine::SecretBuffer password(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        utf8.fill('\0');
        answer->fill(QChar(u'\0'));
        return password;
    };
    // Handed to the engine as a pair that sets and restores the wait cursor.
    vm::engine::BusyHooks hooks{[] { QApplication::setOverrideCursor(Qt::WaitCursor); },
                                [] { QApplication::restoreOverrideCursor(); }};
    if (const std::optional<vm::engine::SecretBuffer> handed = EngineSession::TakeHandedKey()) {
        // A key that does not open this table (or any failure with it) is as if none was handed:
        // the password is asked, and a real fault shows when that open meets it again.
        try {
            FEngineTable = vm::engine::Table::OpenWithKey(path, *handed, vm::engine::OpenMode::Shared);
        } catch (const vm::engine::EngineError&) {
        }
    }
    if (!FEngineTable)
        FEngineTable = vm::engine::Table::Open(path, prompt, vm::engine::OpenMode::Shared, hooks);
    const auto& schema = FEngineTable->TableSchema();
    // An index name must match the schema's first index field, compared without case. Otherwise
    // the table just opened is released and the open fails, leaving the table inactive.
    if (!FIndexName.isEmpty()) {
        const bool indexed = !schema.IndexFields.empty() &&
                             QString::fromStdString(schema.IndexFields.front()).compare(FIndexName, Qt::CaseInsensitive) == 0;
        if (!indexed) {
            FEngineTable.reset();
            throw EDatabaseError(QStringLiteral("Index not found: %1").arg(FIndexName));
        }
    }
    StartSync();
}

void TTable::StartSync() {
    // No sync is started for a read-only table, for a table without a sync copy, or for an alias
    // with no sync folder.
    if (FEngineTable->ReadOnly() || !FEngineTable->SyncCopy())
        return;
    const vm::engine::Session& session = EngineSession::Get();
    const std::optional<std::filesystem::path> dir =
        vm::engine::ReadAliasSyncFolder(session.ConfigFile(), FDatabaseName.toStdString());
    if (!dir)
        return;
    // As the tool does at every open: what the other machines changed is in before the first
    // record shows. A copy that is refused changes nothing; 'sync --status' says why.
    bool foldedIn = false;
    try {
        foldedIn = vm::engine::SyncCopies(*FEngineTable, *dir).FoldIn().Merged.Changed();
    } catch (const std::exception&) {
        // The folder cannot be read now (a disk not mounted yet): the window opens on the table as it
        // is, and the sync thread tries again while it is open.
    }
    // The sync object is created even when the first fold-in failed, so it can try again. Its
    // FoldedIn signal re-reads the browsed record, and Failing shows the message.
    FSync = std::make_unique<TableSync>(FEngineTable->Path(), FEngineTable->Key(), *dir);
    connect(FSync.get(), &TableSync::FoldedIn, this, &TTable::ShowFoldedIn);
    connect(FSync.get(), &TableSync::Failing, this, [](const QString& message) {
        if (Application)
            Application->ShowException(EDatabaseError(message));
    });
    // When the first fold-in changed anything, the sync object is told, just as after a post or
    // delete.
    if (foldedIn)
        FSync->Changed();
}

void TTable::FinishSync() {
    if (!FSync)
        return;
    // The close waits for the last publish. One that fails is told: no try follows until the next open.
    const QString failure = FSync->Finish();
    FSync.reset();
    if (!failure.isEmpty() && Application)
        Application->ShowException(EDatabaseError(failure));
}

void TTable::SyncChanged() {
    if (FSync)
        FSync->Changed();
}

void TTable::ShowFoldedIn() {
    // Another copy's changes are in the table, as if another user had posted them: a browsed record
    // is read again; a record being edited or a key being typed is left alone, and is read when
    // it is posted or cancelled.
    if (FState != dsBrowse || !FEngineTable)
        return;
    try {
        // With no current record, the read starts from the first record, so a table that was empty
        // picks up records that another copy added.
        auto record = Engine([&] { return FCurrent ? FEngineTable->Refresh() : FEngineTable->First(); });
        FCurrent = record;
        // A found record clears both flags; none found means an empty table, with both flags set.
        SetFlags(!record, !record);
        NotifyDataChanged();
    } catch (const std::exception& error) {
        // Called from the event loop, where nothing above could catch it.
        if (Application)
            Application->ShowException(error);
    }
}

// Creates one TField per schema field, in schema order. The old fields are destroyed, and links
// rebind on the state change that follows.
void TTable::BuildFields() {
    FFields.clear();
    const auto& schema = FEngineTable->TableSchema();
    for (const auto& info : schema.Fields)
        FFields.push_back(std::make_unique<TField>(this, info));
}

void TTable::Close() {
    if (!Active())
        return;
    // Sync is finished while the engine table still exists. The fields are cleared before the
    // inactive state is announced, so rebinding links find none.
    FinishSync();
    FEngineTable.reset();
    FFields.clear();
    FCurrent.reset();
    FEditedCode.reset();
    FModified = false;
    SetFlags(true, true);
    SetState(dsInactive);
    NotifyDataChanged();
}

bool TTable::ReadOnlyTable() const { return FEngineTable && FEngineTable->ReadOnly(); }

bool TTable::CanModify() const { return Active() && !ReadOnlyTable(); }

TField* TTable::FindField(const QString& name) const {
    for (const auto& field : FFields)
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

TField* TTable::FieldByName(const QString& name) const {
    if (TField* field = FindField(name))
        return field;
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

// Example: during key entry, SetAsString writes into FKey and AsString reads from it. In browse or
// inactive state, the blank record stands in when nothing is current.
const Record& TTable::ActiveRecord() const {
    switch (FState) {
    case dsEdit:
    case dsInsert: return FBuffer;
    case dsSetKey: return FKey;
    default: return FCurrent ? *FCurrent : BlankRecord();
    }
}

Record& TTable::EditableRecord() {
    if (FState == dsEdit || FState == dsInsert)
        return FBuffer;
    if (FState == dsSetKey)
        return FKey;
    throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
}

void TTable::FieldAssigned(TField* field) {
    // Key entry does not mark the record modified, so typing a search key never leads
    // CheckBrowseMode to post.
    if (FState == dsEdit || FState == dsInsert)
        FModified = true;
    NotifyDataChanged(field);
}

void TTable::SetState(TDataSetState state) {
    // Setting the state it already has notifies no one. On each real change, the sync object
    // learns whether an edit or insert is pending.
    if (FState == state)
        return;
    FState = state;
    if (FSync)
        FSync->Editing(Pending());
    NotifyStateChanged();
}

// A null record keeps the old current record while the engine still reports one, and clears it
// otherwise.
void TTable::ShowRecord(const std::optional<Record>& record) {
    if (record)
        FCurrent = record;
    else if (!FEngineTable || !FEngineTable->Current())
        FCurrent.reset();
}

void TTable::SetFlags(bool bof, bool eof) {
    FBof = bof;
    FEof = eof;
}

void TTable::UpdateRecordFromControls() {
    for (TDataSource* source : FDataSources)
        source->NotifyUpdateRecord();
}

void TTable::NotifyDataChanged(TField* field) {
    const auto sources = FDataSources;
    for (TDataSource* source : sources)
        source->NotifyDataChanged(field);
}

void TTable::NotifyStateChanged() {
    const auto sources = FDataSources;
    for (TDataSource* source : sources)
        source->NotifyStateChanged();
}

void TTable::AddDataSource(TDataSource* source) { FDataSources.push_back(source); }

void TTable::RemoveDataSource(TDataSource* source) {
    FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), source), FDataSources.end());
}

// Leaves any pending state. Key entry just returns to browse. An edit or insert first collects the
// controls' text, then posts when any field was assigned and cancels otherwise. Example: Edit
// followed by Next, with nothing typed, cancels and unlocks the record rather than rewriting it.
void TTable::CheckBrowseMode() {
    if (!Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (FState == dsSetKey) {
        SetState(dsBrowse);
        return;
    }
    if (!Pending())
        return;
    UpdateRecordFromControls();
    if (FModified)
        Post();
    else
        Cancel();
}

void TTable::First() {
    CheckBrowseMode();
    auto record = Engine([&] { return FEngineTable->First(); });
    FCurrent = record;
    SetFlags(true, !record.has_value());
    NotifyDataChanged();
}

void TTable::Last() {
    CheckBrowseMode();
    auto record = Engine([&] { return FEngineTable->Last(); });
    FCurrent = record;
    SetFlags(!record.has_value(), true);
    NotifyDataChanged();
}

void TTable::Next() {
    CheckBrowseMode();
    // With no current record, the move only sets both flags and tells the controls.
    if (!FCurrent) {
        SetFlags(true, true);
        NotifyDataChanged();
        return;
    }
    auto record = Engine([&] { return FEngineTable->Next(); });
    if (record) {
        FCurrent = record;
        SetFlags(false, false);
    } else {
        // Running off the end keeps the last record current and sets only Eof.
        SetFlags(false, true);
    }
    NotifyDataChanged();
}

void TTable::Prior() {
    CheckBrowseMode();
    if (!FCurrent) {
        SetFlags(true, true);
        NotifyDataChanged();
        return;
    }
    auto record = Engine([&] { return FEngineTable->Prior(); });
    if (record) {
        FCurrent = record;
        SetFlags(false, false);
    } else {
        // Running off the start keeps the first record current and sets only Bof.
        SetFlags(true, false);
    }
    NotifyDataChanged();
}

void TTable::Insert() {
    CheckBrowseMode();
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    // The new record starts blank while FCurrent keeps the record that was browsed, so Cancel can
    // return to it.
    FBuffer = Record{};
    FEditedCode.reset();
    FModified = false;
    SetState(dsInsert);
    NotifyDataChanged();
}

void TTable::Edit() {
    if (Pending())
        return;
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    CheckBrowseMode();
    // With no current record, Edit starts an insert instead, which is what StartEdit relies on for
    // an empty table.
    if (!FCurrent) {
        Insert();
        return;
    }
    const std::int32_t code = *FCurrent->Code;
    std::optional<vm::engine::RecordLockScope> lock;
    // The lock is taken and the record re-read before the state changes, so a failure here leaves
    // the table browsing. Only when the record is still there is the lock dismissed from the
    // scope; Cancel later unlocks it by FEditedCode.
    Engine([&] { lock.emplace(*FEngineTable, code); });
    // Re-read under the lock, so that what another user stored meanwhile is what gets edited.
    const std::optional<Record> fresh = Engine([&] { return FEngineTable->Locate(code); });
    if (fresh)
        lock->Dismiss(); // held for the edit
    // The record has vanished. The scope is released, a neighbouring record is read, and the
    // controls are told before the error is raised, so they show a record that exists.
    if (!fresh) {
        lock.reset();
        auto record = Engine([&] { return FEngineTable->Refresh(); });
        FCurrent = record;
        SetFlags(!record, !record);
        NotifyDataChanged();
        throw EDatabaseError(QStringLiteral("Record/Key deleted."));
    }
    FCurrent = fresh;
    FBuffer = *fresh;
    FEditedCode = code;
    FModified = false;
    SetState(dsEdit);
    NotifyDataChanged();
}

void TTable::Post() {
    if (!Pending())
        return;
    UpdateRecordFromControls();
    // The controls' text is collected first, so a value typed but not yet left counts. A required
    // Code with no value blocks the post, moving the focus to the control that shows it.
    TField* codeField = FindField(QString::fromLatin1(vm::engine::Field(vm::engine::FieldId::Code).Name));
    if (!FBuffer.Code && codeField && codeField->Required()) {
        if (QWidget* control = codeField->FocusControl())
            control->setFocus(Qt::OtherFocusReason);
        throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(codeField->FieldName()));
    }
    // An insert adds FBuffer. An edit rewrites the record the edit began on, by its saved code,
    // even if the buffer's Code was changed.
    if (FState == dsInsert)
        Engine([&] { FEngineTable->Insert(FBuffer); });
    else
        Engine([&] { FEngineTable->Modify(*FEditedCode, FBuffer); });
    SyncChanged();
    // The state returns to browse only after the write succeeded, so a failed post keeps the edit
    // open with its buffer intact.
    FCurrent = FEngineTable->Current();
    FEditedCode.reset();
    FModified = false;
    SetFlags(false, false);
    SetState(dsBrowse);
    NotifyDataChanged();
}

void TTable::Cancel() {
    // With nothing pending, Cancel only ends key entry.
    if (!Pending()) {
        if (FState == dsSetKey)
            SetState(dsBrowse);
        return;
    }
    // Only an edit holds a record lock; an insert has nothing to unlock.
    if (FState == dsEdit && FEditedCode) {
        const std::int32_t code = *FEditedCode;
        Engine([&] { FEngineTable->Unlock(code); });
    }
    FEditedCode.reset();
    FModified = false;
    SetState(dsBrowse);
    // The current record is re-read so the controls drop typed values and show what is stored.
    // After an insert into an empty table is cancelled, FCurrent stays empty and both flags are
    // set.
    if (FCurrent) {
        auto record = Engine([&] { return FEngineTable->Refresh(); });
        FCurrent = record;
    }
    SetFlags(!FCurrent, !FCurrent);
    NotifyDataChanged();
}

void TTable::Delete() {
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    // Deleting a record that is still being inserted just cancels the insert.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FState == dsSetKey)
        SetState(dsBrowse);
    if (!FCurrent)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // In edit state, the record the edit began on is deleted; otherwise the browsed one is.
    const std::int32_t code = FState == dsEdit && FEditedCode ? *FEditedCode : *FCurrent->Code;
    std::optional<vm::engine::RecordLockScope> lock;
    Engine([&] { lock.emplace(*FEngineTable, code); });
    Engine([&] { FEngineTable->Delete(code); });
    lock->Dismiss();
    SyncChanged();
    FEditedCode.reset();
    FModified = false;
    SetState(dsBrowse);
    // The record after the deleted one becomes current, or the one before it when it was the last.
    auto record = Engine([&] { return FEngineTable->Refresh(); });
    FCurrent = record;
    SetFlags(!record, !record);
    NotifyDataChanged();
}

void TTable::Refresh() {
    CheckBrowseMode();
    // An empty table reads from the first record, so records added since then appear.
    auto record = Engine([&] { return FCurrent ? FEngineTable->Refresh() : FEngineTable->First(); });
    FCurrent = record;
    SetFlags(!record, !record);
    NotifyDataChanged();
}

void TTable::SetKey() {
    CheckBrowseMode();
    // Key entry starts from a blank key, which is filled through the fields like a record until
    // GotoNearest or Cancel ends it.
    FKey = Record{};
    SetState(dsSetKey);
    NotifyDataChanged();
}

bool TTable::GotoNearest() {
    const Record key = FKey;
    SetState(dsBrowse);
    // Only the key's WebSite value is searched for; when it is empty, Nearest gets nullopt.
    const bool hasKey = key.WebSite.has_value();
    auto record = Engine([&] { return FEngineTable->Nearest(hasKey ? key.WebSite : std::nullopt); });
    // When Nearest finds nothing, the last record is taken. The result is false only when Last
    // also finds none.
    if (!record)
        record = Engine([&] { return FEngineTable->Last(); });
    FCurrent = record;
    SetFlags(!record, !record);
    NotifyDataChanged();
    return record.has_value();
}
