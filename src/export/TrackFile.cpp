#include "TrackFile.h"

#include "AtomicFile.h"
#include "ExportFile.h"
#include "IgcFile.h"
#include "KmzFile.h"
#include "data/GpsPosition.h"

#include <QFileInfo>

#include <vector>

namespace vantrel {

namespace {

struct TrackPoint {
    GeoPosition position;
    std::optional<double> altitude; // metres
    QDateTime time;                  // invalid without a take-off time
};

constexpr double MetresPerFoot = 0.3048;

// What a calibrated altitude is multiplied by for metres; nullopt for a unit
// that is no length a map takes.
std::optional<double> metresPerUnit(const QString& unit)
{
    const QString trimmed = unit.trimmed();
    if (trimmed == QLatin1String("m"))
        return 1.0;
    if (trimmed == QLatin1String("ft"))
        return MetresPerFoot;
    return std::nullopt;
}

std::vector<TrackPoint> trackPoints(const FlightData& flight, const ExportRange& range, const TrackOptions& options)
{
    const std::optional<double> toMetres = isRecorded(flight.header, AltitudeChannel)
        ? metresPerUnit(options.calibration[AltitudeChannel].unit)
        : std::nullopt;
    std::vector<TrackPoint> points;
    for (const std::int32_t r : recordsWithFix(flight, range)) {
        const FlightRecord& record = flight.store.at(r);
        TrackPoint point{decimalPosition(record, flight.gps), std::nullopt, {}};
        if (toMetres)
            point.altitude = options.calibration.value(record, AltitudeChannel) * *toMetres;
        if (options.takeoff)
            point.time = clockTimeOfRecord(*options.takeoff, r, flight.header.RateCode);
        points.push_back(point);
    }
    return points;
}

// Decimal text with a point whatever the locale.
std::string decimal(double value, int decimals)
{
    return QByteArray::number(value + 0.0, 'f', decimals).toStdString();
}

std::string degrees(double value) { return decimal(value, 7); }
std::string metres(double value) { return decimal(value, 1); }

std::string utcText(const QDateTime& time)
{
    const QDateTime utc = time.toUTC();
    return utc.toString(utc.time().msec() == 0 ? Qt::ISODate : Qt::ISODateWithMs).toStdString();
}

const char XmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

} // namespace

QString altitudesLeftOutNote(const FlightData& flight, const TrackOptions& options)
{
    const QString unit = options.calibration[AltitudeChannel].unit.trimmed();
    if (!isRecorded(flight.header, AltitudeChannel) || metresPerUnit(unit))
        return {};
    const QString channel = options.calibration.nameOf(AltitudeChannel);
    if (unit.isEmpty())
        return QString("The track has no altitudes: %1 has no unit. Calibrate it in m or ft in the analysis window.")
            .arg(channel);
    return QString("The track has no altitudes: %1 is in \"%2\", and a track takes m or ft.").arg(channel, unit);
}

std::vector<std::int32_t> recordsWithFix(const FlightData& flight, const ExportRange& range)
{
    if (!recordsGps(flight.header))
        throw NoGpsError("This flight has no GPS track: its records carry no GPS positions.");
    std::vector<std::int32_t> records;
    for (std::int32_t r = range.SelStartRecord; r <= range.SelEndRecord; ++r)
        if (hasFix(flight.store.at(r)))
            records.push_back(r);
    if (records.empty())
        throw NoGpsError(QString("No GPS fix in records %1 to %2: there is no track to write.")
                             .arg(range.SelStartRecord)
                             .arg(range.SelEndRecord));
    return records;
}

std::optional<ExportFormat> exportFormatOfFileName(const QString& fileName)
{
    return exportFormatNamed(QFileInfo(fileName).suffix());
}

std::optional<ExportFormat> exportFormatNamed(const QString& name)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("csv"))
        return ExportFormat::Csv;
    if (lower == QLatin1String("gpx"))
        return ExportFormat::Gpx;
    if (lower == QLatin1String("kml"))
        return ExportFormat::Kml;
    if (lower == QLatin1String("igc"))
        return ExportFormat::Igc;
    if (lower == QLatin1String("kmz"))
        return ExportFormat::Kmz;
    return std::nullopt;
}

std::string gpxText(const FlightData& flight, const ExportRange& range, const TrackOptions& options)
{
    const std::vector<TrackPoint> points = trackPoints(flight, range, options);
    std::string text = XmlDeclaration;
    text += "<gpx version=\"1.1\" creator=\"Vantrel\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
            "  <trk>\n"
            "    <trkseg>\n";
    for (const TrackPoint& point : points) {
        text += "      <trkpt lat=\"" + degrees(point.position.latitude) + "\" lon=\""
            + degrees(point.position.longitude) + "\">";
        if (point.altitude)
            text += "<ele>" + metres(*point.altitude) + "</ele>";
        if (point.time.isValid())
            text += "<time>" + utcText(point.time) + "</time>";
        text += "</trkpt>\n";
    }
    text += "    </trkseg>\n"
            "  </trk>\n"
            "</gpx>\n";
    return text;
}

std::string kmlText(const FlightData& flight, const ExportRange& range, const TrackOptions& options)
{
    const std::vector<TrackPoint> points = trackPoints(flight, range, options);
    std::string text = XmlDeclaration;
    text += "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
            "  <Document>\n"
            "    <Placemark>\n"
            "      <name>Flight</name>\n"
            "      <LineString>\n";
    // Without an altitude the line lies on the ground.
    if (points.front().altitude)
        text += "        <altitudeMode>absolute</altitudeMode>\n";
    text += "        <coordinates>\n";
    for (const TrackPoint& point : points) {
        text += "          ";
        text += degrees(point.position.longitude);
        text += ',';
        text += degrees(point.position.latitude);
        if (point.altitude) {
            text += ',';
            text += metres(*point.altitude);
        }
        text += '\n';
    }
    text += "        </coordinates>\n"
            "      </LineString>\n"
            "    </Placemark>\n"
            "  </Document>\n"
            "</kml>\n";
    return text;
}

QString writeFlightFile(const QString& path, ExportFormat format, const FlightData& flight, const ExportRange& range,
                        const TrackOptions& options)
{
    if (format == ExportFormat::Csv) {
        writeExportFile(path, flight, range);
        return {};
    }
    // The text comes first: a flight without a track opens no file.
    const std::string text = [&] {
        switch (format) {
        case ExportFormat::Gpx:
            return gpxText(flight, range, options);
        case ExportFormat::Kml:
            return kmlText(flight, range, options);
        case ExportFormat::Igc:
            return igcText(flight, range, options);
        case ExportFormat::Kmz:
        default: // the semicolon export returned above
            return kmzArchive(colouredKmlText(flight, range, options));
        }
    }();
    AtomicFile output(path);
    output.write(text);
    output.commit();
    const bool plainTrack = format == ExportFormat::Gpx || format == ExportFormat::Kml;
    return plainTrack ? altitudesLeftOutNote(flight, options) : QString();
}

} // namespace vantrel
