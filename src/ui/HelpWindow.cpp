#include "HelpWindow.h"

#include "controls/HintBox.h"
#include "platform/forms/Fonts.h"
#include "platform/forms/TStrings.h"

THintBox* LoadHelpWindow(TForm& form, const HelpWindowDescription& description) {
    form.setObjectName(description.Name);
    form.SetCaption(description.Caption);
    form.SetBorderIcons(biSystemMenu | biMinimize);
    form.SetPosition(poDesigned);
    form.setFont(MakeFont(QStringLiteral("MS Sans Serif"), 11));

    auto* box = new THintBox(form.Client());
    box->setObjectName(QStringLiteral("HintBox1"));
    box->SetName(QStringLiteral("HintBox1"));
    box->SetBounds(8, 8, 273, description.BoxHeight);
    box->SetShadowColor(clBlue);
    box->SetHTMLFormatting(false);
    box->Font().SetColor(clBlue);
    box->SetParentColor(false);
    box->SetParentFont(false);
    box->SetTabOrder(0);
    // Loading fills the list directly, as a description does, without the repainting setter.
    for (const QString& line : description.Lines)
        box->Lines()->Add(line);

    form.SetDesignedBounds(description.Left, description.Top, description.Width, description.Height);
    form.FinishLoading();
    return box;
}
