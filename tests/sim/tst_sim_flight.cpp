// The simulated logger's flights: the generator and the flight file.
#include "sim/Flight.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace vantrel::sim;

// Registering GpsReference as a metatype lets flightFile_data give it a QTest column and lets
// flightFile read it back with QFETCH.
Q_DECLARE_METATYPE(vantrel::sim::GpsReference)

namespace {

// Minute wraps as the tool's degree carry counts them: from above 50000 to below 10000 is a
// wrap up into the next degree, the reverse a wrap down.
struct Wraps {
    int up = 0;
    int down = 0;
};

// Takes a pointer to member so one scan serves both latitude and longitude minutes. Each adjacent
// pair is checked, so fewer than two samples give no wraps. For example, 59000 then 500 counts one
// up, 500 then 59000 counts one down, and 40000 then 5000 counts nothing.
Wraps countWraps(const QList<FlightSample> &samples, quint16 FlightSample::*minutes)
{
    Wraps wraps;
    for (qsizetype i = 1; i < samples.size(); ++i) {
        const int previous = samples[i - 1].*minutes;
        const int current = samples[i].*minutes;
        if (previous > 50000 && current < 10000)
            ++wraps.up;
        if (previous < 10000 && current > 50000)
            ++wraps.down;
    }
    return wraps;
}

// The worked example record: bytes 0..24 and the values they carry.
const char *const ExampleRecord = "18 52 156 100 200 5 17 77 1 44 3 232 150 128 0 23 0 31 64 0 42 0 100 101 100";
const QString ExampleValues = "4660;100;968;261;529;77;300;1000;150;128;0;23;0;8000;42;100";

} // namespace

class TestSimFlight : public QObject {
    Q_OBJECT

private slots:
    void sameSeedSameFlight();
    void recordCount_data();
    void recordCount();
    void gpsMinutesWrapBothWays_data();
    void gpsMinutesWrapBothWays();
    void altitudeClimbsGlidesAndDescends_data();
    void altitudeClimbsGlidesAndDescends();
    void flightFile_data();
    void flightFile();
    void badFlightFile_data();
    void badFlightFile();

private:
    QTemporaryDir dir_;
};

void TestSimFlight::sameSeedSameFlight()
{
    const Flight first = generateFlight(7, 500);
    const Flight again = generateFlight(7, 500);
    QCOMPARE(again.samples, first.samples);
    QCOMPARE(again.gps, first.gps);
    QCOMPARE(again.headerWord, first.headerWord);
    QVERIFY(generateFlight(8, 500).samples != first.samples);
    QCOMPARE(generateThermalFlight(7).samples, generateThermalFlight(7).samples);
    QVERIFY(generateThermalFlight(8).samples != generateThermalFlight(7).samples);
}

void TestSimFlight::recordCount_data()
{
    QTest::addColumn<int>("records");
    // 0 and 1 cover the empty and single-sample flights. 70000 is above 65535, so the size must
    // survive past the 16-bit range.
    for (int records : {0, 1, 2, 600, 70000})
        QTest::addRow("%d", records) << records;
}

void TestSimFlight::recordCount()
{
    QFETCH(int, records);
    QCOMPARE(generateFlight(3, records).samples.size(), records);
}

void TestSimFlight::gpsMinutesWrapBothWays_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("records");
    // Even three records must show one wrap each way on both axes. For latitude this means above
    // 50000, then below 10000, then above 50000 again, which fills both of the two transitions.
    QTest::newRow("3 records") << 1u << 3;
    QTest::newRow("20 records") << 2u << 20;
    QTest::newRow("600 records") << 3u << 600;
    QTest::newRow("20000 records") << 4u << 20000;
}

void TestSimFlight::gpsMinutesWrapBothWays()
{
    QFETCH(quint32, seed);
    QFETCH(int, records);

    const Flight flight = generateFlight(seed, records);
    for (const FlightSample &sample : flight.samples) {
        // Minutes stay under 60000, so crossing a degree is the only way the value can jump across
        // the 50000/10000 bands.
        QVERIFY(sample.gpsLatMinutes < 60000);
        QVERIFY(sample.gpsLonMinutes < 60000);
    }
    // Latitude goes up into the next degree and back, longitude down and back.
    const Wraps latitude = countWraps(flight.samples, &FlightSample::gpsLatMinutes);
    QCOMPARE(latitude.up, 1);
    QCOMPARE(latitude.down, 1);
    // The starting side fixes the order of the crossings. Latitude starts above 50000, so it goes
    // up first. Longitude starts below 10000, so it goes down first and then back up.
    QVERIFY(flight.samples.first().gpsLatMinutes > 50000);
    const Wraps longitude = countWraps(flight.samples, &FlightSample::gpsLonMinutes);
    QCOMPARE(longitude.up, 1);
    QCOMPARE(longitude.down, 1);
    QVERIFY(flight.samples.first().gpsLonMinutes < 10000);
}

void TestSimFlight::altitudeClimbsGlidesAndDescends_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 99u})
        QTest::addRow("seed %u", seed) << seed;
}

void TestSimFlight::altitudeClimbsGlidesAndDescends()
{
    QFETCH(quint32, seed);

    const int records = 1000;
    const QList<FlightSample> samples = generateFlight(seed, records).samples;
    // max_element keeps the first of equal maxima, so a flat top reports its earliest record as
    // the peak.
    const auto highest = std::max_element(samples.begin(), samples.end(),
                                          [](const FlightSample &a, const FlightSample &b) { return a.adc16 < b.adc16; });
    const int peakAt = int(highest - samples.begin());
    const int ground = samples.first().adc16;

    QVERIFY2(peakAt > records / 10 && peakAt < records / 2, qPrintable(QString::number(peakAt)));
    QVERIFY(highest->adc16 > ground + 10000);                         // a climb of some hundred metres
    QVERIFY(samples[records * 8 / 10].adc16 < highest->adc16);        // the glide loses height
    QVERIFY(std::abs(samples.last().adc16 - ground) < 200);           // and it lands where it started
}

void TestSimFlight::flightFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expectedRecords");
    QTest::addColumn<QString>("expectedFirst");
    QTest::addColumn<GpsReference>("expectedGps");

    const GpsReference defaultGps;
    // A default GpsReference is expected whenever the file has no gps line.
    QTest::newRow("one record") << QByteArray(ExampleRecord) + "\n" << 1 << ExampleValues << defaultGps;
    // After ';' replaces the spaces, chopped(8) drops ";101;100", which leaves 23 values. The line
    // below keeps all 25 values, separated by commas. Both lines must load, and the first must
    // carry the same values as the full record.
    QTest::newRow("comments, blank lines, 23 values, separators")
        << "# a flight\n\n" + QByteArray(ExampleRecord).replace(' ', ';').chopped(8) + "\n"
           + QByteArray(ExampleRecord).replace(' ', ',') + "\n"
        << 2 << ExampleValues << defaultGps;
    // 4294967295 is the largest quint32, so the last field must be read at full 32-bit width.
    QTest::newRow("gps reference") << "gps S 5 W 123 4294967295\n" + QByteArray(ExampleRecord) << 1 << ExampleValues
                                   << GpsReference{'S', 5, 'W', 123, 4294967295u};
}

void TestSimFlight::flightFile()
{
    QFETCH(QByteArray, text);
    QFETCH(int, expectedRecords);
    QFETCH(QString, expectedFirst);
    QFETCH(GpsReference, expectedGps);

    // One QTemporaryDir serves every row, so each row rewrites the same file. Truncate drops what
    // a longer earlier row left behind.
    const QString path = dir_.filePath(QStringLiteral("flight.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();

    const Flight flight = loadFlightFile(path);
    QCOMPARE(flight.samples.size(), expectedRecords);
    QCOMPARE(flight.samples.first().toString(), expectedFirst);
    QCOMPARE(flight.gps, expectedGps);

    // The record's bytes 0..22 are what the line carries with every channel recorded.
    QByteArray lineBytes;
    // first(23) keeps values 0..22. char() stores each value as one byte, and each value is at
    // most 255.
    for (const QByteArray &value : QByteArray(ExampleRecord).split(' ').first(23))
        lineBytes.append(char(value.toInt()));
    QCOMPARE(flight.samples.first().encode({0xFF, 0xFF}), lineBytes);
}

void TestSimFlight::badFlightFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expectedMessage");

    QTest::newRow("24 values") << "# fine\n" + QByteArray(ExampleRecord).chopped(4) << ":2: a record holds 25";
    QTest::newRow("a value above 255") << QByteArray(ExampleRecord).replace("18 52", "18 256") << ":1: \"256\" is not a number";
    QTest::newRow("latitude of three digits") << QByteArray("gps N 100 E 11 0") << ":1: \"100\" is not a number from 0 to 99";
}

void TestSimFlight::badFlightFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expectedMessage);

    const QString path = dir_.filePath(QStringLiteral("bad.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();

    // Failure must arrive as a std::runtime_error. A normal return fails the test. The message
    // must begin with the path and carry ":line: text".
    try {
        loadFlightFile(path);
        QFAIL("a bad file was taken");
    } catch (const std::runtime_error &error) {
        const QString message = QString::fromLocal8Bit(error.what());
        QVERIFY2(message.startsWith(path) && message.contains(expectedMessage), qPrintable(message));
    }
}

QTEST_GUILESS_MAIN(TestSimFlight)
#include "tst_sim_flight.moc"
