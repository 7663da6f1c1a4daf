#pragma once
// A bevel: only its lines are drawn, the parent shows through inside.

#include "TControl.h"

enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TControl {
    Q_OBJECT
public:
    explicit TBevel(QWidget* parent = nullptr);
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBevelStyle FStyle = bsLowered;
};
