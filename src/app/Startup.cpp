#include "Startup.h"

#include "platform/forms/TApplication.h"
#include "ui/About.h"
#include "ui/Conseils.h"
#include "ui/Hint.h"
#include "ui/Password.h"
#include "ui/Pista.h"

#include <QIcon>

namespace {
void ForgetWindows() {
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
    AboutDlgS = nullptr;
}
} // namespace

bool Startup::CreateWindowSet(TApplication& application) {
    try {
        application.Initialize();
        application.SetTitle(QStringLiteral("Tavik"));
        application.setWindowIcon(QIcon(QStringLiteral(":/velmoran/icon.xpm")));
        application.CreateForm(Form1);
        application.CreateForm(Form2);
        application.CreateForm(Form3);
        application.CreateForm(Form4);
        application.CreateForm(AboutDlgS);
        return true;
    } catch (const std::exception& error) {
        DestroyWindowSet(application);
        application.ShowException(error);
        return false;
    }
}

int Startup::Run(TApplication& application) {
    if (CreateWindowSet(application))
        application.Run();
    DestroyWindowSet(application);
    return 0;
}

void Startup::DestroyWindowSet(TApplication& application) {
    application.DestroyForms();
    ForgetWindows();
}
