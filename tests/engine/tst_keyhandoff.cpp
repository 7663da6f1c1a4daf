// A table key handed to a started program through an inherited pipe: what the program reads back,
// and every descriptor that is no finished handoff refused, so the program asks for the password.

#include "EngineTestSupport.h"

#include "engine/KeyHandoff.h"

#include <QTemporaryFile>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace vm::engine;

namespace {

// The key text that is handed over; the tests only compare it byte for byte.
const std::string kKey =
    "x'00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff564d01031c000000000000000000000000'";

// fcntl with F_GETFD returns -1 for a descriptor number that is not open.
bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

// A descriptor for TakeHandedKey and whatever must stay alive beside it.
struct Offered {
    int Fd = -1;
    // Holds objects that must stay open while the descriptor is offered, such as the write end of
    // a pipe.
    std::vector<FileDescriptor> Keep;
};

} // namespace

// Registered so that a factory function can be a QTest data column.
Q_DECLARE_METATYPE(std::function<Offered()>)

class TestKeyHandoff : public QObject {
    Q_OBJECT

private slots:
    void handedKeyIsReadOnce() {
        FileDescriptor pipe = PipeHoldingKey(SecretBuffer(kKey));
        QVERIFY(pipe.Valid());
        // FD_CLOEXEC is clear, so a started program inherits the pipe.
        QCOMPARE(::fcntl(pipe.Get(), F_GETFD) & FD_CLOEXEC, 0); // inherited by the program
        // Release gives up ownership of the number. TakeHandedKey closes it after reading, and
        // IsOpen checks that below.
        const int fd = pipe.Release();
        const std::optional<SecretBuffer> key = TakeHandedKey(fd);
        QVERIFY(key);
        QCOMPARE(key->View(), std::string_view(kKey));
        QVERIFY(!IsOpen(fd));
    }

    void anythingElseIsRefused_data() {
        QTest::addColumn<std::function<Offered()>>("offer");
        // Whether TakeHandedKey must have closed the descriptor when it refused it.
        QTest::addColumn<bool>("closedAfter");
        QTest::newRow("a closed descriptor") << std::function<Offered()>([] {
            int ends[2];
            (void)!::pipe(ends);
            ::close(ends[0]);
            ::close(ends[1]);
            // Both ends are already closed, so the number offered is not open.
            return Offered{ends[0], {}};
        }) << true;
        QTest::newRow("standard input") << std::function<Offered()>([] {
            return Offered{STDIN_FILENO, {}};
        }) << false;
        QTest::newRow("a negative number") << std::function<Offered()>([] {
            return Offered{-1, {}};
        }) << true;
        QTest::newRow("a file, left open") << std::function<Offered()>([] {
            // Static so that the file outlives the lambda. A regular file is refused and left
            // open, and the test closes it.
            static QTemporaryFile file;
            (void)file.open();
            file.write(kKey.c_str());
            file.flush();
            const int fd = ::open(file.fileName().toLocal8Bit().constData(), O_RDONLY);
            return Offered{fd, {}};
        }) << false;
        QTest::newRow("an empty pipe") << std::function<Offered()>([] {
            int ends[2];
            (void)!::pipe(ends);
            ::close(ends[1]);
            return Offered{ends[0], {}};
        }) << true;
        QTest::newRow("a pipe still being written") << std::function<Offered()>([] {
            int ends[2];
            (void)!::pipe(ends);
            (void)!::write(ends[1], kKey.data(), kKey.size());
            Offered offered{ends[0], {}};
            // The write end stays open in Keep, so the reader never sees the end of the pipe.
            offered.Keep.emplace_back(ends[1]);
            return offered;
        }) << true;
        QTest::newRow("more than a key") << std::function<Offered()>([] {
            int ends[2];
            (void)!::pipe(ends);
            // The pipe holds 4000 bytes, more than a key, with the writer closed.
            const std::string big(4000, 'k');
            (void)!::write(ends[1], big.data(), big.size());
            ::close(ends[1]);
            return Offered{ends[0], {}};
        }) << true;
    }
    void anythingElseIsRefused() {
        QFETCH(std::function<Offered()>, offer);
        QFETCH(bool, closedAfter);
        const Offered offered = offer();
        QVERIFY(!TakeHandedKey(offered.Fd));
        // Standard input is never touched, whatever it is connected to under the test runner.
        if (offered.Fd > STDERR_FILENO)
            QCOMPARE(IsOpen(offered.Fd), !closedAfter);
        // Closes descriptors that the refused handoff left open, but not standard input.
        if (!closedAfter && offered.Fd > STDERR_FILENO)
            ::close(offered.Fd);
    }
};

QTEST_GUILESS_MAIN(TestKeyHandoff)
#include "tst_keyhandoff.moc"
