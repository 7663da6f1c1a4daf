#pragma once
// A top-level window: caption, designed bounds, border icons, automatic scroll bars, the main menu,
// modal display that hides the window when it closes, and the pass that tells its components that
// loading of the window's description is over.

#include "Dialogs.h"
#include "TColor.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

class QMenuBar;
class QScrollArea;
class QEventLoop;
class TMainMenu;

enum TBorderStyle { bsSizeable, bsDialog };
enum TPosition { poDesigned, poScreenCenter };
enum TBorderIcon { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };

class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* owner = nullptr);
    ~TForm() override;

    // The surface controls are placed on: its top-left corner is (0, 0) of every control position.
    QWidget* Client() const { return FClient; }

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& value) { setWindowTitle(value); }

    // Outer bounds as designed: the frame, title bar and menu bar lie inside width and height. The
    // frame is the window manager's, known once it has framed the window; where it takes so much
    // room that the client area could not hold the controls, the window grows instead.
    void SetDesignedBounds(int left, int top, int width, int height);
    void SetClientSize(int width, int height);
    int ClientWidth() const;
    int ClientHeight() const;

    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle value);
    int BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(int value);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition value) { FPosition = value; }
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool value);

    void SetMenu(TMainMenu* menu);
    TMainMenu* Menu() const { return FMenu; }

    // Components that act when loading is over (a table that opens) register here, in description order.
    void OnLoaded(std::function<void()> action) { FLoadedActions.push_back(std::move(action)); }
    // Runs the registered actions in order; the window's description calls it as its last step.
    void FinishLoading();

    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult value);
    // Shows the window modally through the program's dialogs interface.
    TModalResult ShowModal();
    // The real modal loop: the other windows take no input until this one is hidden.
    TModalResult RunModalLoop();
    bool Modal() const { return FModalLoop != nullptr; }

    void Close() { close(); }

    // The region the controls occupy; scroll bars appear when the client area is smaller.
    QSize ContentExtent() const;
    void UpdateScrollRange();
    QScrollArea* ScrollArea() const { return FScroll; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyWindowFlags();
    int MenuHeight() const;
    // Sizes the window so that, in the given frame, its outer size is the designed one.
    void FitOuterSize(const QMargins& frame);
    // Places the window's frame in the middle of its screen.
    void CentreOnScreen(const QMargins& frame);
    // Once the window manager has framed the window: the designed outer size and centring redone
    // with the real frame.
    void AdoptFrame();

    QWidget* FClient;
    QScrollArea* FScroll;
    TMainMenu* FMenu = nullptr;
    TBorderStyle FBorderStyle = bsSizeable;
    int FBorderIcons = biSystemMenu | biMinimize | biMaximize;
    TPosition FPosition = poDesigned;
    TColor FColor = clBtnFace;
    bool FAutoScroll = true;
    bool FShownOnce = false;
    QSize FDesignedOuter;       // empty for a window designed by its client area
    bool FFrameAdopted = false;
    bool FCentring = false;     // centred on its first showing, until the real frame is known
    QTimer FFrameWatch;
    int FFrameWatchTicks = 0;
    TModalResult FModalResult = mrNone;
    QEventLoop* FModalLoop = nullptr;
    std::vector<std::function<void()>> FLoadedActions;
};
