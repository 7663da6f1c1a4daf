#include "About.h"

#include "platform/forms/Fonts.h"
#include "platform/forms/TBevel.h"
#include "platform/forms/TBitBtn.h"
#include "platform/forms/TImage.h"
#include "platform/forms/TLabel.h"
#include "platform/rx/RxArtwork.h"

TAboutDlgS* AboutDlgS = nullptr;

namespace {
TLabel* MakeLabel(QWidget* parent, const QString& name, int left, int top, const QString& caption) {
    auto* label = new TLabel(parent);
    label->SetName(name);
    label->SetLabelFont(QStringLiteral("Comic Sans MS"), 11);
    label->SetFontColor(clBlue);
    label->SetLeft(left);
    label->SetTop(top);
    label->SetCaption(caption);
    return label;
}
} // namespace

TAboutDlgS::TAboutDlgS() {
    LoadDescription();
    SetColor(clYellow);
}

void TAboutDlgS::LoadDescription() {
    setObjectName(QStringLiteral("AboutDlgS"));
    SetCaption(QStringLiteral("Velmoran"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetAutoScroll(false);
    setFont(MakeFont(QStringLiteral("MS Sans Serif"), 11));

    QWidget* client = Client();
    Bevel1 = new TBevel(client);
    Bevel1->SetName(QStringLiteral("Bevel1"));
    Bevel1->SetBounds(16, 16, 281, 185);
    Image1 = new TImage(client);
    Image1->SetName(QStringLiteral("Image1"));
    Image1->SetBounds(16, 16, 169, 129);
    Image1->SetPicture(LoadArtwork(QStringLiteral("about.png")));
    Label1 = MakeLabel(client, QStringLiteral("Label1"), 24, 160, QStringLiteral("Copyright © 2026 Tolvane."));
    Label2 = MakeLabel(client, QStringLiteral("Label2"), 24, 176, QStringLiteral("All rights reserved."));
    Label3 = MakeLabel(client, QStringLiteral("Label3"), 192, 24, QStringLiteral("Version:"));
    Label4 = MakeLabel(client, QStringLiteral("Label4"), 192, 40, QStringLiteral("1.3"));
    Label5 = MakeLabel(client, QStringLiteral("Label5"), 192, 64, QStringLiteral("Author:"));
    Label6 = MakeLabel(client, QStringLiteral("Label6"), 192, 80, QStringLiteral("Tolvane"));
    Label7 = MakeLabel(client, QStringLiteral("Label7"), 192, 104, QStringLiteral("E-mail:"));
    Label8 = MakeLabel(client, QStringLiteral("Label8"), 192, 120, QStringLiteral("tolvane@mail.org"));
    BitBtn1 = new TBitBtn(client);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(120, 208, 75, 25);
    BitBtn1->SetKind(bkOK);
    BitBtn1->setFocusPolicy(Qt::StrongFocus);

    SetClientSize(314, 249);
    setFixedSize(size());
    BitBtn1->setFocus(Qt::OtherFocusReason);
    FinishLoading();
}
