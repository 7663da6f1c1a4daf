#pragma once
// The window's dialogs for a benchmark: the table password answered, and any error box ends the
// benchmark, as it would spoil the figures.

#include "BenchTables.h"

#include "platform/forms/Dialogs.h"

#include <QString>
#include <cstdlib>
#include <iostream>

namespace vm::bench {

class BenchDialogs : public Dialogs {
public:
    void ErrorBox(const QString&, const QString& text) override {
        std::cerr << "error box: " << text.toStdString() << std::endl;
        std::exit(1);
    }
    bool Confirm(const QString&, const QString&) override { return false; }
    std::optional<QString> AskPassword(const QString&, int attempt) override {
        if (attempt > 1)
            return std::nullopt;
        return QString::fromLatin1(kPassword);
    }
    TModalResult ShowModal(TForm*) override { return mrCancel; }
};

} // namespace vm::bench
