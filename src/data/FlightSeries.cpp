/*
 * Turns a downloaded flight into per-record series: seconds from the rate code, calibrated values
 * of each channel the header marks as recorded, altitude in metres, and decimal GPS positions, all
 * of length LastRecordIndex + 1. fitTrack then frames the fixed positions for a plot of a given
 * pixel size. cursorStatistics measures one channel's values between two record indices.
 */
#include "FlightSeries.h"

#include "GpsPosition.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel {

const ChannelSeries* FlightSeries::find(RecordChannel channel) const
{
    // This is a linear search. buildFlightSeries pushes each recorded channel once, so the first
    // match is the only one.
    for (const ChannelSeries& series : channels)
        if (series.channel == channel)
            return &series;
    return nullptr;
}

QVector<double> recordedValues(const FlightData& flight, const Calibration& calibration, RecordChannel channel)
{
    // A LastRecordIndex of -1 gives an empty vector. store.at() throws RangeCheckError once r
    // reaches 65536.
    QVector<double> values(flight.LastRecordIndex + 1);
    for (std::int32_t r = 0; r < values.size(); ++r)
        values[r] = calibration.value(flight.store.at(r), channel);
    return values;
}

FlightSeries buildFlightSeries(const FlightData& flight, const Calibration& calibration)
{
    FlightSeries series;
    series.rateCode = flight.header.RateCode;
    const std::int32_t count = flight.LastRecordIndex + 1;
    series.seconds.resize(count);
    for (std::int32_t r = 0; r < count; ++r)
        series.seconds[r] = recordSeconds(r, series.rateCode);

    for (int index = 0; index < RecordChannelCount; ++index) {
        const RecordChannel channel = recordChannel(index);
        if (!isRecorded(flight.header, channel))
            continue;
        series.channels.push_back({channel, recordedValues(flight, calibration, channel)});
    }
    const std::optional<double> metresPerUnit = calibration.altitudeMetresPerUnit();
    // altitudeMetres stays empty unless altitude is recorded and the calibration yields a metres
    // factor.
    if (const ChannelSeries* altitude = series.find(AltitudeChannel); altitude && metresPerUnit) {
        series.altitudeMetres = altitude->values;
        for (double& value : series.altitudeMetres)
            value *= *metresPerUnit;
    }

    series.hasGps = recordsGps(flight.header);
    if (series.hasGps) {
        constexpr double NoFix = std::numeric_limits<double>::quiet_NaN();
        series.latitude.resize(count);
        series.longitude.resize(count);
        for (std::int32_t r = 0; r < count; ++r) {
            const FlightRecord& record = flight.store.at(r);
            // A record whose two minute words are both 0 gets NaN in both coordinates, and
            // fitTrack skips it. decimalPosition throws IntegerOverflowError when GradFilter never
            // filled the carry bytes.
            const GeoPosition position = hasFix(record) ? decimalPosition(record, flight.gps) : GeoPosition{NoFix, NoFix};
            series.latitude[r] = position.latitude;
            series.longitude[r] = position.longitude;
        }
    }
    return series;
}

double latitudePerLongitude(double latitude) { return std::cos(latitude * M_PI / 180); }

std::optional<TrackFrame> fitTrack(const FlightSeries& series, int width, int height)
{
    constexpr double Infinity = std::numeric_limits<double>::infinity();
    double latMin = Infinity, latMax = -Infinity, lonMin = Infinity, lonMax = -Infinity;
    // Only latitude is tested for NaN because buildFlightSeries always sets both coordinates to
    // NaN together.
    for (qsizetype r = 0; r < series.latitude.size(); ++r) {
        if (std::isnan(series.latitude[r]))
            continue;
        latMin = std::min(latMin, series.latitude[r]);
        latMax = std::max(latMax, series.latitude[r]);
        lonMin = std::min(lonMin, series.longitude[r]);
        lonMax = std::max(lonMax, series.longitude[r]);
    }
    // Without any fixed record, latMin stays at +infinity and latMax at -infinity.
    if (latMin > latMax)
        return std::nullopt;
    // A margin of a tenth, and at least about 100 m across for a track that stands still.
    constexpr double Margin = 1.1;
    constexpr double SmallestSpan = 0.001;
    const double latCentre = (latMin + latMax) / 2;
    const double lonCentre = (lonMin + lonMax) / 2;
    // squeeze is cos(latitude), so at 60° one degree of longitude spans half the metres of one
    // degree of latitude. The 0.01 floor keeps the division below finite near the poles.
    const double squeeze = std::max(latitudePerLongitude(latCentre), 0.01);
    // Sizes below one pixel are taken as one, so the divisions never divide by zero.
    const double w = std::max(width, 1), h = std::max(height, 1);
    // This is latitude degrees per pixel. Example: a 400x200 plot at 60° with a longitude span of
    // 0.02 gives 0.02·0.5/400 = 0.000025, and a latitude span of 0.01 gives 0.01/200 = 0.00005.
    // The smallest span gives 0.001/200 = 0.000005. The largest of the three, times 1.1, is
    // 0.000055.
    const double degreesPerPixel = Margin
        * std::max({(lonMax - lonMin) * squeeze / w, (latMax - latMin) / h, SmallestSpan / std::min(w, h)});
    const double halfLat = degreesPerPixel * h / 2;
    // Dividing by squeeze turns the width back into longitude degrees at equal metres per pixel.
    // In the example above, halfLat = 0.0055 and halfLon = 0.000055·400/2/0.5 = 0.022.
    const double halfLon = degreesPerPixel * w / 2 / squeeze;
    return TrackFrame{lonCentre - halfLon, lonCentre + halfLon, latCentre - halfLat, latCentre + halfLat};
}

double cursorSeconds(std::int32_t a, std::int32_t b, std::uint8_t rateCode)
{
    return recordSeconds(b, rateCode) - recordSeconds(a, rateCode);
}

CursorStatistics cursorStatistics(std::span<const double> values, std::int32_t a, std::int32_t b,
                                  std::uint8_t rateCode)
{
    constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();
    CursorStatistics statistics;
    statistics.atA = values[a];
    statistics.atB = values[b];
    statistics.difference = statistics.atB - statistics.atA;
    // The rate stays NaN when a == b, which avoids dividing by zero seconds. Swapping the cursors
    // flips the signs of both the difference and the seconds, so the rate is unchanged.
    statistics.rate = a == b ? NoValue : statistics.difference / cursorSeconds(a, b, rateCode);
    statistics.minimum = statistics.maximum = statistics.mean = NoValue;
    double sum = 0;
    std::int32_t count = 0;
    // The loop runs from the lower index to the higher, both ends included, and skips NaN values.
    // The first value seeds minimum and maximum, because std::min with a NaN first argument would
    // keep the NaN. Example: {1, NaN, 3} gives minimum 1, maximum 3 and mean 2.
    for (std::int32_t r = std::min(a, b); r <= std::max(a, b); ++r) {
        const double value = values[r];
        if (std::isnan(value))
            continue;
        statistics.minimum = count == 0 ? value : std::min(statistics.minimum, value);
        statistics.maximum = count == 0 ? value : std::max(statistics.maximum, value);
        sum += value;
        ++count;
    }
    if (count > 0)
        statistics.mean = sum / count;
    return statistics;
}

} // namespace vantrel
