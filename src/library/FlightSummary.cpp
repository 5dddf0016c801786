#include "FlightSummary.h"

#include "KeptFlight.h"
#include "Replay.h"
#include "analysis/DerivedChannels.h"
#include "data/FlightSeries.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>

namespace vantrel {

namespace {

struct Range {
    std::optional<double> lowest, highest;
};

// NaN values (records without one) are left out.
Range rangeOf(std::span<const double> values)
{
    Range range;
    for (const double value : values) {
        if (std::isnan(value))
            continue;
        range.lowest = std::min(range.lowest.value_or(value), value);
        range.highest = std::max(range.highest.value_or(value), value);
    }
    return range;
}

std::span<const double> spanOf(const QVector<double>& values)
{
    return {values.constData(), static_cast<std::size_t>(values.size())};
}

std::optional<double> times(const std::optional<double>& value, double factor, double offset = 0)
{
    return value ? std::optional(*value * factor + offset) : std::nullopt;
}

} // namespace

FlightFacts figureFacts(const KeptFlight& flight)
{
    const auto data = std::make_unique<FlightData>();
    FlightSeries series;
    try {
        ExportRange range;
        reopenFlight(flight, *data, range);
        // The default calibration leaves every channel raw.
        series = buildFlightSeries(*data, Calibration{});
    } catch (const VantrelError&) {
        return {};
    }
    FlightFacts facts;
    const DerivedSeries derived = deriveChannels(series, true, DerivedWindows{DefaultVarioSeconds});
    if (const ChannelSeries* altitude = series.find(AltitudeChannel)) {
        const Range raw = rangeOf(spanOf(altitude->values));
        facts.altitudeRawMin = raw.lowest;
        facts.altitudeRawMax = raw.highest;
        const Range vario = rangeOf(derived.vario);
        facts.varioRawMin = vario.lowest;
        facts.varioRawMax = vario.highest;
    }
    facts.distanceM = rangeOf(derived.distance).highest;
    facts.maxGroundSpeedKmh = rangeOf(derived.groundSpeed).highest;
    return facts;
}

FlightSummary summaryOf(const FlightFacts& facts, const Calibration& calibration)
{
    FlightSummary summary;
    summary.distanceM = facts.distanceM;
    summary.maxGroundSpeedKmh = facts.maxGroundSpeedKmh;
    if (!calibration.altitudeInMetres())
        return summary;
    const ChannelCalibration& altitude = calibration[AltitudeChannel];
    const bool swapped = altitude.gain < 0;
    summary.maxAltitudeM = times(swapped ? facts.altitudeRawMin : facts.altitudeRawMax, altitude.gain, altitude.offset);
    summary.minAltitudeM = times(swapped ? facts.altitudeRawMax : facts.altitudeRawMin, altitude.gain, altitude.offset);
    summary.maxClimbMs = times(swapped ? facts.varioRawMin : facts.varioRawMax, altitude.gain);
    summary.maxSinkMs = times(swapped ? facts.varioRawMax : facts.varioRawMin, altitude.gain);
    return summary;
}

} // namespace vantrel
