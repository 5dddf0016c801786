/*
 * Turns a kept flight into calibration-free facts and those facts into a summary in metres.
 * figureFacts decodes the kept bytes and hands the result to figureDecodedFacts. That function
 * runs GradFilter, builds the series raw, and takes the extremes of altitude, vario, distance and
 * ground speed. Any VantrelError while decoding or building gives facts with every field empty.
 * summaryOf later applies the held calibration to those raw extremes.
 */
#include "FlightSummary.h"

#include "KeptFlight.h"
#include "Replay.h"
#include "analysis/DerivedChannels.h"
#include "data/GradFilter.h"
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
        // The first non-NaN value seeds both ends through value_or. For {NaN, 5, 3} the result is
        // 3..5; an empty or all-NaN input leaves both ends nullopt.
        range.lowest = std::min(range.lowest.value_or(value), value);
        range.highest = std::max(range.highest.value_or(value), value);
    }
    return range;
}

std::span<const double> spanOf(const QVector<double>& values)
{
    // A view over the vector's own storage, valid only while that QVector lives unchanged.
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
    try {
        ExportRange range;
        decodeKeptBytes(flight, *data, range);
    } catch (const VantrelError&) {
        // Every field stays nullopt, which still counts as figured.
        return {};
    }
    return figureDecodedFacts(*data);
}

FlightFacts figureDecodedFacts(FlightData& decoded)
{
    FlightSeries series;
    try {
        GradFilter(decoded);
        // The default calibration leaves every channel raw.
        series = buildFlightSeries(decoded, Calibration{});
    } catch (const VantrelError&) {
        return {};
    }
    FlightFacts facts;
    const DerivedSeries derived = deriveChannels(series, DerivedWindows{DefaultVarioSeconds});
    if (const ChannelSeries* altitude = series.find(AltitudeChannel)) {
        const Range raw = rangeOf(spanOf(altitude->values));
        facts.altitudeRawMin = raw.lowest;
        facts.altitudeRawMax = raw.highest;
        const Range vario = rangeOf(varioSeries(spanOf(series.seconds), spanOf(altitude->values), DefaultVarioSeconds));
        facts.varioRawMin = vario.lowest;
        facts.varioRawMax = vario.highest;
    }
    // NaN entries are skipped, so a series of only NaN gives nullopt.
    facts.distanceM = rangeOf(derived.distance).highest;
    facts.maxGroundSpeedKmh = rangeOf(derived.groundSpeed).highest;
    return facts;
}

FlightSummary summaryOf(const FlightFacts& facts, const Calibration& calibration)
{
    FlightSummary summary;
    summary.distanceM = facts.distanceM;
    summary.maxGroundSpeedKmh = facts.maxGroundSpeedKmh;
    const std::optional<double> metresPerUnit = calibration.altitudeMetresPerUnit();
    // Without metres per unit, altitude and vario stay empty while distance and speed are still
    // given.
    if (!metresPerUnit)
        return summary;
    const ChannelCalibration& altitude = calibration[AltitudeChannel];
    const double gain = altitude.gain * *metresPerUnit;
    const double offset = altitude.offset * *metresPerUnit;
    // Example: gain −2, offset 100, metresPerUnit 1, raw 10..50. The max is 10×−2+100 = 80 and the
    // min is 50×−2+100 = 0; a raw vario max of 3 becomes a sink of −6.
    const bool swapped = gain < 0;
    summary.maxAltitudeM = times(swapped ? facts.altitudeRawMin : facts.altitudeRawMax, gain, offset);
    summary.minAltitudeM = times(swapped ? facts.altitudeRawMax : facts.altitudeRawMin, gain, offset);
    summary.maxClimbMs = times(swapped ? facts.varioRawMin : facts.varioRawMax, gain);
    summary.maxSinkMs = times(swapped ? facts.varioRawMax : facts.varioRawMin, gain);
    return summary;
}

} // namespace vantrel
