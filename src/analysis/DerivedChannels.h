// What the logger does not record but every pilot asks for, computed from
// the calibrated channels of a flight: climb rate, ground speed, distance
// and glide ratio. Each is one value per record, NaN where the record has
// none. Every computation is one pass over the records, so a full store
// takes milliseconds.
#pragma once

#include "data/FlightSeries.h"

#include <QString>

#include <span>
#include <vector>

namespace vantrel {

enum class DerivedChannel { Vario, GroundSpeed, Distance, GlideRatio };
inline constexpr DerivedChannel DerivedChannels[] = {DerivedChannel::Vario, DerivedChannel::GroundSpeed,
                                                     DerivedChannel::Distance, DerivedChannel::GlideRatio};

// "vario", "ground_speed", "distance", "glide_ratio": for files and the command line.
QString derivedKey(DerivedChannel channel);
// "vario", "ground speed", ...: for people.
QString derivedName(DerivedChannel channel);
// "m/s", "km/h", "m"; the glide ratio has none.
QString derivedUnit(DerivedChannel channel);

struct DerivedWindows {
    double varioSeconds = 4;  // vario and ground speed: the records within half of it either side
    double glideSeconds = 30; // glide ratio: what happened since this long ago
    bool operator==(const DerivedWindows&) const = default;
};

// Distances are great-circle (haversine) on a sphere of the mean radius.
inline constexpr double EarthRadiusMetres = 6371008.8;

// Slope of the altitude (m) over time (s) by least squares over the records
// within windowSeconds / 2 of each record's time, cut at the flight's ends;
// NaN where fewer than 3 records are in the window.
std::vector<double> varioSeries(std::span<const double> seconds, std::span<const double> altitude,
                                double windowSeconds);

// km/h at each record with a fix: the great-circle distance from the first
// to the last fix within the window (as for the vario) over their time.
// Latitude and longitude are NaN without a fix.
std::vector<double> groundSpeedSeries(std::span<const double> seconds, std::span<const double> latitude,
                                      std::span<const double> longitude, double windowSeconds);

// Metres along consecutive fixes, summed from the first fix, at each record
// with a fix; records without one are skipped (NaN).
std::vector<double> distanceSeries(std::span<const double> latitude, std::span<const double> longitude);

// The distance covered since the record glideSeconds earlier (record 0
// while the flight is younger) over the height lost since then; NaN unless
// both records have a distance, height was lost and the ratio is at most
// MaxGlideRatio.
inline constexpr double MaxGlideRatio = 200;
std::vector<double> glideRatioSeries(std::span<const double> seconds, std::span<const double> altitude,
                                     std::span<const double> distance, double glideSeconds);

struct DerivedSeries {
    std::vector<double> vario;       // m/s
    std::vector<double> groundSpeed; // km/h
    std::vector<double> distance;    // m from the first fix; NaN at records without a fix
    std::vector<double> glideRatio;

    const std::vector<double>& operator[](DerivedChannel channel) const;
};

// Vario and glide ratio need the altitude (16-bit ADC) calibrated to a
// length (m or ft: series.altitudeMetres); ground speed, distance and glide
// ratio need GPS. Without them a channel is all NaN.
DerivedSeries deriveChannels(const FlightSeries& series, const DerivedWindows& windows);

// series.altitudeMetres as a span: empty when the flight has none.
std::span<const double> altitudeMetres(const FlightSeries& series);

} // namespace vantrel
