// Code page 1252 to UTF-8, checked byte by byte against the C library's own 1252 converter.

#include "import/CodePage1252.h"

#include <QtTest>

#include <iconv.h>

using vm::import::Cp1252CodePoint;
using vm::import::Cp1252ToUtf8;
using vm::import::kUndefinedCp1252;

namespace {

// iconv's view of one byte: its UTF-8 form, or an empty string where 1252 defines no character.
std::string IconvUtf8(unsigned char byte) {
    iconv_t cd = iconv_open("UTF-8", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1))
        qFatal("iconv has no CP1252");
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1))
        return {};
    return std::string(out, sizeof out - outLeft);
}

} // namespace

class TestCodePage1252 : public QObject {
    Q_OBJECT

private slots:
    void everyByteMatchesTheSystemConverter() {
        int undefined = 0;
        for (int byte = 0; byte < 256; ++byte) {
            const std::string expected = IconvUtf8(static_cast<unsigned char>(byte));
            const std::string got = Cp1252ToUtf8(std::string(1, static_cast<char>(byte)));
            if (expected.empty()) {
                ++undefined;
                QCOMPARE(Cp1252CodePoint(static_cast<unsigned char>(byte)), kUndefinedCp1252);
                QCOMPARE(QString::fromStdString(got), QString(QChar(0xFFFD)));
            } else {
                QVERIFY2(got == expected, qPrintable(QString("byte 0x%1").arg(byte, 2, 16, QChar('0'))));
            }
        }
        // 0x81, 0x8D, 0x8F, 0x90 and 0x9D
        QCOMPARE(undefined, 5);
    }

    void convertsMixedText() {
        static constexpr char bytes[] = "Gr\xFC\xDF"
                                        "e \x80 \x93quoted\x94 \x8Cuvre\x00tail";
        const std::string expected = std::string("Grüße € “quoted” Œuvre") + '\0' + "tail";
        QCOMPARE(QByteArray::fromStdString(Cp1252ToUtf8(std::string_view(bytes, sizeof bytes - 1))),
                 QByteArray::fromStdString(expected));
    }
};

QTEST_GUILESS_MAIN(TestCodePage1252)
#include "tst_codepage1252.moc"
