// The options of the flying world's files on the command line: what a KMZ
// track is coloured by, the pilot's details for the IGC header, and the
// take-off time that dates a flight.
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
    // export: kept in vantrel.conf for the exports after it
    std::optional<QString> pilot;
    std::optional<QString> gliderType;
    std::optional<QString> gliderId;
    // takeoff: the clock time (UTC) of a record
    QDateTime takeoffUtc;
    std::int32_t takeoffRecord = 0;
};

// ISO 8601: "2026-06-01T10:00:00Z", with a blank for the T, with fractions of
// a second or an offset ("+02:00"); without a zone it is UTC. Throws
// UsageError naming the option.
QDateTime parseUtcTime(const QString& option, const QString& text);

// "altitude", "vario", "ground_speed". Throws UsageError.
TrackColour parseTrackColour(const QString& option, const QString& text);

} // namespace vantrel::cli
