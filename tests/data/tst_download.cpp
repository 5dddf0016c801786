// The flight download over a scripted link in virtual time: the record layout
// of each header, the byte budget, the three end conditions and the start.
#include "LoggerBytes.h"
#include "ScriptedLink.h"
#include "data/Download.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The length is passed explicitly because the bytes contain zeros, where a plain C string would
// end.
const QByteArray gpsReference("N\x04\x08?W\x00\x01\x01\x80\x00\x00\x00", 12);

// Counts the download's callbacks: one per header read and one per stored record.
struct CountingObserver : DownloadObserver {
    int prepared = 0;
    int stored = 0;
    void headerRead(const DataHeader&, std::int32_t) override { ++prepared; }
    void recordStored(const FlightData&, std::int32_t) override { ++stored; }
};

struct Download {
    // Members are built in declaration order. The clock comes first because link and context use
    // it, and line needs link, ring and context already built.
    VirtualClock clock;
    ScriptedLink link{clock};
    VirtualContext context{clock};
    ReceiveRing ring;
    LoggerLine line{link, ring, context};
    FlightData flight;
    // The range starts at 5 to 5 so that a test can tell whether the download reset it.
    ExportRange range{5, 5};
    CountingObserver observer;

    Download() { link.open(); }
    // The logger answers "S" with sync, start byte, header, GPS and records.
    void loggerSends(const QByteArray& head, const QByteArray& records)
    {
        link.onWrite(DataCommand, "UUU\x01" + head + gpsReference + records);
    }
    // run uses 32 kByte by default. That memory size sets the record limit when the header budget
    // is 0.
    bool run(int eepromKBytes = 32) { return Datenlesen(line, flight, range, eepromKBytes, observer); }
    QByteArray record(int r) const
    {
        // Copies the stored bytes of record r so they can be compared directly with at().
        const auto& bytes = flight.store.records[std::size_t(r)].bytes;
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    }
};

// Builds a record of FlightRecord::Size zero bytes with the listed positions set, the form in
// which the download stores each record.
QByteArray at(std::initializer_list<std::pair<int, int>> bytes)
{
    QByteArray record(FlightRecord::Size, '\0');
    for (auto [position, value] : bytes)
        record[position] = char(value);
    return record;
}

} // namespace

class DownloadTest : public QObject {
    Q_OBJECT

private slots:
    void recordLayoutFollowsTheHeader_data()
    {
        QTest::addColumn<int>("flagsA");
        QTest::addColumn<int>("flagsB");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QByteArray>("stored");
        // With only ADC 1 recorded, the high-bit byte 0xFF is masked to 0x0C, keeping just that
        // channel's two bits. Its low byte lands at position 4.
        QTest::newRow("ADC 1 without ADC 0") << 0x04 << 0 << QByteArray("\xff\x42")
                                             << at({{2, 0x0C}, {4, 0x42}});
        // ADC4 has no high bits, so its single wire byte goes straight to position 7.
        QTest::newRow("ADC4 alone: no high bits") << 0x20 << 0 << QByteArray("\x99") << at({{7, 0x99}});
        QTest::newRow("16-bit ADC and speed") << 0x41 << 0 << QByteArray("\x12\x34\x56\x78")
                                              << at({{0, 0x12}, {1, 0x34}, {8, 0x56}, {9, 0x78}});
        // The 0x88 bits of flag byte B read no bytes, so the one wire byte belongs to the 0x01
        // channel at position 12.
        QTest::newRow("frei and Telemetrie read nothing") << 0 << 0x89 << QByteArray("\x21")
                                                          << at({{12, 0x21}});
        QByteArray all;
        for (int i = 1; i <= 23; ++i)
            all.append(char(i));
        QByteArray allStored = all + QByteArray(2, '\0');
        // The 23 wire bytes fill positions 0 to 22. The last two positions stay 0 for the degree
        // carries written after the download.
        QTest::newRow("every channel") << 0xFF << 0xFF << all << allStored;
    }
    void recordLayoutFollowsTheHeader()
    {
        QFETCH(int, flagsA);
        QFETCH(int, flagsB);
        QFETCH(QByteArray, wire);
        QFETCH(QByteArray, stored);
        Download d;
        d.loggerSends(dataHeader(flagsA, flagsB, 1000), wire);
        QVERIFY(d.run());
        // Nothing but the data command reaches the logger.
        QCOMPARE(d.link.written(), QByteArray("S"));
        QCOMPARE(d.record(0), stored);
        QCOMPARE(d.flight.LastRecordIndex, 1); // the record during which it fell silent counts
        QCOMPARE(d.record(1), QByteArray(FlightRecord::Size, '\0'));
    }

    void headerAndGpsReferenceAreKept()
    {
        Download d;
        // A header with rate code 24, followed by eight record bytes. The header and GPS reference
        // must reach flight.header and flight.gps as read.
        d.loggerSends(dataHeader(0x01, 0x40, 1000, 24), QByteArray(8, '\x05'));
        QVERIFY(d.run());
        QCOMPARE(int(d.flight.header.RateCode), 24);
        QCOMPARE(int(d.flight.header.HeaderByte8), 8);
        QCOMPARE(d.flight.header.HeaderWord, 0x0102);
        QCOMPARE(d.flight.gps.LatHemisphere, 'N');
        QCOMPARE(d.flight.gps.LatDegrees, 48u);
        QCOMPARE(d.flight.gps.LonHemisphere, 'W');
        QCOMPARE(d.flight.gps.LonDegrees, 11u);
        QCOMPARE(d.flight.gps.GpsRefValue, 2147483648u);
        // The context shows three messages in order: synchronized, switch off to finish, then the
        // count of records read.
        QCOMPARE(d.context.messages(), QStringList({SynchronizedText, SwitchOffToFinishText,
                                                    "1" + QString(DataSetsReadSuffix)}));
        QCOMPARE(d.observer.prepared, 1);
        // One header callback and two stored records: the full one and the one during which the
        // line fell quiet.
        QCOMPARE(d.observer.stored, 2);
    }

    void endConditions_data()
    {
        QTest::addColumn<int>("budget");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("eepromKBytes");
        QTest::addColumn<int>("lastRecordIndex");
        // 4-byte records (16-bit ADC + speed)
        QTest::newRow("silent after 3 records") << 1000 << 3 << 32 << 3;
        // A budget of 10 bytes covers two whole records and half a third, so the last index is 2,
        // the same as for exactly 12 bytes. Silence after three records gives 3 instead, because
        // the silent record counts.
        QTest::newRow("budget 10 ends mid-way, at -2") << 10 << 5 << 32 << 2;
        QTest::newRow("budget 12: exactly 3") << 12 << 5 << 32 << 2;
        // With budget 0 the memory sets the limit: 32 kByte / 4 bytes = 8192 records, last index
        // 8191.
        QTest::newRow("budget 0 means the whole memory") << 0 << 9000 << 32 << 8191;
        // 2048 kByte would hold 524288 four-byte records, but the store ends at index 65535.
        QTest::newRow("the store's end") << 0 << 70000 << 2048 << 65535;
    }
    void endConditions()
    {
        QFETCH(int, budget);
        QFETCH(int, records);
        QFETCH(int, eepromKBytes);
        QFETCH(int, lastRecordIndex);
        QByteArray stream;
        for (int r = 0; r < records; ++r)
            stream.append(QByteArray(4, char(r % 200 + 1)));
        Download d;
        d.loggerSends(dataHeader(0x41, 0, budget), stream);
        QVERIFY(d.run(eepromKBytes));
        QCOMPARE(d.flight.LastRecordIndex, lastRecordIndex);
        // After a download the export range covers records 0 to LastRecordIndex.
        QCOMPARE(d.range.SelStartRecord, 0);
        QCOMPARE(d.range.SelEndRecord, lastRecordIndex);
        // The connection panel shows the record count, index + 1, while the message shows the
        // index followed by its suffix.
        QCOMPARE(d.context.statusText(StatusPanel::Connection), QString::number(lastRecordIndex + 1));
        QCOMPARE(d.context.statusText(StatusPanel::Message),
                 QString::number(lastRecordIndex) + DataSetsReadSuffix);
    }

    void aGapInsideARecordStoresZeroAndShifts()
    {
        Download d;
        d.loggerSends(dataHeader(0x41, 0, 1000), "\x11\x22");
        d.link.onWrite(DataCommand, "\x33\x44\x55\x66\x77\x88", 30); // a gap a little longer than one read wait
        QVERIFY(d.run());
        // The read that timed out stores 0 at byte 8, and every later byte moves one place on:
        // 0x33 lands in byte 9, and 0x88 opens record 2.
        QCOMPARE(d.record(0), at({{0, 0x11}, {1, 0x22}, {8, 0}, {9, 0x33}}));
        QCOMPARE(d.record(1), at({{0, 0x44}, {1, 0x55}, {8, 0x66}, {9, 0x77}}));
        QCOMPARE(d.record(2), at({{0, 0x88}}));
        QCOMPARE(d.flight.LastRecordIndex, 2);
    }

    void headerWithoutChannels_data()
    {
        QTest::addColumn<bool>("moreBytes");
        QTest::addColumn<int>("lastRecordIndex");
        QTest::newRow("GPS read delivered: the store fills") << true << 65535;
        QTest::newRow("GPS read found nothing: one record") << false << 0;
    }
    void headerWithoutChannels()
    {
        QFETCH(bool, moreBytes);
        QFETCH(int, lastRecordIndex);
        Download d;
        // Without its last byte the GPS reference ends in an empty read.
        d.link.onWrite(DataCommand, "\x01" + dataHeader(0, 0x08, 100) + gpsReference.left(moreBytes ? 12 : 11));
        QVERIFY(d.run());
        QCOMPARE(d.flight.LastRecordIndex, lastRecordIndex);
    }

    void startByteWait_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("started");
        QTest::addColumn<qint64>("byteTimeUs");
        const qint64 linePace = ScriptedLink::ByteTimeUs;
        // Rows that start send these bytes, then the start byte, a header and two records. The
        // others send only these bytes.
        QTest::newRow("after one U") << QByteArray("U") << true << linePace;
        QTest::newRow("after two U") << QByteArray("UU") << true << linePace;
        QTest::newRow("after garbage") << QByteArray("\x07\x99UUU\x00U") << true << linePace;
        QTest::newRow("only U, then silence") << QByteArray("UUUUU") << false << linePace;
        QTest::newRow("nothing at all") << QByteArray() << false << linePace;
        // At the line's pace: 15.6 s of sync bytes; 9 s of chatter.
        QTest::newRow("sync bytes without end") << QByteArray(60000, 'U') << false << linePace;
        QTest::newRow("start byte after 9 s of chatter") << QByteArray(34600, '\x7e') << true << linePace;
        // A "U" every 19 ms: every read of a cycle waits almost as long as it may.
        QTest::newRow("slow sync bytes without end") << QByteArray(700, 'U') << false << qint64(19000);
    }
    void startByteWait()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, started);
        QFETCH(qint64, byteTimeUs);
        Download d;
        // Values that a failed start must leave alone, together with the range of 5 to 5.
        d.flight.LastRecordIndex = 17;
        d.flight.gps.LatHemisphere = 'S';
        if (started)
            d.link.onWrite(DataCommand, before + "\x01" + dataHeader(0x20, 0, 2) + gpsReference + "\x05\x06");
        else if (!before.isEmpty())
            d.link.onWrite(DataCommand, before, 1, byteTimeUs);
        QCOMPARE(d.run(), started);
        if (started) {
            QCOMPARE(d.flight.LastRecordIndex, 1);
        } else {
            QVERIFY(d.clock.nowMs() <= StartByteWaitBoundMs + 21); // a bound, not the logger, ends it
            QCOMPARE(d.flight.LastRecordIndex, 17);
            QCOMPARE(d.flight.gps.LatHemisphere, 'S');
            QCOMPARE(d.range.SelEndRecord, 5);
            // A failed start never reaches the header, so no callback fires.
            QCOMPARE(d.observer.prepared, 0);
        }
    }

    void aStartByteStillInTheRingCounts()
    {
        Download d;
        // send puts the reply on the line before run, and the clock then moves 100 ms on. The
        // start byte therefore already sits in the receive ring when run begins, and it still
        // counts without sync bytes before it.
        d.link.send("\x01" + dataHeader(0x20, 0, 1) + gpsReference + "\x42");
        d.clock.advanceMs(100);
        QVERIFY(d.run());
        QCOMPARE(d.record(0), at({{7, 0x42}}));
    }
};

QTEST_GUILESS_MAIN(DownloadTest)
#include "tst_download.moc"
