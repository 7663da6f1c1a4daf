// The display platform the program and the launcher ask Qt for: X11 wherever an X display is there,
// Wayland only as the fallback, and never over a platform the user chose.

#include "platform/display/X11Preference.h"

#include <QTest>

#include <cstdlib>

class TestX11Preference : public QObject {
    Q_OBJECT

private slots:
    // Each row sets DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM and the extra arguments, then names
    // the QT_QPA_PLATFORM that PreferX11 must leave; an empty text stands for an unset variable on
    // both sides.
    void choice_data() {
        QTest::addColumn<QString>("display");        // empty: unset
        QTest::addColumn<QString>("waylandDisplay"); // empty: unset
        QTest::addColumn<QString>("platform");       // QT_QPA_PLATFORM before; empty: unset
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected"); // QT_QPA_PLATFORM after; empty: unset
        QTest::newRow("Wayland desktop with XWayland") << ":0"
                                                       << "wayland-0"
                                                       << "" << QStringList{} << "xcb;wayland";
        QTest::newRow("X11 desktop") << ":1"
                                     << ""
                                     << "" << QStringList{} << "xcb";
        QTest::newRow("Wayland without XWayland") << ""
                                                  << "wayland-0"
                                                  << "" << QStringList{} << "";
        // A QT_QPA_PLATFORM the user set is kept as it is, even where an X display is there.
        QTest::newRow("the user's QT_QPA_PLATFORM") << ":0"
                                                    << "wayland-0"
                                                    << "wayland" << QStringList{} << "wayland";
        // A -platform argument counts as the user's choice, so with both displays present the
        // variable stays unset.
        QTest::newRow("the user's -platform") << ":0"
                                              << "wayland-0"
                                              << "" << QStringList{"-platform", "wayland"} << "";
        QTest::newRow("the user's --platform") << ":0"
                                               << ""
                                               << "" << QStringList{"--platform", "offscreen"} << "";
        // Neither an unrelated option nor a word that only begins with -platform counts as a
        // choice, so the X11 preference still applies.
        QTest::newRow("a text that only names the option")
            << ":0"
            << "wayland-0"
            << "" << QStringList{"--table-key-fd", "-platformish"} << "xcb;wayland";
    }
    void choice() {
        QFETCH(QString, display);
        QFETCH(QString, waylandDisplay);
        QFETCH(QString, platform);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        // Empty means unset, so every row writes all three variables and none carries over from
        // the row before; a variable set but empty is not a case here.
        const auto put = [](const char* name, const QString& value) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value.toUtf8());
        };
        put("DISPLAY", display);
        put("WAYLAND_DISPLAY", waylandDisplay);
        put("QT_QPA_PLATFORM", platform);
        // words owns the bytes, with the program name as argv[0]; the pointers are taken only once
        // words is complete, and words outlives the call.
        std::vector<QByteArray> words{"velmoran"};
        for (const QString& argument : arguments)
            words.push_back(argument.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        // A null entry ends argv as in a real one; the count passed to PreferX11 leaves it out.
        argv.push_back(nullptr);
        vm::platform::PreferX11(static_cast<int>(words.size()), argv.data());
        // qEnvironmentVariable gives an empty text for an unset variable, which is how the empty
        // expectations check that nothing was set.
        QCOMPARE(qEnvironmentVariable("QT_QPA_PLATFORM"), expected);
    }
};

QTEST_APPLESS_MAIN(TestX11Preference)
#include "tst_x11preference.moc"
