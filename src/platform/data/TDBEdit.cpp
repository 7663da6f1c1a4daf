#include "TDBEdit.h"

#include "TField.h"
#include "TTable.h"
#include "platform/forms/Beep.h"
#include "platform/forms/TApplication.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent), FDataLink(this, false) {
    setReadOnly(true);
    SetColors(clWindow, clWindowText);
    FDataLink.OnLoadText = [this] { LoadText(); };
    FDataLink.OnReadText = [this] { return text(); };
    FDataLink.OnEditingChanged = [this] {
        setReadOnly(!FDataLink.Editing() || !FDataLink.CanModify());
        TField* field = FDataLink.Field();
        const int limit = field && field->DataType() == ftString && field->Size() > 0 ? field->Size() : 32767;
        // Setting the limit sets the text again, which would move the cursor to the end and drop the
        // selection the user's first key is about to act on.
        if (maxLength() != limit)
            setMaxLength(limit);
        UpdateAlignment();
    };
    connect(this, &QLineEdit::textEdited, this, [this] { FDataLink.SetModified(true); });
}

void TDBEdit::SetColors(TColor background, TColor fontColor) { SetTextBoxColors(this, background, fontColor); }

bool TDBEdit::IsCodeField() const {
    const TField* field = FDataLink.Field();
    return field && field->DataType() == ftInteger;
}

bool TDBEdit::AcceptsCharacter(QChar c) const {
    if (!IsCodeField())
        return true;
    return c == QLatin1Char('+') || c == QLatin1Char('-') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

void TDBEdit::LoadText() {
    TField* field = FDataLink.Field();
    const QString value = field ? field->AsString() : QString();
    if (text() != value)
        setText(value);
    setModified(false);
    if (!hasFocus())
        ShowBeginning();
}

void TDBEdit::ShowBeginning() {
    // A box that is only looked at shows the start of a value wider than itself; setting the text
    // leaves the cursor, and so the view, at its end.
    home(false);
    FShowsBeginning = true;
}

void TDBEdit::UpdateAlignment() {
    // A number stands right-aligned while it is only being looked at.
    setAlignment(IsCodeField() && !hasFocus() ? Qt::AlignRight : Qt::AlignLeft);
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (FDataLink.Modified() || isModified()) {
            LoadText();
            FDataLink.SetModified(false);
        }
        selectAll();
        event->accept();
        return;
    }
    if (FDataLink.IsEditingKey(event)) {
        if (!FDataLink.CanModify()) {
            event->accept();
            return;
        }
        const QString typed = event->text();
        if (!typed.isEmpty() && typed.front().unicode() >= 0x20 && !(event->modifiers() & Qt::ControlModifier) &&
            !AcceptsCharacter(typed.front())) {
            MessageBeep();
            event->accept();
            return;
        }
        // A refusal (the record is locked by another user) drops the key.
        bool editing = false;
        if (!Guarded([&] { editing = FDataLink.StartEdit(); }) || !editing) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TDBEdit::contextMenuEvent(QContextMenuEvent* event) {
    if (!FDataLink.CanModify() || FDataLink.Editing()) {
        QLineEdit::contextMenuEvent(event);
        return;
    }
    // While only browsing the box is read-only, so its own menu offers no Cut or Paste: offer them
    // here, starting the edit first.
    QMenu menu(this);
    QAction* cutAction = menu.addAction(tr("Cu&t"));
    QAction* copyAction = menu.addAction(tr("&Copy"));
    menu.addAction(tr("&Paste"));
    menu.addSeparator();
    QAction* selectAllAction = menu.addAction(tr("Select All"));
    cutAction->setEnabled(hasSelectedText());
    copyAction->setEnabled(hasSelectedText());
    QAction* chosen = menu.exec(event->globalPos());
    if (!chosen)
        return;
    if (chosen == copyAction) {
        copy();
    } else if (chosen == selectAllAction) {
        selectAll();
    } else if (bool editing = false; Guarded([&] { editing = FDataLink.StartEdit(); }) && editing) {
        if (chosen == cutAction)
            cut();
        else
            paste();
    }
}

void TDBEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // The start was shown only while the box was looked at. A click places the cursor and Tab
    // selects the text; focus that arrives otherwise (at start-up, or given by the program) finds
    // the cursor at the end of the text, where loading it puts it.
    if (FShowsBeginning && event->reason() != Qt::MouseFocusReason && !hasSelectedText())
        end(false);
    FShowsBeginning = false;
    UpdateAlignment();
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Text the record refuses comes back selected, ready to be typed over.
    if (FDataLink.LeaveField(event, [this] { selectAll(); })) {
        ShowBeginning();
        UpdateAlignment();
    }
}
