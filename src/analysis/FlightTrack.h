// The GPS track of a range of a flight, built once for every writer of a
// track (GPX, KML, IGC, KMZ) and the report: the records with a fix, their
// UTC time when the flight has a clock, and the altitude in metres when the
// calibration gives it.
#pragma once

#include "data/Calibration.h"
#include "data/ChannelValues.h"
#include "data/GpsPosition.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vantrel {

struct TrackPoint {
    std::int32_t record = 0;
    QDateTime utc; // invalid when the flight has no clock
    GeoPosition position;
    std::optional<double> altitudeMetres; // none unless the altitude is recorded in m or ft
};

struct FlightTrack {
    ExportRange range;
    bool gpsRecorded = false;
    std::vector<TrackPoint> points; // the records of the range with a fix, in order
    // Why the points have no altitude although the flight records one; empty otherwise.
    QString altitudesLeftOut;

    bool hasAltitudes() const { return !points.empty() && points.front().altitudeMetres.has_value(); }
    bool hasClock() const { return !points.empty() && points.front().utc.isValid(); }
};

// Why a track of the flight has no altitudes although it records them: its
// altitude channel is in another unit than m or ft. Empty otherwise.
QString altitudesLeftOutNote(const FlightData& flight, const Calibration& calibration);

// RangeCheckError for a record index outside the store; IntegerOverflowError
// for a fix whose degree carry was never filled.
FlightTrack buildTrack(const FlightData& flight, const ExportRange& range, const Calibration& calibration,
                       const std::optional<FlightClock>& clock);

} // namespace vantrel
