// The artwork in the resource file: sizes, palettes, see-through colours, and the content each
// picture is drawn to show.

#include "RxPixels.h"
#include "platform/rx/RxArtwork.h"

#include <QFile>
#include <QSet>
#include <QtTest>

namespace {
// qRgb values are fully opaque, which is what At returns, since it forces the alpha byte to 0xFF;
// plain equality with these constants therefore works.
const QRgb kSilver = qRgb(192, 192, 192), kMagenta = qRgb(255, 0, 255), kGray = qRgb(128, 128, 128),
           kWhite = qRgb(255, 255, 255), kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255),
           kYellow = qRgb(255, 255, 0);

// The sixteen colours of the standard 16-colour palette; smallPictures fails any picture that uses
// a colour outside this set.
const QSet<QRgb> kPalette16 = {qRgb(0, 0, 0),
                               qRgb(128, 0, 0),
                               qRgb(0, 128, 0),
                               qRgb(128, 128, 0),
                               qRgb(0, 0, 128),
                               qRgb(128, 0, 128),
                               qRgb(0, 128, 128),
                               kSilver,
                               kGray,
                               kRed,
                               qRgb(0, 255, 0),
                               kYellow,
                               kBlue,
                               kMagenta,
                               qRgb(0, 255, 255),
                               kWhite};

QSet<QRgb> Colours(const QImage& image, const QRect& area) {
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(At(image, x, y));
    return colours;
}

// Each comparison adds 1 when the pixel, with alpha forced opaque, equals the colour and 0 when it
// does not.
int Count(const QImage& image, const QRect& area, QRgb colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += At(image, x, y) == colour;
    return n;
}
} // namespace

class TestRxArtwork : public QObject {
    Q_OBJECT
private slots:
    void smallPictures_data();
    void smallPictures();
    void flagContent_data();
    void flagContent();
    void unitedStatesStripesAndStars();
    void switchRocker_data();
    void switchRocker();
    void iconAndAboutPicture();
};

// Flags are 40 x 20 with two 20 x 20 frames on silver. Switch states are 32 x 48 in one frame on
// magenta. Navigator buttons are 32 x 16 with two 16 x 16 frames on magenta.
void TestRxArtwork::smallPictures_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRgb>("surround");
    QTest::addColumn<int>("frames");
    for (const char* flag : {"flag-us", "flag-es", "flag-fr"})
        QTest::newRow(flag) << QStringLiteral("%1.xpm").arg(flag) << QSize(40, 20) << kSilver << 2;
    for (const char* state : {"switch-off", "switch-on"})
        QTest::newRow(state) << QStringLiteral("%1.xpm").arg(state) << QSize(32, 48) << kMagenta << 1;
    for (const char* button :
         {"first", "prior", "next", "last", "insert", "delete", "edit", "post", "cancel", "refresh"})
        QTest::newRow(button) << QStringLiteral("nav-%1.xpm").arg(button) << QSize(32, 16) << kMagenta << 2;
}

// 16-colour pictures with their see-through colour at the bottom left; the second frame of a
// two-frame picture is the grey, embossed look and holds the same shapes as the first.
void TestRxArtwork::smallPictures() {
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(QRgb, surround);
    QFETCH(int, frames);
    const QImage picture = LoadArtwork(file);
    QVERIFY2(!picture.isNull(), qPrintable(file));
    QCOMPARE(picture.size(), size);
    QCOMPARE(BottomLeftColor(picture), surround);
    const QSet<QRgb> colours = Colours(picture, picture.rect());
    QVERIFY2((colours - kPalette16).isEmpty(), "a colour outside the standard 16");
    // frameWidth is 20 for flags, 16 for buttons, and the full 32 for switches. The first frame
    // must hold at least one drawn pixel; for a flag that means fewer than 400 surround pixels.
    const int frameWidth = size.width() / frames;
    const QRect first(0, 0, frameWidth, size.height());
    QVERIFY(Count(picture, first, surround) < first.width() * first.height());
    if (frames == 2) {
        const QRect second(frameWidth, 0, frameWidth, size.height());
        // The second frame may use only the surround, grey and white, and must contain both grey
        // and white.
        QVERIFY((Colours(picture, second) - QSet<QRgb>{surround, kGray, kWhite}).isEmpty());
        QVERIFY(Count(picture, second, kGray) > 0);
        QVERIFY(Count(picture, second, kWhite) > 0);
        // Every grey pixel stands where the first frame has a drawn pixel.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < frameWidth; ++x)
                if (At(picture, frameWidth + x, y) == kGray)
                    QVERIFY(At(picture, x, y) != surround);
    }
}

void TestRxArtwork::flagContent_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QRect>("flag");
    QTest::newRow("United States") << QStringLiteral("flag-us.xpm") << QRect(1, 4, 18, 13);
    QTest::newRow("Spain") << QStringLiteral("flag-es.xpm") << QRect(1, 2, 18, 15);
    QTest::newRow("France") << QStringLiteral("flag-fr.xpm") << QRect(1, 2, 18, 15);
}

// The flag fills exactly its rectangle of the colour frame; silver all around it.
void TestRxArtwork::flagContent() {
    QFETCH(QString, file);
    QFETCH(QRect, flag);
    // Only the colour frame (x below 20) is checked. The XOR demands silver at every pixel outside
    // the rectangle and none inside it. For the United States flag, that is 234 flag pixels and
    // 166 silver pixels.
    const QImage picture = LoadArtwork(file);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            QVERIFY2((At(picture, x, y) == kSilver) != flag.contains(x, y),
                     qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
    if (file == QLatin1String("flag-fr.xpm")) {
        // France is three bands six columns wide across the 18 wide flag: x 1 to 6, 7 to 12, and
        // 13 to 18.
        QCOMPARE(Colours(picture, QRect(1, 2, 6, 15)), QSet<QRgb>{kBlue});
        QCOMPARE(Colours(picture, QRect(7, 2, 6, 15)), QSet<QRgb>{kWhite});
        QCOMPARE(Colours(picture, QRect(13, 2, 6, 15)), QSet<QRgb>{kRed});
    } else if (file == QLatin1String("flag-es.xpm")) {
        // Spain has red rows at y 2 to 5 and 13 to 16 around a seven-row yellow band. Only the fly
        // side of that band, from x 11, must be plain yellow.
        QCOMPARE(Colours(picture, QRect(1, 2, 18, 4)), QSet<QRgb>{kRed});
        QCOMPARE(Colours(picture, QRect(1, 13, 18, 4)), QSet<QRgb>{kRed});
        QCOMPARE(Colours(picture, QRect(11, 6, 8, 7)), QSet<QRgb>{kYellow});
        // The coat of arms towards the hoist brings other colours into the yellow band.
        QVERIFY(Colours(picture, QRect(1, 6, 10, 7)).size() >= 4);
    }
}

void TestRxArtwork::unitedStatesStripesAndStars() {
    const QImage picture = LoadArtwork(QStringLiteral("flag-us.xpm"));
    // Stripe rows run from y 4 to 16, with even rows red, so the first and last stripes are red.
    // The first seven rows start at x 9, past the canton's columns 1 to 8, and every row ends at x
    // 18. For example, row 7 at y 11 is white from x 1 to 18.
    for (int row = 0; row < 13; ++row) {
        const QRgb stripe = row % 2 == 0 ? kRed : kWhite;
        const int from = row < 7 ? 9 : 1; // the canton covers the first seven stripes
        QCOMPARE(Colours(picture, QRect(from, 4 + row, 19 - from, 1)), QSet<QRgb>{stripe});
    }
    const QRect canton(1, 4, 8, 7);
    // The canton holds only blue and yellow: at least 10 yellow star pixels, with blue in the
    // majority.
    QCOMPARE(Colours(picture, canton), (QSet<QRgb>{kBlue, kYellow}));
    QVERIFY(Count(picture, canton, kYellow) >= 10);
    QVERIFY(Count(picture, canton, kBlue) > Count(picture, canton, kYellow));
}

void TestRxArtwork::switchRocker_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("on");
    QTest::newRow("off") << QStringLiteral("switch-off.xpm") << false;
    QTest::newRow("on") << QStringLiteral("switch-on.xpm") << true;
}

// The half that stands out catches the light (white edges); only the on picture has the red
// indicator, in its lower half.
void TestRxArtwork::switchRocker() {
    QFETCH(QString, file);
    QFETCH(bool, on);
    const QImage picture = LoadArtwork(file);
    // Both halves cover columns 9 to 22: upper is y 7 to 23, lower is y 24 to 40. The lit half
    // must have more than 20 white pixels beyond the other. Red must appear in the lower half
    // exactly when the switch is on, and comparing the whole-picture red count with the lower
    // count rejects red anywhere else.
    const QRect upper(9, 7, 14, 17), lower(9, 24, 14, 17);
    const int upperLight = Count(picture, upper, kWhite), lowerLight = Count(picture, lower, kWhite);
    QVERIFY2(on ? upperLight > lowerLight + 20 : lowerLight > upperLight + 20,
             qPrintable(QStringLiteral("white: upper %1, lower %2").arg(upperLight).arg(lowerLight)));
    QCOMPARE(Count(picture, lower, kRed) > 0, on);
    QCOMPARE(Count(picture, picture.rect(), kRed), Count(picture, lower, kRed));
    // Grey: the rocker and its plate are silver and grey.
    QVERIFY(Count(picture, picture.rect(), kSilver) > 300);
}

void TestRxArtwork::iconAndAboutPicture() {
    const QImage icon = LoadArtwork(QStringLiteral("icon.xpm"));
    // The icon carries alpha: the bottom-left corner is fully transparent and the centre fully
    // opaque, with at most 256 distinct colours.
    QCOMPARE(icon.size(), QSize(32, 32));
    QVERIFY(icon.hasAlphaChannel());
    QCOMPARE(qAlpha(icon.pixel(0, 31)), 0);
    QCOMPARE(qAlpha(icon.pixel(16, 16)), 255);
    QVERIFY(Colours(icon, icon.rect()).size() <= 256);

    const QImage about = LoadArtwork(QStringLiteral("about.png"));
    QCOMPARE(about.size(), QSize(173, 130));
    QVERIFY(!about.hasAlphaChannel());
    QVERIFY(Colours(about, about.rect()).size() > 256); // true colour, not a palette picture
    // 24-bit as stored: 8 bits per channel, colour type 2 (RGB) in the PNG header.
    QFile file(QStringLiteral(":/velmoran/about.png"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(26);
    QCOMPARE(header.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(int(header[24]), 8);
    QCOMPARE(int(header[25]), 2);
}

QTEST_MAIN(TestRxArtwork)
#include "tst_rxartwork.moc"
