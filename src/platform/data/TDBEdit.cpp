#include "TDBEdit.h"

#include "TField.h"
#include "TTable.h"
#include "platform/forms/Beep.h"
#include "platform/forms/TApplication.h"

#include "SecretEditAccessible.h"
#include "platform/forms/SecretClipboard.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent), FDataLink(this, false) {
    setReadOnly(true);
    SetColors(clWindow, clWindowText);
    FDataLink.OnLoadText = [this] { LoadText(); };
    FDataLink.OnReadText = [this] { return text(); };
    FDataLink.OnEditingChanged = [this] {
        setReadOnly(!FDataLink.Editing() || !FDataLink.CanModify());
        const int limit = TextLimit();
        // Setting the limit sets the text again, which would move the cursor to the end and drop the
        // selection the user's first key is about to act on.
        if (maxLength() != limit)
            setMaxLength(limit);
        UpdateAlignment();
    };
    connect(this, &QLineEdit::textEdited, this, [this] { FDataLink.SetModified(true); });
}

void TDBEdit::SetSecretCopies(bool value) {
    FSecretCopies = value;
    if (value)
        SecretEditAccessible::Present(this);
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

int TDBEdit::TextLimit() const {
    const TField* field = FDataLink.Field();
    return field && field->DataType() == ftString && field->Size() > 0 ? field->Size() : 32767;
}

bool TDBEdit::Fits(qsizetype added, qsizetype removed) const {
    // The box would keep only what fits and drop the rest without a word: the user's real password
    // would be lost. The whole paste is refused instead, as a refused key is.
    if (text().size() - removed + added <= TextLimit())
        return true;
    MessageBeep();
    return false;
}

void TDBEdit::PasteClipboard() {
    if (!Fits(QGuiApplication::clipboard()->text().size(), selectedText().size()))
        return;
    bool editing = false;
    if (Guarded([&] { editing = FDataLink.StartEdit(); }) && editing)
        paste();
}

void TDBEdit::CopySelection() {
    if (!hasSelectedText())
        return;
    if (FSecretCopies)
        SecretClipboard::Copy(selectedText());
    else
        copy();
}

void TDBEdit::CutSelection() {
    if (!hasSelectedText())
        return;
    bool editing = false;
    if (!Guarded([&] { editing = FDataLink.StartEdit(); }) || !editing)
        return;
    if (FSecretCopies) {
        SecretClipboard::Copy(selectedText());
        del();
    } else {
        cut();
    }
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

bool TDBEdit::event(QEvent* event) {
    const bool handled = QLineEdit::event(event);
    // The box puts what is selected in it on the X selection, unmarked and for good, after keys
    // (Shift+arrows, Ctrl+A) and mouse selections alike: a secret is marked and timed instead.
    if (FSecretCopies && hasSelectedText())
        SecretClipboard::ProtectSelection(selectedText());
    return handled;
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
    // Paste, copy and cut take the field's rules: a paste must fit whole, a secret leaves the
    // clipboard by itself.
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Copy) ||
        event->matches(QKeySequence::Cut)) {
        event->accept();
        if (event->matches(QKeySequence::Copy)) {
            CopySelection();
        } else if (FDataLink.CanModify()) {
            if (event->matches(QKeySequence::Paste))
                PasteClipboard();
            else
                CutSelection();
        }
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

namespace {
// A menu entry's caption with the key that does the same, as the box's own menu shows it.
QString WithKey(const QString& caption, QKeySequence::StandardKey key) {
    const QKeySequence sequence = QKeySequence::keyBindings(key).value(0);
    return sequence.isEmpty() ? caption : caption + QLatin1Char('\t') + sequence.toString(QKeySequence::NativeText);
}
} // namespace

void TDBEdit::contextMenuEvent(QContextMenuEvent* event) {
    // The box's usual menu, with cut, copy and paste going through the field's rules. While only
    // browsing the box is read-only, which would leave out Cut and Paste: they are offered all the
    // same and start the edit first.
    const bool browsing = FDataLink.CanModify() && !FDataLink.Editing();
    const bool writable = FDataLink.CanModify();
    QMenu menu(this);
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    QAction* deleteAction = nullptr;
    if (!browsing) {
        undoAction = menu.addAction(WithKey(tr("&Undo"), QKeySequence::Undo));
        undoAction->setEnabled(!isReadOnly() && isUndoAvailable());
        redoAction = menu.addAction(WithKey(tr("&Redo"), QKeySequence::Redo));
        redoAction->setEnabled(!isReadOnly() && isRedoAvailable());
        menu.addSeparator();
    }
    QAction* cutAction = menu.addAction(WithKey(tr("Cu&t"), QKeySequence::Cut));
    cutAction->setEnabled(writable && hasSelectedText());
    QAction* copyAction = menu.addAction(WithKey(tr("&Copy"), QKeySequence::Copy));
    copyAction->setEnabled(hasSelectedText());
    QAction* pasteAction = menu.addAction(WithKey(tr("&Paste"), QKeySequence::Paste));
    pasteAction->setEnabled(writable && (browsing || !QGuiApplication::clipboard()->text().isEmpty()));
    if (!browsing) {
        deleteAction = menu.addAction(tr("Delete"));
        deleteAction->setEnabled(!isReadOnly() && hasSelectedText());
    }
    menu.addSeparator();
    QAction* selectAllAction = menu.addAction(WithKey(tr("Select All"), QKeySequence::SelectAll));
    selectAllAction->setEnabled(!text().isEmpty());

    QAction* chosen = menu.exec(event->globalPos());
    if (!chosen)
        return;
    if (chosen == copyAction)
        CopySelection();
    else if (chosen == cutAction)
        CutSelection();
    else if (chosen == pasteAction)
        PasteClipboard();
    else if (chosen == selectAllAction)
        selectAll();
    else if (chosen == undoAction)
        undo();
    else if (chosen == redoAction)
        redo();
    else if (chosen == deleteAction)
        del();
}

void TDBEdit::dropEvent(QDropEvent* event) {
    // Dropped text goes in at the drop point, the selection kept; only a move within the box leaves
    // its length as it was.
    const bool moveWithin = event->source() == this && event->dropAction() == Qt::MoveAction;
    if (!isReadOnly() && event->mimeData()->hasText() && !moveWithin && !Fits(event->mimeData()->text().size(), 0)) {
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}

void TDBEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button pastes the selection of another program where the desktop has one.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::MiddleButton && !isReadOnly() && clipboard->supportsSelection() &&
        rect().contains(event->position().toPoint()) &&
        !Fits(clipboard->text(QClipboard::Selection).size(), selectedText().size())) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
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
