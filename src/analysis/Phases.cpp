/*
 * Splits a stretch of flight into climb and glide phases by the sign of the vario, then describes
 * each phase. Every phase gets its duration, height change and mean climb. With GPS it also gets
 * distance, ground speed, the glide ratio for glides, and whether and how it circled. Turning
 * comes from the headings of legs between fixes on a local flat projection. The drift of full
 * circles' centres over a climb gives the wind. phaseCells formats a phase in the order of
 * phaseKeys and phaseTitles.
 */
#include "Phases.h"

#include "DerivedChannels.h"
#include "ShownChannel.h"
#include "Statistics.h"

#include <cmath>

namespace vantrel {

namespace {

constexpr double FullCircle = 360;
// Record times are sums of the interval: a climb of 20 s may span 19.999999 s.
constexpr double TimeTolerance = 1e-6;

double degrees(double radians) { return radians * 180 / M_PI; }
double radians(double degrees) { return degrees * M_PI / 180; }

// The heading change from one leg to the next, the short way round.
double headingChange(double from, double to)
{
    // std::remainder gives a value in −180..180. Example: from 350 to 10 gives remainder(−340,
    // 360) = 20. A reversal of −180 is counted as +180.
    double change = std::remainder(to - from, FullCircle);
    if (change == -FullCircle / 2)
        change = FullCircle / 2;
    return change;
}

struct Point {
    double seconds = 0;
    double east = 0, north = 0; // metres from the phase's first fix
};

// How the ground track turned over a phase, and the centres of its full circles.
struct Turning {
    double netDegrees = 0;     // clockwise positive
    double measuredSeconds = 0; // from the first heading to the last
    std::vector<Point> centres;
};

Point meanPoint(const std::vector<Point>& points)
{
    Point mean;
    for (const Point& point : points) {
        mean.seconds += point.seconds;
        mean.east += point.east;
        mean.north += point.north;
    }
    const double n = static_cast<double>(points.size());
    return {mean.seconds / n, mean.east / n, mean.north / n};
}

// Each leg between consecutive fixes that moved gives a heading; a circle
// ends where the heading has turned a full circle since the circle began,
// and its centre is the mean of its fixes (a circle flown evenly in a
// drifting airmass averages to the airmass's centre at its middle time).
Turning turningOf(const FlightSeries& series, std::int32_t from, std::int32_t to)
{
    Turning turning;
    std::optional<Point> origin, previous;
    double cosOrigin = 1;
    std::optional<double> heading;
    double firstHeadingSeconds = 0, circleStart = 0;
    std::vector<Point> circle;
    for (std::int32_t r = from; r <= to; ++r) {
        const double latitude = series.latitude[r];
        if (std::isnan(latitude))
            continue;
        if (!origin) {
            // The origin holds degrees (longitude in east, latitude in north); the points below
            // are projected to metres using the cosine of the origin's latitude.
            origin = Point{0, series.longitude[r], latitude};
            cosOrigin = std::cos(radians(latitude));
        }
        const Point point{series.seconds[r], radians(series.longitude[r] - origin->east) * cosOrigin * EarthRadiusMetres,
                          radians(latitude - origin->north) * EarthRadiusMetres};
        // A leg where the fix did not move has no heading and is skipped.
        if (previous && (point.east != previous->east || point.north != previous->north)) {
            const double legHeading = degrees(std::atan2(point.east - previous->east, point.north - previous->north));
            if (heading) {
                turning.netDegrees += headingChange(*heading, legHeading);
                turning.measuredSeconds = point.seconds - firstHeadingSeconds;
            } else {
                // The first heading only starts the count; turning is summed from the second one
                // on.
                firstHeadingSeconds = point.seconds;
            }
            heading = legHeading;
            // A circle closes once the net turning since it began reaches 360° either way. The
            // closing fix is pushed after the check, so it opens the next circle.
            if (std::abs(turning.netDegrees - circleStart) >= FullCircle) {
                turning.centres.push_back(meanPoint(circle));
                circle.clear();
                circleStart = turning.netDegrees;
            }
            circle.push_back(point);
        }
        previous = point;
    }
    return turning;
}

// The drift of the centres by least squares over time, as the wind.
Wind windOf(const std::vector<Point>& centres)
{
    const Point mean = meanPoint(centres);
    double tt = 0, te = 0, tn = 0;
    for (const Point& centre : centres) {
        const double t = centre.seconds - mean.seconds;
        tt += t * t;
        te += t * (centre.east - mean.east);
        tn += t * (centre.north - mean.north);
    }
    // The slopes are the centres' drift in m/s east and north.
    const double east = te / tt, north = tn / tt;
    // Wind comes from opposite its drift. Example: a drift of 5 m/s east gives atan2(−5, −0) =
    // −90°, which becomes 270°, from the west.
    double from = degrees(std::atan2(-east, -north));
    if (from < 0)
        from += FullCircle;
    // Adding 360 to a tiny negative angle can round to 360, which is shown as 0.
    return {std::hypot(east, north), from >= FullCircle ? 0 : from};
}

std::span<const double> span(const QVector<double>& values)
{
    return {values.constData(), static_cast<std::size_t>(values.size())};
}

FlightPhase phaseOf(const FlightSeries& series, PhaseKind kind, std::int32_t from, std::int32_t to)
{
    FlightPhase phase;
    phase.kind = kind;
    phase.from = from;
    phase.to = to;
    // Neighbouring phases share their boundary record, so from and to are both counted.
    phase.durationSeconds = series.seconds[to] - series.seconds[from];
    phase.heightChangeMetres = series.altitudeMetres[to] - series.altitudeMetres[from];
    // A phase of zero duration gets a mean vario of 0.
    phase.meanVario = phase.durationSeconds > 0 ? phase.heightChangeMetres / phase.durationSeconds : 0;
    if (!series.hasGps)
        return phase;
    phase.distanceMetres = rangeDistanceMetres(span(series.latitude), span(series.longitude), from, to);
    if (phase.distanceMetres && phase.durationSeconds > 0)
        phase.meanGroundSpeed = *phase.distanceMetres / phase.durationSeconds * 3.6;
    if (kind == PhaseKind::Glide)
        phase.glideRatio = rangeGlideRatio(span(series.altitudeMetres), span(series.latitude),
                                           span(series.longitude), from, to);
    const Turning turning = turningOf(series, from, to);
    // The phase is circling when its net turning reaches a full circle.
    phase.circling = std::abs(turning.netDegrees) >= FullCircle;
    if (!phase.circling)
        return phase;
    // The turning measured between the first and the last heading, at its
    // mean rate over the whole phase.
    phase.turns = static_cast<int>(
        std::lround(std::abs(turning.netDegrees) * phase.durationSeconds / turning.measuredSeconds / FullCircle));
    phase.turnDirection = turning.netDegrees > 0 ? TurnDirection::Right : TurnDirection::Left;
    // The wind is only taken from climbs with at least MinWindCircles closed circles.
    if (kind == PhaseKind::Climb && turning.centres.size() >= MinWindCircles)
        phase.wind = windOf(turning.centres);
    return phase;
}

} // namespace

std::vector<FlightPhase> flightPhases(const FlightSeries& series, std::span<const double> vario, std::int32_t first,
                                      std::int32_t last)
{
    std::vector<FlightPhase> phases;
    // A stretch of fewer than two records has no phases.
    if (first >= last)
        return phases;
    std::int32_t phaseStart = first;
    for (std::int32_t r = first; r <= last;) {
        // Negation also skips records whose vario is NaN.
        if (!(vario[r] > 0)) {
            ++r;
            continue;
        }
        std::int32_t end = r;
        while (end < last && vario[end + 1] > 0)
            ++end;
        // A run of climbing shorter than MinClimbSeconds does not split the phase, so it stays
        // part of the glide around it.
        if (series.seconds[end] - series.seconds[r] >= MinClimbSeconds - TimeTolerance) {
            if (r > phaseStart)
                phases.push_back(phaseOf(series, PhaseKind::Glide, phaseStart, r));
            phases.push_back(phaseOf(series, PhaseKind::Climb, r, end));
            phaseStart = end;
        }
        r = end + 1;
    }
    // Whatever follows the last climb is a closing glide.
    if (phaseStart < last)
        phases.push_back(phaseOf(series, PhaseKind::Glide, phaseStart, last));
    return phases;
}

const QStringList& phaseKeys()
{
    static const QStringList keys{"kind", "from", "to", "duration_s", "height_change_m", "mean_vario_ms",
                                  "distance_m", "mean_ground_speed_kmh", "glide_ratio", "circling", "turns",
                                  "turn_direction", "wind_speed_ms", "wind_from_deg"};
    return keys;
}

const QStringList& phaseTitles()
{
    static const QStringList titles{"kind", "from", "to", "duration [s]", "height [m]", "climb [m/s]",
                                    "distance [m]", "speed [km/h]", "glide ratio", "circling", "turns",
                                    "direction", "wind [m/s]", "wind from [°]"};
    return titles;
}

QStringList phaseCells(const FlightPhase& phase, double intervalSeconds)
{
    const auto number = [](const std::optional<double>& value, int decimals) {
        return value ? valueText(*value, decimals, {}) : QString();
    };
    QString windFrom;
    if (phase.wind) // 359.7° is shown as 0, not 360
        windFrom = QString::number(static_cast<int>(std::lround(phase.wind->fromDegrees)) % static_cast<int>(FullCircle));
    QString direction;
    if (phase.turnDirection)
        direction = *phase.turnDirection == TurnDirection::Left ? "left" : "right";
    return {phase.kind == PhaseKind::Climb ? "climb" : "glide",
            QString::number(phase.from),
            QString::number(phase.to),
            valueText(phase.durationSeconds, decimalsOfStep(intervalSeconds), {}),
            valueText(phase.heightChangeMetres, 1, {}),
            valueText(phase.meanVario, channelDecimals({}, DerivedChannel::Vario), {}),
            number(phase.distanceMetres, channelDecimals({}, DerivedChannel::Distance)),
            number(phase.meanGroundSpeed, channelDecimals({}, DerivedChannel::GroundSpeed)),
            number(phase.glideRatio, channelDecimals({}, DerivedChannel::GlideRatio)),
            phase.circling ? "true" : "false",
            phase.turns ? QString::number(*phase.turns) : QString(),
            direction,
            phase.wind ? valueText(phase.wind->speedMetresPerSecond, 1, {}) : QString(),
            windFrom};
}

} // namespace vantrel
