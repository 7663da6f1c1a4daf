#include "TForm.h"

#include "TApplication.h"
#include "TMainMenu.h"
#include "WindowRestore.h"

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
#include <QWindow>

namespace {
// The last frame the window manager gave a window of each border style: the best guess for a
// window it has not framed yet, so that most windows appear at their final size at once.
QMargins& KnownFrame(TBorderStyle style) {
    static QMargins frames[2];
    return frames[style == bsDialog ? 1 : 0];
}

// How long a shown window waits for the window manager's frame: without a window manager there is
// none, and the window keeps the size it was shown with.
constexpr int kFrameWatchIntervalMs = 20;
constexpr int kFrameWatchTicks = 100;

QMargins GuessedFrame(TBorderStyle style) {
    const QMargins known = KnownFrame(style);
    return known.isNull() ? KnownFrame(bsSizeable) : known;
}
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
    FFrameWatch.setInterval(kFrameWatchIntervalMs);
    connect(&FFrameWatch, &QTimer::timeout, this, [this] {
        if (++FFrameWatchTicks >= kFrameWatchTicks)
            FFrameWatch.stop();
        AdoptFrame();
    });
}

TForm::~TForm() = default;

int TForm::MenuHeight() const { return (FMenu && FMenu->Bar()) ? FMenu->Bar()->sizeHint().height() : 0; }

void TForm::SetDesignedBounds(int left, int top, int width, int height) {
    // Moved before it exists, the window asks the window manager to put its frame's corner here.
    move(left, top);
    FDesignedOuter = QSize(width, height);
    FitOuterSize(GuessedFrame(FBorderStyle));
}

void TForm::FitOuterSize(const QMargins& frame) {
    QSize inner(FDesignedOuter.width() - frame.left() - frame.right(),
                FDesignedOuter.height() - frame.top() - frame.bottom());
    const QSize content = ContentExtent();
    inner = inner.expandedTo(QSize(content.width(), content.height() + MenuHeight()));
    if (size() != inner)
        resize(inner);
    UpdateScrollRange();
}

void TForm::SetClientSize(int width, int height) {
    resize(width, height + MenuHeight());
    UpdateScrollRange();
}

// A hidden window has not laid out its scrolling surface yet: its client area is then all of it
// below the menu bar.
int TForm::ClientWidth() const { return isVisible() ? FScroll->viewport()->width() : width(); }

int TForm::ClientHeight() const { return isVisible() ? FScroll->viewport()->height() : height() - MenuHeight(); }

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
    // A dialog frame is a dialog to the window manager: no minimise, kept above the main window.
    Qt::WindowFlags flags = (FBorderStyle == bsDialog ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                            Qt::WindowTitleHint;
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
        // The frame is guessed until the window manager has put its own around the window.
        FCentring = true;
        CentreOnScreen(FFrameAdopted ? windowHandle()->frameMargins() : GuessedFrame(FBorderStyle));
    }
    if (FBorderStyle == bsDialog && windowHandle() && Application && Application->MainForm() &&
        Application->MainForm() != this)
        windowHandle()->setTransientParent(Application->MainForm()->windowHandle());
    FShownOnce = true;
    QWidget::showEvent(event);
    UpdateScrollRange();
    AdoptFrame();
    // The frame's extents may come without moving or resizing the window: look again for a while.
    if (!FFrameAdopted) {
        FFrameWatchTicks = 0;
        FFrameWatch.start();
    }
}

void TForm::CentreOnScreen(const QMargins& frame) {
    const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->geometry();
    const QSize outer = size().grownBy(frame);
    const QPoint corner(std::max(0, (screen.width() - outer.width()) / 2),
                        std::max(0, (screen.height() - outer.height()) / 2));
    // The client area's place: the frame's corner plus the frame's left and top.
    setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), size()));
}

void TForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    AdoptFrame();
}

void TForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    AdoptFrame();
}

void TForm::AdoptFrame() {
    // The window manager frames a window after it is mapped and tells its frame's extents; a
    // window without a window manager keeps no frame and its guessed size stands.
    if (FFrameAdopted || !isVisible() || !windowHandle())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;
    FFrameAdopted = true;
    FFrameWatch.stop();
    KnownFrame(FBorderStyle) = frame;
    if (!FDesignedOuter.isEmpty())
        FitOuterSize(frame);
    if (FCentring) {
        FCentring = false;
        CentreOnScreen(frame);
    }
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
    // Nor does one without the minimise icon stay minimised: a hidden modal window would leave a
    // main window that takes no input.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
        !(FBorderIcons & biMinimize))
        RestoreWindow(this);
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
