#pragma once
// A one-line text box bound to a field: read-only to the keyboard until a key that changes text
// starts editing the record; Code accepts only a sign and digits; Escape restores the stored value.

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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool IsCodeField() const;
    bool AcceptsCharacter(QChar c) const;
    void LoadText();
    void ShowBeginning();
    void UpdateAlignment();

    TFieldDataLink FDataLink;
    bool FShowsBeginning = false;
};
