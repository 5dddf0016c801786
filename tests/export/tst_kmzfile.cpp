// KMZ files: the golden KML of a small flight coloured by altitude, and
// larger flights read back through libzip and QXmlStreamReader: one entry,
// the bands and their colours, stretches that share their end points, the
// coordinates; the derived colourings' bands; the colourings refused.
#include "SmallFlight.h"
#include "data/GpsPosition.h"
#include "analysis/DerivedChannels.h"
#include "export/KmzFile.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <zip.h>

#include <cmath>
#include <map>
#include <set>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Reads a whole file. A file that cannot be opened gives an empty array, so the golden check fails
// on the comparison.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `records` records at 1 s along a curve north-east, the altitude rising and
// falling twice; a fix lost every 17th record.
std::unique_ptr<FlightData> curvedFlight(int records)
{
    auto flight = std::make_unique<FlightData>();
    flight->header = {0x01, 0x40, 49, 0, 0, 0, 0};
    flight->gps = reference('N', 46, 'E', 7);
    flight->LastRecordIndex = records - 1;
    for (int r = 0; r < records; ++r) {
        // Two full sine periods over the flight, which is why the altitude and the longitude each
        // swing up and down twice.
        const double phase = 4 * M_PI * r / records;
        FlightRecord& record = flight->store.at(r);
        // Every 17th record, starting at record 5, gets zero minutes: that is the lost fix. The
        // other records move north by 20 thousandths of a minute per record.
        record = r % 17 == 5 ? gpsRecord(100, 0, 100, 0)
                             : gpsRecord(100, 30000 + 20 * r, 100, 10000 + static_cast<int>(5000 * std::sin(phase)));
        // The raw altitude follows the same sine, plus a slow climb of 7 steps per record.
        setWord(record, RecordByte::Adc16High, 20000 + static_cast<int>(3000 * std::sin(phase) + 7 * r));
    }
    return flight;
}

Calibration inMetres()
{
    Calibration calibration;
    calibration[AltitudeChannel] = altitudeInMetres();
    return calibration;
}

// Takes the altitude values from colourValuesOf after the altitude is calibrated to metres. The
// title sets the document name, and bands sets how many colour bands the line is split into.
TrackOptions colouredByAltitude(const FlightData& flight, int bands)
{
    TrackOptions options;
    options.calibration = inMetres();
    options.identity.title = "flight 12";
    options.colouring = {colourValuesOf(TrackColour::Altitude, flight, options.calibration, DerivedWindows{}), bands};
    return options;
}

// doc.kml of a KMZ file, through the ZIP library; its entry names besides.
QByteArray documentOf(const QString& path, QStringList& names)
{
    int error = 0;
    // If the archive cannot be opened, an empty array is returned and names is left untouched.
    // Names are appended, never cleared.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    QByteArray bytes;
    zip_stat_t stat;
    // zip_stat supplies the size, and the read must return exactly that many bytes. A missing
    // doc.kml or a short read gives an empty array.
    if (zip_stat(archive, "doc.kml", 0, &stat) == 0) {
        zip_file_t* file = zip_fopen(archive, "doc.kml", 0);
        bytes.resize(static_cast<qsizetype>(stat.size));
        if (!file || zip_fread(file, bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
            bytes.clear();
        if (file)
            zip_fclose(file);
    }
    zip_close(archive);
    return bytes;
}

// One Placemark of the line: its styleUrl as written, with the leading '#'; its name; its
// coordinate tuples; whether it is extruded; and its altitude mode, left empty if the Placemark
// has none.
struct Stretch {
    QString style;
    QString name;
    QList<QList<double>> points; // lon, lat[, alt]
    bool extruded = false;
    QString altitudeMode;
};

struct ReadKml {
    QString error;
    // Keyed by the Style id without '#', which is how a Stretch's style is matched after dropping
    // its first character.
    std::map<QString, QString> lineColours; // style id -> aabbggrr
    QList<Stretch> stretches;
    QString description;
};

// Looks at start elements only. The last Style id seen is remembered, so the colour of the
// LineStyle inside it goes to that id. Each Placemark opens a new Stretch, which the name,
// styleUrl, extrude, altitudeMode and coordinates after it fill. A name before any Placemark, the
// document's own, is not kept.
ReadKml readKml(const QByteArray& text)
{
    ReadKml read;
    QXmlStreamReader xml(text);
    QString style;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("Style")) {
            style = xml.attributes().value("id").toString();
        } else if (name == QLatin1String("LineStyle")) {
            // readNextStartElement walks the LineStyle's children, keeping color and skipping the
            // rest, and stops at its end tag.
            while (xml.readNextStartElement())
                if (xml.name() == QLatin1String("color"))
                    read.lineColours[style] = xml.readElementText();
                else
                    xml.skipCurrentElement();
        } else if (name == QLatin1String("description")) {
            read.description = xml.readElementText();
        } else if (name == QLatin1String("Placemark")) {
            read.stretches.append(Stretch());
        } else if (name == QLatin1String("name") && !read.stretches.isEmpty()) {
            read.stretches.last().name = xml.readElementText();
        } else if (name == QLatin1String("styleUrl")) {
            read.stretches.last().style = xml.readElementText();
        } else if (name == QLatin1String("extrude")) {
            read.stretches.last().extruded = xml.readElementText() == QLatin1String("1");
        } else if (name == QLatin1String("altitudeMode")) {
            read.stretches.last().altitudeMode = xml.readElementText();
        } else if (name == QLatin1String("coordinates")) {
            // Coordinates are space-separated tuples of comma-separated numbers. gx:coord elements
            // have the local name "coord", so the points of a timed track are not read here.
            for (const QString& point : xml.readElementText().split(' ', Qt::SkipEmptyParts)) {
                QList<double> values;
                for (const QString& value : point.split(','))
                    values << value.toDouble();
                read.stretches.last().points << values;
            }
        }
    }
    // On an XML error the parse stops early. error keeps the reason, so the tests can compare it
    // with an empty string.
    if (xml.hasError())
        read.error = xml.errorString();
    return read;
}

// The band of each point along the line, from the stretches' styles: a
// stretch's points but the last, which starts the next stretch.
QList<int> bandsOfThePoints(const ReadKml& kml)
{
    QList<int> bands;
    for (qsizetype s = 0; s < kml.stretches.size(); ++s) {
        const Stretch& stretch = kml.stretches[s];
        // Every stretch but the last leaves out its final point, which the next stretch starts
        // with. For example, stretches of 3 and 2 points in bands 0 and 2 give {0, 0, 2, 2}. The
        // band number is the styleUrl after its first five characters: the '#' and four more.
        const qsizetype own = stretch.points.size() - (s + 1 < kml.stretches.size() ? 1 : 0);
        bands << QList<int>(own, stretch.style.mid(5).toInt());
    }
    return bands;
}

// Whether `value` lies in the range a stretch's name states ("12.5 to 13.0
// km/h"), give or take the rounding of its last decimal.
bool inNamedRange(double value, const QString& name)
{
    // Captures the lower bound's integer part and its decimals separately, then the upper bound.
    const QRegularExpressionMatch match = QRegularExpression(R"(^(-?[0-9]+)(\.[0-9]+)? to (-?[0-9.]+))").match(name);
    if (!match.hasMatch())
        return false;
    // Half a unit of the lower bound's last decimal. capturedLength(2) counts the dot, so ".5"
    // gives 0.05, ".00" gives 0.005, and no decimals gives 0.5.
    const double rounding = 0.5 * std::pow(10.0, -(std::max<qsizetype>(match.capturedLength(2), 1) - 1));
    const double lowest = (match.captured(1) + match.captured(2)).toDouble();
    const double highest = match.captured(3).toDouble();
    // A name that does not match the pattern returns false, which fails the caller's check.
    return value >= lowest - rounding && value <= highest + rounding;
}

} // namespace

// KMZ files are written with writeFlightFile and unpacked with documentOf, or the KML text is
// taken straight from colouredKmlText. Either way readKml parses it for the checks.
class KmzFileTest : public QObject {
    Q_OBJECT

private slots:
    // Named as the command line names the flight, with the date of its
    // first clock time, else of its download; with a clock each point
    // carries its time (gx:Track); the altitude mode as chosen.
    void namedTimedAndItsAltitudeMode_data()
    {
        QTest::addColumn<std::optional<FlightClock>>("clock");
        QTest::addColumn<KmlAltitudeMode>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("when"); // empty: no gx:Track
        QTest::addColumn<QString>("altitudeMode");
        // Without a clock, the name takes its date from the download time, 2024-05-01 in UTC even
        // at 23:30.
        QTest::newRow("no clock") << std::optional<FlightClock>() << KmlAltitudeMode::Absolute
                                  << "flight 12, 2024-05-01" << QStringList() << "absolute";
        // Record 2 at 10:00:00, 0.5 s apart; the fixes are records 0, 1, 3, 4 and 5.
        QTest::newRow("a clock")
            << std::optional(FlightClock{2, QDateTime({2024, 6, 1}, {10, 0}, Qt::UTC)}) << KmlAltitudeMode::Absolute
            << "flight 12, 2024-06-01"
            << QStringList{"2024-06-01T09:59:59.000Z", "2024-06-01T09:59:59.500Z", "2024-06-01T10:00:00.500Z",
                           "2024-06-01T10:00:01.000Z", "2024-06-01T10:00:01.500Z"}
            << "absolute";
        QTest::newRow("above the field") << std::optional<FlightClock>() << KmlAltitudeMode::RelativeToGround
                                         << "flight 12, 2024-05-01" << QStringList() << "relativeToGround";
    }
    void namedTimedAndItsAltitudeMode()
    {
        QFETCH(std::optional<FlightClock>, clock);
        QFETCH(KmlAltitudeMode, mode);
        QFETCH(QString, name);
        QFETCH(QStringList, when);
        QFETCH(QString, altitudeMode);
        const auto flight = smallFlight();
        TrackOptions options = colouredByAltitude(*flight, 3);
        // The download falls on a different day from the clock, so each row shows which of the two
        // the name's date comes from.
        options.identity.downloaded = QDateTime({2024, 5, 1}, {23, 30}, Qt::UTC);
        options.clock = clock;
        options.colouring.altitudeMode = mode;
        QTemporaryDir folder;
        const QString path = folder.filePath("flight.kmz");
        writeFlightFile(path, ExportFormat::Kmz, *flight, ExportRange{0, 5}, options);
        QStringList names;
        const QString document = QString::fromUtf8(documentOf(path, names));
        // The exact indentation is part of the match, so the name must be the Document's first
        // child.
        QVERIFY2(document.contains("<Document>\n    <name>" + name + "</name>"), qPrintable(document.left(300)));
        QStringList times;
        for (const QRegularExpressionMatch& match : QRegularExpression("<when>([^<]*)</when>").globalMatch(document))
            times << match.captured(1);
        QCOMPARE(times, when);
        // One gx:coord per timed point, and the gx namespace is declared only when there is a
        // timed track.
        QCOMPARE(document.count("<gx:coord>"), when.size());
        QCOMPARE(document.contains("xmlns:gx=\"http://www.google.com/kml/ext/2.2\""), !when.isEmpty());
        const qsizetype modes = document.count("<altitudeMode>");
        QVERIFY(modes > 0);
        // Every altitudeMode element in the document must carry the chosen mode, and none another.
        QCOMPARE(document.count("<altitudeMode>" + altitudeMode + "</altitudeMode>"), modes);
    }

    void golden()
    {
        const auto flight = smallFlight();
        const TrackOptions options = colouredByAltitude(*flight, 3);
        // The KML text is compared byte for byte with the golden file, without the ZIP step.
        const std::string kml = colouredKmlText(trackToWrite(*flight, ExportRange{0, 5}, options), options);
        const QString goldenPath = QFINDTESTDATA("../data/small-flight-coloured.kml");
        QVERIFY(!goldenPath.isEmpty());
        QCOMPARE(QByteArray::fromStdString(kml), fileBytes(goldenPath));
    }

    // The archive holds doc.kml alone; every point with a fix is on the line
    // once, each stretch ends where the next begins, and its points lie in
    // the band its colour stands for; one colour per band used.
    void readBack_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("bands");
        QTest::addColumn<bool>("altitudeInMetres");
        QTest::addColumn<bool>("byAltitude"); // else by the record index, as a derived value comes

        QTest::newRow("by altitude, 7 bands") << 400 << 0 << 399 << 7 << true << true;
        // Records 120 to 260 of 400, with 32 bands, the largest count allowed.
        QTest::newRow("by altitude, A to B, 32 bands") << 400 << 120 << 260 << 32 << true << true;
        QTest::newRow("one band") << 400 << 0 << 399 << 1 << true << true;
        // Index-based values without an altitude calibration, so the points carry no altitude and
        // the stretches neither extrude nor set an altitude mode.
        QTest::newRow("values of the caller, no altitude in m") << 300 << 0 << 299 << 5 << false << false;
        QTest::newRow("a full store") << RecordStore::Capacity << 0 << RecordStore::Capacity - 1 << 7 << true << true;
    }
    void readBack()
    {
        QFETCH(int, records);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, bands);
        QFETCH(bool, altitudeInMetres);
        QFETCH(bool, byAltitude);
        const auto flight = curvedFlight(records);
        TrackOptions options;
        if (altitudeInMetres)
            options.calibration = inMetres();
        std::vector<double> values(static_cast<std::size_t>(records));
        // By altitude, the calibrated altitude of each record. Otherwise r × 0.5, with NaN at r =
        // 3, 13, 23 and so on, like a derived channel with gaps.
        for (int r = 0; r < records; ++r)
            values[static_cast<std::size_t>(r)] = byAltitude ? options.calibration.value(flight->store.at(r), AltitudeChannel)
                                                             : (r % 10 == 3 ? NAN : r * 0.5);
        // The values are indexed by record over the whole flight, not by the range.
        options.colouring = {{"speed", "km/h", values}, bands};
        QTemporaryDir folder;
        const QString path = folder.filePath("flight.kmz");
        writeFlightFile(path, ExportFormat::Kmz, *flight, ExportRange{first, last}, options);

        QStringList names;
        const QByteArray document = documentOf(path, names);
        // The archive must hold doc.kml and nothing else.
        QCOMPARE(names, QStringList{"doc.kml"});
        const ReadKml kml = readKml(document);
        QCOMPARE(kml.error, QString());

        // The points with a fix and their values.
        QList<GeoPosition> positions;
        QList<double> pointValues;
        // The values of the points with a fix, in the order of the line, so they pair with the
        // coordinates read back.
        for (int r = first; r <= last; ++r) {
            if (!hasFix(flight->store.at(r)))
                continue;
            positions << decimalPosition(flight->store.at(r), flight->gps);
            pointValues << values[static_cast<std::size_t>(r)];
        }

        QList<QList<double>> line;
        std::set<int> bandsOnTheLine;
        for (qsizetype s = 0; s < kml.stretches.size(); ++s) {
            const Stretch& stretch = kml.stretches[s];
            // The styleUrl without its '#' must name exactly one style that has a line colour.
            QVERIFY2(kml.lineColours.count(stretch.style.mid(1)) == 1, qPrintable(stretch.style));
            QCOMPARE(stretch.extruded, altitudeInMetres);
            QCOMPARE(stretch.altitudeMode, altitudeInMetres ? QString("absolute") : QString());
            // A stretch needs at least two points to draw anything.
            QVERIFY(stretch.points.size() >= 2);
            if (s > 0) {
                // Each stretch must start on the previous stretch's last point. That shared point
                // is then removed once, so the line holds each point once.
                QCOMPARE(stretch.points.first(), line.last());
                line.removeLast();
            }
            bandsOnTheLine.insert(stretch.style.mid(5).toInt());
            // Every point but the shared last one lies in the range the
            // stretch's name states; a point without a value keeps the band before it.
            const qsizetype own = stretch.points.size() - (s + 1 < kml.stretches.size() ? 1 : 0);
            for (qsizetype p = 0; p < own; ++p) {
                // line.size() counts the points of earlier stretches, less the shared point just
                // removed, so line.size() + p is this point's index among the points with a fix.
                const double value = pointValues[line.size() + p];
                if (!std::isnan(value))
                    QVERIFY2(inNamedRange(value, stretch.name), qPrintable(QString::number(value) + " in " + stretch.name));
            }
            line << stretch.points;
        }
        // Every point with a fix must appear exactly once, in record order, to within 1e-7
        // degrees.
        QCOMPARE(line.size(), positions.size());
        for (qsizetype p = 0; p < line.size(); ++p) {
            QCOMPARE(line[p].size(), altitudeInMetres ? 3 : 2);
            QVERIFY(std::abs(line[p][0] - positions[p].longitude) < 1e-7);
            QVERIFY(std::abs(line[p][1] - positions[p].latitude) < 1e-7);
        }

        // One style and one colour for each band on the line.
        std::set<QString> colours;
        for (const auto& [id, colour] : kml.lineColours)
            colours.insert(colour);
        // One style for each band used, and every style a different colour.
        QCOMPARE(kml.lineColours.size(), bandsOnTheLine.size());
        QCOMPARE(colours.size(), bandsOnTheLine.size());
        // The walls share them: no other colour in the document.
        std::set<QString> anyColours;
        // Any colour of eight hex digits anywhere in the document, the walls' styles included,
        // must be one of the line colours.
        for (const QRegularExpressionMatch& match :
             QRegularExpression("<color>([0-9a-f]{8})</color>").globalMatch(QString::fromUtf8(document)))
            anyColours.insert(match.captured(1));
        QCOMPARE(anyColours, colours);
        QVERIFY(kml.description.startsWith("<b>speed [km/h]</b><table>"));
        // The legend holds one row for each band on the line.
        QCOMPARE(kml.description.count("<tr>"), static_cast<qsizetype>(bandsOnTheLine.size()));
    }

    // The band of each point, worked out by hand: equal parts from the
    // lowest value to the highest, the highest value in the top band.
    void bandOfAValue_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<int>("bands");
        QTest::addColumn<QList<int>>("expected");
        // The stretches' names, to the decimal of the band width's first
        // significant digit plus one (10: none, 1: one, 0.5: two).
        QTest::addColumn<QStringList>("names");

        // 0 to 40 in 4 bands of (40 - 0) / 4 = 10.
        QTest::newRow("one band each") << QList<double>{0, 10, 20, 30, 40} << 4 << QList<int>{0, 1, 2, 3, 3}
                                       << QStringList{"0 to 10 km/h", "10 to 20 km/h", "20 to 30 km/h", "30 to 40 km/h"};
        // 9.99 / 10 = 0.999: still band 0; 10 / 10 = 1.
        QTest::newRow("either side of an edge") << QList<double>{0, 9.99, 10, 40} << 4 << QList<int>{0, 0, 1, 3}
                                                << QStringList{"0 to 10 km/h", "10 to 20 km/h", "30 to 40 km/h"};
        // 2 to 5 in 3 bands of 1: 2.5 -> 0, 4.2 -> 2; the gap keeps band 0; 5 -> 3, the top band 2.
        QTest::newRow("no value keeps the band before") << QList<double>{2.5, qQNaN(), 2, 4.2, 5} << 3
                                                        << QList<int>{0, 0, 0, 2, 2}
                                                        << QStringList{"2.0 to 3.0 km/h", "4.0 to 5.0 km/h"};
        // -1 to 2 in 6 bands of 0.5: -0.2 -> floor(0.8 / 0.5) = 1, 1.4 -> floor(2.4 / 0.5) = 4.
        QTest::newRow("a vario, below zero") << QList<double>{-1, -0.2, 1.4, 2} << 6 << QList<int>{0, 1, 4, 5}
                                             << QStringList{"-1.00 to -0.50 km/h", "-0.50 to 0.00 km/h",
                                                            "1.00 to 1.50 km/h", "1.50 to 2.00 km/h"};
        // The lowest value equals the highest, so the band width is 0. Every value goes to band 0,
        // and the only name reads 3 to 3.
        QTest::newRow("all alike") << QList<double>{3, 3, 3} << 5 << QList<int>{0, 0, 0} << QStringList{"3 to 3 km/h"};
    }
    void bandOfAValue()
    {
        QFETCH(QList<double>, values);
        QFETCH(int, bands);
        QFETCH(QList<int>, expected);
        QFETCH(QStringList, names);
        const auto flight = curvedFlight(static_cast<int>(values.size())); // a fix at each of these records
        TrackOptions options;
        options.colouring = {{"speed", "km/h", std::vector<double>(values.begin(), values.end())}, bands};
        const ReadKml kml = readKml(QByteArray::fromStdString(
            colouredKmlText(
                trackToWrite(*flight, ExportRange{0, static_cast<std::int32_t>(values.size() - 1)}, options), options)));
        QCOMPARE(kml.error, QString());
        QCOMPARE(bandsOfThePoints(kml), expected);
        QStringList stretchNames;
        for (const Stretch& stretch : kml.stretches)
            stretchNames << stretch.name;
        // Only the bands in use get a stretch, so a band with no point has no name here.
        QCOMPARE(stretchNames, names);
    }

    // The legend's bands run from the lowest value of the derived channel to
    // its highest.
    void colouredByDerived_data()
    {
        QTest::addColumn<int>("colour");
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("lowest");
        QTest::addColumn<double>("highest");
        QTest::addColumn<double>("tolerance");

        // Metres per minute of latitude times 3.6 gives, in km/h, the speed of one minute of
        // latitude per second. The row's bounds are 0.01 and 0.02 of that.
        const double kmhPerLatitudeMinute = EarthRadiusMetres * M_PI / 180 / 60 * 3.6;
        QTest::newRow("vario") << static_cast<int>(TrackColour::Vario) << "vario [m/s]" << -1.0 << 2.0 << 0.006;
        QTest::newRow("ground speed") << static_cast<int>(TrackColour::GroundSpeed) << "ground_speed [km/h]"
                                      << 0.01 * kmhPerLatitudeMinute << 0.02 * kmhPerLatitudeMinute << 0.06;
    }
    void colouredByDerived()
    {
        QFETCH(int, colour);
        QFETCH(QString, title);
        QFETCH(double, lowest);
        QFETCH(double, highest);
        QFETCH(double, tolerance);
        const auto flight = climbThenGlide();
        TrackOptions options;
        options.calibration = inMetres();
        // Seven bands over records 0 to 119 of the climb-then-glide flight.
        options.colouring = {colourValuesOf(static_cast<TrackColour>(colour), *flight, options.calibration, DerivedWindows{}), 7};
        QTemporaryDir folder;
        const QString path = folder.filePath("flight.kmz");
        writeFlightFile(path, ExportFormat::Kmz, *flight, ExportRange{0, 119}, options);

        QStringList names;
        const ReadKml kml = readKml(documentOf(path, names));
        QCOMPARE(kml.error, QString());
        QVERIFY2(kml.description.startsWith("<b>" + title + "</b>"), qPrintable(kml.description));
        // The bounds start at opposite infinities, so the first legend row sets both.
        double legendLowest = INFINITY, legendHighest = -INFINITY;
        for (const QRegularExpressionMatch& match :
             QRegularExpression(R"(<td>(-?[0-9.]+) to (-?[0-9.]+) )").globalMatch(kml.description)) {
            legendLowest = std::min(legendLowest, match.captured(1).toDouble());
            legendHighest = std::max(legendHighest, match.captured(2).toDouble());
        }
        QVERIFY2(std::abs(legendLowest - lowest) < tolerance, qPrintable(QString::number(legendLowest)));
        QVERIFY2(std::abs(legendHighest - highest) < tolerance, qPrintable(QString::number(legendHighest)));
        // At least two line colours, so the values do vary over the range.
        QVERIFY(kml.lineColours.size() >= 2);
    }

    void refused_data()
    {
        QTest::addColumn<int>("colour"); // a TrackColour; -1: the values given below
        QTest::addColumn<int>("bands");
        QTest::addColumn<QString>("message");

        QTest::newRow("altitude not in m or ft")
            << static_cast<int>(TrackColour::Altitude) << 7
            << "Colouring the track by altitude needs the altitude in m or ft: calibrate the 16-Bit-ADC to the unit m "
               "or ft (calibration… in the analysis window).";
        QTest::newRow("vario without an altitude in m or ft")
            << static_cast<int>(TrackColour::Vario) << 7
            << "Colouring the track by vario needs the altitude in m or ft: calibrate the 16-Bit-ADC to the unit m "
               "or ft (calibration… in the analysis window).";
        QTest::newRow("no point with a value")
            << -1 << 7 << "No point of the track in records 0 to 5 has a value of vario to colour it by.";
        // The band count is checked before the values. These rows also carry only undefined
        // values, yet the expected message is about the bands.
        QTest::newRow("no band") << -1 << 0 << "A track takes 1 to 32 colour bands, not 0.";
        QTest::newRow("too many bands") << -1 << 33 << "A track takes 1 to 32 colour bands, not 33.";
    }
    void refused()
    {
        QFETCH(int, colour);
        QFETCH(int, bands);
        QFETCH(QString, message);
        const auto flight = smallFlight();
        QTemporaryDir folder;
        const QString path = folder.filePath("flight.kmz");
        try {
            TrackOptions options;
            // The default colouring is named vario and holds three undefined values. A row that
            // names a TrackColour replaces them with colourValuesOf over an empty calibration, so
            // the altitude is in neither m nor ft.
            options.colouring = {{"vario", "m/s", std::vector<double>(3, NAN)}, bands};
            if (colour >= 0)
                options.colouring.values = colourValuesOf(static_cast<TrackColour>(colour), *flight, Calibration{}, DerivedWindows{});
            writeFlightFile(path, ExportFormat::Kmz, *flight, ExportRange{0, 5}, options);
            QFAIL("no error");
        } catch (const TrackColourError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
        // A refusal leaves no KMZ file behind.
        QVERIFY(!QFile::exists(path));
    }
};

// Both types are used in QTest data columns, which need them declared as metatypes.
Q_DECLARE_METATYPE(std::optional<vantrel::FlightClock>)
Q_DECLARE_METATYPE(vantrel::KmlAltitudeMode)

QTEST_GUILESS_MAIN(KmzFileTest)
#include "tst_kmzfile.moc"
