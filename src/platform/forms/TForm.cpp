#include "TForm.h"

#include "TApplication.h"
#include "TMainMenu.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kFrameWidth = 4;    // classic sizeable border, each side
constexpr int kCaptionHeight = 19; // classic title bar
} // namespace

TForm::TForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FScroll = new QScrollArea(this);
    FScroll->setFrameShape(QFrame::NoFrame);
    // The scrolling surface is no control of its own: clicks on it must not take the focus.
    FScroll->setFocusPolicy(Qt::NoFocus);
    FScroll->setWidgetResizable(false);
    FClient = new QWidget;
    FClient->setObjectName(QStringLiteral("client"));
    FClient->setAutoFillBackground(true);
    FClient->installEventFilter(this);
    FScroll->setWidget(FClient);
    FScroll->viewport()->installEventFilter(this);
    layout->addWidget(FScroll);
    SetColor(clBtnFace);
    ApplyWindowFlags();
}

TForm::~TForm() = default;

void TForm::SetDesignedBounds(int left, int top, int width, int height) {
    move(left, top);
    SetClientSize(width - 2 * kFrameWidth, height - 2 * kFrameWidth - kCaptionHeight);
}

void TForm::SetClientSize(int width, int height) {
    const int menuHeight = (FMenu && FMenu->Bar()) ? FMenu->Bar()->sizeHint().height() : 0;
    resize(width, height + menuHeight);
    UpdateScrollRange();
}

// A hidden window has not laid out its scrolling surface yet: its client area is then all of it
// below the menu bar.
int TForm::ClientWidth() const { return isVisible() ? FScroll->viewport()->width() : width(); }

int TForm::ClientHeight() const {
    if (isVisible())
        return FScroll->viewport()->height();
    const int menuHeight = (FMenu && FMenu->Bar()) ? FMenu->Bar()->sizeHint().height() : 0;
    return height() - menuHeight;
}

void TForm::SetBorderStyle(TBorderStyle value) {
    FBorderStyle = value;
    if (value == bsDialog)
        FBorderIcons = biSystemMenu;
    ApplyWindowFlags();
}

void TForm::SetBorderIcons(int value) {
    FBorderIcons = value;
    ApplyWindowFlags();
}

void TForm::ApplyWindowFlags() {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (FBorderIcons & biSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (FBorderStyle == bsDialog) {
        flags |= Qt::MSWindowsFixedSizeDialogHint;
    } else {
        if (FBorderIcons & biMinimize)
            flags |= Qt::WindowMinimizeButtonHint;
        if (FBorderIcons & biMaximize)
            flags |= Qt::WindowMaximizeButtonHint;
    }
    const bool wasVisible = isVisible();
    setWindowFlags(flags);
    if (wasVisible)
        show();
}

void TForm::SetColor(TColor value) {
    FColor = value;
    QPalette palette = FClient->palette();
    palette.setColor(QPalette::Window, ColorToQColor(value));
    FClient->setPalette(palette);
    FScroll->viewport()->setPalette(palette);
}

void TForm::SetAutoScroll(bool value) {
    FAutoScroll = value;
    const auto policy = value ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    FScroll->setHorizontalScrollBarPolicy(policy);
    FScroll->setVerticalScrollBarPolicy(policy);
}

void TForm::SetMenu(TMainMenu* menu) {
    FMenu = menu;
    if (menu && menu->Bar())
        static_cast<QVBoxLayout*>(layout())->setMenuBar(menu->Bar());
}

void TForm::FinishLoading() {
    auto actions = std::move(FLoadedActions);
    FLoadedActions.clear();
    for (auto& action : actions)
        action();
    UpdateScrollRange();
}

QSize TForm::ContentExtent() const {
    QRect extent;
    for (QObject* child : FClient->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isHidden())
            extent = extent.united(widget->geometry());
    }
    return QSize(std::max(0, extent.right() + 1), std::max(0, extent.bottom() + 1));
}

void TForm::UpdateScrollRange() {
    const QSize extent = ContentExtent();
    const QSize view = FScroll->maximumViewportSize();
    // Scroll bars take room of their own: a bar in one direction can make the other one necessary.
    const int bar = FScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    bool needH = FAutoScroll && extent.width() > view.width();
    bool needV = FAutoScroll && extent.height() > view.height();
    if (needH && !needV)
        needV = FAutoScroll && extent.height() > view.height() - bar;
    if (needV && !needH)
        needH = FAutoScroll && extent.width() > view.width() - bar;
    const int width = std::max(extent.width(), view.width() - (needV ? bar : 0));
    const int height = std::max(extent.height(), view.height() - (needH ? bar : 0));
    if (FClient->size() != QSize(width, height))
        FClient->resize(width, height);
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FScroll->viewport() && event->type() == QEvent::Resize)
        UpdateScrollRange();
    return QWidget::eventFilter(watched, event);
}

void TForm::SetModalResult(TModalResult value) {
    FModalResult = value;
    if (value != mrNone && FModalLoop) {
        hide();
        FModalLoop->quit();
    }
}

TModalResult TForm::ShowModal() { return CurrentDialogs().ShowModal(this); }

TModalResult TForm::RunModalLoop() {
    FModalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    FModalLoop = &loop;
    show();
    raise();
    activateWindow();
    while (isVisible())
        loop.exec();
    FModalLoop = nullptr;
    setWindowModality(Qt::NonModal);
    return FModalResult == mrNone ? mrCancel : FModalResult;
}

void TForm::showEvent(QShowEvent* event) {
    if (!FShownOnce && FPosition == poScreenCenter) {
        // Centre on the first showing only; afterwards the window comes back where it was left.
        const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->geometry();
        const QSize outer = frameGeometry().size();
        move(std::max(0, (screen.width() - outer.width()) / 2), std::max(0, (screen.height() - outer.height()) / 2));
    }
    FShownOnce = true;
    QWidget::showEvent(event);
    UpdateScrollRange();
}

void TForm::closeEvent(QCloseEvent* event) {
    if (Application && Application->MainForm() == this) {
        event->accept();
        Application->Terminate();
        return;
    }
    if (FModalLoop && FModalResult == mrNone)
        FModalResult = mrCancel;
    event->accept();
    hide();
    if (FModalLoop)
        FModalLoop->quit();
}

void TForm::changeEvent(QEvent* event) {
    // A window without the maximise icon never maximises, whichever way the desktop asks for it.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized) &&
        !(FBorderIcons & biMaximize))
        QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~Qt::WindowMaximized); });
    QWidget::changeEvent(event);
}

void TForm::keyPressEvent(QKeyEvent* event) {
    // Enter anywhere in the window presses its default button; there is no cancel button, so
    // Escape is left alone.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        for (QPushButton* button : findChildren<QPushButton*>())
            if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                button->click();
                event->accept();
                return;
            }
    }
    QWidget::keyPressEvent(event);
}
