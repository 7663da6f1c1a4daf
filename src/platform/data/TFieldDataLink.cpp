/*
 * Binds one edit control to one field of the table behind a data source, and moves text both ways
 * through the callbacks the control sets. The data source calls StateChanged and DataChanged to
 * rebind the field and reload the text, and UpdateRecord before the record is used. The control
 * calls IsEditingKey and StartEdit on a key, and LeaveField when it loses the focus. FModified
 * marks text changed since the last load, and it is what lets UpdateRecord skip untouched
 * controls.
 */
#include "TFieldDataLink.h"

#include "TField.h"
#include "TTable.h"
#include "platform/forms/Exceptions.h"
#include "platform/forms/TApplication.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

TFieldDataLink::TFieldDataLink(QWidget* control, bool multiLine) : FControl(control), FMultiLine(multiLine) {}

// Unregistering keeps the data source from calling back into a destroyed link. The guarded pointer
// is null when the source was destroyed first.
TFieldDataLink::~TFieldDataLink() {
    if (FDataSource)
        FDataSource->RemoveLink(this);
}

void TFieldDataLink::SetDataSource(TDataSource* source) {
    if (FDataSource)
        FDataSource->RemoveLink(this);
    FDataSource = source;
    if (FDataSource)
        FDataSource->AddLink(this);
    // Called at once so the field is rebound for the new source and, unless a record is pending,
    // the text is reloaded.
    StateChanged();
}

void TFieldDataLink::SetFieldName(const QString& name) {
    FFieldName = name;
    StateChanged();
}

TTable* TFieldDataLink::Table() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

bool TFieldDataLink::CanModify() const {
    const TTable* table = Table();
    return FField && table && table->CanModify();
}

bool TFieldDataLink::Editing() const {
    const TTable* table = Table();
    return table && table->Pending();
}

void TFieldDataLink::BindField() {
    TTable* table = Table();
    TField* previous = FField;
    FField = nullptr;
    // With no open table or no field name, the link stays unbound. It gives up the field's
    // focus-control role only if this control held it.
    if (!table || !table->Active() || FFieldName.isEmpty()) {
        if (previous && previous->FocusControl() == FControl)
            previous->SetFocusControl(nullptr);
        return;
    }
    FField = table->FindField(FFieldName);
    if (!FField)
        throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(FControl->objectName(), FFieldName));
    // The first control bound to a field keeps the focus-control role; later bindings leave it
    // alone.
    if (!FField->FocusControl())
        FField->SetFocusControl(FControl);
}

bool TFieldDataLink::IsEditingKey(const QKeyEvent* event) const {
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (event->key()) {
    case Qt::Key_Backspace:
    // Backspace counts unless Ctrl is held. Delete counts with any modifiers, so Ctrl+Delete also
    // starts editing.
    case Qt::Key_Delete: return !(mods & Qt::ControlModifier) || event->key() == Qt::Key_Delete;
    case Qt::Key_Insert: return mods == Qt::ShiftModifier;
    case Qt::Key_V:
    case Qt::Key_X:
        if (mods == Qt::ControlModifier)
            return true;
        break;
    case Qt::Key_Return:
    // Enter edits only in a multi-line control and not with Ctrl. In a single-line control it
    // never starts editing.
    case Qt::Key_Enter: return FMultiLine && !(mods & Qt::ControlModifier);
    default: break;
    }
    // Keys not decided above reach this point, including Ctrl+V with Shift added. They are refused
    // when Ctrl, Alt or Meta is held.
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    // A key counts when its first character is printable. Control characters below 0x20 and DEL
    // (0x7F) do not count.
    return !text.isEmpty() && text.front().unicode() >= 0x20 && text.front().unicode() != 0x7F;
}

bool TFieldDataLink::StartEdit() {
    if (!CanModify())
        return false;
    // Edit on the data source may do nothing, for example when AutoEdit is off. So the result is
    // checked again rather than assumed.
    if (!Editing())
        FDataSource->Edit();
    return Editing();
}

void TFieldDataLink::UpdateRecord() {
    if (!FModified || !FField || !Editing() || !OnReadText)
        return;
    FField->SetAsString(OnReadText());
    // FModified is cleared only after SetAsString succeeds. Text refused by a conversion error
    // stays marked, so it is tried again on the next leave or post.
    FModified = false;
}

bool TFieldDataLink::LeaveField(const QFocusEvent* event, const std::function<void()>& onRefused) {
    // The menu bar takes the keyboard while a menu is worked from the keyboard and gives it back
    // when the menu closes: like a pop-up or another window, it is no move to another control.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason)
        return false;
    try {
        UpdateRecord();
    } catch (const std::exception& error) {
        // The focus is returned before onRefused runs and the error is shown. The text stays
        // marked as modified.
        FControl->setFocus(Qt::OtherFocusReason);
        if (onRefused)
            onRefused();
        if (Application)
            Application->ShowException(error);
        return false;
    }
    return true;
}

void TFieldDataLink::DataChanged(TField* field) {
    // A value assigned to another field leaves this control's own unsaved text alone.
    if (field && field != FField)
        return;
    // A null field means another record is now current, so any unsaved text is dropped and
    // replaced by the loaded value.
    FModified = false;
    if (OnLoadText)
        OnLoadText();
}

void TFieldDataLink::StateChanged() {
    BindField();
    if (OnEditingChanged)
        OnEditingChanged();
    // While a record is pending, the text is left as typed. Otherwise it is reloaded and marked
    // unchanged.
    if (!Editing()) {
        FModified = false;
        if (OnLoadText)
            OnLoadText();
    }
}

QString TFieldDataLink::ControlFor(const QString& fieldName) const {
    // The name is compared without regard to case, as the table's FindField does.
    return FFieldName.compare(fieldName, Qt::CaseInsensitive) == 0 ? FControl->objectName() : QString();
}
