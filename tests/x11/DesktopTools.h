#pragma once
// What the tests on a real X display share: running the X tools of another client (xprop,
// xwininfo, xdotool, xclip) while the program under test keeps serving its windows, and reading
// a window's outer geometry as the window manager framed it.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

struct ToolResult {
    int ExitCode = -1;
    QByteArray Output;
};

// Runs an X tool to its end. The test's event loop keeps running meanwhile, so the tool can ask
// the program's windows or clipboard and get an answer.
ToolResult RunTool(const QString& program, const QStringList& arguments, const QByteArray& input = {});

// A property of a window as xprop prints its value, empty when the window has none.
QString WindowProperty(WId window, const QString& property);
// The window's frame extents: left, right, top, bottom, as the window manager announced them.
QList<int> FrameExtents(WId window);
// The window's outer rectangle on the screen, frame and title bar included.
QRect OuterGeometry(WId window);
// True when the window is mapped and can be seen.
bool IsViewable(WId window);

// A test main for the program's own application object on the real display that with-desktop set up.
#define VELMORAN_DESKTOP_TEST_MAIN(TestClass)                                                                      \
    int main(int argc, char** argv) {                                                                              \
        if (qEnvironmentVariableIsEmpty("DISPLAY") || qgetenv("QT_QPA_PLATFORM") != "xcb") {                      \
            fprintf(stderr, "run under tests/x11/with-desktop: no X display with a window manager\n");             \
            return 1;                                                                                              \
        }                                                                                                          \
        TApplication app(argc, argv);                                                                              \
        TestClass test;                                                                                            \
        return QTest::qExec(&test, argc, argv);                                                                    \
    }
