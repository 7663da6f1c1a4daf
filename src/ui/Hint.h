#pragma once
// The English help window.

#include "platform/forms/TForm.h"

class THintBox;

class TForm2 : public TForm {
    Q_OBJECT
public:
    TForm2();
    THintBox* HintBox1;
};

extern TForm2* Form2;
