// Renders the shadowed-label family as the main window arranges it and saves PNGs (actual size
// and enlarged four times) into the folder given, for a person to look at: rx_look /tmp/rx-look

#include "platform/forms/TPanel.h"
#include "platform/rx/RxArtwork.h"
#include "platform/rx/TAnimatedImage.h"
#include "platform/rx/TRxLabel.h"
#include "platform/rx/TRxSwitch.h"
#include "platform/rx/TSecretPanel.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

namespace {
// The panel gets a single border and fixed bounds; callers place their own controls on Client(),
// not on the panel itself.
TPanel* MakePanel(QWidget* parent, int left, int top, int width, int height) {
    auto* panel = new TPanel(parent);
    panel->SetBorderStyle(bsSingle);
    panel->SetBounds(left, top, width, height);
    return panel;
}

// The label comes back in blue with the given shadow size. Its position is left for the caller,
// which reads Width() and Height() back and passes them to SetBounds, so only the place changes
// and the size the label took from its font and caption is kept.
TRxLabel* MakeLabel(QWidget* parent, const QString& caption, int height, int shadow) {
    auto* label = new TRxLabel(parent);
    label->Font().SetName(QStringLiteral("Comic Sans MS"));
    label->Font().SetHeight(height);
    label->Font().SetColor(clBlue);
    label->SetShadowSize(shadow);
    label->SetCaption(caption);
    return label;
}

// The widget is grabbed once and saved twice: at actual size, and at four times with
// FastTransformation so each pixel becomes a sharp 4 x 4 block instead of being smoothed. For
// example, the 49 x 57 switch panel gives a 196 x 228 enlargement.
void Save(QWidget& widget, const QString& folder, const QString& name) {
    const QImage image = widget.grab().toImage();
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    image.scaled(image.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(folder + QLatin1Char('/') + name + QStringLiteral("-x4.png"));
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Without an argument the pictures go to /tmp/rx-look. mkpath creates any missing parent
    // folders and succeeds if the folder already exists.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/rx-look");
    QDir().mkpath(folder);

    QWidget window;
    window.resize(593, 360);
    // Filling the window with clBtnFace gives the saved images a fixed face colour behind the
    // panels, instead of whatever the style would paint.
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, ColorToQColor(clBtnFace));
    window.setPalette(palette);

    TPanel* title = MakePanel(&window, 8, 16, 340, 91);
    TRxLabel* velmoran = MakeLabel(title->Client(), QStringLiteral("Velmoran"), 32, 2);
    velmoran->SetBounds(9, 1, velmoran->Width(), velmoran->Height());
    TRxLabel* maker = MakeLabel(title->Client(), QStringLiteral("By Tolvane"), 16, 1);
    maker->SetAlignment(taCenter);
    maker->SetBounds(192, 56, maker->Width(), maker->Height());
    // Each flag is told it has two glyphs, so its picture is cut into two frames and the first is
    // shown.
    const char* flags[] = {"flag-us.xpm", "flag-es.xpm", "flag-fr.xpm"};
    const QPoint places[] = {{8, 56}, {40, 56}, {304, 8}};
    for (int i = 0; i < 3; ++i) {
        auto* flag = new TAnimatedImage(title->Client());
        flag->SetBounds(places[i].x(), places[i].y(), 25, 25);
        flag->SetNumGlyphs(2);
        flag->SetGlyph(LoadArtwork(QString::fromLatin1(flags[i])));
    }

    const char* fields[] = {"Code:", "Website:", "UserName:", "Password:"};
    for (int i = 0; i < 4; ++i) {
        // The four caption panels stack 40 pixels apart from y 112 (112, 152, 192, 232). Each is
        // 34 high, which leaves a 6 pixel gap, and alBottom docks each label to the bottom of its
        // panel's client area.
        TPanel* panel = MakePanel(&window, 8, 112 + 40 * i, 145, 34);
        TRxLabel* label = MakeLabel(panel->Client(), QString::fromLatin1(fields[i]), 21, 2);
        label->SetAlign(alBottom);
    }
    TPanel* memo = MakePanel(&window, 360, 72, 73, 34);
    MakeLabel(memo->Client(), QStringLiteral("Memo:"), 21, 2)->SetAlign(alBottom);
    TRxLabel* search = MakeLabel(&window, QStringLiteral("Website  Name Search"), 15, 2);
    // SetStyle takes an int, hence the cast of the enum value.
    search->Font().SetStyle(static_cast<int>(TFontStyle::fsUnderline));
    search->SetBounds(360, 48, search->Width(), search->Height());
    auto* secret = new TSecretPanel(&window);
    secret->SetBounds(432, 80, 97, 32);
    TPanel* switchPanel = MakePanel(&window, 528, 56, 49, 57);
    auto* sw = new TRxSwitch(switchPanel->Client());
    sw->SetBounds(0, 0, 49, 57);
    sw->SetColor(clBlue);

    window.show();
    // Processing events here lets the widgets lay out and paint before their geometry is printed
    // and grabbed.
    app.processEvents();
    QTextStream out(stdout);
    // Prints one line per label with its caption, its position relative to its parent, and its
    // size, so the numbers can be compared with the saved pictures.
    for (QWidget* w : window.findChildren<TRxLabel*>())
        out << static_cast<TRxLabel*>(w)->Caption() << ": " << w->x() << ", " << w->y() << ", " << w->width()
            << " x " << w->height() << "\n";

    Save(window, folder, QStringLiteral("window"));
    Save(*title, folder, QStringLiteral("title-panel"));
    Save(*switchPanel, folder, QStringLiteral("switch-off"));
    // The switch is saved first as created, then focused and turned on; the second processEvents
    // lets it repaint before the second grab.
    sw->setFocus();
    sw->SetStateOn(true);
    app.processEvents();
    Save(*switchPanel, folder, QStringLiteral("switch-on-focused"));
    out << "saved in " << folder << "\n";
    return 0;
}
