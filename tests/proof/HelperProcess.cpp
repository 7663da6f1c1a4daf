#include "HelperProcess.h"

#include "platform/data/TTable.h"
#include "records/PasswordTable.h"

#include <cerrno>
#include <unistd.h>

void HelperDialogs::ErrorBox(const QString&, const QString& text) {
    FErrorBoxes.push_back(text);
}

bool HelperDialogs::Confirm(const QString&, const QString&) {
    return false;
}

std::optional<QString> HelperDialogs::AskPassword(const QString&, int attempt) {
    // A second request means the password was wrong: give up rather than loop.
    if (attempt > 1)
        return std::nullopt;
    return FPassword;
}

TModalResult HelperDialogs::ShowModal(TForm*) {
    return mrCancel;
}

std::unique_ptr<TTable> OpenPasswordTable() {
    auto table = std::make_unique<TTable>();
    PasswordTable::Configure(*table);
    table->Open();
    return table;
}

void WriteLine(const std::string& line) {
    const std::string text = line + '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

void UseOffscreenPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
