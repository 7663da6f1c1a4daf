#pragma once
// A picture drawn at its own size from the control's top-left corner and cut to the control.

#include "TControl.h"

#include <QImage>

class TImage : public TControl {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    const QImage& Picture() const { return FPicture; }
    void SetPicture(const QImage& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FPicture;
};
