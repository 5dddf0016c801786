/*
 * Turns a range of a flight into a GPS track and writes it as GPX, KML, IGC or KMZ, or passes the
 * CSV to the semicolon writer. writeFlightFile calls trackToWrite, which rejects a flight without
 * GPS or a range without a fix. It then renders the whole text in memory with the chosen writer
 * and commits it through AtomicFile. gpxText and kmlText render the track directly, while IGC and
 * KMZ come from their own writers.
 */
#include "TrackFile.h"

#include "AtomicFile.h"
#include "ExportFile.h"
#include "IgcFile.h"
#include "KmzFile.h"
#include "common/DecimalText.h"

#include <QFileInfo>

#include <vector>

namespace vantrel {

namespace {

std::string decimal(double value, int decimals)
{
    return decimalText(value, decimals).toStdString();
}

// Seven decimals of a degree is about a centimetre of latitude.
std::string degrees(double value) { return decimal(value, 7); }
std::string metres(double value) { return decimal(value, 1); }

// Milliseconds appear only when nonzero: 12:00:00.250 is written as …T12:00:00.250Z and
// 12:00:00.000 as …T12:00:00Z.
std::string utcText(const QDateTime& time)
{
    const QDateTime utc = time.toUTC();
    return utc.toString(utc.time().msec() == 0 ? Qt::ISODate : Qt::ISODateWithMs).toStdString();
}

const char XmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

} // namespace

// Two distinct NoGpsError texts: a flight with no GPS at all, and a range with no fix.
FlightTrack trackToWrite(const FlightData& flight, const ExportRange& range, const TrackOptions& options)
{
    FlightTrack track = buildTrack(flight, range, options.calibration, options.clock);
    if (!track.gpsRecorded)
        throw NoGpsError("This flight has no GPS track: its records carry no GPS positions.");
    if (track.points.empty())
        throw NoGpsError(QString("No GPS fix in records %1 to %2: there is no track to write.")
                             .arg(range.SelStartRecord)
                             .arg(range.SelEndRecord));
    return track;
}

std::optional<ExportFormat> exportFormatOfFileName(const QString& fileName)
{
    // The suffix after the last dot, so "a.b.kmz" gives "kmz". A name without a dot gives an empty
    // suffix, which is nullopt.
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

// Elevation and time are optional per point, and ele comes before time, the order GPX's schema
// requires.
std::string gpxText(const FlightTrack& track)
{
    std::string text = XmlDeclaration;
    text += "<gpx version=\"1.1\" creator=\"Vantrel\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
            "  <trk>\n"
            "    <trkseg>\n";
    for (const TrackPoint& point : track.points) {
        text += "      <trkpt lat=\"" + degrees(point.position.latitude) + "\" lon=\""
            + degrees(point.position.longitude) + "\">";
        if (point.altitudeMetres)
            text += "<ele>" + metres(*point.altitudeMetres) + "</ele>";
        if (point.utc.isValid())
            text += "<time>" + utcText(point.utc) + "</time>";
        text += "</trkpt>\n";
    }
    text += "    </trkseg>\n"
            "  </trk>\n"
            "</gpx>\n";
    return text;
}

// Points without an altitude write only longitude,latitude, so one file can mix two- and
// three-value tuples.
std::string kmlText(const FlightTrack& track)
{
    std::string text = XmlDeclaration;
    text += "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
            "  <Document>\n"
            "    <Placemark>\n"
            "      <name>Flight</name>\n"
            "      <LineString>\n";
    // Without an altitude the line lies on the ground.
    if (track.hasAltitudes())
        text += "        <altitudeMode>absolute</altitudeMode>\n";
    text += "        <coordinates>\n";
    for (const TrackPoint& point : track.points) {
        text += "          ";
        text += degrees(point.position.longitude);
        text += ',';
        text += degrees(point.position.latitude);
        if (point.altitudeMetres) {
            text += ',';
            text += metres(*point.altitudeMetres);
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
    // The semicolon export needs no track, so a flight without GPS can still be written as CSV.
    if (format == ExportFormat::Csv) {
        writeExportFile(path, flight, range);
        return {};
    }
    // The text comes first: a flight without a track opens no file.
    const FlightTrack track = trackToWrite(flight, range, options);
    // All rendering finishes before the file is opened, so a throwing writer leaves the target as
    // it was.
    const std::string text = [&] {
        switch (format) {
        case ExportFormat::Gpx:
            return gpxText(track);
        case ExportFormat::Kml:
            return kmlText(track);
        case ExportFormat::Igc:
            return igcText(track, options.identity);
        case ExportFormat::Kmz:
        default: // the semicolon export returned above
            return kmzArchive(colouredKmlText(track, options));
        }
    }();
    AtomicFile output(path);
    output.write(text);
    output.commit();
    // Only the GPX and KML writers report the altitudesLeftOut text.
    const bool plainTrack = format == ExportFormat::Gpx || format == ExportFormat::Kml;
    return plainTrack ? track.altitudesLeftOut : QString();
}

} // namespace vantrel
