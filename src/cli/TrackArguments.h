// The options of the flying world's files on the command line: what a KMZ
// track is coloured by, the pilot's details for the IGC header, and the
// clock that dates a flight and its take-off record.
#pragma once

#include "UsageError.h"
#include "export/TrackColouring.h"

#include <QDateTime>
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
};

// ISO 8601: "2026-06-01T10:00:00Z", with a blank for the T, with fractions of
// a second or an offset ("+02:00"); without a zone it is UTC. Throws
// UsageError naming the option.
QDateTime parseUtcTime(const QString& option, const QString& text);

// "2026-06-01T10:00:00Z", with milliseconds where it has some.
QString utcIsoText(const QDateTime& time);

// "altitude", "vario", "ground_speed". Throws UsageError.
TrackColour parseTrackColour(const QString& option, const QString& text);

} // namespace vantrel::cli
