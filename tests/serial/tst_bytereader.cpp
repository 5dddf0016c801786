// The receive ring and Empfang: order, chunking, wrap, empty reads and the
// overflow of the ring, over a scripted link in virtual time.
#include "ScriptedLink.h"
#include "serial/LoggerLine.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

class ByteReaderTest : public QObject {
    Q_OBJECT

private slots:
    // Three scripted bytes are taken one per Empfang; the fourth call has to read the port again,
    // finds nothing, and costs 20 ms of virtual time.
    void deliversInOrderAndReadsThePortOnlyWhenEmpty()
    {
        VirtualClock clock;
        ScriptedLink link(clock);
        link.open();
        link.send(QByteArray("\x07\x00\x09", 3));
        // Virtual time moves on so the scripted bytes have arrived before the first read.
        clock.advanceMs(5);
        VirtualContext context(clock);
        ReceiveRing ring;
        LoggerLine line(link, ring, context);

        const int expected[] = {7, 0, 9};
        for (int value : expected) {
            line.Empfang();
            QCOMPARE(int(line.rxByte()), value);
            QVERIFY(!line.rxEmpty()); // a byte 0 is not an empty read
            // A single port read filled the ring with all three bytes, so the later calls are
            // served from the ring alone.
            QCOMPARE(link.reads(), 1);
        }
        const qint64 before = clock.nowMs();
        line.Empfang();
        QCOMPARE(link.reads(), 2);
        QVERIFY(line.rxEmpty());
        QCOMPARE(int(line.rxByte()), 0);
        QCOMPARE(clock.nowMs() - before, qint64(20));
    }

    void readsInChunksOf256()
    {
        VirtualClock clock;
        ScriptedLink link(clock);
        link.open();
        link.send(QByteArray(300, 'x'));
        clock.advanceMs(1000);
        ReceiveRing ring;

        // The 300 waiting bytes take two calls: the first stores at most 256 and moves
        // RxWriteIndex to 256, the second stores the other 44, and a third finds nothing.
        QCOMPARE(ComPort1RxChar(ring, link), ChunkOutcome::Stored);
        QCOMPARE(ring.RxWriteIndex, 256);
        QCOMPARE(ComPort1RxChar(ring, link), ChunkOutcome::Stored);
        QCOMPARE(ring.RxWriteIndex, 300);
        QCOMPARE(ComPort1RxChar(ring, link), ChunkOutcome::Nothing);
    }

    void indicesWrapAfter65535()
    {
        VirtualClock clock;
        ScriptedLink link(clock);
        link.open();
        link.send("ab");
        clock.advanceMs(5);
        VirtualContext context(clock);
        ReceiveRing ring;
        // Both indices start at the ring's last slot: the first byte goes into RxRing[65535], and
        // the read index then wraps to 0, where the second byte is stored.
        ring.RxReadIndex = ring.RxWriteIndex = 65535;
        LoggerLine line(link, ring, context);

        line.Empfang();
        QCOMPARE(line.rxByte(), std::uint8_t('a'));
        QCOMPARE(ring.RxRing[65535], std::uint8_t('a'));
        QCOMPARE(ring.RxReadIndex, 0);
        line.Empfang();
        QCOMPARE(line.rxByte(), std::uint8_t('b'));
        QCOMPARE(ring.RxRing[0], std::uint8_t('b'));
    }

    void overflowDropsTheChunkRestAndEmptiesTheRing()
    {
        VirtualClock clock;
        ScriptedLink link(clock);
        link.open();
        QByteArray chunk(256, '\0');
        for (int i = 0; i < chunk.size(); ++i)
            chunk[i] = char(i);
        link.send(chunk).send("z", 50);
        clock.advanceMs(100); // the whole chunk has arrived, "z" not yet
        VirtualContext context(clock);
        ReceiveRing ring;
        ring.RxReadIndex = 0;
        // 65400 unread bytes leave room for 136 more: chunk bytes 0 to 135 fill slots 65400 to
        // 65535, so byte 135 lands in the last slot and the remaining 120 are dropped.
        ring.RxWriteIndex = 65400; // 65400 unread bytes

        QCOMPARE(ComPort1RxChar(ring, link), ChunkOutcome::Overflow);
        QCOMPARE(ring.RxRing[65535], std::uint8_t(135)); // 136 stored, the rest dropped
        // After the overflow the ring counts as empty, though neither index was reset to 0.
        QVERIFY(ring.isEmpty());

        // Reception goes on from the current positions.
        LoggerLine line(link, ring, context);
        // The next Empfang reads the port again and gets the later "z".
        line.Empfang();
        QVERIFY(!line.rxEmpty());
        QCOMPARE(line.rxByte(), std::uint8_t('z'));
    }
};

QTEST_GUILESS_MAIN(ByteReaderTest)
#include "tst_bytereader.moc"
