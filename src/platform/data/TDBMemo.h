#pragma once
// A multi-line text box bound to a memo field: shows each record's memo as it becomes current,
// wraps long lines, and starts editing on a key that changes text (Enter included).

#include "TFieldDataLink.h"
#include "platform/forms/TColor.h"

#include <QPlainTextEdit>

class TDBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return FDataLink.DataSource(); }
    void SetDataSource(TDataSource* source) { FDataLink.SetDataSource(source); }
    QString DataField() const { return FDataLink.FieldName(); }
    void SetDataField(const QString& name) { FDataLink.SetFieldName(name); }
    TField* Field() const { return FDataLink.Field(); }
    void SetColors(TColor background, TColor fontColor);
    QString Text() const { return toPlainText(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void LoadText();

    TFieldDataLink FDataLink;
    bool FLoading = false;
};
