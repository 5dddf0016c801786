// GPX and KML of a small flight: golden files for the whole flight and a
// marked range, altitude and time only when known, no file without GPS, and
// what a map program (gpsbabel) reads back.
#include "SmallFlight.h"
#include "data/GpsPosition.h"
#include "export/TrackFile.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Altitude in metres (decimetres on the ADC, 100 m below its zero) and the
// take-off half a second after the first record.
TrackOptions calibratedAndTimed()
{
    // Calibrates the altitude and sets a clock, so these options give the writers both heights and
    // times. The whole-flight goldens and the gpsbabel check depend on both.
    TrackOptions options;
    options.calibration[AltitudeChannel] = altitudeInMetres();
    // With this clock the writers can emit time stamps. Options without a clock, such as
    // TrackOptions{} or inUnit(), give tracks without times.
    options.clock = FlightClock{1, QDateTime(QDate(2024, 6, 1), QTime(10, 0), Qt::UTC)};
    return options;
}

// Altitude calibration with factor 1 and offset 0, so the height stays the raw value in the unit
// named. For example, record 3's raw 5030 becomes 5030 m, or 5030 ft, which is 1533.1 m.
TrackOptions inUnit(const QString& unit)
{
    TrackOptions options;
    options.calibration[AltitudeChannel] = {"altitude", unit, 1, 0};
    return options;
}

// A file that cannot be opened reads as empty bytes, so a failed write makes a comparison fail
// instead of stopping the test.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One track point as parsed back from GPX. ele stays NaN when the point has no <ele> element,
// which keeps "no altitude" apart from zero.
struct ReadPoint {
    double lat = 0, lon = 0, ele = qQNaN();
    QString time;
};

// The track points of a GPX file (1.0 or 1.1).
QList<ReadPoint> gpxPoints(const QByteArray& text)
{
    // Matches elements by local name only, so the namespaces of both GPX 1.0 and 1.1 are accepted.
    QList<ReadPoint> points;
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        // Only start elements matter. End tags, text and other tokens are skipped.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("trkpt")) {
            ReadPoint point;
            point.lat = xml.attributes().value("lat").toDouble();
            point.lon = xml.attributes().value("lon").toDouble();
            points.append(point);
        } else if (xml.name() == QLatin1String("ele") && !points.isEmpty()) {
            points.last().ele = xml.readElementText().toDouble();
        } else if (xml.name() == QLatin1String("time") && !points.isEmpty()) {
            points.last().time = xml.readElementText();
        }
    }
    return points;
}

} // namespace

// Each test builds a fresh smallFlight() and writes into its own QTemporaryDir, so no test sees
// another's files or header changes.
class TrackFileTest : public QObject {
    Q_OBJECT

private slots:
    void golden_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<TrackOptions>("options");
        QTest::addColumn<QString>("golden");

        // Ranges are inclusive record indices. Record 2 has no GPS fix (see noTrack), so 0 to 5
        // writes five points and 2 to 4 writes records 3 and 4.
        QTest::newRow("gpx, whole flight") << ExportFormat::Gpx << 0 << 5 << calibratedAndTimed() << "small-flight.gpx";
        QTest::newRow("kml, whole flight") << ExportFormat::Kml << 0 << 5 << calibratedAndTimed() << "small-flight.kml";
        QTest::newRow("gpx, marked range, raw") << ExportFormat::Gpx << 2 << 4 << TrackOptions{}
                                                << "small-flight-range.gpx";
        QTest::newRow("kml, marked range, raw") << ExportFormat::Kml << 2 << 4 << TrackOptions{}
                                                << "small-flight-range.kml";
        // No length a map takes: as raw.
        QTest::newRow("gpx, altitude in hPa") << ExportFormat::Gpx << 2 << 4 << inUnit("hPa")
                                              << "small-flight-range.gpx";
        // Both hPa rows use the raw goldens. An unusable unit must therefore give byte-identical
        // output to no calibration at all.
        QTest::newRow("kml, altitude in hPa") << ExportFormat::Kml << 2 << 4 << inUnit("hPa")
                                              << "small-flight-range.kml";
    }
    void golden()
    {
        QFETCH(ExportFormat, format);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(TrackOptions, options);
        QFETCH(QString, golden);
        const auto flight = smallFlight();
        QTemporaryDir folder;
        const QString path = folder.filePath("track");
        // The returned note is ignored here; the golden bytes decide.
        writeFlightFile(path, format, *flight, ExportRange{first, last}, options);
        const QString goldenPath = QFINDTESTDATA("../data/" + golden);
        // A missing golden fails here with a clear message, not as a byte mismatch.
        QVERIFY(!goldenPath.isEmpty());
        QCOMPARE(fileBytes(path), fileBytes(goldenPath));
        // Hidden files are listed too, so no temporary or leftover file may remain beside the
        // output.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"track"});
    }

    // Metres as they are, feet as metres; any other unit leaves the heights
    // out, and the note says why.
    void altitudeUnits_data()
    {
        QTest::addColumn<TrackOptions>("options");
        QTest::addColumn<int>("flagsA");
        QTest::addColumn<QString>("height"); // of record 3, 5030 raw
        QTest::addColumn<QString>("note");

        QTest::newRow("m") << inUnit("m") << 0x01 << "5030.0" << "";
        QTest::newRow("ft") << inUnit("ft") << 0x01 << "1533.1" << "";
        // Blanks around the unit are tolerated: " ft " converts like "ft".
        QTest::newRow("ft, blanks around") << inUnit(" ft ") << 0x01 << "1533.1" << "";
        QTest::newRow("hPa") << inUnit("hPa") << 0x01 << ""
                             << "The track has no altitudes: altitude is in \"hPa\", and a track takes m or ft.";
        // The note names the channel and tells where to calibrate it.
        QTest::newRow("never calibrated") << TrackOptions{} << 0x01 << ""
                                          << "The track has no altitudes: 16-Bit-ADC has no unit. "
                                             "Calibrate it in m or ft in the analysis window.";
        // When the altitude flag is cleared, an unusable unit gives neither heights nor a note,
        // since there is nothing to leave out.
        QTest::newRow("altitude not recorded") << inUnit("hPa") << 0x00 << "" << "";
    }
    void altitudeUnits()
    {
        QFETCH(TrackOptions, options);
        QFETCH(int, flagsA);
        QFETCH(QString, height);
        QFETCH(QString, note);
        const auto flight = smallFlight();
        // Only the altitude flag of the header changes; the records stay as they are.
        flight->header.RecFlagsA = static_cast<std::uint8_t>(flagsA);
        QTemporaryDir folder;
        // Both formats write to the same path, so the KML file replaces the GPX one.
        for (const ExportFormat format : {ExportFormat::Gpx, ExportFormat::Kml}) {
            const QString path = folder.filePath("track");
            QCOMPARE(writeFlightFile(path, format, *flight, ExportRange{3, 3}, options), note);
            const QByteArray text = fileBytes(path);
            // GPX shows a height as an <ele> element. KML shows it as the third value of a
            // coordinate tuple that ends its line.
            const QByteArray shown = format == ExportFormat::Gpx ? "<ele>" + height.toLatin1() + "</ele>"
                                                                 : "," + height.toLatin1() + "\n";
            const bool asExpected =
                height.isEmpty() ? !text.contains("<ele>") && !text.contains("altitudeMode") : text.contains(shown);
            // On failure, the whole written file is printed.
            QVERIFY2(asExpected, text.constData());
        }
    }

    // An altitude in feet goes into every track format in metres:
    // record 3 holds 5030 ft = 5030 x 0.3048 m = 1533.144 m.
    void feetInEveryFormat_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<QByteArray>("height");
        QTest::newRow("gpx") << ExportFormat::Gpx << QByteArray("<ele>1533.1</ele>");
        QTest::newRow("kml") << ExportFormat::Kml << QByteArray(",1533.1\n");
        // 1533.144 m is written as 1533, because IGC takes whole metres.
        QTest::newRow("igc: pressure altitude, whole metres") << ExportFormat::Igc << QByteArray("A0153300000\r\n");
        // A single point, so the KMZ tuple is followed directly by the closing coordinates tag.
        QTest::newRow("kmz") << ExportFormat::Kmz << QByteArray(",1533.1</coordinates>");
    }
    void feetInEveryFormat()
    {
        QFETCH(ExportFormat, format);
        QFETCH(QByteArray, height);
        const auto flight = smallFlight();
        TrackOptions options = inUnit("ft");
        options.clock = FlightClock{3, QDateTime(QDate(2024, 6, 1), QTime(10, 0), Qt::UTC)};
        // Altitude colour values are computed from the same feet calibration as the track.
        options.colouring.values = colourValuesOf(TrackColour::Altitude, *flight, options.calibration, DerivedWindows{});
        QTemporaryDir folder;
        const QString path = folder.filePath("track");
        // Feet are an accepted unit, so no note is expected.
        QCOMPARE(writeFlightFile(path, format, *flight, ExportRange{3, 3}, options), QString());
        QByteArray text = fileBytes(path);
        if (format == ExportFormat::Kmz) {
            // A KMZ file is a zip archive. It is checked by extracting doc.kml with unzip, and the
            // test is skipped where unzip is missing.
            const QString unzip = QStandardPaths::findExecutable("unzip");
            if (unzip.isEmpty())
                QSKIP("unzip is not installed");
            QProcess process;
            // -p sends the member's content to standard output, so nothing is extracted to disk.
            process.start(unzip, {"-p", path, "doc.kml"});
            QVERIFY(process.waitForFinished(30000));
            text = process.readAllStandardOutput();
            // Heights in KMZ must be marked absolute as well as present.
            QVERIFY2(text.contains("<altitudeMode>absolute</altitudeMode>"), text.constData());
        }
        QVERIFY2(text.contains(height), text.constData());
    }

    void noTrack_data()
    {
        QTest::addColumn<int>("flagsB");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("message");

        // Clearing the GPS flag of the header (0x40 in the other rows) means no record carries a
        // position.
        QTest::newRow("GPS not recorded") << 0x00 << 0 << 5
                                          << "This flight has no GPS track: its records carry no GPS positions.";
        QTest::newRow("no fix in the range") << 0x40 << 2 << 2
                                             << "No GPS fix in records 2 to 2: there is no track to write.";
        // A reversed range gets the same message as an empty one, not an error of its own.
        QTest::newRow("range ends before it starts") << 0x40 << 4 << 3
                                                     << "No GPS fix in records 4 to 3: there is no track to write.";
    }
    void noTrack()
    {
        QFETCH(int, flagsB);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, message);
        const auto flight = smallFlight();
        flight->header.RecFlagsB = static_cast<std::uint8_t>(flagsB);
        QTemporaryDir folder;
        for (const ExportFormat format : {ExportFormat::Gpx, ExportFormat::Kml}) {
            const QString fresh = folder.filePath("fresh");
            const QString earlier = folder.filePath("earlier");
            {
                QFile file(earlier);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("kept");
            }
            // Catching the error by type lets the message be checked; QFAIL fires if nothing is
            // thrown.
            try {
                writeFlightFile(fresh, format, *flight, ExportRange{first, last}, calibratedAndTimed());
                QFAIL("no error");
            } catch (const NoGpsError& error) {
                QCOMPARE(QString(error.what()), message);
            }
            // The same failure when the target already exists must leave that file alone.
            QVERIFY_THROWS_EXCEPTION(NoGpsError, writeFlightFile(earlier, format, *flight, ExportRange{first, last}, {}));
            // A failed write creates no file.
            QVERIFY(!QFile::exists(fresh));
            QCOMPARE(fileBytes(earlier), QByteArray("kept"));
            // Only the pre-existing file remains, so a failure leaves no partial or temporary
            // file.
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"earlier"});
        }
    }

    void formatOfName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<ExportFormat>>("format");

        // Directories in the path do not matter; only the file name's suffix does.
        QTest::newRow("csv") << "/tmp/flight.csv" << std::optional(ExportFormat::Csv);
        // Suffixes are matched without regard to case.
        QTest::newRow("gpx, upper case") << "FLIGHT.GPX" << std::optional(ExportFormat::Gpx);
        // A dot in a directory name is not taken as the suffix.
        QTest::newRow("kml") << "a.b/flight.kml" << std::optional(ExportFormat::Kml);
        QTest::newRow("other") << "flight.txt" << std::optional<ExportFormat>();
        QTest::newRow("none") << "flight" << std::optional<ExportFormat>();
        // Only the last suffix counts, so .kml.bak is no known format.
        QTest::newRow("only the last suffix") << "flight.kml.bak" << std::optional<ExportFormat>();
    }
    void formatOfName()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<ExportFormat>, format);
        QCOMPARE(exportFormatOfFileName(name), format);
    }

    // What gpsbabel reads back are the points written: the GPX file's
    // positions, altitudes and times, and the KML file's positions and altitudes.
    void gpsbabelReadsTheTrack_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<QString>("reader");
        QTest::newRow("gpx") << ExportFormat::Gpx << "gpx";
        QTest::newRow("kml") << ExportFormat::Kml << "kml";
    }
    void gpsbabelReadsTheTrack()
    {
        QFETCH(ExportFormat, format);
        QFETCH(QString, reader);
        const QString gpsbabel = QStandardPaths::findExecutable("gpsbabel");
        if (gpsbabel.isEmpty())
            QSKIP("gpsbabel is not installed");
        const auto flight = smallFlight();
        QTemporaryDir folder;
        const QString path = folder.filePath("track");
        writeFlightFile(path, format, *flight, ExportRange{0, 5}, calibratedAndTimed());

        QProcess process;
        // -t reads tracks, -i and -f name the input format and file, and -o gpx -F - writes GPX to
        // standard output, which gpxPoints then parses.
        process.start(gpsbabel, {"-t", "-i", reader, "-f", path, "-o", "gpx", "-F", "-"});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QList<ReadPoint> read = gpxPoints(process.readAllStandardOutput());

        // The reference is the same points rendered as GPX, so KML output is also compared field
        // by field with GPX values.
        const QList<ReadPoint> written =
            gpxPoints(QByteArray::fromStdString(gpxText(trackToWrite(*flight, ExportRange{0, 5}, calibratedAndTimed()))));
        // Records 0 to 5 give five points, because record 2 has no fix.
        QCOMPARE(read.size(), 5);
        QCOMPARE(written.size(), 5);
        for (qsizetype i = 0; i < read.size(); ++i) {
            QCOMPARE(read[i].lat, written[i].lat);
            QCOMPARE(read[i].lon, written[i].lon);
            QCOMPARE(read[i].ele, written[i].ele);
            // KML carries no times here, so only GPX times are compared.
            if (format == ExportFormat::Gpx)
                QCOMPARE(read[i].time, written[i].time);
        }
        // And the written points are the records' positions.
        const GeoPosition third = decimalPosition(flight->store.at(3), flight->gps);
        // Positions are written to 7 decimal places: a latitude such as 48.123456789 is expected
        // as 48.1234568.
        QCOMPARE(written[2].lat, std::round(third.latitude * 1e7) / 1e7);
        QCOMPARE(written[2].lon, std::round(third.longitude * 1e7) / 1e7);
    }
};

// addColumn and QFETCH need these types registered with the meta-type system.
Q_DECLARE_METATYPE(vantrel::ExportFormat)
Q_DECLARE_METATYPE(vantrel::TrackOptions)
Q_DECLARE_METATYPE(std::optional<vantrel::ExportFormat>)

QTEST_GUILESS_MAIN(TrackFileTest)
#include "tst_trackfile.moc"
