/*
 * Wraps a line edit under the forms' Text and SetText names, with one call that sets both colours.
 */
#pragma once
// A plain one-line text box.

#include "TColor.h"

#include <QLineEdit>

class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);
    QString Text() const { return text(); }
    void SetText(const QString& value) { setText(value); }
    void SetColors(TColor background, TColor fontColor);
};
