#pragma once
// The French help window.

#include "platform/forms/TForm.h"

class THintBox;

class TForm4 : public TForm {
    Q_OBJECT
public:
    TForm4();
    THintBox* HintBox1;
};

extern TForm4* Form4;
