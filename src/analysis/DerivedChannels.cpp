/*
 * Computes the flight's derived channels, one value per record and NaN where a record has none.
 * Vario is a least-squares slope of altitude over a sliding time window. Ground speed is the
 * distance between the first and last fix in that same window. Distance is a running sum of
 * haversine legs between fixes, and glide ratio is distance gained over height lost since a fixed
 * time earlier. SlidingWindow moves both window ends only forwards, so vario and ground speed are
 * single linear passes. deriveChannels computes distance before glide ratio, which reads it.
 */
#include "DerivedChannels.h"

#include <cmath>
#include <limits>

namespace vantrel {

namespace {

// Fills every record that gets no value.
constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();
// Record times are products of the interval and may miss a window's edge by
// a rounding step; records are at least 20 ms apart, so this takes no other.
constexpr double TimeTolerance = 1e-6;
// Marks that no earlier fix has been seen yet.
constexpr std::size_t NoRecord = std::numeric_limits<std::size_t>::max();

double radians(double degrees) { return degrees * M_PI / 180; }

// Haversine of positions in radians, with the cosines of their latitudes.
double haversineMetres(double latitude1, double longitude1, double cosLatitude1, double latitude2, double longitude2,
                       double cosLatitude2)
{
    const double sinLat = std::sin((latitude2 - latitude1) / 2);
    const double sinLon = std::sin((longitude2 - longitude1) / 2);
    const double a = sinLat * sinLat + cosLatitude1 * cosLatitude2 * sinLon * sinLon;
    // Rounding can push sqrt(a) slightly above 1, so it is clamped to keep asin defined.
    return 2 * EarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(a)));
}

// The positions of a flight in radians with the cosines of their latitudes,
// figured once per record rather than once per distance.
class Positions {
public:
    Positions(std::span<const double> latitude, std::span<const double> longitude)
        : latitude_(latitude.size()), longitude_(longitude.size()), cosLatitude_(latitude.size())
    {
        for (std::size_t r = 0; r < latitude.size(); ++r) {
            latitude_[r] = radians(latitude[r]);
            longitude_[r] = radians(longitude[r]);
            // The cosine is stored per record because each haversine needs both latitudes'
            // cosines.
            cosLatitude_[r] = std::cos(latitude_[r]);
        }
    }
    double metres(std::size_t from, std::size_t to) const
    {
        return haversineMetres(latitude_[from], longitude_[from], cosLatitude_[from], latitude_[to], longitude_[to],
                               cosLatitude_[to]);
    }

private:
    std::vector<double> latitude_, longitude_, cosLatitude_;
};

// A record has a fix when its latitude is a number; the longitude is not checked.
bool fixed(std::span<const double> latitude, std::size_t r) { return !std::isnan(latitude[r]); }

// The records within half of a window either side of each record in turn:
// both ends only move forwards, so a pass over the flight is linear.
class SlidingWindow {
public:
    // The tolerance keeps records exactly half a window away inside. With a 4 s window, records at
    // ±2 s from the current one are counted.
    SlidingWindow(std::span<const double> seconds, double windowSeconds)
        : seconds_(seconds), half_(windowSeconds / 2 + TimeTolerance)
    {
    }
    // Moves to record r (r ascending); calls enter(j) for each record coming
    // in and leave(j) for each going out.
    template <typename Enter, typename Leave> void moveTo(std::size_t r, Enter enter, Leave leave)
    {
        // next_ is always one past the last record entered. Times must be ascending for the ends
        // to only move forwards.
        while (next_ < seconds_.size() && seconds_[next_] <= seconds_[r] + half_)
            enter(next_++);
        // first_ never passes r, because record r is entered above and cannot leave (its time is
        // not below itself minus half). So this loop needs no bound on first_.
        while (seconds_[first_] < seconds_[r] - half_)
            leave(first_++);
    }
    std::size_t first() const { return first_; }
    // Valid once moveTo has run, since record r has then been entered and next_ is at least r + 1.
    std::size_t last() const { return next_ - 1; }

private:
    std::span<const double> seconds_;
    double half_;
    std::size_t first_ = 0;
    std::size_t next_ = 0;
};

} // namespace

QString derivedKey(DerivedChannel channel)
{
    switch (channel) {
    case DerivedChannel::Vario:
        return QStringLiteral("vario");
    case DerivedChannel::GroundSpeed:
        return QStringLiteral("ground_speed");
    case DerivedChannel::Distance:
        return QStringLiteral("distance");
    case DerivedChannel::GlideRatio:
        return QStringLiteral("glide_ratio");
    }
    // Reached only by a value outside the enumerators, which gets an empty key.
    return {};
}

// Turns the key into a readable name, e.g. "ground_speed" becomes "ground speed".
QString derivedName(DerivedChannel channel) { return derivedKey(channel).replace('_', ' '); }

QString derivedUnit(DerivedChannel channel)
{
    switch (channel) {
    case DerivedChannel::Vario:
        return QStringLiteral("m/s");
    case DerivedChannel::GroundSpeed:
        return QStringLiteral("km/h");
    case DerivedChannel::Distance:
        return QStringLiteral("m");
    case DerivedChannel::GlideRatio:
        // A glide ratio is a pure number, so it gets the empty unit below.
        break;
    }
    return {};
}

std::vector<double> varioSeries(std::span<const double> seconds, std::span<const double> altitude,
                                double windowSeconds)
{
    std::vector<double> vario(seconds.size(), NoValue);
    // Sums over the window with times taken from the current record's time,
    // so they stay as small as the window however long the flight is.
    double n = 0, sumA = 0, sumT = 0, sumTT = 0, sumTA = 0;
    double reference = seconds.empty() ? 0 : seconds[0];
    SlidingWindow window(seconds, windowSeconds);
    for (std::size_t r = 0; r < seconds.size(); ++r) {
        const double shift = seconds[r] - reference;
        reference = seconds[r];
        // Re-centres the sums on record r's time before the window moves. With t' = t − shift,
        // Σt'² = Σt² − 2·shift·Σt + n·shift². That needs the old Σt, so this line must run before
        // the next one.
        sumTT += shift * (n * shift - 2 * sumT);
        sumT -= n * shift;
        sumTA -= shift * sumA;
        window.moveTo(
            r,
            [&](std::size_t j) {
                // Entering and leaving records use times relative to the new reference, matching
                // the re-centred sums.
                const double t = seconds[j] - reference;
                n += 1;
                sumA += altitude[j];
                sumT += t;
                sumTT += t * t;
                sumTA += t * altitude[j];
            },
            [&](std::size_t j) {
                const double t = seconds[j] - reference;
                n -= 1;
                sumA -= altitude[j];
                sumT -= t;
                sumTT -= t * t;
                sumTA -= t * altitude[j];
            });
        // spread is n² times the variance of the window's times; it is zero when all times are
        // equal. Example: times −1, 0, 1 with altitudes 10, 11, 12 give n = 3, Σt = 0, Σt² = 2, Σa
        // = 33, Σta = 2, so spread = 6 and the slope is 3·2 / 6 = 1 m/s.
        const double spread = n * sumTT - sumT * sumT;
        if (n >= 3 && spread > 0)
            vario[r] = (n * sumTA - sumT * sumA) / spread;
    }
    return vario;
}

std::vector<double> groundSpeedSeries(std::span<const double> seconds, std::span<const double> latitude,
                                      std::span<const double> longitude, double windowSeconds)
{
    const std::size_t count = seconds.size();
    std::vector<double> speed(count, NoValue);
    // The nearest fix at or after, and at or before, each record.
    const std::int32_t none = -1;
    std::vector<std::int32_t> nextFix(count), previousFix(count);
    std::int32_t fix = none;
    // Counts down from count − 1 to 0 without the unsigned index wrapping.
    for (std::size_t r = count; r-- > 0;)
        nextFix[r] = fix = fixed(latitude, r) ? static_cast<std::int32_t>(r) : fix;
    fix = none;
    for (std::size_t r = 0; r < count; ++r)
        previousFix[r] = fix = fixed(latitude, r) ? static_cast<std::int32_t>(r) : fix;

    const Positions positions(latitude, longitude);
    SlidingWindow window(seconds, windowSeconds);
    for (std::size_t r = 0; r < count; ++r) {
        // Only the window's bounds are needed here, so the callbacks do nothing.
        window.moveTo(r, [](std::size_t) {}, [](std::size_t) {});
        if (!fixed(latitude, r))
            continue;
        // Record r has a fix and lies in the window, so first ≤ r ≤ last and neither is −1. They
        // are equal only when r is the window's only fix.
        const std::int32_t first = nextFix[window.first()];
        const std::int32_t last = previousFix[window.last()];
        if (first >= last)
            continue;
        // Multiplying by 3.6 turns m/s into km/h: 100 m over 10 s is 10 m/s, or 36 km/h.
        speed[r] = positions.metres(first, last) / (seconds[last] - seconds[first]) * 3.6;
    }
    return speed;
}

std::vector<double> distanceSeries(std::span<const double> latitude, std::span<const double> longitude)
{
    std::vector<double> distance(latitude.size(), NoValue);
    const Positions positions(latitude, longitude);
    double sum = 0;
    // The first fix gets distance 0; each later fix adds the leg from the previous fix, skipping
    // records without one.
    std::size_t previous = NoRecord;
    for (std::size_t r = 0; r < latitude.size(); ++r) {
        if (!fixed(latitude, r))
            continue;
        if (previous != NoRecord)
            sum += positions.metres(previous, r);
        distance[r] = sum;
        previous = r;
    }
    return distance;
}

std::vector<double> glideRatioSeries(std::span<const double> seconds, std::span<const double> altitude,
                                     std::span<const double> distance, double glideSeconds)
{
    std::vector<double> glide(seconds.size(), NoValue);
    std::size_t earlier = 0; // the last record at least glideSeconds before r, else 0
    for (std::size_t r = 0; r < seconds.size(); ++r) {
        // earlier stops at r − 1 at most. Example: with 1 s records and glideSeconds 30, record 40
        // (t = 40) moves earlier to record 10.
        while (earlier + 1 < r && seconds[earlier + 1] <= seconds[r] - glideSeconds + TimeTolerance)
            ++earlier;
        const double lost = altitude[earlier] - altitude[r];
        const double ratio = (distance[r] - distance[earlier]) / lost; // NaN without both fixes
        // A NaN ratio fails the comparison, and so does a ratio with no height lost; both leave
        // NaN.
        if (lost > 0 && ratio <= MaxGlideRatio)
            glide[r] = ratio;
    }
    return glide;
}

const std::vector<double>& DerivedSeries::operator[](DerivedChannel channel) const
{
    switch (channel) {
    case DerivedChannel::Vario:
        return vario;
    case DerivedChannel::GroundSpeed:
        return groundSpeed;
    case DerivedChannel::Distance:
        return distance;
    case DerivedChannel::GlideRatio:
        // The glide ratio, and any value outside the enumerators, falls through to the return
        // below.
        break;
    }
    return glideRatio;
}

std::span<const double> altitudeMetres(const FlightSeries& series)
{
    return {series.altitudeMetres.constData(), static_cast<std::size_t>(series.altitudeMetres.size())};
}

DerivedSeries deriveChannels(const FlightSeries& series, const DerivedWindows& windows)
{
    // seconds, latitude and longitude are taken to hold at least recordCount() values.
    const std::size_t count = static_cast<std::size_t>(series.recordCount());
    const std::span<const double> seconds(series.seconds.constData(), count);
    const std::span<const double> altitude = altitudeMetres(series);
    const std::vector<double> none(count, NoValue);
    DerivedSeries derived;
    // Vario needs only the altitude, so it is computed even without GPS.
    derived.vario = altitude.empty() ? none : varioSeries(seconds, altitude, windows.varioSeconds);
    if (!series.hasGps) {
        derived.groundSpeed = derived.distance = derived.glideRatio = none;
        return derived;
    }
    const std::span<const double> latitude(series.latitude.constData(), count);
    const std::span<const double> longitude(series.longitude.constData(), count);
    // Ground speed uses the vario window, not the glide window.
    derived.groundSpeed = groundSpeedSeries(seconds, latitude, longitude, windows.varioSeconds);
    derived.distance = distanceSeries(latitude, longitude);
    // Reads derived.distance, so the distance must be computed first.
    derived.glideRatio = altitude.empty() ? none : glideRatioSeries(seconds, altitude, derived.distance, windows.glideSeconds);
    return derived;
}

} // namespace vantrel
