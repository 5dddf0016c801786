// The simulated logger on a real pseudo-terminal, driven with plain POSIX I/O.
#include "sim/PtyLoggerHost.h"

#include <QDeadlineTimer>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace vantrel::sim;

namespace {

// The terminal is opened without becoming the controlling terminal. It is made raw only when the
// open succeeds, so echo and line editing cannot alter bytes such as 0x0F. On failure the function
// returns -1.
int openRaw(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        termios settings{};
        ::tcgetattr(fd, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(fd, TCSANOW, &settings);
    }
    return fd;
}

// Reads until the line has been quiet for quietMs after the first byte, or 5 s have passed.
QByteArray readUntilQuiet(int fd, int quietMs = 300)
{
    QByteArray bytes;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        pollfd ready{fd, POLLIN, 0};
        // Until the first byte arrives, poll waits for whatever is left of the 5 s. After that
        // each wait is only quietMs, so a 300 ms pause ends the read. A poll timeout or error
        // stops the loop.
        const int timeout = bytes.isEmpty() ? int(deadline.remainingTime()) : quietMs;
        if (::poll(&ready, 1, timeout) <= 0)
            break;
        char buffer[4096];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // End of file (0) or a read error (-1) also ends the loop, keeping whatever bytes have
        // arrived so far.
        if (count <= 0)
            break;
        bytes.append(buffer, count);
    }
    return bytes;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    // There is a single write call, and a short write counts as failure rather than being retried.
    return ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

} // namespace

class TestSimPtyHost : public QObject {
    Q_OBJECT

private slots:
    void switchesOnAndSendsTheFlight();
};

void TestSimPtyHost::switchesOnAndSendsTheFlight()
{
    // Records 16-bit ADC, ADC 1, RC 1 and GPS: 2 + 1 + 1 + 1 + 6 = 11 bytes a record.
    const ConfigBlock config = {0x05, 0x41, 49, 0, 40, 0, 0x80, 0, 9, 0, 7};
    HostOptions options;
    options.device.config = config;
    options.device.memoryUnits = 2;
    options.device.idByte = 5;
    options.device.flight = generateFlight(11, 40);
    options.switchOnDelayMs = 50;
    options.unthrottled = true;
    const QList<FlightSample> flight = options.device.flight.samples;
    PtyLoggerHost host(options);
    host.start();

    const int fd = openRaw(host.devicePath());
    QVERIFY2(fd >= 0, qPrintable(host.devicePath()));
    // Opening the device switches the logger on. After the first open switchOnCount must be 1.
    const QByteArray answer = readUntilQuiet(fd);
    QCOMPARE(host.switchOnCount(), 1);
    QVERIFY(answer.size() > 14);
    // The answer must end with 'U', the two bytes 05 0c, the 11 config bytes and then 0x02.
    const QByteArray tail = QByteArray::fromHex("050c") + QByteArray(reinterpret_cast<const char *>(config.data()), 11) + '\x02';
    QVERIFY2(answer.endsWith('U' + tail), answer.toHex().constData());

    QVERIFY(writeAll(fd, QByteArray(31, 0x0F) + "S"));
    const QByteArray dump = readUntilQuiet(fd);
    // The dump opens with a run of 'U' before the first 0x01. start > 0 demands at least one 'U',
    // and the records begin 23 bytes after the 0x01.
    const qsizetype start = dump.indexOf('\x01');
    QVERIFY(start > 0);
    QCOMPARE(dump.left(start), QByteArray(start, 'U'));
    QCOMPARE(dump.mid(start + 1, 6).toHex(), QByteArray("00" "0541" "31" "01b8"));  // budget 40 x 11 = 440
    const QByteArray records = dump.mid(start + 24);
    QCOMPARE(records.size(), 40 * 11);

    const std::optional<Dump> sent = host.sentDump();
    QVERIFY(sent);
    QCOMPARE(sent->records.size(), 40);
    const auto byteAt = [&records](qsizetype at) { return int(quint8(records[at])); };
    const auto wordAt = [&](qsizetype at) { return byteAt(at) * 256 + byteAt(at + 1); };
    for (qsizetype i = 0; i < 40; ++i) {
        const qsizetype at = i * 11;
        const FlightSample &recorded = flight[i];
        const FlightSample &reported = sent->records[i];
        const int adc1 = (byteAt(at + 2) >> 2 & 3) * 256 + byteAt(at + 3);
        QCOMPARE(byteAt(at + 2) & ~0x0C, 0);
        QCOMPARE(wordAt(at), int(recorded.adc16));
        QCOMPARE(adc1, int(recorded.adc[1]));
        QCOMPARE(byteAt(at + 4), int(recorded.rc[0]));
        QCOMPARE(wordAt(at + 5), int(recorded.gpsLatMinutes));
        QCOMPARE(wordAt(at + 7), int(recorded.gpsLonMinutes));
        QCOMPARE(wordAt(at + 9), int(recorded.gpsWord3));
        // expected copies only the recorded channels. The strings therefore match only if every
        // channel that was not recorded stays at its default.
        FlightSample expected;
        expected.adc16 = recorded.adc16;
        expected.adc[1] = recorded.adc[1];
        expected.rc[0] = recorded.rc[0];
        expected.gpsLatMinutes = recorded.gpsLatMinutes;
        expected.gpsLonMinutes = recorded.gpsLonMinutes;
        expected.gpsWord3 = recorded.gpsWord3;
        QCOMPARE(reported.toString(), expected.toString());
    }
    QCOMPARE(host.receivedBytes(), QByteArray(31, 0x0F) + "S");

    // Closing the device switches the logger off; the next open switches it on again.
    ::close(fd);
    // After the close, switch-off is polled for up to 30 s. Reopening must give the same answer
    // and raise switchOnCount to 2.
    QTRY_VERIFY_WITH_TIMEOUT(!host.isSwitchedOn(), 30000);
    const int again = openRaw(host.devicePath());
    QVERIFY(again >= 0);
    QVERIFY(readUntilQuiet(again).endsWith('U' + tail));
    QCOMPARE(host.switchOnCount(), 2);
    ::close(again);
    host.stop();
}

QTEST_GUILESS_MAIN(TestSimPtyHost)
#include "tst_sim_pty_host.moc"
