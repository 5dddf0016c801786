// Channel values of a record, the time of a record, GPS decimal degrees,
// calibration, its file and the store a program shares, the flight as series and the cursor measurements.
#include "RecordFixtures.h"
#include "common/Errors.h"
#include "data/CalibrationStore.h"
#include "data/FlightSeries.h"
#include "data/GpsPosition.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The export's worked example: every channel's bytes set.
const QList<int> ExampleBytes{18, 52, 156, 100, 200, 5, 17, 77, 1, 44, 3, 232, 150,
                              128, 0, 23, 0, 31, 64, 0, 42, 0, 100, 101, 100};

// Five records of altitude (16-bit ADC) and temperature, with GPS.
std::unique_ptr<FlightData> smallFlight()
{
    auto flight = std::make_unique<FlightData>();
    flight->header.RecFlagsA = 0x01;
    flight->header.RecFlagsB = 0x50; // temperature, GPS
    flight->header.RateCode = 49;    // 1 s
    flight->gps = reference('N', 48, 'W', 11);
    const int altitude[] = {1000, 1010, 1030, 1020, 1060};
    const int temperature[] = {20, 19, 17, 18, 15};
    // LastRecordIndex is inclusive: 4 means records 0 to 4 belong to the flight.
    flight->LastRecordIndex = 4;
    for (int r = 0; r < 5; ++r) {
        FlightRecord& record = flight->store.at(r);
        // Record 2 gets 0 for both minute values, which hasFix treats as no fix, so the series has
        // NaN there. The other records get latitude minutes 30000 + r, longitude minutes 42 and
        // carry 100 on both coordinates, which adds no degree.
        record = gpsRecord(100, r == 2 ? 0 : 30000 + r, 100, r == 2 ? 0 : 42);
        // setWord stores the altitude in the two 16-bit ADC bytes, read back as channel Adc16.
        // With gain 0.1 in series(), 1000 becomes 100.
        setWord(record, RecordByte::Adc16High, altitude[r]);
        record[RecordByte::Temperature] = static_cast<std::uint8_t>(temperature[r]);
    }
    return flight;
}

} // namespace

class ChannelValuesTest : public QObject {
    Q_OBJECT

private slots:
    // Test mode makes QStandardPaths return test locations, so the user's own files are left
    // alone. init runs before every test function.
    void init() { QStandardPaths::setTestModeEnabled(true); }

    void channelValues_data()
    {
        QTest::addColumn<QList<int>>("bytes");
        QTest::addColumn<QList<int>>("expected"); // the 13 values in export order

        // Channel 0 joins the first two bytes into one 16-bit value: 18 × 256 + 52 = 4660.
        QTest::newRow("every channel") << ExampleBytes
                                       << QList<int>{4660, 100, 968, 261, 529, 77, 300, 1000, 150, 128, 0, 23, 0};
        // Only byte 2 is set. 0xFF gives each of the four 10-bit ADC channels the high bits 0b11,
        // so each reads 3 × 256 = 768 while every other channel stays 0.
        QTest::newRow("high bits only") << QList<int>{0, 0, 0xFF}
                                        << QList<int>{0, 768, 768, 768, 768, 0, 0, 0, 0, 0, 0, 0, 0};
        // With every byte at 255 the channel widths show: 16-bit channels reach 65535, 10-bit ones
        // 1023 and single-byte ones 255.
        QTest::newRow("largest") << QList<int>(FlightRecord::Size, 255)
                                 << QList<int>{65535, 1023, 1023, 1023, 1023, 255, 65535, 65535, 255, 255, 255, 255,
                                               255};
    }
    void channelValues()
    {
        QFETCH(QList<int>, bytes);
        QFETCH(QList<int>, expected);
        const FlightRecord record = recordOf(bytes);
        QList<int> values;
        // recordChannel turns the index into the RecordChannel at that place in export order, the
        // same order as the expected list.
        for (int channel = 0; channel < RecordChannelCount; ++channel)
            values << channelValue(record, recordChannel(channel));
        QCOMPARE(values, expected);
    }

    void recordedChannels_data()
    {
        QTest::addColumn<int>("flagsA");
        QTest::addColumn<int>("flagsB");
        QTest::addColumn<QList<int>>("recorded"); // RecordChannel indexes
        QTest::addColumn<bool>("gps");

        QTest::newRow("none") << 0 << 0 << QList<int>{} << false;
        // Each bit of flag byte A records one channel, 0 to 7.
        QTest::newRow("flag byte A") << 0xFF << 0 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << false;
        // The 0x80 and 0x08 bits of flag byte B select neither a channel nor GPS.
        QTest::newRow("frei and telemetry hold no channel") << 0 << 0x88 << QList<int>{} << false;
        // 0x77 sets six bits: five give channels 8 to 12, and 0x40 is the GPS bit, as the
        // altitude-and-GPS row confirms.
        QTest::newRow("flag byte B") << 0 << 0x77 << QList<int>{8, 9, 10, 11, 12} << true;
        QTest::newRow("altitude and GPS") << 0x01 << 0x40 << QList<int>{0} << true;
    }
    void recordedChannels()
    {
        QFETCH(int, flagsA);
        QFETCH(int, flagsB);
        QFETCH(QList<int>, recorded);
        QFETCH(bool, gps);
        DataHeader header;
        header.RecFlagsA = static_cast<std::uint8_t>(flagsA);
        header.RecFlagsB = static_cast<std::uint8_t>(flagsB);
        QList<int> channels;
        for (int channel = 0; channel < RecordChannelCount; ++channel)
            if (isRecorded(header, recordChannel(channel)))
                channels << channel;
        QCOMPARE(channels, recorded);
        QCOMPARE(recordsGps(header), gps);
    }

    // The clock time is that of the take-off's record 10 at 12:00:00 UTC,
    // moved by (record - 10) intervals of (code + 1) x 20 ms.
    void recordTime_data()
    {
        QTest::addColumn<int>("rateCode");
        QTest::addColumn<int>("record");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QDateTime>("clock");

        const auto utc = [](int day, int h, int m, int s, int ms) {
            return QDateTime(QDate(2024, 6, day), QTime(h, m, s, ms), Qt::UTC);
        };
        // 990 x 60 ms = 59.4 s later.
        QTest::newRow("0.06 s") << 2 << 1000 << 60.0 << utc(1, 12, 0, 59, 400);
        // -7 x 260 ms = 1.82 s earlier.
        QTest::newRow("0.26 s") << 12 << 3 << 0.78 << utc(1, 11, 59, 58, 180);
        // -3 x 500 ms = 1.5 s earlier.
        QTest::newRow("0.5 s") << 24 << 7 << 3.5 << utc(1, 11, 59, 58, 500);
        // 65525 s = 18 h 12 min 5 s later, past midnight.
        QTest::newRow("1 s") << 49 << 65535 << 65535.0 << utc(2, 6, 12, 5, 0);
        // 2 x 5 s later.
        QTest::newRow("5 s") << 249 << 12 << 60.0 << utc(1, 12, 0, 10, 0);
        // 40 x 20 ms = 0.8 s later.
        QTest::newRow("code 0") << 0 << 50 << 1.0 << utc(1, 12, 0, 0, 800);
        // -10 x 5 s = 50 s earlier.
        QTest::newRow("record 0") << 249 << 0 << 0.0 << utc(1, 11, 59, 10, 0);
    }
    void recordTime()
    {
        QFETCH(int, rateCode);
        QFETCH(int, record);
        QFETCH(double, seconds);
        QFETCH(QDateTime, clock);
        // recordSeconds counts from record 0, not from the take-off record, so 1000 records of 60
        // ms give 60 s. QCOMPARE compares doubles fuzzily, so 3 × 0.26 matches 0.78 despite
        // rounding.
        QCOMPARE(recordSeconds(record, static_cast<std::uint8_t>(rateCode)), seconds);
        // Take-off is record 10 at 12:00 UTC. clockTimeOfRecord moves from there, so records below
        // 10 come before it.
        const FlightClock takeoff{10, QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC)};
        QCOMPARE(clockTimeOfRecord(takeoff, record, static_cast<std::uint8_t>(rateCode)), clock);
    }

    void decimalDegrees_data()
    {
        QTest::addColumn<FlightRecord>("record");
        QTest::addColumn<GpsReference>("gps");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");

        // As the expected values show, gpsRecord takes latitude carry, latitude minutes, longitude
        // carry and longitude minutes, with 60000 minute units to the degree. So 30000 adds 0.5
        // and 6000 adds 0.1.
        QTest::newRow("north east") << gpsRecord(100, 30000, 100, 6000) << reference('N', 48, 'E', 11) << 48.5 << 11.1;
        // Lower-case s and w still count as south and west and make the coordinate negative.
        QTest::newRow("south west, lower case") << gpsRecord(100, 30000, 100, 6000) << reference('s', 33, 'w', 70)
                                                << -33.5 << -70.1;
        // 59999 units stay below a whole degree; nothing rounds up.
        QTest::newRow("59.999 minutes") << gpsRecord(100, 59999, 100, 59999) << reference('N', 48, 'E', 11)
                                        << 48 + 59999 / 60000.0 << 11 + 59999 / 60000.0;
        // Carry 101 adds a degree to latitude (48 to 49). Carry 99 takes one from longitude (11 to
        // 10) before the western sign is applied.
        QTest::newRow("carried to the next degree") << gpsRecord(101, 20, 99, 59990) << reference('N', 48, 'W', 11)
                                                    << 49 + 20 / 60000.0 << -(10 + 59990 / 60000.0);
        // A blank hemisphere with 0 degrees gives positive values built from the minutes alone.
        QTest::newRow("blank hemisphere") << gpsRecord(100, 1, 100, 1) << reference(' ', 0, ' ', 0) << 1 / 60000.0
                                          << 1 / 60000.0;
    }
    void decimalDegrees()
    {
        QFETCH(FlightRecord, record);
        QFETCH(GpsReference, gps);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        // Every row has nonzero minutes, so each has a fix.
        QVERIFY(hasFix(record));
        const GeoPosition position = decimalPosition(record, gps);
        QCOMPARE(position.latitude, latitude);
        QCOMPARE(position.longitude, longitude);
    }

    void fixAndUnfilledCarry()
    {
        // hasFix is false only when both minute values are 0; one nonzero value is enough.
        QVERIFY(!hasFix(gpsRecord(100, 0, 100, 0)));
        QVERIFY(hasFix(gpsRecord(100, 0, 100, 1)));
        QVERIFY(hasFix(gpsRecord(100, 1, 100, 0)));
        // A latitude carry of 0 makes decimalPosition throw IntegerOverflowError instead of
        // returning a position.
        QVERIFY_THROWS_EXCEPTION(IntegerOverflowError, decimalPosition(gpsRecord(0, 5, 100, 5), reference('N', 48, 'E', 11)));
    }

    void calibrationFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("vantrel.conf");
        // A file that does not exist yet loads as a default Calibration.
        QCOMPARE(loadCalibration(path), Calibration{});

        Calibration calibration;
        // Entries are given as name, unit, gain and offset.
        calibration[RecordChannel::Adc16] = {"altitude", "m", 0.5, -100};
        calibration[RecordChannel::Temperature] = {"", "°C", 0.25, -10};
        saveCalibration(calibration, path);
        const Calibration loaded = loadCalibration(path);
        QCOMPARE(loaded, calibration);
        QCOMPARE(loaded.nameOf(RecordChannel::Adc16), QString("altitude"));
        // An empty name falls back to the channel's own name in nameOf.
        QCOMPARE(loaded.nameOf(RecordChannel::Temperature), QString("temperature"));
        // value() applies raw × gain + offset, so channel Adc16 of the example record gives 4660 ×
        // 0.5 − 100 = 2230.
        QCOMPARE(loaded.value(recordOf(ExampleBytes), RecordChannel::Adc16), 4660 * 0.5 - 100);

        // A damaged number keeps its default; the rest is read.
        {
            // The braces end the QSettings object, whose destructor writes the damaged value to
            // the file before loadCalibration reads it.
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue("calibration/adc16/gain", "lots");
        }
        // The unreadable gain falls back to 1.0, while the offset of the same channel still loads
        // as −100.
        QCOMPARE(loadCalibration(path)[RecordChannel::Adc16].gain, 1.0);
        QCOMPARE(loadCalibration(path)[RecordChannel::Adc16].offset, -100.0);

        // saveCalibration reports a file it cannot write by throwing SettingsError.
        QVERIFY_THROWS_EXCEPTION(SettingsError, saveCalibration(calibration, "/proc/vantrel.conf"));
    }

    // The window and another program on one file: each writes only the
    // fields it changed, to the last digit, and the window hears of it.
    void calibrationStoreWritesOnlyWhatChanged()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("vantrel.conf");
        // Two stores share one file path, as the window and another program would.
        CalibrationStore window(path);
        CalibrationStore otherProgram(path);
        QSignalSpy heard(&window, &CalibrationStore::changed);
        Calibration mine = window.calibration();
        mine[RecordChannel::Adc16] = {"altitude", "m", 5.0 / 65536, -100.1};
        // change writes the new calibration and emits changed once.
        window.change(mine);
        QCOMPARE(heard.count(), 1);
        QCOMPARE(window.calibration(), mine);

        Calibration theirs = otherProgram.calibration();
        theirs[RecordChannel::Temperature].gain = 0.25;
        // The other store alters only the temperature gain. Since only changed fields are written,
        // the Adc16 entry written by the window survives in the file.
        otherProgram.change(theirs);
        const Calibration kept = loadCalibration(path);
        QCOMPARE(kept[RecordChannel::Adc16], mine[RecordChannel::Adc16]);
        // The temperature fields other than the gain keep their defaults: empty name and unit,
        // offset 0.
        QCOMPARE(kept[RecordChannel::Temperature], (ChannelCalibration{"", "", 0.25, 0}));
        // After its change, the other store's calibration equals the file, including the window's
        // Adc16 entry.
        QCOMPARE(otherProgram.calibration(), kept);
        // The gain is written with every digit: 5 / 65536 = 7.62939453125e-05, so reading it back
        // gives the same double.
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("calibration/adc16/gain").toString(),
                 QString("7.62939453125e-05"));

        // Passing the unchanged calibration emits no signal; the count stays at the one from the
        // first change.
        window.change(window.calibration());
        QCOMPARE(heard.count(), 1);

        // Where the file cannot be written, the change holds for this run.
        CalibrationStore unwritable("/proc/vantrel.conf");
        // The write fails with SettingsError, yet the store keeps the new calibration in memory.
        QVERIFY_THROWS_EXCEPTION(SettingsError, unwritable.change(mine));
        QCOMPARE(unwritable.calibration(), mine);
    }

    void series()
    {
        const auto flight = smallFlight();
        Calibration calibration;
        // Only Adc16 is calibrated. Temperature shows its raw bytes, as the expected values below
        // confirm.
        calibration[RecordChannel::Adc16] = {"altitude", "m", 0.1, 0};
        const FlightSeries series = buildFlightSeries(*flight, calibration);
        QCOMPARE(series.recordCount(), 5);
        // Rate code 49 is one second per record, so record r lies at r seconds.
        QCOMPARE(series.seconds, (QVector<double>{0, 1, 2, 3, 4}));
        // Only recorded channels get a series, with Adc16 at index 0. An unrecorded channel such
        // as Speed is not found.
        QCOMPARE(series.channels.size(), std::size_t{2});
        QCOMPARE(series.channels[0].channel, RecordChannel::Adc16);
        QCOMPARE(series.channels[0].values, (QVector<double>{100, 101, 103, 102, 106}));
        QCOMPARE(series.find(RecordChannel::Temperature)->values, (QVector<double>{20, 19, 17, 18, 15}));
        QCOMPARE(series.find(RecordChannel::Speed), nullptr);
        QVERIFY(series.hasGps);
        // Record 1 has latitude minutes 30001 and western longitude minutes 42, hence the negative
        // longitude.
        QCOMPARE(series.latitude[1], 48 + 30001 / 60000.0);
        QCOMPARE(series.longitude[1], -(11 + 42 / 60000.0));
        // Record 2 has no fix, so both coordinates are NaN rather than 0.
        QVERIFY(std::isnan(series.latitude[2]) && std::isnan(series.longitude[2]));
    }

    // Equal metres per pixel: near 60 degrees a degree of longitude is about
    // half a degree of latitude long, so it takes half the pixels.
    void trackFrame()
    {
        FlightSeries series;
        series.latitude = {60.0, qQNaN(), 60.02, 60.01};
        series.longitude = {10.0, qQNaN(), 10.1, 10.2};
        // fitTrack skips the NaN point. The longitude span 10.0–10.2 plus a 10 % margin is 0.22
        // degrees over 400 px, or 0.00055 per pixel. Latitude then gets 0.00055 × cos(60.01°) ≈
        // 0.000275 per pixel, about 0.082 degrees over 300 px. That is well above the 0.02 degree
        // latitude span, so longitude is the direction that sets the scale.
        const std::optional<TrackFrame> frame = fitTrack(series, 400, 300);
        QVERIFY(frame);
        const double lonPerPixel = (frame->lonUpper - frame->lonLower) / 400;
        const double latPerPixel = (frame->latUpper - frame->latLower) / 300;
        // The centre latitude 60.01, midway between 60.0 and 60.02, sets the cosine.
        QCOMPARE(latPerPixel / lonPerPixel, std::cos(qDegreesToRadians(60.01)));
        // The longitude span fills the width with a margin; everything fits.
        QCOMPARE((frame->lonUpper - frame->lonLower), 0.2 * 1.1);
        QCOMPARE((frame->lonUpper + frame->lonLower) / 2, 10.1);
        QCOMPARE((frame->latUpper + frame->latLower) / 2, 60.01);
        QVERIFY(frame->latLower < 60.0 && frame->latUpper > 60.02);

        series.latitude = {qQNaN()};
        series.longitude = {qQNaN()};
        // With only NaN points, no frame is returned.
        QVERIFY(!fitTrack(series, 400, 300));
    }

    void cursors_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("rateCode");
        QTest::addColumn<QList<double>>("expected"); // at A, at B, B - A, rate, min, max, mean
        QTest::addColumn<double>("seconds");         // (B - A) x the interval

        const QList<double> altitude{100, 101, 103, 102, 106};
        // Over records 0 to 4 at 1 s, the difference of 6 over 4 s gives a rate of 1.5, and the
        // mean is 512 / 5 = 102.4.
        QTest::newRow("climb over 4 s") << altitude << 0 << 4 << 49 << QList<double>{100, 106, 6, 1.5, 100, 106, 102.4}
                                        << 4.0;
        // With B before A, minimum, maximum and mean still span records 1 to 3, while difference
        // and time keep their sign: −1 over −2 s is a rate of 0.5.
        QTest::newRow("B before A") << altitude << 3 << 1 << 49 << QList<double>{102, 101, -1, 0.5, 101, 103, 102}
                                    << -2.0;
        QTest::newRow("0.5 s records") << altitude << 1 << 3 << 24 << QList<double>{101, 102, 1, 1, 101, 103, 102}
                                       << 1.0; // 2 x 0.5 s
        // Zero seconds between the cursors gives a rate of NaN.
        QTest::newRow("one record") << altitude << 2 << 2 << 49 << QList<double>{103, 103, 0, qQNaN(), 103, 103, 103}
                                    << 0.0;
        // A derived channel has no value at some records: they are left out.
        const QList<double> vario{qQNaN(), 1.5, qQNaN(), -0.5, 2};
        // The mean of 1.5, −0.5 and 2 is 1. A NaN at either cursor makes the difference and the
        // rate NaN.
        QTest::newRow("gaps between") << vario << 0 << 4 << 49 << QList<double>{qQNaN(), 2, qQNaN(), qQNaN(), -0.5, 2, 1}
                                      << 4.0;
        // The only record in range has no value, so every statistic is NaN.
        QTest::newRow("no value between") << vario << 2 << 2 << 49
                                          << QList<double>{qQNaN(), qQNaN(), qQNaN(), qQNaN(), qQNaN(), qQNaN(), qQNaN()}
                                          << 0.0;
    }
    void cursors()
    {
        QFETCH(QList<double>, values);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, rateCode);
        QFETCH(QList<double>, expected);
        QFETCH(double, seconds);
        const CursorStatistics s = cursorStatistics(std::span<const double>(values.constData(), values.size()), a, b,
                                                    static_cast<std::uint8_t>(rateCode));
        const QList<double> actual{s.atA, s.atB, s.difference, s.rate, s.minimum, s.maximum, s.mean};
        for (int i = 0; i < actual.size(); ++i) {
            // NaN never equals itself, so NaN expectations are checked with isnan. qFuzzyCompare
            // fails for values at 0, so 1 is added to both sides first.
            if (std::isnan(expected[i]))
                QVERIFY2(std::isnan(actual[i]), qPrintable(QString::number(i)));
            else
                QVERIFY2(qFuzzyCompare(actual[i] + 1, expected[i] + 1), qPrintable(QString("value %1: %2").arg(i).arg(actual[i])));
        }
        // cursorSeconds is (B − A) records times the interval, with its sign kept.
        QCOMPARE(cursorSeconds(a, b, static_cast<std::uint8_t>(rateCode)), seconds);
    }
};

// Lets the decimalDegrees table carry FlightRecord and GpsReference values.
Q_DECLARE_METATYPE(vantrel::FlightRecord)
Q_DECLARE_METATYPE(vantrel::GpsReference)

QTEST_GUILESS_MAIN(ChannelValuesTest)
#include "tst_channelvalues.moc"
