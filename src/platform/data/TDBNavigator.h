#pragma once
// The record navigator: ten buttons acting on the table through a data source, enabled by the
// table's state and flags, acting when the mouse button is released over them.

#include "TDataSource.h"
#include "platform/forms/TControl.h"

#include <QPointer>
#include <QPushButton>
#include <array>

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

class TDBNavigator : public TControl, private TDataLink {
    Q_OBJECT
public:
    static constexpr int kButtonCount = 10;
    static constexpr int kRepeatDelayMs = 400;
    static constexpr int kRepeatIntervalMs = 100;

    explicit TDBNavigator(QWidget* parent = nullptr);
    ~TDBNavigator() override;

    TDataSource* DataSource() const { return FDataSource.data(); }
    void SetDataSource(TDataSource* source);
    bool ConfirmDelete() const { return FConfirmDelete; }
    void SetConfirmDelete(bool value) { FConfirmDelete = value; }

    QPushButton* Button(TNavigateBtn which) const { return FButtons[which]; }
    static QString DefaultHint(TNavigateBtn which);
    // Does what a click on the button does.
    void BtnClick(TNavigateBtn which);
    void UpdateButtons();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void DataChanged(TField* field) override;
    void StateChanged() override;
    void LayoutButtons();

    QPointer<TDataSource> FDataSource; // may be destroyed before the navigator
    bool FConfirmDelete = true;
    std::array<QPushButton*, kButtonCount> FButtons{};
};
