#pragma once
// The Spanish help window.

#include "platform/forms/TForm.h"

class THintBox;

class TForm3 : public TForm {
    Q_OBJECT
public:
    TForm3();
    THintBox* HintBox1;
};

extern TForm3* Form3;
