/*
 * A push button that, when clicked with a modal result other than mrNone, hands that result to its
 * nearest enclosing TForm; SetKind(bkOK) supplies the caption, a drawn check icon, mrOk and
 * default status.
 */
#include "TBitBtn.h"

#include "TForm.h"

#include <QPainter>
#include <QPainterPath>

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] {
        if (FModalResult == mrNone)
            return;
        // The search climbs through parent widgets and stops at the first TForm, so a button
        // inside panels still reaches its window.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* form = qobject_cast<TForm*>(w)) {
                form->SetModalResult(FModalResult);
                break;
            }
    });
}

QIcon TBitBtn::CheckMark() {
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0, 128, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath path;
    path.moveTo(3, 9);
    path.lineTo(7, 14);
    path.lineTo(15, 4);
    painter.drawPath(path);
    return QIcon(pixmap);
}

void TBitBtn::SetKind(TBitBtnKind value) {
    FKind = value;
    // Any other kind changes only FKind; the text, icon and modal result stay as they were.
    if (value == bkOK) {
        setText(QStringLiteral("OK"));
        setIcon(CheckMark());
        setIconSize(QSize(18, 18));
        FModalResult = mrOk;
        setDefault(true);
    }
}
