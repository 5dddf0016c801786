// The real port over a pseudo-terminal: opening, the read behaviour, writes,
// clearing, and the error texts with the system's error number.
#include "PtyPair.h"
#include "common/Errors.h"
#include "serial/ComPort.h"

#include <QElapsedTimer>
#include <QTest>

using namespace vantrel;

class ComPortTest : public QObject {
    Q_OBJECT

    // Generous: a wait ends as soon as the line has the bytes, and a read
    // that takes this long hangs.
    static constexpr int HangMs = 30000;

    // The ComPort is owned by parent, so the QObject owner deletes it at the end of the test; only
    // the Port setting differs from the defaults.
    static ComPort* portOn(const QString& path, QObject* parent)
    {
        auto* port = new ComPort(parent);
        PortSettings settings;
        settings.Port = path;
        port->setSettings(settings);
        return port;
    }

private slots:
    void portNamesMapToDevices_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("device");
        // In these rows COMn maps to /dev/ttyS with n - 1, whatever the case, a bare name gets
        // /dev/ in front, and a path is kept as it is.
        QTest::newRow("COM2") << "COM2" << "/dev/ttyS1";
        QTest::newRow("com1") << "com1" << "/dev/ttyS0";
        QTest::newRow("bare") << "ttyUSB0" << "/dev/ttyUSB0";
        QTest::newRow("path") << "/tmp/link" << "/tmp/link";
    }
    void portNamesMapToDevices()
    {
        QFETCH(QString, name);
        QFETCH(QString, device);
        QCOMPARE(ComPort::devicePath(name), device);
    }

    void openingAMissingDeviceFailsWithItsErrorNumber()
    {
        QObject owner;
        ComPort* port = portOn("/dev/vantrel-no-such-port", &owner);
        try {
            port->open();
            QFAIL("opening a missing device must fail");
        } catch (const PortError& error) {
            // The text carries errno 2, the system's number for a missing file, in the message
            // form expected here.
            QCOMPARE(QString(error.what()), QString("Unable to open com port (win error code: 2)"));
        }
        QVERIFY(!port->isOpen());
    }

    void readBehaviourOverAPseudoTerminal()
    {
        PtyPair pty;
        QVERIFY(pty.valid());
        QObject owner;
        ComPort* port = portOn(pty.slavePath(), &owner);
        port->open();
        port->open(); // opening an open port does nothing
        QVERIFY(port->isOpen());

        std::uint8_t buffer[256];
        QElapsedTimer timer;
        timer.start();
        // With nothing on the line the read waits, at least 15 ms here but well short of HangMs,
        // and then returns 0.
        QCOMPARE(port->read(buffer, 256), 0);
        QVERIFY(timer.elapsed() >= 15); // it waited for the line
        QVERIFY(timer.elapsed() < HangMs);

        QByteArray bytes(300, '\0');
        // With i % 251 the byte values restart at 251, so byte 255 holds 4 and byte 256 holds 5,
        // which the checks below expect.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i % 251);
        pty.send(bytes);
        QTRY_COMPARE_WITH_TIMEOUT(port->bytesWaiting(), qint64(300), HangMs);
        // One read returns at most 256 bytes; the second takes the remaining 44.
        QCOMPARE(port->read(buffer, 256), 256);
        QCOMPARE(int(buffer[255]), 255 % 251);
        QCOMPARE(port->read(buffer, 256), 44);
        QCOMPARE(int(buffer[0]), 256 % 251);

        const std::uint8_t command = 0x53;
        QCOMPARE(port->write(&command, 1), 1);
        QCOMPARE(pty.receive(), QByteArray("S"));
        // A count of 0 means the written byte has left the port's output queue.
        QCOMPARE(port->outputCount(), 0);

        pty.send("stale");
        QTRY_COMPARE_WITH_TIMEOUT(port->bytesWaiting(), qint64(5), HangMs);
        // Clearing both directions discards the five stale bytes, so the next read finds none and
        // returns 0.
        port->clear(true, true);
        QCOMPARE(port->read(buffer, 256), 0);

        port->close();
        port->close(); // closing a closed port does nothing
        QVERIFY(!port->isOpen());
    }

    void aVanishedDeviceFailsTheRead()
    {
        // The unique_ptr lets the pty be destroyed while the port still has the slave side open,
        // which makes its reads fail.
        auto pty = std::make_unique<PtyPair>();
        QObject owner;
        ComPort* port = portOn(pty->slavePath(), &owner);
        port->open();
        pty.reset();
        std::uint8_t buffer[256];
        try {
            // Up to five reads are allowed before one must throw.
            for (int i = 0; i < 5; ++i)
                port->read(buffer, 256);
            QFAIL("reading from a vanished device must fail");
        } catch (const PortError& error) {
            QVERIFY2(QString(error.what()).startsWith("ReadFile function failed (win error code: "), error.what());
        }
    }
};

QTEST_GUILESS_MAIN(ComPortTest)
#include "tst_comport.moc"
