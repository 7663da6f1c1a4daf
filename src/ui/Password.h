#pragma once
// The main window: the password record in five bound fields, the navigator, the website search,
// the title panel with its flags, and the File and Help menus.

#include "platform/forms/TForm.h"
#include "platform/forms/TMainMenu.h"

class TRxLabel;
class TRxSwitch;
class TSecretPanel;
class TAnimatedImage;
class TPanel;
class TEdit;
class TDBEdit;
class TDBMemo;
class TDBNavigator;
class TDataSource;
class TTable;

class TForm1 : public TForm {
    Q_OBJECT
public:
    TForm1();
    ~TForm1() override;

    // Controls, in creation order.
    TRxLabel* RxLabel8;
    TDBEdit* DBEdit1;
    TDBEdit* DBEdit2;
    TDBEdit* DBEdit3;
    TDBEdit* DBEdit4;
    TDBMemo* DBMemo1;
    TEdit* Edit1;
    TSecretPanel* SecretPanel1;
    TPanel* Panel1;
    TPanel* Panel2;
    TPanel* Panel3;
    TPanel* Panel4;
    TPanel* Panel5;
    TPanel* Panel6;
    TPanel* Panel7;
    TPanel* Panel8;
    TRxLabel* RxLabel1;
    TRxLabel* RxLabel2;
    TRxLabel* RxLabel3;
    TRxLabel* RxLabel4;
    TRxLabel* RxLabel5;
    TRxLabel* RxLabel6;
    TAnimatedImage* AnimatedImage1;
    TAnimatedImage* AnimatedImage2;
    TAnimatedImage* AnimatedImage3;
    TRxLabel* RxLabel9;
    TRxLabel* RxLabel7;
    TDBNavigator* DBNavigator1;
    TRxSwitch* RxSwitch1;
    TDataSource* DataSource1;
    TTable* Table1;
    TMainMenu* MainMenu1;
    TMenuItem* MenuA;
    TMenuItem* English1;
    TMenuItem* N2;
    TMenuItem* Idioma1;
    TMenuItem* N3;
    TMenuItem* Francais1;
    TMenuItem* N1;
    TMenuItem* Close1;
    TMenuItem* N5;
    TMenuItem* HelpA;
    TMenuItem* HelpB;
    TMenuItem* HelpB1;
    TMenuItem* HelpB2;
    TMenuItem* N4;
    TMenuItem* HelpC;

    // Event handlers.
    void RxSwitch1Click(TObject* sender);
    void English1Click(TObject* sender);
    void Idioma1Click(TObject* sender);
    void Francais1Click(TObject* sender);
    void Close1Click(TObject* sender);
    void HelpBClick(TObject* sender);
    void HelpB1Click(TObject* sender);
    void HelpB2Click(TObject* sender);
    void HelpCClick(TObject* sender);

private:
    // The window's description: every control with its settings, in creation order.
    void LoadDescription();
};

extern TForm1* Form1;
