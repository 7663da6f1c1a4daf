// The main window's description: every control in creation order with its parent, bounds,
// caption, font, colour and settings. The constructor changes only what it is known for.

#include "Password.h"

#include "platform/data/TDBEdit.h"
#include "platform/data/TDBMemo.h"
#include "platform/data/TDBNavigator.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TTable.h"
#include "platform/forms/Fonts.h"
#include "platform/forms/TApplication.h"
#include "platform/forms/TEdit.h"
#include "platform/forms/TPanel.h"
#include "platform/rx/RxArtwork.h"
#include "platform/rx/TAnimatedImage.h"
#include "platform/rx/TRxLabel.h"
#include "platform/rx/TRxSwitch.h"
#include "platform/rx/TSecretPanel.h"
#include "records/PasswordTable.h"

namespace {
const QString kComic = QStringLiteral("Comic Sans MS");
const QString kSansSerif = QStringLiteral("MS Sans Serif");
constexpr int kUnderline = static_cast<int>(TFontStyle::fsUnderline);

template <class T> T* Named(T* control, const QString& name) {
    control->setObjectName(name);
    if constexpr (std::is_base_of_v<TControl, T>)
        control->SetName(name);
    return control;
}

TRxLabel* MakeLabel(QWidget* parent, const QString& name, int left, int top, const QString& caption, int fontHeight,
                    int shadowSize, int style = 0) {
    auto* label = Named(new TRxLabel(parent), name);
    label->Font().SetName(kComic);
    label->Font().SetHeight(fontHeight);
    label->Font().SetColor(clBlue);
    label->Font().SetStyle(style);
    label->SetColor(clBtnFace);
    label->SetShadowSize(shadowSize);
    label->SetCaption(caption);
    label->SetLeft(left);
    label->SetTop(top);
    return label;
}

// A field label resting on the bottom of its panel's inner area.
TRxLabel* MakeFieldLabel(TPanel* panel, const QString& name, const QString& caption) {
    auto* label = MakeLabel(panel->Client(), name, 1, 0, caption, 21, 2);
    label->SetAlign(alBottom);
    return label;
}

TDBEdit* MakeDBEdit(QWidget* parent, const QString& name, int left, int top, int width, TDataSource* source,
                    const QString& field) {
    auto* edit = Named(new TDBEdit(parent), name);
    edit->setGeometry(left, top, width, 21);
    edit->setFont(MakeFont(kSansSerif, 11));
    edit->SetColors(clWindow, clBlue);
    edit->SetDataSource(source);
    edit->SetDataField(field);
    return edit;
}

TPanel* MakePanel(QWidget* parent, const QString& name, int left, int top, int width, int height, const QString& caption) {
    auto* panel = Named(new TPanel(parent), name);
    panel->SetBounds(left, top, width, height);
    panel->SetBorderStyle(bsSingle);
    panel->SetBevelOuter(bvRaised);
    panel->SetCaption(caption);
    panel->setFocusPolicy(Qt::NoFocus);
    return panel;
}

TAnimatedImage* MakeFlag(QWidget* parent, const QString& name, int left, int top, const QString& picture) {
    auto* flag = Named(new TAnimatedImage(parent), name);
    flag->SetBounds(left, top, 25, 25);
    flag->SetGlyph(LoadArtwork(picture));
    flag->SetNumGlyphs(2);
    flag->SetGlyphNum(0);
    flag->SetStretch(true);
    return flag;
}
} // namespace

void TForm1::LoadDescription() {
    setObjectName(QStringLiteral("Form1"));
    SetCaption(QStringLiteral("Velmoran"));
    SetBorderIcons(biSystemMenu | biMinimize);
    SetColor(clBtnFace);
    setFont(MakeFont(kSansSerif, 11));
    SetPosition(poDesigned);

    // Non-visual components first, so the bound controls can name them.
    Table1 = new TTable(this);
    Table1->setObjectName(QStringLiteral("Table1"));
    PasswordTable::Configure(*Table1);
    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->SetDataSet(Table1);

    QWidget* client = Client();
    RxLabel8 = MakeLabel(client, QStringLiteral("RxLabel8"), 360, 48, QStringLiteral("Website  Name Search"), 15, 2,
                         kUnderline);
    DBEdit1 = MakeDBEdit(client, QStringLiteral("DBEdit1"), 160, 120, 81, DataSource1, PasswordTable::kCode);
    DBEdit2 = MakeDBEdit(client, QStringLiteral("DBEdit2"), 160, 160, 153, DataSource1, PasswordTable::kWebSite);
    DBEdit3 = MakeDBEdit(client, QStringLiteral("DBEdit3"), 160, 200, 153, DataSource1, PasswordTable::kUserName);
    DBEdit4 = MakeDBEdit(client, QStringLiteral("DBEdit4"), 160, 240, 153, DataSource1, PasswordTable::kPassword);
    // The password is shown as typed, but a copy of it does not stay on the clipboard.
    DBEdit4->SetSecretCopies(true);

    DBMemo1 = Named(new TDBMemo(client), QStringLiteral("DBMemo1"));
    DBMemo1->setGeometry(360, 112, 217, 217);
    DBMemo1->setFont(MakeFont(kComic, 16));
    DBMemo1->SetColors(clWindow, clBlue);
    DBMemo1->SetDataSource(DataSource1);
    DBMemo1->SetDataField(PasswordTable::kMemo);

    Edit1 = Named(new TEdit(client), QStringLiteral("Edit1"));
    Edit1->setGeometry(360, 16, 217, 31);
    Edit1->setFont(MakeFont(kComic, 16));
    Edit1->SetColors(clWindow, clBlue);

    SecretPanel1 = Named(new TSecretPanel(client), QStringLiteral("SecretPanel1"));
    SecretPanel1->SetBounds(432, 80, 97, 32);
    SecretPanel1->SetColor(clBtnFace);
    SecretPanel1->SetShowHint(true);
    SecretPanel1->SetHint(QStringLiteral("Enter website (case sensitive) \r\nname and click button."));

    Panel1 = MakePanel(client, QStringLiteral("Panel1"), 8, 112, 145, 34, QStringLiteral("Panel1"));
    Panel2 = MakePanel(client, QStringLiteral("Panel2"), 8, 152, 145, 34, QStringLiteral("Panel2"));
    Panel3 = MakePanel(client, QStringLiteral("Panel3"), 8, 192, 145, 34, QStringLiteral("Panel3"));
    Panel3->SetAlignment(taLeftJustify);
    Panel4 = MakePanel(client, QStringLiteral("Panel4"), 8, 232, 145, 34, QStringLiteral("Panel4"));
    Panel5 = MakePanel(client, QStringLiteral("Panel5"), 8, 16, 340, 91, QString());
    Panel6 = MakePanel(client, QStringLiteral("Panel6"), 360, 72, 73, 34, QStringLiteral("Panel6"));
    Panel7 = MakePanel(client, QStringLiteral("Panel7"), 7, 272, 340, 73, QStringLiteral("Panel7"));
    Panel8 = MakePanel(client, QStringLiteral("Panel8"), 528, 56, 49, 57, QStringLiteral("Panel8"));

    RxLabel1 = MakeFieldLabel(Panel1, QStringLiteral("RxLabel1"), QStringLiteral("Code:"));
    RxLabel2 = MakeFieldLabel(Panel2, QStringLiteral("RxLabel2"), QStringLiteral("Website:"));
    RxLabel3 = MakeFieldLabel(Panel3, QStringLiteral("RxLabel3"), QStringLiteral("UserName:"));
    RxLabel4 = MakeFieldLabel(Panel4, QStringLiteral("RxLabel4"), QStringLiteral("Password:"));
    RxLabel5 = MakeLabel(Panel5->Client(), QStringLiteral("RxLabel5"), 9, 1, QStringLiteral("Velmoran"), 32, 2);
    RxLabel6 = MakeLabel(Panel5->Client(), QStringLiteral("RxLabel6"), 192, 56, QStringLiteral("By Tolvane"), 16, 1);
    RxLabel6->SetAlignment(taCenter);
    AnimatedImage1 = MakeFlag(Panel5->Client(), QStringLiteral("AnimatedImage1"), 8, 56, QStringLiteral("flag-us.xpm"));
    AnimatedImage2 = MakeFlag(Panel5->Client(), QStringLiteral("AnimatedImage2"), 40, 56, QStringLiteral("flag-es.xpm"));
    AnimatedImage3 = MakeFlag(Panel5->Client(), QStringLiteral("AnimatedImage3"), 304, 8, QStringLiteral("flag-fr.xpm"));
    RxLabel9 = MakeLabel(Panel5->Client(), QStringLiteral("RxLabel9"), 8, 39, QStringLiteral("de passe"), 32, 2);
    RxLabel7 = MakeFieldLabel(Panel6, QStringLiteral("RxLabel7"), QStringLiteral("Memo:"));

    DBNavigator1 = Named(new TDBNavigator(Panel7->Client()), QStringLiteral("DBNavigator1"));
    DBNavigator1->SetBounds(7, 16, 320, 41);
    DBNavigator1->SetDataSource(DataSource1);
    DBNavigator1->SetShowHint(true);
    DBNavigator1->setFocusPolicy(Qt::NoFocus);

    RxSwitch1 = Named(new TRxSwitch(Panel8->Client()), QStringLiteral("RxSwitch1"));
    RxSwitch1->SetBounds(0, 0, 49, 57);
    RxSwitch1->SetColor(clBlue);
    RxSwitch1->setCursor(Qt::PointingHandCursor);
    RxSwitch1->SetCaption(QStringLiteral("RxSwitch1"));
    RxSwitch1->OnClick = [this] { Guarded([&] { RxSwitch1Click(RxSwitch1); }); };

    // Tab order: the fields, the memo, the search box, the switch, and round again.
    for (QWidget* passive : std::initializer_list<QWidget*>{SecretPanel1, Panel1, Panel2, Panel3, Panel4, Panel5,
                                                            Panel6, Panel7, Panel8})
        passive->setFocusPolicy(Qt::NoFocus);
    DBEdit1->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(DBEdit1, DBEdit2);
    setTabOrder(DBEdit2, DBEdit3);
    setTabOrder(DBEdit3, DBEdit4);
    setTabOrder(DBEdit4, DBMemo1);
    setTabOrder(DBMemo1, Edit1);
    setTabOrder(Edit1, RxSwitch1);

    MainMenu1 = new TMainMenu(QStringLiteral("MainMenu1"), this);
    auto handler = [this](void (TForm1::*method)(TObject*)) {
        return [this, method](TObject* sender) { Guarded([&] { (this->*method)(sender); }); };
    };
    MenuA = MainMenu1->AddMenu(QStringLiteral("MenuA"), QStringLiteral("&File"));
    English1 = MainMenu1->AddItem(MenuA, QStringLiteral("English1"), QStringLiteral("&English"), handler(&TForm1::English1Click));
    N2 = MainMenu1->AddItem(MenuA, QStringLiteral("N2"), QStringLiteral("-"));
    Idioma1 = MainMenu1->AddItem(MenuA, QStringLiteral("Idioma1"), QStringLiteral("&Idioma"), handler(&TForm1::Idioma1Click));
    N3 = MainMenu1->AddItem(MenuA, QStringLiteral("N3"), QStringLiteral("-"));
    Francais1 = MainMenu1->AddItem(MenuA, QStringLiteral("Francais1"), QStringLiteral("F&rançais"),
                                   handler(&TForm1::Francais1Click));
    N1 = MainMenu1->AddItem(MenuA, QStringLiteral("N1"), QStringLiteral("-"));
    Close1 = MainMenu1->AddItem(MenuA, QStringLiteral("Close1"), QStringLiteral("&Close"), handler(&TForm1::Close1Click));
    N5 = MainMenu1->AddItem(MenuA, QStringLiteral("N5"), QStringLiteral("-"));
    HelpA = MainMenu1->AddMenu(QStringLiteral("HelpA"), QStringLiteral("&Help"));
    HelpB = MainMenu1->AddItem(HelpA, QStringLiteral("HelpB"), QStringLiteral("H&ints"), handler(&TForm1::HelpBClick));
    HelpB1 = MainMenu1->AddItem(HelpA, QStringLiteral("HelpB1"), QStringLiteral("&Pista"), handler(&TForm1::HelpB1Click));
    HelpB2 = MainMenu1->AddItem(HelpA, QStringLiteral("HelpB2"), QStringLiteral("&Conseils"), handler(&TForm1::HelpB2Click));
    N4 = MainMenu1->AddItem(HelpA, QStringLiteral("N4"), QStringLiteral("-"));
    HelpC = MainMenu1->AddItem(HelpA, QStringLiteral("HelpC"), QStringLiteral("&About"), handler(&TForm1::HelpCClick));
    SetMenu(MainMenu1);

    SetDesignedBounds(176, 171, 593, 396);
    DBEdit1->setFocus(Qt::OtherFocusReason);

    // Loading is over: the table opens (its description sets it active) and the fields show its
    // first record.
    OnLoaded([this] { Table1->SetActive(true); });
    FinishLoading();
}
