// The GPS degree carry written into bytes 23 and 24 after a download.
#include "common/Errors.h"
#include "data/GradFilter.h"

#include <QtTest>

#include <memory>

using namespace vantrel;

namespace {

using Minutes = QList<int>;
using Carries = QList<int>;

// Writes a minute value as two bytes, high byte first, starting at highByte.
void setMinutes(FlightRecord& record, int highByte, int minutes)
{
    record[highByte] = static_cast<std::uint8_t>(minutes >> 8);
    record[highByte + 1] = static_cast<std::uint8_t>(minutes & 0xFF);
}

// A download of as many records as the longer list; missing minutes are 0.
std::unique_ptr<FlightData> flightWith(const Minutes& lat, const Minutes& lon)
{
    auto flight = std::make_unique<FlightData>();
    // QList::value returns 0 past the end, so the shorter list reads as zeros.
    const qsizetype count = std::max(lat.size(), lon.size());
    // With both lists empty, LastRecordIndex becomes −1, a flight with no records.
    flight->LastRecordIndex = static_cast<std::int32_t>(count - 1);
    for (qsizetype i = 0; i < count; ++i) {
        FlightRecord& record = flight->store.at(static_cast<std::int32_t>(i));
        setMinutes(record, RecordByte::GpsLatMinutesHigh, lat.value(i));
        setMinutes(record, RecordByte::GpsLonMinutesHigh, lon.value(i));
    }
    return flight;
}

Carries carriesOf(const FlightData& flight, int byteNumber)
{
    Carries carries;
    // Covers records 0 to LastRecordIndex inclusive, and is empty when that index is −1.
    for (std::int32_t i = 0; i <= flight.LastRecordIndex; ++i)
        carries.append(flight.store.at(i)[byteNumber]);
    return carries;
}

// Minutes that wrap a degree `wraps` times in one direction, never back:
// each wrap is one jump across the threshold, reached again through a middle value.
Minutes repeatedWraps(int wraps, bool upward)
{
    // A jump from above 50000 to below 10000 is an upward wrap, and the reverse is a downward one.
    // The return through 30000 never jumps across both limits, so each cycle adds exactly one
    // wrap. The first value is record 0 and each wrap appends three records with its jump first,
    // so wraps fall at records 1, 4, 7 and so on.
    const int top = 55000, middle = 30000, bottom = 5000;
    Minutes minutes{upward ? top : bottom};
    for (int w = 0; w < wraps; ++w) {
        if (upward)
            minutes << bottom << middle << top;
        else
            minutes << top << middle << bottom;
    }
    return minutes;
}

// Record index at which wrap number n (1-based) of repeatedWraps() happens.
int recordOfWrap(int n) { return 3 * n - 2; }

} // namespace

class GradFilterTest : public QObject {
    Q_OBJECT

private slots:
    void carries_data();
    void carries();
    void counterLimits_data();
    void counterLimits();
    void wholeStore();
};

void GradFilterTest::carries_data()
{
    QTest::addColumn<Minutes>("lat");
    QTest::addColumn<Minutes>("lon");
    QTest::addColumn<Carries>("latCarries");
    QTest::addColumn<Carries>("lonCarries");

    // Every carry starts at 100 and stays there until a wrap; an empty flight yields empty lists.
    QTest::newRow("no records") << Minutes{} << Minutes{} << Carries{} << Carries{};
    QTest::newRow("one record") << Minutes{59990} << Minutes{20} << Carries{100} << Carries{100};
    QTest::newRow("no GPS data") << Minutes{0, 0, 0} << Minutes{0, 0, 0}
                                 << Carries{100, 100, 100} << Carries{100, 100, 100};
    // 59990 to 20 wraps upward to 101, and 20 to 59990 wraps back down to 100. The steps in
    // between stay on one side.
    QTest::newRow("up wrap and back") << Minutes{59990, 20, 500, 20, 59990, 59000}
                                      << Minutes{}
                                      << Carries{100, 101, 101, 101, 100, 100}
                                      << Carries{100, 100, 100, 100, 100, 100};
    // The limits are strict: only minutes above 50000 and below 10000 count.
    QTest::newRow("exactly 50000 is not above") << Minutes{50000, 5000} << Minutes{}
                                                << Carries{100, 100} << Carries{100, 100};
    QTest::newRow("exactly 10000 is not below") << Minutes{50001, 10000} << Minutes{}
                                                << Carries{100, 100} << Carries{100, 100};
    // 10000 to 50001 and 9999 to 50000 each miss a limit, while 50001 to 9999 goes from above to
    // below and carries to 101.
    QTest::newRow("exact limits upward") << Minutes{10000, 50001, 9999, 50000} << Minutes{}
                                         << Carries{100, 100, 101, 101} << Carries{100, 100, 100, 100};
    // No single step crosses from one limit to the other, so the split wrap is not counted.
    QTest::newRow("wrap split by a middle value") << Minutes{55000, 30000, 5000} << Minutes{}
                                                  << Carries{100, 100, 100} << Carries{100, 100, 100};
    QTest::newRow("down wrap at the first step") << Minutes{5000, 55000} << Minutes{}
                                                 << Carries{100, 99} << Carries{100, 100};
    // Each coordinate keeps its own carry: latitude wraps up at record 1, and longitude wraps down
    // at record 2.
    QTest::newRow("independent coordinates") << Minutes{59990, 20, 20, 20}
                                             << Minutes{20, 20, 59990, 59990}
                                             << Carries{100, 101, 101, 101}
                                             << Carries{100, 100, 99, 99};
}

void GradFilterTest::carries()
{
    QFETCH(Minutes, lat);
    QFETCH(Minutes, lon);
    QFETCH(Carries, latCarries);
    QFETCH(Carries, lonCarries);

    auto flight = flightWith(lat, lon);
    GradFilter(*flight);

    QCOMPARE(carriesOf(*flight, RecordByte::LatDegreeCarry), latCarries);
    QCOMPARE(carriesOf(*flight, RecordByte::LonDegreeCarry), lonCarries);
    // Nothing past the download is touched.
    const FlightRecord& after = flight->store.at(flight->LastRecordIndex + 1);
    QCOMPARE(after[RecordByte::LatDegreeCarry], 0);
    QCOMPARE(after[RecordByte::LonDegreeCarry], 0);
}

void GradFilterTest::counterLimits_data()
{
    QTest::addColumn<bool>("longitude");
    QTest::addColumn<bool>("upward");
    QTest::addColumn<int>("wraps");
    QTest::addColumn<bool>("rangeError");

    // The carry byte starts at 100, so 100 downward wraps reach 0 and 155 upward wraps reach 255.
    // One more wrap in either direction throws RangeCheckError.
    QTest::newRow("100 down wraps reach 0") << false << false << 100 << false;
    QTest::newRow("101 down wraps") << false << false << 101 << true;
    QTest::newRow("155 up wraps reach 255") << true << true << 155 << false;
    QTest::newRow("156 up wraps, longitude") << true << true << 156 << true;
    QTest::newRow("156 up wraps, latitude") << false << true << 156 << true;
    QTest::newRow("101 down wraps, longitude") << true << false << 101 << true;
}

void GradFilterTest::counterLimits()
{
    QFETCH(bool, longitude);
    QFETCH(bool, upward);
    QFETCH(int, wraps);
    QFETCH(bool, rangeError);

    Minutes minutes = repeatedWraps(wraps, upward);
    // Two extra records after the last wrap let the test check that nothing past a failure is
    // written.
    minutes << minutes.back() << minutes.back(); // records after the last wrap
    auto flight = longitude ? flightWith({}, minutes) : flightWith(minutes, {});
    const int wrapping = longitude ? RecordByte::LonDegreeCarry : RecordByte::LatDegreeCarry;
    const int other = longitude ? RecordByte::LatDegreeCarry : RecordByte::LonDegreeCarry;
    const int limit = upward ? 255 : 0;

    if (!rangeError) {
        GradFilter(*flight);
        // Without a failure, the last record holds the limit reached.
        QCOMPARE(flight->store.at(flight->LastRecordIndex)[wrapping], limit);
        return;
    }

    // The filter stops at the failing record. Earlier records keep their carries, the failing
    // record's own carry stays 0, and every later record stays 0.
    QVERIFY_THROWS_EXCEPTION(RangeCheckError, GradFilter(*flight));
    const int failing = recordOfWrap(wraps);
    const FlightRecord& before = flight->store.at(failing - 1);
    QCOMPARE(before[wrapping], limit);
    QCOMPARE(before[other], 100);
    const FlightRecord& failed = flight->store.at(failing);
    QCOMPARE(failed[wrapping], 0);
    // Latitude is stored before longitude is looked at.
    QCOMPARE(failed[other], longitude ? 100 : 0);
    for (int i = failing + 1; i <= flight->LastRecordIndex; ++i) {
        QCOMPARE(flight->store.at(i)[RecordByte::LatDegreeCarry], 0);
        QCOMPARE(flight->store.at(i)[RecordByte::LonDegreeCarry], 0);
    }
}

void GradFilterTest::wholeStore()
{
    auto flight = std::make_unique<FlightData>();
    // The flight fills the whole store, so the last record processed is index Capacity − 1.
    flight->LastRecordIndex = RecordStore::Capacity - 1;
    // Record 65534 holds minutes 0 and record 65535 holds 59990, a jump from below 10000 to above
    // 50000. That downward wrap is only seen if the filter reaches the store's last record.
    setMinutes(flight->store.at(65535), RecordByte::GpsLatMinutesHigh, 59990);

    GradFilter(*flight);

    QCOMPARE(flight->store.at(65534)[RecordByte::LatDegreeCarry], 100);
    QCOMPARE(flight->store.at(65535)[RecordByte::LatDegreeCarry], 99);
    // Longitude minutes are 0 throughout, so that carry stays 100.
    QCOMPARE(flight->store.at(65535)[RecordByte::LonDegreeCarry], 100);
}

// The filter needs no application object, so none is created.
QTEST_APPLESS_MAIN(GradFilterTest)
#include "tst_gradfilter.moc"
