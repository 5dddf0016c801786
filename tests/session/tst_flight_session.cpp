// The flight in hand over a scripted link in virtual time: what a download
// replaces and when, what a port error leaves, and that the flight is kept
// in the library whatever the degree carry or the library say.
#include "LoggerBytes.h"
#include "ScriptedLink.h"
#include "SimDownload.h"
#include "session/FlightSession.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vantrel;
using namespace vantrel::test;

namespace {

const QByteArray gpsReference("N\x04\x08?E\x00\x01\x01\x00\x00\x00\x2a", 12);
constexpr int DumpHead = 3 + 11 + 12; // "UU", start byte, header, GPS reference

void appendWord(QByteArray& bytes, int value)
{
    bytes.append(char(value >> 8)).append(char(value & 0xFF));
}

// A dump of `count` records of the 16-bit ADC alone, rising from `base`.
QByteArray altitudeDump(int count, int base)
{
    QByteArray records;
    for (int r = 0; r < count; ++r)
        appendWord(records, base + 10 * r);
    return "UU\x01" + dataHeader(0x01, 0x00, 2 * count) + gpsReference + records;
}

// The 16-bit ADC and GPS, the latitude's minutes wrapping down across a
// whole degree every third record: the 101st wrap, at record 301, takes the
// carry below 0.
QByteArray carryOverflowDump(int count)
{
    QByteArray records;
    const int minutes[] = {5000, 55000, 30000};
    for (int r = 0; r < count; ++r) {
        appendWord(records, 1000);
        appendWord(records, minutes[r % 3]);
        appendWord(records, 20000);
        appendWord(records, 0);
    }
    return "UU\x01" + dataHeader(0x01, 0x40, 8 * count) + gpsReference + records;
}

class NoDisplay : public DownloadObserver {
public:
    void headerRead(const DataHeader&, std::int32_t) override {}
    void recordStored(const FlightData&, std::int32_t) override {}
};

// A logger behind a scripted link, the flight in hand and a library.
struct Bench {
    Bench() { link.open(); }

    // The logger sends `dump` (nothing: no start byte) for the next "S".
    ReceivedDownload download(const QByteArray& dump)
    {
        link.send(dump);
        NoDisplay display;
        return session->download(line, display);
    }
    FinishedDownload finish(const ReceivedDownload& received)
    {
        return session->finishDownload(received, "/dev/ttyUSB0", [this] { return &library; });
    }

    VirtualClock clock;
    ScriptedLink link{clock};
    VirtualContext context{clock};
    std::unique_ptr<ReceiveRing> ring = std::make_unique<ReceiveRing>();
    LoggerLine line{link, *ring, context};
    std::unique_ptr<FlightSession> session = std::make_unique<FlightSession>();
    QTemporaryDir folder;
    FlightLibrary library{folder.filePath("flights.sqlite")};
};

} // namespace

class FlightSessionTest : public QObject {
    Q_OBJECT

private slots:
    void aFlightIsReplacedOnlyWhenTheStartByteComes()
    {
        Bench bench;
        const FinishedDownload first = bench.finish(bench.download(altitudeDump(50, 1000)));
        QVERIFY(first.stored && first.stored->added);
        const LibraryIdentity kept{first.stored->id, bench.library.list().front().fingerprint};
        QCOMPARE(bench.session->identity(), std::optional(kept));

        // The logger stays silent: the flight shown is still the library's.
        QVERIFY(!bench.download({}).started);
        QCOMPARE(bench.session->identity(), std::optional(kept));
        QCOMPARE(bench.session->flight.LastRecordIndex, 49);
        QCOMPARE(bench.session->flight.store.at(49).adc16(), 1490);

        const ReceivedDownload second = bench.download(altitudeDump(20, 5000));
        QVERIFY(second.started);
        QCOMPARE(bench.session->identity(), std::nullopt);
        bench.finish(second);
        QCOMPARE(bench.session->identity()->id, kept.id + 1);
        QCOMPARE(bench.session->identity()->fingerprint, bench.library.list().front().fingerprint);
    }

    // A second download cut off by the port: exactly what came, kept as
    // interrupted and reopened as it is.
    void aPortErrorLeavesTheRecordsThatCame_data()
    {
        QTest::addColumn<int>("failAt"); // bytes of the dump delivered before the port fails
        QTest::addColumn<int>("records");
        QTest::newRow("in the header") << 8 << 0;
        QTest::newRow("in the first record") << DumpHead + 1 << 0;
        QTest::newRow("after one record") << DumpHead + 2 << 1;
        QTest::newRow("in record 37") << DumpHead + 2 * 37 + 1 << 37;
    }
    void aPortErrorLeavesTheRecordsThatCame()
    {
        QFETCH(int, failAt);
        QFETCH(int, records);
        Bench bench;
        bench.finish(bench.download(altitudeDump(50, 1000)));

        bench.link.failAfterDelivered(bench.link.delivered() + failAt);
        const ReceivedDownload received = bench.download(altitudeDump(40, 5000));
        QVERIFY(received.started);
        QVERIFY(received.portFailure);
        const FlightSession& session = *bench.session;
        QCOMPARE(session.flight.LastRecordIndex, records - 1);
        QCOMPARE(session.range.SelStartRecord, 0);
        QCOMPARE(session.range.SelEndRecord, records - 1);
        QCOMPARE(session.identity(), std::nullopt);
        for (int r = 0; r < records; ++r)
            QCOMPARE(session.flight.store.at(r).adc16(), 5000 + 10 * r);

        const FinishedDownload finished = bench.finish(received);
        QVERIFY(finished.libraryFailure.isNull());
        const std::vector<KeptFlight> kept = bench.library.list();
        if (records == 0) {
            QCOMPARE(finished.stored, std::nullopt);
            QCOMPARE(kept.size(), std::size_t(1)); // the first flight alone
            return;
        }
        QCOMPARE(kept.size(), std::size_t(2));
        QCOMPARE(kept.front().records, records);
        QCOMPARE(endingName(kept.front().ending), QString("interrupted"));
        QCOMPARE(session.identity()->id, kept.front().id);
        const ReopenedFlight reopened = reopenKeptFlight(bench.library, kept.front().id);
        QVERIFY(sameFlight(*reopened.flight, session.flight));
    }

    void theFlightIsKeptWhenTheCarryFails()
    {
        Bench bench;
        const ReceivedDownload received = bench.download(carryOverflowDump(320));
        const FinishedDownload finished = bench.finish(received);

        QVERIFY(finished.carryFailure);
        QCOMPARE(QString(finished.carryFailure->what()), QString("Range check error"));
        QVERIFY(finished.stored && finished.stored->added);
        QCOMPARE(bench.session->identity()->id, finished.stored->id);
        QCOMPARE(bench.session->flight.LastRecordIndex, 319);
        QCOMPARE(int(bench.session->flight.store.at(300)[RecordByte::LatDegreeCarry]), 0); // 100 wraps down
        QCOMPARE(int(bench.session->flight.store.at(301)[RecordByte::LatDegreeCarry]), 0); // not filled
        QCOMPARE(bench.library.list().front().records, 320);
        // Reopened, it fails as its download did.
        QVERIFY_THROWS_EXCEPTION(RangeCheckError, reopenKeptFlight(bench.library, finished.stored->id));
    }

    void aLibraryThatCannotTakeItLeavesTheFlight()
    {
        Bench bench;
        const ReceivedDownload received = bench.download(altitudeDump(30, 1000));
        const LibraryAccess unopenable = []() -> FlightLibrary* {
            throw LibraryError("flight library /x/flights.sqlite: cannot create its folder: Permission denied");
        };
        const FinishedDownload refused = bench.session->finishDownload(received, "/dev/ttyUSB0", unopenable);
        QCOMPARE(refused.libraryFailure,
                 QString("flight library /x/flights.sqlite: cannot create its folder: Permission denied"));
        QCOMPARE(refused.stored, std::nullopt);
        QCOMPARE(bench.session->identity(), std::nullopt);
        QCOMPARE(bench.session->flight.LastRecordIndex, 29);
        QCOMPARE(int(bench.session->flight.store.at(29)[RecordByte::LatDegreeCarry]), 100); // the carry ran

        const FinishedDownload unwanted = bench.session->finishDownload(received, "/dev/ttyUSB0", {});
        QVERIFY(unwanted.libraryFailure.isNull());
        QCOMPARE(unwanted.stored, std::nullopt);
        QVERIFY(bench.library.list().empty());
    }
};

QTEST_MAIN(FlightSessionTest)
#include "tst_flight_session.moc"
