/*
 * Binds a plain text editor to one field through the data link: the link pushes the field's value
 * in through LoadText and reads the text back, and the editor stays read-only outside editing.
 * Keys and pastes that change text first put the record into edit state. FLoading tells the
 * program's own loading apart from the user's typing, so only typing marks the link modified.
 */
#include "TDBMemo.h"

#include "TField.h"
#include "platform/forms/TApplication.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent), FDataLink(this, true) {
    setReadOnly(true);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextEditorInteraction);
    SetColors(clWindow, clWindowText);
    FDataLink.OnLoadText = [this] { LoadText(); };
    FDataLink.OnReadText = [this] { return toPlainText(); };
    FDataLink.OnEditingChanged = [this] { setReadOnly(!FDataLink.Editing() || !FDataLink.CanModify()); };
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!FLoading)
            FDataLink.SetModified(true);
    });
}

void TDBMemo::SetColors(TColor background, TColor fontColor) { SetTextBoxColors(this, background, fontColor); }

void TDBMemo::LoadText() {
    TField* field = FDataLink.Field();
    const QString value = field ? field->AsString() : QString();
    // Equal text is left alone, so the cursor, scroll position and undo history stay.
    if (toPlainText() == value)
        return;
    // setPlainText emits textChanged, which would otherwise mark the record modified.
    FLoading = true;
    setPlainText(value);
    FLoading = false;
}

void TDBMemo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape reloads only a changed value and then clears the modified mark.
        if (FDataLink.Modified()) {
            LoadText();
            FDataLink.SetModified(false);
        }
        event->accept();
        return;
    }
    if (FDataLink.IsEditingKey(event)) {
        bool editing = false;
        if (!Guarded([&] { editing = FDataLink.StartEdit(); }) || !editing) {
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::insertFromMimeData(const QMimeData* source) {
    // Paste from the context menu or by drop: the record is put into edit state first.
    bool editing = FDataLink.Editing();
    // Already editing skips StartEdit; when the start fails or returns false, the pasted or
    // dropped data is dropped.
    if (!editing && (!Guarded([&] { editing = FDataLink.StartEdit(); }) || !editing))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    FDataLink.LeaveField(event);
}
