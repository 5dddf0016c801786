/*
 * Builds a flight's GPS track over an export range. Each record with a fix becomes a point
 * carrying its position, its UTC time when a clock is given, and its altitude when the altitude
 * channel is recorded. A note explains why altitudes are left out when the channel is recorded but
 * its calibration gives no metres.
 */
#include "FlightTrack.h"

namespace vantrel {

QString altitudesLeftOutNote(const FlightData& flight, const Calibration& calibration)
{
    const QString unit = calibration[AltitudeChannel].unit.trimmed();
    // No note is made when the altitude is not recorded or the calibration converts it to metres.
    if (!isRecorded(flight.header, AltitudeChannel) || calibration.altitudeMetresPerUnit())
        return {};
    const QString channel = calibration.nameOf(AltitudeChannel);
    if (unit.isEmpty())
        return QString("The track has no altitudes: %1 has no unit. Calibrate it in m or ft in the analysis window.")
            .arg(channel);
    return QString("The track has no altitudes: %1 is in \"%2\", and a track takes m or ft.").arg(channel, unit);
}

FlightTrack buildTrack(const FlightData& flight, const ExportRange& range, const Calibration& calibration,
                       const std::optional<FlightClock>& clock)
{
    // The note is filled even when the flight has no GPS.
    FlightTrack track{range, recordsGps(flight.header), {}, altitudesLeftOutNote(flight, calibration)};
    if (!track.gpsRecorded)
        return track;
    const bool withAltitude = isRecorded(flight.header, AltitudeChannel);
    // The range is inclusive at both ends.
    for (std::int32_t r = range.SelStartRecord; r <= range.SelEndRecord; ++r) {
        const FlightRecord& record = flight.store.at(r);
        if (!hasFix(record))
            continue;
        TrackPoint point{r, {}, decimalPosition(record, flight.gps), std::nullopt};
        if (clock)
            point.utc = clockTimeOfRecord(*clock, r, flight.header.RateCode);
        if (withAltitude)
            point.altitudeMetres = calibration.altitudeMetres(record);
        track.points.push_back(point);
    }
    return track;
}

} // namespace vantrel
