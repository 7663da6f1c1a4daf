#pragma once
// A one-line text box bound to a field: read-only to the keyboard until a key that changes text
// starts editing the record; Code accepts only a sign and digits; Escape restores the stored value;
// a paste that does not fit the field is refused whole.

#include "TFieldDataLink.h"
#include "platform/forms/TColor.h"

#include <QLineEdit>

class TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return FDataLink.DataSource(); }
    void SetDataSource(TDataSource* source) { FDataLink.SetDataSource(source); }
    QString DataField() const { return FDataLink.FieldName(); }
    void SetDataField(const QString& name) { FDataLink.SetFieldName(name); }
    TField* Field() const { return FDataLink.Field(); }
    void SetColors(TColor background, TColor fontColor);
    const TFieldDataLink& DataLink() const { return FDataLink; }
    // Text copied or cut out of the box, or selected in it, is a secret: it leaves the clipboard
    // and the X selection by itself.
    bool SecretCopies() const { return FSecretCopies; }
    // Also presents the box to assistive technologies as a password text, without its text.
    void SetSecretCopies(bool value);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool IsCodeField() const;
    bool AcceptsCharacter(QChar c) const;
    void LoadText();
    void ShowBeginning();
    // The most characters the field holds.
    int TextLimit() const;
    // True when the text, with `added` characters more and `removed` fewer, still fits the field;
    // otherwise beeps.
    bool Fits(qsizetype added, qsizetype removed) const;
    // The clipboard's text in place of the selection, when it fits.
    void PasteClipboard();
    void CopySelection();
    void CutSelection();
    void UpdateAlignment();

    TFieldDataLink FDataLink;
    bool FShowsBeginning = false;
    bool FSecretCopies = false;
};
