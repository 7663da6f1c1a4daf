#include "Startup.h"

#include "engine/KeyHandoff.h"
#include "platform/data/EngineSession.h"
#include "platform/forms/TApplication.h"
#include "ui/About.h"
#include "ui/Conseils.h"
#include "ui/Hint.h"
#include "ui/Password.h"
#include "ui/Pista.h"

#include <QIcon>

#include <charconv>
#include <cstring>
#include <string_view>

namespace {
void ForgetWindows() {
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
    AboutDlgS = nullptr;
}
} // namespace

void Startup::TakeHandedKey(int& argc, char** argv) {
    const std::string_view option = vm::engine::kTableKeyFdOption;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string_view number;
        int taken = 0;
        if (arg == option && i + 1 < argc) {
            number = argv[i + 1];
            taken = 2;
        } else if (arg.size() > option.size() && arg.starts_with(option) && arg[option.size()] == '=') {
            number = arg.substr(option.size() + 1);
            taken = 1;
        } else {
            continue;
        }
        int fd = -1;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
        if (error == std::errc() && end == number.data() + number.size()) {
            if (std::optional<vm::engine::SecretBuffer> key = vm::engine::TakeHandedKey(fd))
                EngineSession::HoldHandedKey(std::move(*key));
        }
        std::memmove(argv + i, argv + i + taken, sizeof(char*) * static_cast<std::size_t>(argc - i - taken + 1));
        argc -= taken;
        return;
    }
}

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
