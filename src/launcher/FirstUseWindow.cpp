#include "FirstUseWindow.h"

#include "Launcher.h"

#include "engine/TavikAlias.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <exception>

namespace vm::launcher {

FirstUseWindow::FirstUseWindow(engine::Session& session, std::filesystem::path dataDir, engine::KdfCost cost,
                               QWidget* parent)
    : QDialog(parent), FSession(session), FDataDir(std::move(dataDir)), FCost(cost) {
    setWindowTitle(tr("Velmoran: new password table"));

    Explanation = new QLabel(this);
    Explanation->setWordWrap(true);
    Explanation->setTextFormat(Qt::RichText);
    Explanation->setText(
        tr("<p>Velmoran keeps your log-ins in one table, encrypted with a password that you choose now. "
           "It will be asked every time Velmoran starts.</p>"
           "<p><b>Nobody can recover a forgotten password</b>: without it the records cannot be read, "
           "not even by you. Write it down and keep it somewhere safe.</p>"
           "<p>A backup protects against a lost or broken disk: now and then run "
           "<code>velmoran-db backup FILE</code> in a terminal and keep the copy on another disk. It "
           "opens with the same password.</p>"
           "<p>The table will be created in %1.</p>")
            .arg(QString::fromStdString(FDataDir.string()).toHtmlEscaped()));

    NewPassword = new SecretField(this);
    RepeatedPassword = new SecretField(this);
    auto* fields = new QFormLayout;
    fields->addRow(tr("&New password:"), NewPassword);
    fields->addRow(tr("&Repeat it:"), RepeatedPassword);

    Message = new QLabel(this);
    Message->setWordWrap(true);
    Message->setStyleSheet(QStringLiteral("color: #B00000"));

    auto* buttons = new QDialogButtonBox(this);
    CreateButton = buttons->addButton(tr("&Create"), QDialogButtonBox::AcceptRole);
    CancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    CreateButton->setDefault(true);
    connect(CreateButton, &QPushButton::clicked, this, &FirstUseWindow::CreateTable);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Explanation);
    layout->addLayout(fields);
    layout->addWidget(Message);
    layout->addWidget(buttons);
    setMinimumWidth(460);
    NewPassword->setFocus();
}

void FirstUseWindow::Refuse(const QString& why) {
    Message->setText(why);
    NewPassword->setFocus();
}

void FirstUseWindow::CreateTable() {
    if (NewPassword->Secret().Empty()) {
        RepeatedPassword->Wipe();
        Refuse(tr("Type a password: the table is always protected by one."));
        return;
    }
    if (NewPassword->Secret().View() != RepeatedPassword->Secret().View()) {
        NewPassword->Wipe();
        RepeatedPassword->Wipe();
        Refuse(tr("The two passwords differ. Type the new password twice again."));
        return;
    }
    Message->setText(tr("Creating the table..."));
    Message->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    try {
        FTableKey = engine::CreateTavikTable(FSession, FDataDir, NewPassword->Secret().View(), FCost,
                                 engine::kNewTableTextFieldSize);
    } catch (const std::exception& error) {
        Refuse(QString::fromStdString(error.what()));
        return;
    }
    NewPassword->Wipe();
    RepeatedPassword->Wipe();
    Message->clear();
    accept();
}

} // namespace vm::launcher
