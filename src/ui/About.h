#pragma once
// The About window: a picture, the version, the maker, the contact address and the copyright notice.

#include "platform/forms/TForm.h"

class TBevel;
class TImage;
class TLabel;
class TBitBtn;

class TAboutDlgS : public TForm {
    Q_OBJECT
public:
    TAboutDlgS();

    TBevel* Bevel1;
    TImage* Image1;
    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TLabel* Label6;
    TLabel* Label7;
    TLabel* Label8;
    TBitBtn* BitBtn1;

private:
    void LoadDescription();
};

extern TAboutDlgS* AboutDlgS;
