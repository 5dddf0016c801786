// IGC files: golden files of a small flight (whole, and a range without an
// altitude in m), the fields of a B record, what gpsbabel reads back, line
// length, CR LF and record order over a full store, and the refusals.
#include "SmallFlight.h"
#include "data/GpsPosition.h"
#include "export/IgcFile.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <set>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The UTC clock time that both option sets of the golden test give their take-off record, so the
// times and the date in both golden files rest on it.
const QDateTime TenOClock(QDate(2024, 6, 1), QTime(10, 0), Qt::UTC);

// The small flight's identity, its take-off time at record 2 (which has no
// fix), the altitude in m.
TrackOptions calibratedWithPilot()
{
    TrackOptions options;
    options.calibration[AltitudeChannel] = altitudeInMetres();
    options.clock = FlightClock{2, TenOClock};
    options.identity = {"flight 12", 17, 3, {}, {}, {"Jürgen Müller", "ASK 21", "D-1234"}};
    return options;
}

// Leaves the calibration empty, so the altitude is not in metres. The clock is on record 1, the
// same record this golden range starts at. Only the logger serial and the flight number go into
// the identity, so there is no pilot.
TrackOptions rawFromRecordOne()
{
    TrackOptions options;
    options.clock = FlightClock{1, TenOClock};
    options.identity.loggerSerial = 5;
    options.identity.flightNumber = 117;
    return options;
}

// Reads a whole file. A file that cannot be opened gives an empty array, so a missing output still
// reaches the byte comparison instead of stopping here.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps only the lines that start with 'B'. Splitting at LF leaves each line's CR as its last
// byte, and chopped(1) removes it, so the expected records can be written without line ends.
QList<QByteArray> bRecords(const std::string& text)
{
    QList<QByteArray> records;
    for (const QByteArray& line : QByteArray::fromStdString(text).split('\n'))
        if (line.startsWith('B'))
            records << line.chopped(1);
    return records;
}

// A full store of random bytes at 0.26 s: altitude and GPS, every minute
// value (some past 59.999, carrying into the degrees), a fix lost now and
// then.
std::unique_ptr<FlightData> fullFlight()
{
    auto flight = std::make_unique<FlightData>();
    // The fixed seed of 19 draws the same store on every run, so a failing record repeats.
    QRandomGenerator random(19);
    for (FlightRecord& record : flight->store.records) {
        for (auto& byte : record.bytes)
            byte = static_cast<std::uint8_t>(random.bounded(256));
        // bounded(99, 102) draws 99, 100 or 101, because the upper bound is excluded. The carry
        // rows of bRecordFields show that 100 leaves the degrees as they are and 101 adds one, so
        // the carry varies around its neutral value.
        record[RecordByte::LatDegreeCarry] = static_cast<std::uint8_t>(random.bounded(99, 102));
        record[RecordByte::LonDegreeCarry] = static_cast<std::uint8_t>(random.bounded(99, 102));
        // About one record in 50 gets both minute words set to zero, which is how this store loses
        // a fix. The comma operator keeps both calls under the one if.
        if (random.bounded(50) == 0)
            setWord(record, RecordByte::GpsLatMinutesHigh, 0), setWord(record, RecordByte::GpsLonMinutesHigh, 0);
    }
    // Marks the whole store as recorded, so a range up to Capacity - 1 covers written data only.
    flight->LastRecordIndex = RecordStore::Capacity - 1;
    flight->header = {0x01, 0x40, 12, 0, 0, 0, 0};
    // South and east, so the hemisphere letters of every B record are S and E, as fullStore
    // checks.
    flight->gps = reference('S', 33, 'E', 151);
    return flight;
}

// One point as gpsbabel's unicsv writes it. The date and time stay text, so they compare directly
// with QDateTime::toString output.
struct ReadPoint {
    double latitude = 0, longitude = 0;
    QString date, time;
};

// gpsbabel's unicsv: No,Latitude,Longitude[,Altitude],Date,Time.
QList<ReadPoint> unicsvPoints(const QByteArray& text)
{
    QList<ReadPoint> points;
    const QList<QByteArray> lines = text.trimmed().split('\n');
    // Starts at 1 to skip unicsv's header line. The date and time are taken from the end because
    // the altitude column is present only sometimes. Trimming drops any trailing CR.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].trimmed().split(',');
        points.append({fields[1].toDouble(), fields[2].toDouble(), QString(fields[fields.size() - 2]),
                       QString(fields.last())});
    }
    return points;
}

} // namespace

// The IGC writer is driven two ways: writeFlightFile writes a file on disk, and trackToWrite feeds
// igcText to give the text alone. The second lets field checks skip the file system.
class IgcFileTest : public QObject {
    Q_OBJECT

private slots:
    void golden_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<TrackOptions>("options");
        QTest::addColumn<QString>("golden");

        // Records 0 to 5 with the metre calibration and the pilot fields, compared against the
        // whole-flight golden file.
        QTest::newRow("whole flight, altitude in m, pilot") << 0 << 5 << calibratedWithPilot() << "small-flight.igc";
        // Records 1 to 5, with the clock also on record 1 and no calibration, compared against the
        // range golden file.
        QTest::newRow("A to B, raw altitude, no pilot") << 1 << 5 << rawFromRecordOne() << "small-flight-range.igc";
    }
    void golden()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(TrackOptions, options);
        QFETCH(QString, golden);
        const auto flight = smallFlight();
        // The folder and the file written into it are removed when the test leaves this scope.
        QTemporaryDir folder;
        const QString path = folder.filePath("flight.igc");
        writeFlightFile(path, ExportFormat::Igc, *flight, ExportRange{first, last}, options);
        const QString goldenPath = QFINDTESTDATA("../data/" + golden);
        // QFINDTESTDATA gives an empty path when the golden file is not found. That would read as
        // an empty file, so this check names the real cause first.
        QVERIFY(!goldenPath.isEmpty());
        QCOMPARE(fileBytes(path), fileBytes(goldenPath));
    }

    // One record with a fix: its B record, field by field.
    void bRecordFields_data()
    {
        QTest::addColumn<GpsReference>("gps");
        QTest::addColumn<QList<int>>("position"); // lat carry, minutes, lon carry, minutes
        QTest::addColumn<int>("rawAltitude");
        QTest::addColumn<double>("gain"); // metres per step, 1000 m below the ADC's zero
        QTest::addColumn<QString>("expected");

        const GpsReference northEast = reference('N', 47, 'E', 8);
        const QList<int> somewhere{100, 1000, 100, 1000};
        // With a gain of 0.1 and an offset of -1000, a raw 10126 gives 1012.6 - 1000 = 12.6 m,
        // written as 00013. The second five digits stay 00000.
        QTest::newRow("north-west, altitude rounded up")
            << reference('N', 47, 'W', 122) << QList<int>{100, 59980, 100, 30000} << 10126 << 0.1
            << "4759980N12230000WA0001300000";
        // A raw 10124 gives 12.4 m, written as 00012. The lower-case hemisphere letters come out
        // upper-case, and minutes 1 and 59999 are written as 00.001 and 59.999.
        QTest::newRow("south-east, small degrees padded, altitude rounded down")
            << reference('s', 3, 'e', 7) << QList<int>{100, 1, 100, 59999} << 10124 << 0.1
            << "0300001S00759999EA0001200000";
        // Latitude 47 with 60.500 minutes becomes 48°00.500. Longitude 8, plus one degree from
        // carry 101 and 65.535 minutes, becomes 10°05.535.
        QTest::newRow("minutes past 59.999 carry into the degrees")
            << northEast << QList<int>{100, 60500, 101, 65535} << 10000 << 0.1 << "4800500N01005535EA0000000000";
        // A raw 9874 gives -12.6 m, rounded to -13 and written as -0013, because the minus sign
        // takes one of the five places.
        QTest::newRow("below sea level: minus and four digits")
            << northEast << somewhere << 9874 << 0.1 << "4701000N00801000EA-001300000";
        QTest::newRow("a thousand metres down") << northEast << somewhere << 0 << 0.1 << "4701000N00801000EA-100000000";
        // 20000 × -1 - 1000 = -21000 m, held at -9999. In the next row, 60000 × 2 - 1000 = 119000
        // m is held at 99999.
        QTest::newRow("deeper than the field holds")
            << northEast << somewhere << 20000 << -1.0 << "4701000N00801000EA-999900000";
        QTest::newRow("higher than the field holds")
            << northEast << somewhere << 60000 << 2.0 << "4701000N00801000EA9999900000";
        // S89 with carry 101 and no minutes comes to exactly 90°00.000, the largest latitude still
        // written. The longitude 179°59.999 sits just short of 180.
        QTest::newRow("the pole, next to the date line")
            << reference('S', 89, 'W', 179) << QList<int>{101, 0, 100, 59999} << 10000 << 0.1
            << "9000000S17959999WA0000000000";
    }
    void bRecordFields()
    {
        QFETCH(GpsReference, gps);
        QFETCH(QList<int>, position);
        QFETCH(int, rawAltitude);
        QFETCH(double, gain);
        QFETCH(QString, expected);
        FlightData flight;
        flight.header = {0x01, 0x40, 49, 0, 0, 0, 0};
        flight.gps = gps;
        // Record 0 alone holds the fix. The position list goes to gpsRecord in the order its
        // column comment gives.
        flight.store.at(0) = gpsRecord(position[0], position[1], position[2], position[3]);
        setWord(flight.store.at(0), RecordByte::Adc16High, rawAltitude);
        TrackOptions options;
        // The gain and the -1000 offset make each row's altitude raw × gain - 1000 metres.
        options.calibration[AltitudeChannel] = {"altitude", " m ", gain, -1000};
        // 23:59:59.999 on record 0 must come out as 235959. The milliseconds are cut off, not
        // rounded up into the next day.
        options.clock = FlightClock{0, QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)};
        // ExportRange{0, 0} writes a single record, so exactly one B record is expected.
        QCOMPARE(bRecords(igcText(trackToWrite(flight, ExportRange{0, 0}, options), options.identity)), QList<QByteArray>{"B235959" + expected.toLatin1()});
    }

    void positionsBeyondTheFormat()
    {
        FlightData flight;
        flight.header = {0x00, 0x40, 49, 0, 0, 0, 0};
        // N90 with carry 100 and minutes 1 puts the point at 90°00.001, past the IGC latitude
        // field. The writer refuses it, names the record and shows the latitude to three decimals
        // as 90.000.
        flight.gps = reference('N', 90, 'E', 8);
        flight.store.at(0) = gpsRecord(100, 1, 100, 0);
        TrackOptions options;
        options.clock = FlightClock{0, TenOClock};
        try {
            igcText(trackToWrite(flight, ExportRange{0, 0}, options), options.identity);
            // Reached only if igcText returns. A refusal must come as a VantrelError.
            QFAIL("no error");
        } catch (const VantrelError& error) {
            QCOMPARE(QString(error.what()), "Record 0: a latitude of 90.000 degrees cannot go into an IGC file.");
        }
    }

    void refusedWithoutTakeoffOrTrack_data()
    {
        QTest::addColumn<bool>("gps");
        QTest::addColumn<bool>("takeoff");
        QTest::addColumn<QString>("message");
        QTest::newRow("no take-off time")
            << true << false
            << "An IGC file needs the take-off time for its date and clock times, and flight 12 has none: set it with "
               "take-off time… in the analysis window or with vantrel-cli takeoff ID TIME.";
        QTest::newRow("no GPS") << false << true
                                << "This flight has no GPS track: its records carry no GPS positions.";
    }
    void refusedWithoutTakeoffOrTrack()
    {
        QFETCH(bool, gps);
        QFETCH(bool, takeoff);
        QFETCH(QString, message);
        const auto flight = smallFlight();
        // Clearing RecFlagsB is how this row takes the GPS away, which leads to the no-GPS
        // refusal.
        if (!gps)
            flight->header.RecFlagsB = 0;
        TrackOptions options = calibratedWithPilot();
        // Resetting the optional clock leaves no take-off time. The message names the flight by
        // the title set in calibratedWithPilot.
        if (!takeoff)
            options.clock.reset();
        QTemporaryDir folder;
        const QString path = folder.filePath("flight.igc");
        try {
            writeFlightFile(path, ExportFormat::Igc, *flight, ExportRange{0, 5}, options);
            QFAIL("no error");
        } catch (const VantrelError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
        // Either refusal must leave the folder empty, hidden files included, so no partial file
        // remains.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Every line within 76 characters and ended by CR LF; A first, the H
    // records next, then one B record for each whole second that has a fix,
    // in time order.
    void fullStore()
    {
        const auto flight = fullFlight();
        TrackOptions options;
        // The clock puts record 0 130 ms into a second. With records 0.26 s apart, some seconds
        // hold three records and some four.
        options.clock = FlightClock{0, QDateTime(QDate(2025, 3, 9), QTime(8, 0, 0, 130), Qt::UTC)};
        // A pilot of 120 characters, a glider type of 90 é, and a glider ID full of characters
        // that IGC lines do not take. The header checks below expect the first two cut to the line
        // limit with é written as e, and the ID reduced to D-1234.
        options.identity.pilot = {QString(120, 'p'), QString(90, QChar(0x00E9)), "$*!\\^~D-1234"};
        const std::string text = igcText(trackToWrite(*flight, ExportRange{0, RecordStore::Capacity - 1}, options), options.identity);

        const QByteArray bytes = QByteArray::fromStdString(text);
        QVERIFY(bytes.endsWith("\r\n"));
        // Counting LF and CR each against the CR LF pairs shows there is no lone CR or LF
        // anywhere.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
        QList<QByteArray> lines = bytes.split('\n');
        // The text ends in CR LF, so splitting at LF leaves an empty last piece, which is dropped
        // here.
        lines.removeLast();
        for (const QByteArray& line : lines) {
            // size - 1 leaves out the CR. The inner loop allows only printable ASCII before it.
            QVERIFY2(line.size() - 1 <= IgcLineLimit, line.constData());
            for (const char c : line.chopped(1))
                QVERIFY2(c >= 0x20 && c < 0x7F, line.constData());
        }
        QCOMPARE(lines[0], QByteArray("AXVT000\r"));
        QCOMPARE(lines[1], QByteArray("HFDTEDATE:090325,00\r"));
        // "HFPLTPILOTINCHARGE:" is 19 characters, so the cut pilot fills the line to exactly
        // IgcLineLimit. The glider type's prefix is 16 characters.
        QCOMPARE(lines[2], "HFPLTPILOTINCHARGE:" + QByteArray(IgcLineLimit - 19, 'p') + "\r");
        QCOMPARE(lines[3], "HFGTYGLIDERTYPE:" + QByteArray(IgcLineLimit - 16, 'e') + "\r");
        QCOMPARE(lines[4], QByteArray("HFGIDGLIDERID:D-1234\r"));
        QCOMPARE(lines[5], QByteArray("HFDTM100GPSDATUM:WGS-1984\r"));
        QCOMPARE(lines[6], QByteArray("HFFTYFRTYPE:Vantrel,flight data logger\r"));

        // The expected B records: one for each distinct whole clock second among the records with
        // a fix. The set drops duplicates and sorts the seconds into time order.
        std::set<qint64> secondsWithFix;
        for (std::int32_t r = 0; r < RecordStore::Capacity; ++r)
            if (hasFix(flight->store.at(r)))
                secondsWithFix.insert(
                    clockTimeOfRecord(*options.clock, r, flight->header.RateCode).toSecsSinceEpoch());
        // The A line and six H lines come first, so everything from the eighth line on must be a B
        // record.
        const QList<QByteArray> b = lines.mid(7);
        QCOMPARE(b.size(), static_cast<qsizetype>(secondsWithFix.size()));
        auto second = secondsWithFix.begin();
        for (const QByteArray& line : b) {
            // 36 bytes: B, six for the time, eight for the latitude, nine for the longitude, A,
            // two five-digit altitudes and the CR. Positions 14 and 23 hold the hemisphere
            // letters.
            QVERIFY2(line.startsWith('B') && line.size() == 36, line.constData());
            const QDateTime time = QDateTime::fromSecsSinceEpoch(*second++, Qt::UTC);
            QCOMPARE(line.mid(1, 6), time.toString("HHmmss").toLatin1());
            QCOMPARE(line.at(14), 'S');
            QCOMPARE(line.at(23), 'E');
            // No calibration is set, so both altitudes come out as zero.
            QCOMPARE(line.mid(24, 11), QByteArray("A0000000000"));
        }
    }

    // A reader dates every B record from HFDTE and adds a day where the time
    // of day wraps: HFDTE is the date of the first B record written, wherever
    // the clock's record lies. Records 1 s apart, a fix at each.
    void datesAroundMidnight_data()
    {
        QTest::addColumn<QDateTime>("clock"); // of record 100
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("date"); // HFDTE
        QTest::addColumn<QString>("firstRead");
        QTest::addColumn<QString>("lastRead");
        const QDateTime afterMidnight(QDate(2025, 3, 10), QTime(0, 0, 30), Qt::UTC);
        const QDateTime beforeMidnight(QDate(2025, 3, 9), QTime(23, 59, 30), Qt::UTC);
        // Record 0 is 100 s before the clock's record: 23:58:50 on the 9th.
        QTest::newRow("clock after midnight, range before")
            << afterMidnight << 0 << 50 << "090325" << "2025/03/09 23:58:50" << "2025/03/09 23:59:40";
        QTest::newRow("clock after midnight, range after")
            << afterMidnight << 120 << 150 << "100325" << "2025/03/10 00:00:50" << "2025/03/10 00:01:20";
        QTest::newRow("clock after midnight, range across it")
            << afterMidnight << 50 << 150 << "090325" << "2025/03/09 23:59:40" << "2025/03/10 00:01:20";
        // Record 150 is 50 s after 23:59:30: 00:00:20 on the 10th.
        QTest::newRow("clock before midnight, range before")
            << beforeMidnight << 0 << 50 << "090325" << "2025/03/09 23:57:50" << "2025/03/09 23:58:40";
        QTest::newRow("clock before midnight, range after")
            << beforeMidnight << 150 << 180 << "100325" << "2025/03/10 00:00:20" << "2025/03/10 00:00:50";
    }
    void datesAroundMidnight()
    {
        QFETCH(QDateTime, clock);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, date);
        QFETCH(QString, firstRead);
        QFETCH(QString, lastRead);
        const QString gpsbabel = QStandardPaths::findExecutable("gpsbabel");
        // findExecutable gives an empty string when gpsbabel is not on the path. The test is then
        // skipped instead of failed.
        if (gpsbabel.isEmpty())
            QSKIP("gpsbabel is not installed");
        FlightData flight;
        flight.header = {0x00, 0x40, 49, 0, 0, 0, 0};
        flight.gps = reference('N', 47, 'E', 8);
        flight.LastRecordIndex = 199;
        // Latitude minutes of 1000 + r give each record its own position. Every record has a fix,
        // so one point per record in the range is expected.
        for (int r = 0; r < 200; ++r)
            flight.store.at(r) = gpsRecord(100, 1000 + r, 100, 1000);
        TrackOptions options;
        options.clock = FlightClock{100, clock};
        QTemporaryDir folder;
        const QString path = folder.filePath("flight.igc");
        writeFlightFile(path, ExportFormat::Igc, flight, ExportRange{first, last}, options);
        // The date line is matched between CR LF pairs, so the whole HFDTE record, including its
        // ",00" ending, must match.
        QVERIFY(fileBytes(path).contains("\r\nHFDTEDATE:" + date.toLatin1() + ",00\r\n"));

        QProcess process;
        // -t asks for tracks. The IGC input is read from the file, and unicsv output goes to
        // standard output (-F -).
        process.start(gpsbabel, {"-t", "-i", "igc", "-f", path, "-o", "unicsv", "-F", "-"});
        // Waits up to 60 s. A process that hangs fails the test here.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QList<ReadPoint> read = unicsvPoints(process.readAllStandardOutput());
        QCOMPARE(read.size(), last - first + 1);
        QCOMPARE(read.front().date + " " + read.front().time, firstRead);
        QCOMPARE(read.back().date + " " + read.back().time, lastRead);
    }

    // gpsbabel reads one point per B record, on the take-off's date, at the
    // records' positions to 0.001 minute.
    void gpsbabelReadsItBack()
    {
        const QString gpsbabel = QStandardPaths::findExecutable("gpsbabel");
        if (gpsbabel.isEmpty())
            QSKIP("gpsbabel is not installed");
        const auto flight = fullFlight();
        // North and west this time, so the signs read back differ from fullFlight's south-east.
        flight->gps = reference('N', 47, 'W', 11);
        TrackOptions options;
        // The clock sits on record 100, so records 0 to 99 fall before 08:00.
        options.clock = FlightClock{100, QDateTime(QDate(2025, 3, 9), QTime(8, 0), Qt::UTC)};
        const ExportRange range{0, 1999};
        QTemporaryDir folder;
        const QString path = folder.filePath("flight.igc");
        writeFlightFile(path, ExportFormat::Igc, *flight, range, options);

        QProcess process;
        process.start(gpsbabel, {"-t", "-i", "igc", "-f", path, "-o", "unicsv", "-F", "-"});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QList<ReadPoint> read = unicsvPoints(process.readAllStandardOutput());

        // The records written: the first with a fix in each second.
        QList<std::int32_t> written;
        std::optional<qint64> lastSecond;
        // Walks the range in order. lastSecond moves only on a record with a fix, so a record
        // without one never takes a second's place from a later fix. An empty std::optional
        // compares unequal to any number, so the first fix is always taken.
        for (std::int32_t r = range.SelStartRecord; r <= range.SelEndRecord; ++r) {
            const qint64 second = clockTimeOfRecord(*options.clock, r, flight->header.RateCode).toSecsSinceEpoch();
            if (hasFix(flight->store.at(r)) && second != lastSecond) {
                written << r;
                lastSecond = second;
            }
        }
        QCOMPARE(read.size(), written.size());
        // 0.001 minute of arc in degrees, the resolution of a B record's minutes.
        constexpr double ThousandthMinute = 1.0 / 60000;
        for (qsizetype i = 0; i < read.size(); ++i) {
            const std::int32_t r = written[i];
            // The expected position comes from the same decoding the writer starts from, with this
            // test's north-west reference.
            const GeoPosition position = decimalPosition(flight->store.at(r), flight->gps);
            QVERIFY2(std::abs(read[i].latitude - position.latitude) <= ThousandthMinute, qPrintable(QString::number(r)));
            QVERIFY2(std::abs(read[i].longitude - position.longitude) <= ThousandthMinute, qPrintable(QString::number(r)));
            const QDateTime time = clockTimeOfRecord(*options.clock, r, flight->header.RateCode);
            QCOMPARE(read[i].date, time.toString("yyyy/MM/dd"));
            QCOMPARE(read[i].time, time.toString("HH:mm:ss"));
        }
    }
};

// Both custom types are used in QTest data columns, which need them declared as metatypes.
Q_DECLARE_METATYPE(vantrel::TrackOptions)
Q_DECLARE_METATYPE(vantrel::GpsReference)

QTEST_GUILESS_MAIN(IgcFileTest)
#include "tst_igcfile.moc"
