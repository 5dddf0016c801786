/*
 * Builds a colour-banded KML document from a flight track and packs it into an in-memory ZIP
 * archive. colouredKmlText looks up each point's value by its record, finds the finite range and
 * cuts it into equal bands with bandsOf. It gives every point a band, lets runs of points share a
 * band, and writes a style and a legend row for each band in use. It then writes one LineString
 * Placemark per run and, when the first point has a clock time, a gx:Track. kmzArchive takes that
 * text and returns the bytes of a ZIP that holds it as doc.kml, built through libzip in a memory
 * buffer source.
 */
#include "KmzFile.h"

#include "common/DecimalText.h"

#include <QColor>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vantrel {

namespace {

// Band 0 gets this hue and the top band gets hue 0, and bandColour moves linearly between them.
constexpr double LowestHue = 240.0 / 360; // blue; the highest band is red (0)
constexpr zip_uint32_t CompressionLevel = 1;

// One track point as the KML needs it: the altitude is 0 where the track point has none, and the
// band is -1 until a finite value has been seen.
struct Point {
    GeoPosition position;
    double altitude = 0;
    int band = 0;
};

void appendDecimal(std::string& text, double value, int decimals)
{
    text += decimalText(value, decimals).toStdString();
}

// Share runs from 0 for band 0 to 1 for the top band, and the hue falls by that share. For
// example, 7 bands and band 3 give share 0.5 and hue 120/360, which is green. With a single band
// the share is 0, so it is blue.
QColor bandColour(int band, int bands)
{
    const double share = bands > 1 ? static_cast<double>(band) / (bands - 1) : 0;
    return QColor::fromHsvF(static_cast<float>(LowestHue * (1 - share)), 1.0F, 1.0F);
}

// KML's aabbggrr, opaque.
std::string kmlColour(const QColor& colour)
{
    // The eight hex digits and the NUL fit in 12 chars. Pure red (255,0,0) becomes "ff0000ff".
    char text[12];
    std::snprintf(text, sizeof text, "ff%02x%02x%02x", colour.blue(), colour.green(), colour.red());
    return text;
}

// toHtmlEscaped escapes <, >, & and the double quote, which covers both XML text and attribute
// values.
std::string escapedXml(const QString& text) { return text.toHtmlEscaped().toStdString(); }

// The bands' edges, to as many decimals as their width needs.
struct Bands {
    // The lower edge of band 0, the smallest finite value.
    double lowest = 0;
    double width = 0;
    int count = 1;
    // The digits that label() prints for the band edges.
    int decimals = 0;

    // Floor of the offset over the width, clamped because the largest value lands exactly on
    // count. With lowest 100, width 50 and 4 bands, the value 300 gives floor(4) = 4, which is
    // clamped to band 3. A width of 0, when all values are equal, puts everything in band 0.
    int of(double value) const
    {
        if (width <= 0)
            return 0;
        return std::clamp(static_cast<int>(std::floor((value - lowest) / width)), 0, count - 1);
    }
    // The edges come from lowest plus a multiple of width, so neighbouring labels share an edge.
    // The unit is escaped because the label goes into XML.
    std::string label(int band, const QString& unit) const
    {
        std::string text;
        appendDecimal(text, lowest + band * width, decimals);
        text += " to ";
        appendDecimal(text, lowest + (band + 1) * width, decimals);
        if (!unit.isEmpty()) {
            text += ' ';
            text += escapedXml(unit);
        }
        return text;
    }
};

// The decimals are one more than the first significant digit of the width needs, clamped to 0..6.
// A width of 0.25 gives ceil(0.602)+1 = 2, and a width of 50 gives ceil(-1.699)+1 = 0. A width of
// 0 keeps 0 decimals.
Bands bandsOf(double lowest, double highest, int count)
{
    Bands bands{lowest, (highest - lowest) / count, count, 0};
    if (bands.width > 0)
        bands.decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(bands.width))) + 1, 0, 6);
    return bands;
}

// CDATA keeps the HTML table from being read as KML elements. Only bands marked in used get a row,
// and used must have bands.count entries.
std::string legend(const Bands& bands, const std::vector<bool>& used, const ColourValues& values)
{
    std::string text = "<![CDATA[<b>" + escapedXml(values.name);
    if (!values.unit.isEmpty())
        text += " [" + escapedXml(values.unit) + "]";
    text += "</b><table>";
    // Highest first, as a scale reads.
    for (int band = bands.count - 1; band >= 0; --band) {
        if (!used[static_cast<std::size_t>(band)])
            continue;
        // QColor::name() gives #rrggbb in HTML order, not KML's aabbggrr. The four non-breaking
        // spaces give the swatch its width.
        text += "<tr><td style=\"background-color:" + bandColour(band, bands.count).name().toStdString()
            + "\">&#160;&#160;&#160;&#160;</td><td>" + bands.label(band, values.unit) + "</td></tr>";
    }
    text += "</table>]]>";
    return text;
}

// KML's longitude,latitude[,altitude] tuple: 7 decimals for degrees and 1 for metres. The trailing
// blank separates tuples, and the caller overwrites the last one.
void appendCoordinates(std::string& text, const Point& point, bool withAltitude)
{
    appendDecimal(text, point.position.longitude, 7);
    text += ',';
    appendDecimal(text, point.position.latitude, 7);
    if (withAltitude) {
        text += ',';
        appendDecimal(text, point.altitude, 1);
    }
    text += ' ';
}

// A deleter, so the buffer source is freed on every exit from kmzArchive, thrown ones included.
struct ZipSourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using ZipSource = std::unique_ptr<zip_source_t, ZipSourceFree>;

// Holds a zip_error_t for its scope. Copying is deleted so zip_error_fini cannot run twice on one
// error.
struct ZipError {
    zip_error_t error;
    ZipError() { zip_error_init(&error); }
    ~ZipError() { zip_error_fini(&error); }
    ZipError(const ZipError&) = delete;
    ZipError& operator=(const ZipError&) = delete;
};

[[noreturn]] void zipFailed(const std::string& reason)
{
    throw VantrelError("The KMZ archive could not be built: " + reason);
}

// Gives the archive up, with its error.
[[noreturn]] void archiveFailed(zip_t* archive)
{
    // The text belongs to the archive, so it is copied before zip_discard frees the archive.
    const std::string reason = zip_strerror(archive);
    zip_discard(archive);
    zipFailed(reason);
}

// "flight 3, 2026-06-01": as the command line names the flight, with the
// date (UTC) of its first point with a clock, else of its download.
std::string documentName(const FlightTrack& track, const FlightIdentity& identity)
{
    QString name = identity.title.isEmpty() ? QString("Flight") : identity.title;
    const QDateTime dated = !track.points.empty() && track.points.front().utc.isValid() ? track.points.front().utc
                                                                                        : identity.downloaded;
    if (dated.isValid())
        name += ", " + dated.toUTC().date().toString(Qt::ISODate);
    return escapedXml(name);
}

// KML's gx:Track of the points with their clock times, for a globe's time
// slider; its line is clear, as the coloured stretches draw the track.
std::string timedTrack(const std::vector<Point>& points, const FlightTrack& track, const std::string& altitudeMode,
                       bool withAltitude)
{
    // A gx:Track lists every <when> first and then every <gx:coord>, and pairs them by position.
    // So points must have one entry per track point, in the same order, which colouredKmlText's
    // loop gives. Without altitudes the coordinates still carry 0, so the mode clamps them to the
    // ground.
    std::string text = "    <Placemark>\n"
                       "      <name>clock times</name>\n"
                       "      <Style><LineStyle><color>00ffffff</color></LineStyle></Style>\n"
                       "      <gx:Track>\n"
                       "        <altitudeMode>" + (withAltitude ? altitudeMode : std::string("clampToGround"))
        + "</altitudeMode>\n";
    for (const TrackPoint& point : track.points)
        text += "        <when>" + point.utc.toUTC().toString(Qt::ISODateWithMs).toStdString() + "</when>\n";
    for (const Point& point : points) {
        text += "        <gx:coord>";
        appendDecimal(text, point.position.longitude, 7);
        text += ' ';
        appendDecimal(text, point.position.latitude, 7);
        text += ' ';
        appendDecimal(text, point.altitude, 1);
        text += "</gx:coord>\n";
    }
    text += "      </gx:Track>\n"
            "    </Placemark>\n";
    return text;
}

} // namespace

// The band count is checked before any work, so a bad request fails before the values are scanned.
std::string colouredKmlText(const FlightTrack& track, const TrackOptions& options)
{
    const TrackColouring& colouring = options.colouring;
    const ColourValues& values = colouring.values;
    if (colouring.bands < 1 || colouring.bands > MostColourBands)
        throw TrackColourError(QString("A track takes 1 to %1 colour bands, not %2.")
                                   .arg(MostColourBands)
                                   .arg(colouring.bands));
    // A record past the values, or a negative one that the cast turns into a huge index, reads as
    // NaN, so it is treated as having no value.
    const auto valueAt = [&values](std::int32_t r) {
        const auto index = static_cast<std::size_t>(r);
        return index < values.values.size() ? values.values[index] : std::nan("");
    };
    // Only finite values count. If none is found, lowest stays above highest, which is the test
    // below.
    double lowest = INFINITY, highest = -INFINITY;
    for (const TrackPoint& point : track.points) {
        const double value = valueAt(point.record);
        if (!std::isfinite(value))
            continue;
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    if (lowest > highest)
        throw TrackColourError(QString("No point of the track in records %1 to %2 has a value of %3 to colour it by.")
                                   .arg(track.range.SelStartRecord)
                                   .arg(track.range.SelEndRecord)
                                   .arg(values.name));
    const Bands bands = bandsOf(lowest, highest, colouring.bands);

    const bool withAltitude = track.hasAltitudes();
    std::vector<Point> points;
    points.reserve(track.points.size());
    std::vector<bool> used(static_cast<std::size_t>(bands.count), false);
    // Empty until the first finite value, so the points before it get -1.
    std::optional<int> band; // a point without a value keeps the band before it
    for (const TrackPoint& trackPoint : track.points) {
        const double value = valueAt(trackPoint.record);
        if (std::isfinite(value))
            band = bands.of(value);
        points.push_back({trackPoint.position, trackPoint.altitudeMetres.value_or(0), band.value_or(-1)});
    }
    // Points before the first value take its band.
    const auto firstValued = std::find_if(points.begin(), points.end(), [](const Point& p) { return p.band >= 0; });
    for (auto point = points.begin(); point != firstValued; ++point)
        point->band = firstValued->band;
    // A style and a legend row are written only for the bands marked here.
    for (const Point& point : points)
        used[static_cast<std::size_t>(point.band)] = true;

    // Only the first point's clock is checked. The gx namespace is declared only when the gx:Track
    // will be written.
    const bool timed = !track.points.empty() && track.points.front().utc.isValid();
    const std::string altitudeMode =
        colouring.altitudeMode == KmlAltitudeMode::Absolute ? "absolute" : "relativeToGround";
    std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
        + (timed ? "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n"
                 : "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n")
        + "  <Document>\n"
          "    <name>"
        + documentName(track, options.identity)
        + "</name>\n"
          "    <description>"
        + legend(bands, used, values) + "</description>\n";
    // One style per used band, named band<b> so that each stretch's styleUrl can point at it.
    for (int b = 0; b < bands.count; ++b) {
        if (!used[static_cast<std::size_t>(b)])
            continue;
        // The wall below the line takes the line's colour: one colour per band.
        const std::string colour = kmlColour(bandColour(b, bands.count));
        text += "    <Style id=\"band" + std::to_string(b) + "\">\n"
            "      <LineStyle><color>" + colour + "</color><width>3</width></LineStyle>\n"
            "      <PolyStyle><color>" + colour + "</color></PolyStyle>\n"
            "    </Style>\n";
    }
    // A stretch runs while the band stays, and ends on the first point of
    // the next band, where the next stretch starts.
    for (std::size_t start = 0;;) {
        std::size_t end = start + 1; // the first point of another band
        while (end < points.size() && points[end].band == points[start].band)
            ++end;
        const int b = points[start].band;
        text += "    <Placemark>\n"
                "      <name>" + bands.label(b, values.unit) + "</name>\n"
                "      <styleUrl>#band" + std::to_string(b) + "</styleUrl>\n"
                "      <LineString>\n";
        if (withAltitude)
            text += "        <extrude>1</extrude>\n"
                    "        <altitudeMode>" + altitudeMode + "</altitudeMode>\n";
        text += "        <coordinates>";
        // The range includes the point at end, so neighbouring stretches share it. The last
        // stretch's end equals size and is capped to the last point.
        for (std::size_t p = start; p <= std::min(end, points.size() - 1); ++p)
            appendCoordinates(text, points[p], withAltitude);
        // The last blank becomes the '<' of the closing tag.
        text.back() = '<'; // no blank after the last point
        text += "/coordinates>\n"
                "      </LineString>\n"
                "    </Placemark>\n";
        if (end >= points.size())
            break;
        start = end;
    }
    if (timed)
        text += timedTrack(points, track, altitudeMode, withAltitude);
    text += "  </Document>\n"
            "</kml>\n";
    return text;
}

// The archive is written into an empty memory buffer source, and that source is read back
// afterwards. ZIP_TRUNCATE starts the archive from nothing.
std::string kmzArchive(const std::string& kml)
{
    ZipError error;
    const ZipSource buffer(zip_source_buffer_create(nullptr, 0, 0, &error.error));
    if (!buffer)
        zipFailed(zip_error_strerror(&error.error));
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error.error);
    if (!archive)
        zipFailed(zip_error_strerror(&error.error));
    // Closing the archive would free the buffer, whose bytes are the result.
    zip_source_keep(buffer.get());
    // With freep 0 the library does not free kml's bytes. They are read when zip_close writes the
    // archive, which happens while kml is still alive.
    zip_source_t* document = zip_source_buffer(archive, kml.data(), kml.size(), 0);
    if (!document)
        archiveFailed(archive);
    const zip_int64_t index = zip_file_add(archive, "doc.kml", document, ZIP_FL_ENC_UTF_8);
    // A source that zip_file_add refused still belongs to the caller, so it is freed here before
    // the archive is discarded.
    if (index < 0) {
        zip_source_free(document);
        archiveFailed(archive);
    }
    // The ZIP library's default is the slowest level, for little gain on a track.
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, CompressionLevel) != 0)
        archiveFailed(archive);
    // zip_close writes the compressed archive into the buffer. If it fails, the archive stays
    // open, so archiveFailed discards it.
    if (zip_close(archive) != 0)
        archiveFailed(archive);

    // The buffer is reopened for reading. Seeking to the end and calling tell gives the archive's
    // size.
    if (zip_source_open(buffer.get()) != 0)
        zipFailed(zip_error_strerror(zip_source_error(buffer.get())));
    std::string bytes;
    if (zip_source_seek(buffer.get(), 0, SEEK_END) == 0) {
        // A negative tell becomes 0, so the string is never resized to a huge size.
        bytes.resize(static_cast<std::size_t>(std::max<zip_int64_t>(zip_source_tell(buffer.get()), 0)));
        zip_source_seek(buffer.get(), 0, SEEK_SET);
    }
    const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), bytes.size());
    zip_source_close(buffer.get());
    // An archive of no bytes or a short read counts as failure.
    if (bytes.empty() || read != static_cast<zip_int64_t>(bytes.size()))
        zipFailed(zip_error_strerror(zip_source_error(buffer.get())));
    return bytes;
}

} // namespace vantrel
