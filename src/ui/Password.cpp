#include "Password.h"

#include "About.h"
#include "AccessibleNames.h"
#include "Conseils.h"
#include "Hint.h"
#include "LanguageCommands.h"
#include "Pista.h"
#include "platform/data/TTable.h"
#include "platform/forms/TEdit.h"
#include "platform/rx/TAnimatedImage.h"
#include "platform/rx/TRxLabel.h"
#include "records/WebsiteSearch.h"

TForm1* Form1 = nullptr;

TForm1::TForm1() {
    LoadDescription();
    // Every start shows the English title panel.
    AnimatedImage2->Hide();
    AnimatedImage3->Hide();
    RxLabel9->Hide();
    AccessibleNames::Apply(*this, Language::English);
}

TForm1::~TForm1() = default;

void TForm1::RxSwitch1Click(TObject*) {
    WebsiteSearch::Run(*Table1, Edit1->Text());
    Edit1->SetText(QString());
}

void TForm1::English1Click(TObject*) { LanguageCommands::Apply(Language::English); }
void TForm1::Idioma1Click(TObject*) { LanguageCommands::Apply(Language::Spanish); }
void TForm1::Francais1Click(TObject*) { LanguageCommands::Apply(Language::French); }

void TForm1::Close1Click(TObject*) { Form1->Close(); }

void TForm1::HelpBClick(TObject*) { Form2->ShowModal(); }
void TForm1::HelpB1Click(TObject*) { Form3->ShowModal(); }
void TForm1::HelpB2Click(TObject*) { Form4->ShowModal(); }
void TForm1::HelpCClick(TObject*) { AboutDlgS->ShowModal(); }
