#pragma once
// A push button of a standard kind; the OK kind shows a green check mark beside "OK", is its
// window's default button and closes a modal window with mrOk.

#include "Dialogs.h"

#include <QPushButton>

enum TBitBtnKind { bkCustom, bkOK };

class TBitBtn : public QPushButton {
    Q_OBJECT
public:
    explicit TBitBtn(QWidget* parent = nullptr);
    TBitBtnKind Kind() const { return FKind; }
    void SetKind(TBitBtnKind value);
    TModalResult ModalResult() const { return FModalResult; }
    static QIcon CheckMark();

private:
    TBitBtnKind FKind = bkCustom;
    TModalResult FModalResult = mrNone;
};
