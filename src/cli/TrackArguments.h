// The options of the flying world's files on the command line: what a KMZ
// track is coloured by, the pilot's details for the IGC header, and the
// clock that dates a flight and its take-off record, the map's size and tiles.
#pragma once

#include "UsageError.h"
#include "export/TrackColouring.h"

#include <QDateTime>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

namespace vantrel::cli {

struct TrackArguments {
    // export to KMZ; default: by altitude, in DefaultColourBands bands
    std::optional<TrackColour> colourBy;
    std::optional<int> bands;
    std::optional<KmlAltitudeMode> altitudeMode; // default: absolute
    // export: kept in vantrel.conf for the exports after it
    std::optional<QString> pilot;
    std::optional<QString> gliderType;
    std::optional<QString> gliderId;
    // takeoff: the clock, the UTC time of a record; invalid: unchanged
    QDateTime clockUtc;
    std::optional<std::int32_t> clockRecord;
    // takeoff: the record the pilot says the flight took off at, or back
    // to the detected one
    std::optional<std::int32_t> takeoffRecord;
    bool takeoffDetected = false;
    // map: the picture's size in pixels
    QSize mapSize{1200, 800};
    // map and report: the tiles instead of those of vantrel.conf
    std::optional<QString> tiles;
    std::optional<QString> mbtiles;
};

// "WIDTHxHEIGHT", each 64 to 8000 pixels. Throws UsageError.
QSize parseMapSize(const QString& option, const QString& text);

// ISO 8601: "2026-06-01T10:00:00Z", with a blank for the T, with fractions of
// a second or an offset ("+02:00"); without a zone it is UTC. Throws
// UsageError naming the option.
QDateTime parseUtcTime(const QString& option, const QString& text);

// "2026-06-01T10:00:00Z", with milliseconds where it has some.
QString utcIsoText(const QDateTime& time);

// "altitude", "vario", "ground_speed". Throws UsageError.
TrackColour parseTrackColour(const QString& option, const QString& text);

} // namespace vantrel::cli
