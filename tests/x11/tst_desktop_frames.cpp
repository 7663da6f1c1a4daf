// The windows as a real window manager frames them, measured by another X client: the designed
// outer sizes and places, the About window centred by its outer size, and the About and password
// dialogs, the error box and the confirmation as dialogs that offer no minimise and come back when
// minimised all the same.

#include "AppFixture.h"
#include "DesktopTools.h"
#include "ui/About.h"
#include "ui/Conseils.h"
#include "ui/Hint.h"
#include "ui/Password.h"
#include "ui/Pista.h"

#include <QInputDialog>
#include <QAbstractButton>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {
constexpr int kSettle = 5000; // ms for the window manager to frame, place or restore a window

TForm* WindowNamed(const QString& name) {
    for (TForm* form : {static_cast<TForm*>(Form1), static_cast<TForm*>(Form2), static_cast<TForm*>(Form3),
                        static_cast<TForm*>(Form4)})
        if (form->objectName() == name)
            return form;
    return nullptr;
}

// The Motif hints' functions and decorations, which say whether a minimise is offered.
struct MotifHints {
    unsigned Flags = 0, Functions = 0, Decorations = 0;
};
MotifHints ReadMotifHints(WId window) {
    const QStringList parts = WindowProperty(window, QStringLiteral("_MOTIF_WM_HINTS")).split(QLatin1Char(','));
    MotifHints hints;
    if (parts.size() >= 3) {
        hints.Flags = parts[0].trimmed().toUInt(nullptr, 16);
        hints.Functions = parts[1].trimmed().toUInt(nullptr, 16);
        hints.Decorations = parts[2].trimmed().toUInt(nullptr, 16);
    }
    return hints;
}
constexpr unsigned kFunctionsGiven = 1, kDecorationsGiven = 2, kFunctionAll = 1, kFunctionMinimise = 8,
                   kDecorationAll = 1, kDecorationMinimise = 0x20;

// Asks the window manager to minimise the window, as its window menu or `xdotool windowminimize` does.
void Minimise(WId window) {
    QCOMPARE(RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(window)}).ExitCode, 0);
}

// Notes whether a window was ever minimised, however briefly.
class MinimiseWatch : public QObject {
public:
    explicit MinimiseWatch(QWidget* window) { window->installEventFilter(this); }
    bool Seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && (static_cast<QWidget*>(watched)->windowState() & Qt::WindowMinimized))
            Seen = true;
        return false;
    }
};

// What must hold of a dialog frame: a dialog to the window manager, no minimise offered, and back on
// screen at once when minimised anyway.
void CheckDialogFrame(QWidget* dialog, QWidget* owner) {
    const WId id = dialog->winId();
    QTRY_VERIFY_WITH_TIMEOUT(IsViewable(id), kSettle);
    QVERIFY2(WindowProperty(id, QStringLiteral("_NET_WM_WINDOW_TYPE")).startsWith(QLatin1String("_NET_WM_WINDOW_TYPE_DIALOG")),
             qPrintable(WindowProperty(id, QStringLiteral("_NET_WM_WINDOW_TYPE"))));
    if (owner)
        QCOMPARE(WindowProperty(id, QStringLiteral("WM_TRANSIENT_FOR")).section(QLatin1Char(' '), -1).toULongLong(nullptr, 0),
                 quint64(owner->winId()));
    const MotifHints hints = ReadMotifHints(id);
    QVERIFY((hints.Flags & kFunctionsGiven) && !(hints.Functions & (kFunctionAll | kFunctionMinimise)));
    QVERIFY((hints.Flags & kDecorationsGiven) && !(hints.Decorations & (kDecorationAll | kDecorationMinimise)));

    MinimiseWatch watch(dialog);
    Minimise(id);
    QTRY_VERIFY_WITH_TIMEOUT(watch.Seen, kSettle);
    QTRY_VERIFY_WITH_TIMEOUT(IsViewable(id) && !(dialog->windowState() & Qt::WindowMinimized), kSettle);
    if (owner)
        QTRY_VERIFY_WITH_TIMEOUT(IsViewable(owner->winId()), kSettle);
}
} // namespace

class DesktopFramesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void outerSizeAsDesigned_data();
    void outerSizeAsDesigned();
    void aboutCentredByItsOuterSizeOnFirstShowing();
    void aboutIsADialogThatStaysOnScreen();
    void passwordDialogStaysOnScreen();
    void messageBoxesStayOnScreen_data();
    void messageBoxesStayOnScreen();
    void mainWindowMaximisedByTheTitleBarComesBack();

private:
    // Runs the About window's real modal loop; `during` acts while it is on screen.
    void RunAbout(const std::function<void()>& during);
    std::unique_ptr<AppFixture> FFixture;
};

void DesktopFramesTest::initTestCase() {
    FFixture = std::make_unique<AppFixture>();
    FFixture->CreateTable({MakeRecord(1, "alpha", "ann", "pa")});
    QVERIFY(FFixture->Start());
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void DesktopFramesTest::cleanupTestCase() { FFixture.reset(); }

void DesktopFramesTest::RunAbout(const std::function<void()>& during) {
    QTimer::singleShot(0, [&] {
        const auto close = qScopeGuard([] {
            if (AboutDlgS->isVisible())
                AboutDlgS->close();
        });
        QVERIFY(QTest::qWaitForWindowExposed(AboutDlgS));
        during();
    });
    AboutDlgS->RunModalLoop();
}

void DesktopFramesTest::outerSizeAsDesigned_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QRect>("outer");
    QTest::newRow("main window") << "Form1" << QRect(176, 171, 593, 396);
    QTest::newRow("Hints") << "Form2" << QRect(447, 195, 296, 371);
    QTest::newRow("Pista") << "Form3" << QRect(469, 189, 296, 389);
    QTest::newRow("Conseils") << "Form4" << QRect(463, 174, 296, 411);
}

void DesktopFramesTest::outerSizeAsDesigned() {
    QFETCH(QString, window);
    QFETCH(QRect, outer);
    TForm* form = WindowNamed(window);
    QVERIFY(form);
    form->show();
    const auto hide = qScopeGuard([&] {
        if (form != Form1)
            form->hide();
    });
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTRY_COMPARE_WITH_TIMEOUT(OuterGeometry(form->winId()), outer, kSettle);
    // The frame openbox draws is slimmer than the classic one: the client area holds every control,
    // and no scroll bar shows at start.
    const QSize content = form->ContentExtent();
    QVERIFY(form->ClientWidth() >= content.width() && form->ClientHeight() >= content.height());
    QVERIFY(!form->ScrollArea()->horizontalScrollBar()->isVisible());
    QVERIFY(!form->ScrollArea()->verticalScrollBar()->isVisible());
}

void DesktopFramesTest::aboutCentredByItsOuterSizeOnFirstShowing() {
    QRect outer;
    RunAbout([&] {
        const QSize screen = AboutDlgS->screen()->geometry().size();
        QTRY_VERIFY_WITH_TIMEOUT(!(outer = OuterGeometry(AboutDlgS->winId())).isEmpty(), kSettle);
        const QPoint centred((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2);
        QTRY_COMPARE_WITH_TIMEOUT((outer = OuterGeometry(AboutDlgS->winId())).topLeft(), centred, kSettle);
        QCOMPARE(AboutDlgS->ClientWidth(), 314);
        QCOMPARE(AboutDlgS->ClientHeight(), 249);
    });
}

void DesktopFramesTest::aboutIsADialogThatStaysOnScreen() {
    bool checked = false;
    RunAbout([&] {
        CheckDialogFrame(AboutDlgS, Form1);
        checked = !QTest::currentTestFailed();
        QVERIFY(AboutDlgS->isVisible());
    });
    QVERIFY(checked);
}

void DesktopFramesTest::passwordDialogStaysOnScreen() {
    // The real dialog, as the table asks for its password at start-up.
    SetDialogs(nullptr);
    const auto scripted = qScopeGuard([&] { SetDialogs(&FFixture->Dialogs); });
    bool checked = false;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<QInputDialog*>(QApplication::activeModalWidget()));
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        const auto answer = qScopeGuard([dialog] {
            dialog->setTextValue(QStringLiteral("typed"));
            dialog->accept();
        });
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        CheckDialogFrame(dialog, nullptr);
        // The whole title shows. openbox writes it in its theme's font (sans, 8 points, bold) beside
        // the window's icon and three buttons; measured here, a 202-pixel frame cut "Enter password"
        // and a 212-pixel one did not.
        QList<int> frame;
        QTRY_VERIFY_WITH_TIMEOUT((frame = FrameExtents(dialog->winId())).size() == 4 && frame[2] > 0, kSettle);
        const QFont titleFont(QStringLiteral("Sans"), 8, QFont::Bold);
        const int title = QFontMetrics(titleFont).horizontalAdvance(dialog->windowTitle());
        const int outer = OuterGeometry(dialog->winId()).width();
        QVERIFY2(outer >= title + 5 * frame[2] + 8,
                 qPrintable(QStringLiteral("frame %1 wide, title bar %2 high, title %3 wide").arg(outer).arg(frame[2]).arg(title)));
        checked = !QTest::currentTestFailed();
    });
    const auto password = CurrentDialogs().AskPassword(QStringLiteral("Tavik.DB"), 1);
    DismissPasswordDialog();
    QVERIFY(checked);
    QCOMPARE(password.value_or(QString()), QStringLiteral("typed"));
}

void DesktopFramesTest::messageBoxesStayOnScreen_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("overMainWindow"); // false: at start-up, the only window of the program
    QTest::newRow("error box") << "error" << true;
    QTest::newRow("delete confirmation") << "confirm" << true;
    QTest::newRow("start-up error box") << "error" << false;
}

void DesktopFramesTest::messageBoxesStayOnScreen() {
    QFETCH(QString, box);
    QFETCH(bool, overMainWindow);
    // The real boxes, as the program shows them.
    SetDialogs(nullptr);
    const auto scripted = qScopeGuard([&] {
        SetDialogs(&FFixture->Dialogs);
        Form1->show();
    });
    if (overMainWindow) {
        Form1->show();
        Form1->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == Form1, 30000);
    } else {
        Form1->hide();
        QTRY_VERIFY_WITH_TIMEOUT(!IsViewable(Form1->winId()), 30000);
    }
    bool checked = false;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), 30000);
        auto* dialog = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        const auto answer = qScopeGuard([dialog] { dialog->button(QMessageBox::Ok)->click(); });
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        CheckDialogFrame(dialog, overMainWindow ? Form1 : nullptr);
        checked = !QTest::currentTestFailed();
    });
    if (box == "confirm")
        QVERIFY(CurrentDialogs().Confirm(QStringLiteral("Confirm"), QStringLiteral("Delete record?")));
    else
        CurrentDialogs().ErrorBox(QStringLiteral("Error"), QStringLiteral("Table is busy."));
    QVERIFY(checked);
}

void DesktopFramesTest::mainWindowMaximisedByTheTitleBarComesBack() {
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    const WId id = Form1->winId();
    const QSize designed = Form1->size();
    QRect outer;
    QTRY_VERIFY_WITH_TIMEOUT(!(outer = OuterGeometry(id)).isEmpty(), kSettle);
    // openbox offers maximise for every window whose frame can be dragged larger, and this frame
    // can; a maximise it does on its own is undone as it arrives.
    QTRY_VERIFY_WITH_TIMEOUT(WindowProperty(id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS")).contains(QLatin1String("_NET_WM_ACTION_RESIZE")),
                             kSettle);
    const QList<int> frame = FrameExtents(id);
    QVERIFY(frame.size() == 4 && frame[2] > 0);
    const QPoint title(outer.left() + outer.width() / 3, outer.top() + frame[2] / 2);
    QCOMPARE(RunTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(title.x()),
                                                 QString::number(title.y()), QStringLiteral("click"),
                                                 QStringLiteral("--repeat"), QStringLiteral("2"),
                                                 QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")})
                 .ExitCode,
             0);
    // Back at its place and size, and not left maximised in the window manager's eyes either.
    QTRY_VERIFY_WITH_TIMEOUT(!WindowProperty(id, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("MAXIMIZED")),
                             kSettle);
    QTRY_COMPARE_WITH_TIMEOUT(OuterGeometry(id), outer, kSettle);
    QVERIFY(!(Form1->windowState() & Qt::WindowMaximized));
    QCOMPARE(Form1->size(), designed);
}

VELMORAN_DESKTOP_TEST_MAIN(DesktopFramesTest)
#include "tst_desktop_frames.moc"
