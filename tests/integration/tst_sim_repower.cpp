// The simulated logger switches itself off and on again when its announcement
// went unanswered on a port that stays open, as a pilot would: a read of the
// configuration after a lost announcement finds it.
#include "common/OperationContext.h"
#include "config/Handshake.h"
#include "serial/ComPort.h"
#include "serial/LoggerLine.h"
#include "serial/ReceiveRing.h"
#include "sim/PtyLoggerHost.h"

#include <QTest>

using namespace vantrel;

class SimRepowerTest : public QObject {
    Q_OBJECT

private slots:
    void readAfterAnUnansweredAnnouncement()
    {
        const sim::ConfigBlock block = {0x01, 0x40, 49, 0x01, 0x2C, 0x02, 0x80, 7, 42, 0x00, 0x11};
        sim::HostOptions options;
        options.device.config = block;
        options.device.flight = sim::generateFlight(3, 300);
        options.switchOnDelayMs = 100;
        options.repowerAfterMs = 1000;
        options.unthrottled = true;
        sim::PtyLoggerHost logger(options);
        logger.start();

        // The port opens (the setup pointed back at the logger), the logger
        // announces itself and nobody reads it.
        ComPort port;
        PortSettings settings;
        settings.Port = logger.devicePath();
        port.setSettings(settings);
        port.open();
        QTRY_VERIFY_WITH_TIMEOUT(logger.isSwitchedOn(), 30000);
        QTest::qWait(300);

        ReceiveRing ring;
        PlainOperationContext context;
        LoggerLine line(port, ring, context);
        ConfigState state;
        ProgressFlags flags;
        QCOMPARE(readConfiguration(line, state, flags), HandshakeOutcome::ConfigurationRead);
        QCOMPARE(logger.switchOnCount(), 2);
        const auto read = state.block.bytes();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(read.data()), 11).toHex(' '),
                 QByteArray(reinterpret_cast<const char*>(block.data()), 11).toHex(' '));

        // Acknowledged: it stays on, ready for the tool's next step.
        QTRY_COMPARE_WITH_TIMEOUT(logger.receivedBytes(), QByteArray(31, '\x0f'), 30000);
        QTest::qWait(options.repowerAfterMs + 500);
        QCOMPARE(logger.switchOnCount(), 2);
        QVERIFY(logger.isSwitchedOn());
        port.close();
        logger.stop();
    }
};

QTEST_GUILESS_MAIN(SimRepowerTest)
#include "tst_sim_repower.moc"
