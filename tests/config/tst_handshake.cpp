// The configuration handshake and the write on the wire, in virtual time.
#include "LoggerBytes.h"
#include "ScriptedLink.h"
#include "common/Errors.h"
#include "config/Handshake.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// A configuration reply that differs between tests only in its memory argument. Per the checks
// below, 2 gives 64 KB and 3 gives 96 KB.
QByteArray block12(int memory)
{
    return configReply(0x03, 0x81, 49, 300, 0x01, 0x80, 5, 42, 7, memory);
}

// The members are built in the order they are declared. The clock comes first because the link and
// the context use it, and the line needs the link, the ring and the context.
struct Session {
    VirtualClock clock;
    ScriptedLink link{clock};
    VirtualContext context{clock};
    ReceiveRing ring;
    LoggerLine line{link, ring, context};
    ConfigState state;
    ProgressFlags flags;

    // The link is opened before any test sends bytes or runs the handshake.
    Session() { link.open(); }
    HandshakeOutcome run() { return readConfiguration(line, state, flags); }
};

// The moment the detection's round `round` (1-based) starts reading, after
// the drain's one empty read.
qint64 roundStartMs(int round) { return 20 + (round - 1) * 220; }

} // namespace

class HandshakeTest : public QObject {
    Q_OBJECT

private slots:
    void readsTheBlockAndAcknowledges()
    {
        Session s;
        // Round 3 starts at 20 + 2 x 220 = 460 ms, and the answer arrives 2 ms later.
        s.link.sendAt(roundStartMs(3) + 2, configAnswer(7, block12(2)));
        QCOMPARE(s.run(), HandshakeOutcome::ConfigurationRead);

        // Without a previous write, the handshake first clears the port's input and output.
        QCOMPARE(s.link.operations().first(), QString("clear in out"));
        // The acknowledgement consists of 31 bytes of 0x0f.
        QCOMPARE(s.link.written(), QByteArray(31, '\x0f'));
        QCOMPARE(s.context.messages().first(), QString("switch on the logger now "));
        // One '<' is added to the message for each detection round, three by the time the answer
        // arrives.
        QCOMPARE(s.context.messages().last(), QString("switch on the logger now <<<"));
        QCOMPARE(configurationReceivedText(s.state),
                 QString("configuration received : 7 3 129 49 1 44 1 128 5 42 0 7 2 "));
        QCOMPARE(int(s.state.block.RateCode), 49);
        QCOMPARE(s.state.block.DataCount(), 300);
        QCOMPARE(s.state.block.FlightNumber(), 7);
        QCOMPARE(int(s.state.block.SerialNumber), 42);
        QCOMPARE(s.state.EepromKBytes, 64);
        QVERIFY(!s.flags.NoLoggerFound);
        QVERIFY(!s.flags.AfterWrite);
    }

    void detectionCountsRound40AndGivesUpAfter41_data()
    {
        QTest::addColumn<int>("round");
        QTest::addColumn<bool>("found");
        QTest::newRow("round 1") << 1 << true;
        QTest::newRow("round 40") << 40 << true;
        QTest::newRow("round 41") << 41 << false;
        QTest::newRow("never") << 60 << false;
    }
    void detectionCountsRound40AndGivesUpAfter41()
    {
        QFETCH(int, round);
        QFETCH(bool, found);
        Session s;
        // Round 40 starts at 20 + 39 x 220 = 8600 ms. An answer in round 41 (8820 ms) comes after
        // the detection has given up.
        s.link.sendAt(roundStartMs(round) + 5, configAnswer(1, block12(0)));
        QCOMPARE(s.run(), found ? HandshakeOutcome::ConfigurationRead : HandshakeOutcome::NoLogger);
        QCOMPARE(s.flags.NoLoggerFound, !found);
        if (!found) {
            const QStringList messages = s.context.messages();
            QCOMPARE(messages.last(), QString(NoLoggerText));
            // The last status text before the no-logger message shows all 41 round marks.
            QCOMPARE(messages[messages.size() - 2], "switch on the logger now " + QString(41, '<'));
            QVERIFY(s.link.written().isEmpty());
        }
    }

    void replyCounts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("eepromKBytes");
        QTest::addColumn<bool>("rangeError");
        QTest::newRow("0: empty block, memory kept") << 0 << 32 << false;
        QTest::newRow("11: memory kept") << 11 << 32 << false;
        QTest::newRow("12: memory from byte 12") << 12 << 96 << false;
        QTest::newRow("30: read in full") << 30 << 96 << false;
        QTest::newRow("31: range error") << 31 << 32 << true;
    }
    void replyCounts()
    {
        QFETCH(int, count);
        QFETCH(int, eepromKBytes);
        QFETCH(bool, rangeError);
        // The reply is cut to count bytes, and bytes from index 30 on come from the 0x09 padding.
        QByteArray reply = (block12(3) + QByteArray(20, '\x09')).left(count);
        Session s;
        s.state.block.RecFlagsA = 0x55; // something for an empty reply to overwrite
        // The answer arrives at the start of round 2 and is followed by a stray 0x77.
        s.link.sendAt(roundStartMs(2), configAnswer(9, reply).append("\x77"));
        if (rangeError) {
            // A 31st byte makes the reply too long, and the handshake throws before it takes the
            // block or sends the acknowledgement.
            QVERIFY_THROWS_EXCEPTION(RangeCheckError, s.run());
            QCOMPARE(int(s.state.reply.bytes[30]), 9);
            QCOMPARE(int(s.state.block.RecFlagsA), 0x55); // nothing taken
            QVERIFY(s.link.written().isEmpty());          // nothing acknowledged
            QVERIFY(!s.flags.NoLoggerFound);
            // The last byte read was the 31st, a 0x09 from the padding.
            QCOMPARE(s.ring.RxByte, std::uint8_t(9)); // the 31st byte was read
        } else {
            QCOMPARE(s.run(), HandshakeOutcome::ConfigurationRead);
            QCOMPARE(s.link.written(), QByteArray(31, '\x0f'));
            // An empty reply still replaces the preset 0x55 with 0.
            QCOMPARE(int(s.state.block.RecFlagsA), count == 0 ? 0 : 3);
            QCOMPARE(int(s.state.reply.count), count);
        }
        QCOMPARE(s.state.EepromKBytes, eepromKBytes);
    }

    void emptyReadAfterTheSyncRunGivesIdAndCountZero()
    {
        Session s;
        s.state.block.SerialNumber = 1;
        // A run of U bytes is followed by nothing, so the read after it finds no id and no block.
        s.link.sendAt(roundStartMs(1), "xUUU");
        QCOMPARE(s.run(), HandshakeOutcome::ConfigurationRead);
        QCOMPARE(int(s.state.ConfigIdByte), 0);
        QCOMPARE(int(s.state.reply.count), 0);
        // The serial number set before the run is overwritten with 0.
        QCOMPARE(int(s.state.block.SerialNumber), 0);
        QCOMPARE(configurationReceivedText(s.state), QString("configuration received : 0 "));
    }

    void afterAWriteItGoesStraightToTheDetection()
    {
        Session s;
        s.flags.AfterWrite = true;
        s.context.showStatus(StatusPanel::Message, "earlier text");
        // Sent before the run starts; after a write these bytes are not cleared.
        s.link.sendAt(0, "stale bytes stay");
        s.link.sendAt(500, configAnswer(1, block12(0)));
        QCOMPARE(s.run(), HandshakeOutcome::ConfigurationRead);
        QVERIFY(!s.link.operations().contains("clear in out"));
        // The round mark is added to the text already on the panel, not to the switch-on prompt.
        QCOMPARE(s.context.messages()[1], QString("earlier text<"));
        QVERIFY(!s.flags.AfterWrite);
    }

    // Waits that the logger alone could keep going end like a missing logger.
    void unboundedWaitsEndAsNoLogger_data()
    {
        // Each stream lasts 60000 bytes, so the logger alone could keep any of these waits going.
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<qint64>("startMs");
        QTest::newRow("chatter during the drain") << QByteArray(60000, 'x') << qint64(0);
        QTest::newRow("no U ever") << QByteArray(60000, 'x') << roundStartMs(2);
        QTest::newRow("a U run without end") << QByteArray(60000, 'U') << roundStartMs(2);
    }
    void unboundedWaitsEndAsNoLogger()
    {
        QFETCH(QByteArray, stream);
        QFETCH(qint64, startMs);
        Session s;
        s.link.sendAt(startMs, stream);
        QCOMPARE(s.run(), HandshakeOutcome::NoLogger);
        QVERIFY(s.flags.NoLoggerFound);
        QCOMPARE(s.context.statusText(StatusPanel::Message), QString(NoLoggerText));
        // The run must end before 12 s past the start of round 41, which is 12000 + 8820 = 20820
        // ms of virtual time.
        QVERIFY(s.clock.nowMs() < 12 * 1000 + roundStartMs(41));
        QVERIFY(s.link.written().isEmpty());
    }

    void writeSendsTenSingleBytesAfterClearing()
    {
        Session s;
        LoggerConfig block;
        block.RecFlagsA = 0x41;
        block.RateCode = 249;
        block.DataCountHigh = 9; // the caller builds it as 0; whatever stands is sent
        block.SerialNumber = 255;
        block.FlightNumberLow = 99; // never sent
        sendConfiguration(s.line, block);
        QCOMPARE(s.link.operations().first(), QString("clear in out"));
        // One clear operation followed by ten single-byte writes.
        QCOMPARE(s.link.operations().size(), 11);
        // The bytes are the letter c followed by nine block bytes in a fixed order; the unsent
        // flight number does not appear among them.
        QCOMPARE(s.link.written(), QByteArray("c\x41\x00\xf9\x09\x00\x00\x00\x00\xff", 10));
    }

    void writeGivesUpOnAStuckOutputQueue()
    {
        Session s;
        s.link.setOutputStuck(true);
        QVERIFY_THROWS_EXCEPTION(VantrelError, sendConfiguration(s.line, LoggerConfig{}));
        // The write gives up only after at least HandshakeWaitBoundMs of virtual time has passed.
        QVERIFY(s.clock.nowMs() >= HandshakeWaitBoundMs);
    }
};

QTEST_GUILESS_MAIN(HandshakeTest)
#include "tst_handshake.moc"
