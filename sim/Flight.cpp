/*
 * Makes simulated logger flights and reads them from text files. generateFlight draws one climb,
 * glide and landing profile and, record by record, maps height and progress through the flight
 * onto every sensor field, with GPS minutes swinging across a whole degree. generateThermalFlight
 * builds a path second by second with ThermalCourse: a launch, glides, circles in drifting
 * thermals and a landing. It chooses the spacing of the thermals by halving, so that the glides
 * lose the height gained, then turns east and north metres into minutes around a fixed field. All
 * randomness comes from one QRandomGenerator built from the seed, so a seed always yields the same
 * flight; loadFlightFile reports any bad field as path:line.
 */
#include "sim/Flight.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace vantrel::sim {

namespace {

// 60 minutes of 1000 units each.
constexpr qint64 MinutesPerDegree = 60000;  // thousandths of a minute

template <typename T>
T clampTo(double value, T high)
{
    // Rounds to the nearest whole value and clamps to [0, high]: -3.4 gives 0, and 1023.6 with a
    // high of 1023 gives 1023.
    return T(std::clamp(std::lround(value), 0L, long(high)));
}

// The altitude profile over the flight's course t in [0, 1], in metres above the field.
struct AltitudeProfile {
    double peak;
    double glideEnd;
    double thermal;

    static constexpr double ClimbEnd = 0.2;
    static constexpr double GlideEnd = 0.85;

    bool climbing(double t) const { return t < ClimbEnd; }

    double at(double t) const
    {
        if (t < ClimbEnd) {
            const double u = t / ClimbEnd;
            // Rises quickly and then flattens into peak: at u = 0.5 it is 0.75 × peak.
            return peak * (1 - (1 - u) * (1 - u));
        }
        if (t < GlideEnd) {
            const double u = (t - ClimbEnd) / (GlideEnd - ClimbEnd);
            // Three full sine periods under a half-sine envelope, which is zero at both ends, so
            // the bumps vanish where the glide meets the climb and the landing.
            const double bumps = thermal * std::sin(2 * std::numbers::pi * 3 * u) * std::sin(std::numbers::pi * u);
            return peak + (glideEnd - peak) * u + bumps;
        }
        const double u = (t - GlideEnd) / (1 - GlideEnd);
        // A straight descent from glideEnd to 0 at t = 1.
        return glideEnd * (1 - u);
    }
};

} // namespace

Flight generateFlight(quint32 seed, int recordCount)
{
    // Zero records is allowed and gives a flight with no samples.
    if (recordCount < 0)
        throw std::invalid_argument("a flight cannot have a negative number of records");

    QRandomGenerator rng(seed);
    const auto noise = [&rng](double amplitude) { return (rng.generateDouble() * 2 - 1) * amplitude; };

    Flight flight;
    // bounded(n) yields 0 to n-1, so these bytes fall in 1–28, 1–12 and 0–99.
    flight.headerBytes6to8 = {quint8(1 + rng.bounded(28)), quint8(1 + rng.bounded(12)), quint8(rng.bounded(100))};
    flight.headerWord = quint16(rng.bounded(65536));
    flight.gps.latHemisphere = 'N';
    flight.gps.latDegrees = quint8(44 + rng.bounded(8));
    flight.gps.lonHemisphere = 'E';
    flight.gps.lonDegrees = quint16(6 + rng.bounded(10));
    // Three parts packed as decimal digit pairs: 12, 34 and 56 give 123456.
    flight.gps.refValue = quint32(rng.bounded(8, 18) * 10000 + rng.bounded(60) * 100 + rng.bounded(60));

    const double peak = 300 + rng.bounded(900.0);
    // glideEnd is 40–70 % of the peak, and the thermal bumps are 5 % of it.
    const AltitudeProfile altitude{peak, peak * (0.4 + rng.bounded(0.3)), peak * 0.05};
    const double fieldElevation = 200 + rng.bounded(400.0);

    // Latitude starts just below the next whole degree and swings north across it and back;
    // longitude starts just above its own degree and swings west across it and back.
    const double latSwing = 3000 + rng.bounded(3000.0);
    const double lonSwing = 3000 + rng.bounded(3000.0);
    // With latDegrees 48 and a swing of 4000, the start is 49 × 60000 − 2000 = 2938000; the modulo
    // at the sample turns this into 58000 minutes, which wrap past 0 as the swing adds to it.
    const qint64 latStart = (flight.gps.latDegrees + 1) * MinutesPerDegree - qint64(latSwing / 2);
    // Above the degree by half the swing, so subtracting the swing carries the longitude below the
    // degree; the value stays positive, so the modulo at the sample is well defined.
    const qint64 lonStart = flight.gps.lonDegrees * MinutesPerDegree + qint64(lonSwing / 2);

    double previousAltitude = 0;
    flight.samples.reserve(recordCount);
    for (int i = 0; i < recordCount; ++i) {
        // t runs from 0 to 1 inclusive; a single record gets t = 0.
        const double t = recordCount > 1 ? double(i) / (recordCount - 1) : 0.0;
        // Noise could push the height below the field, so it is floored at 0.
        const double height = std::max(0.0, altitude.at(t) + noise(1.5));
        // The change per record; the first record has none.
        const double climbRate = i > 0 ? height - previousAltitude : 0.0;
        previousAltitude = height;
        const double swing = std::sin(std::numbers::pi * t);

        FlightSample sample;
        sample.adc16 = clampTo<quint16>(8000 + height * 40 + noise(10), 65535);
        sample.adc[0] = clampTo<quint16>(820 - 60 * t + noise(2), 1023);                       // battery
        sample.adc[1] = clampTo<quint16>((altitude.climbing(t) ? 600 : 90) + noise(8), 1023);  // motor current
        sample.adc[2] = clampTo<quint16>(512 + 300 * std::sin(4 * std::numbers::pi * t) + noise(4), 1023);
        sample.adc[3] = clampTo<quint16>(300 + 700 * height / altitude.peak + noise(3), 1023);
        sample.adc4 = clampTo<quint8>(100 + 50 * std::sin(6 * std::numbers::pi * t), 255);
        const bool landing = t > 0.97;
        // In the last 3 % the speed falls linearly, from 750 at t = 0.97 to 0 at t = 1. Noise is
        // added only outside the landing.
        sample.speed = clampTo<quint16>(landing ? 750 * (1 - t) / 0.03 : (altitude.climbing(t) ? 850 : 700) + noise(15), 65535);
        // 800 plus 50 per unit of climb, kept between 200 and 2000: a climb of 2 gives 900.
        sample.frequency = clampTo<quint16>(800 + std::clamp(climbRate * 50, -600.0, 1200.0), 65535);
        sample.rc = {quint8(altitude.climbing(t) ? 230 : 20),
                     clampTo<quint8>(128 + 10 * std::sin(10 * std::numbers::pi * t) + noise(2), 255),
                     clampTo<quint8>(128 + 20 * std::sin(14 * std::numbers::pi * t), 255)};
        sample.temperature = clampTo<quint8>(60 - height / 150 + noise(0.5), 255);
        sample.extra2 = clampTo<quint8>(200 - 20 * t, 255);
        sample.gpsLatMinutes = quint16((latStart + qint64(latSwing * swing)) % MinutesPerDegree);
        // Raising the swing to the power 1.5 keeps its ends and its peak but changes its shape, so
        // longitude does not follow latitude step for step.
        sample.gpsLonMinutes = quint16((lonStart - qint64(lonSwing * swing * std::sqrt(swing))) % MinutesPerDegree);
        sample.gpsWord3 = clampTo<quint16>(fieldElevation + height, 65535);
        flight.samples.append(sample);
    }
    return flight;
}

namespace {

// Metres east and north of the field.
struct Vec {
    double east = 0;
    double north = 0;

    Vec operator+(Vec other) const { return {east + other.east, north + other.north}; }
    Vec operator-(Vec other) const { return {east - other.east, north - other.north}; }
    Vec operator*(double factor) const { return {east * factor, north * factor}; }
    double length() const { return std::hypot(east, north); }
};

double toRadians(double degrees) { return degrees * std::numbers::pi / 180; }

// The unit step towards a compass heading (0 north, 90 east).
Vec towards(double headingDegrees)
{
    // Heading 0 gives (0, 1), due north, and 90 gives (1, 0), due east.
    return {std::sin(toRadians(headingDegrees)), std::cos(toRadians(headingDegrees))};
}

// The inverse of towards, in degrees from -180 to 180.
double headingOf(Vec step) { return std::atan2(step.east, step.north) * 180 / std::numbers::pi; }

struct PathPoint {
    Vec at;
    double height = 0;   // metres above the field
    double airspeed = 0; // m/s
    // Set only for the launch seconds; the motor current and RC values depend on it.
    bool launching = false;
};

struct Thermal {
    double climbRate = 0;  // m/s
    double gain = 0;       // m
    double radius = 0;     // m
    double airspeed = 0;   // m/s
    bool right = false;    // clockwise seen from above
    double glideHeading = 0; // of the glide that finds it, degrees
};

// The totals that balancedScale compares: distance glided against height gained.
struct Path {
    std::vector<PathPoint> points;
    double glideMetres = 0;
    double gainedMetres = 0; // by the launch and the thermals
};

// The course of a thermal flight: a launch into the wind, a short glide across it to the
// first thermal, glides out upwind from one thermal to the next, and a long glide home.
struct ThermalCourse {
    // Opposite to windFrom, the heading the wind comes from.
    Vec wind; // where the air goes, m/s
    double windFrom = 0;
    double launchTop = 0;
    double launchRate = 0;
    double firstGlideMetres = 0;
    std::vector<Thermal> thermals;
    std::vector<double> glideSpeeds; // m/s over the ground; one more than thermals
    double glideRatio = 0;

    static constexpr double LaunchGroundSpeed = 10; // m/s
    static constexpr double WobbleMetres = 1.2;
    static constexpr double LandingBesideStart = 30; // m
    static constexpr int SecondsOnTheGround = 5;

    // The path second by second with `scale` metres between thermals; the glides lose
    // height at the course's ratio, the last one what is left.
    Path path(double scale) const
    {
        // Starts with one point at the origin, on the ground; the launch height counts as gained
        // height from the outset.
        Path path{{PathPoint{}}, 0, launchTop};
        // At 190 m and 4.5 m/s this is 43 seconds; the min holds the last second at launchTop.
        const int launchSeconds = int(std::ceil(launchTop / launchRate));
        for (int t = 1; t <= launchSeconds; ++t)
            path.points.push_back({towards(windFrom) * (LaunchGroundSpeed * t), std::min(launchRate * t, launchTop),
                                   (towards(windFrom) * LaunchGroundSpeed - wind).length(), true});
        for (std::size_t k = 0; k < thermals.size(); ++k) {
            // The first glide has its own length; every later one uses the trial scale.
            const double metres = k == 0 ? firstGlideMetres : scale;
            glide(path, path.points.back().at + towards(thermals[k].glideHeading) * metres, glideSpeeds[k], false);
            circle(path, thermals[k]);
        }
        // The landing glide ends 30 m beside the start, across the wind, and loses whatever height
        // is left.
        glide(path, towards(windFrom + 90) * LandingBesideStart, glideSpeeds.back(), true);
        // Five still seconds on the ground at height 0 and airspeed 0.
        for (int t = 0; t < SecondsOnTheGround; ++t)
            path.points.push_back({path.points.back().at, 0, 0, false});
        return path;
    }

    void glide(Path &path, Vec to, double speed, bool landing) const
    {
        const PathPoint start = path.points.back();
        const Vec leg = to - start.at;
        const double distance = leg.length();
        // At least one second: 500 m at 12.4 m/s gives 40.
        const int seconds = std::max(1, int(std::lround(distance / speed)));
        const double lost = landing ? start.height : distance / glideRatio;
        // Airspeed is the ground step per second minus the wind, the same for every second of the
        // leg.
        const double airspeed = (leg * (1.0 / seconds) - wind).length();
        for (int t = 1; t <= seconds; ++t)
            path.points.push_back({start.at + leg * (double(t) / seconds), start.height - lost * t / seconds, airspeed, false});
        path.glideMetres += distance;
    }

    void circle(Path &path, const Thermal &thermal) const
    {
        const PathPoint entry = path.points.back();
        // The glide just before always adds at least one point, so the last two points give the
        // arrival direction.
        const Vec arrival = entry.at - path.points[path.points.size() - 2].at;
        // Seconds for a full circle: 2π × 29 / 10.4 is about 17.5.
        const double period = 2 * std::numbers::pi * thermal.radius / thermal.airspeed;
        // 112 m at 1.6 m/s gives 70 seconds.
        const int seconds = int(std::lround(thermal.gain / thermal.climbRate));
        // Turning on from the glide's heading: the centre lies on the side the turn goes.
        const double direction = thermal.right ? 1 : -1;
        const double start = headingOf(arrival) - direction * 90;
        // The centre sits a radius from the entry point, to the right of the arrival heading for a
        // right turn and to the left otherwise, so the circle starts where the glide ended.
        const Vec centre = entry.at - towards(start) * thermal.radius;
        for (int t = 1; t <= seconds; ++t) {
            const double angle = start + direction * 360.0 * t / period;
            // Stronger lift on one side of the circle, none of it at the thermal's ends.
            const double wobble = WobbleMetres * std::sin(2 * std::numbers::pi * t / period)
                                  * std::sin(std::numbers::pi * t / seconds);
            // The centre drifts with the wind each second, and the height rises steadily with a
            // small wobble on top.
            path.points.push_back({centre + wind * t + towards(angle) * thermal.radius,
                                   entry.height + thermal.climbRate * t + wobble, thermal.airspeed, false});
        }
        // Adds climbRate × the rounded seconds rather than the thermal's gain, so the total
        // matches the heights on the path.
        path.gainedMetres += thermal.climbRate * seconds;
    }

    // The distance between thermals at which the glides lose, at the course's ratio, what
    // the launch and the thermals gained: found by halving, as the glides grow with it.
    double balancedScale() const
    {
        // 60 halvings of a 20000 m range leave far less than a millimetre. A trial whose glides
        // lose less than was gained is too short, so low moves up; otherwise high moves down.
        double low = 0, high = 20000;
        for (int step = 0; step < 60; ++step) {
            const double middle = (low + high) / 2;
            const Path trial = path(middle);
            (trial.glideMetres / glideRatio < trial.gainedMetres ? low : high) = middle;
        }
        return (low + high) / 2;
    }
};

// The field on the Wasserkuppe: 50°29.868' N, 9°56.232' E, 950 m.
constexpr quint8 FieldLatDegrees = 50;
// Field position and elevation, used to turn metres into GPS minutes and heights.
constexpr double FieldLatMinutes = 29.868;
constexpr quint16 FieldLonDegrees = 9;
constexpr double FieldLonMinutes = 56.232;
constexpr double FieldElevation = 950;
constexpr double EarthRadius = 6371008.8;

quint16 minutesAt(double fieldMinutes, double metres, double metresPerDegree)
{
    // Adds the offset in minutes and stores thousandths: 1000 m north at about 111195 m per degree
    // adds 0.540, giving 30408.
    const double minutes = fieldMinutes + metres / metresPerDegree * 60;
    return quint16(std::lround(minutes * 1000));
}

} // namespace

Flight generateThermalFlight(quint32 seed)
{
    QRandomGenerator rng(seed);
    const auto uniform = [&rng](double low, double high) { return low + (high - low) * rng.generateDouble(); };
    const auto noise = [&rng](double amplitude) { return (rng.generateDouble() * 2 - 1) * amplitude; };

    ThermalCourse course;
    // The wind vector is negated, so the air moves away from windFrom.
    course.windFrom = uniform(230, 290);
    course.wind = towards(course.windFrom) * -uniform(3.5, 5.5);
    course.launchTop = uniform(170, 210);
    course.launchRate = uniform(4, 5);
    course.glideRatio = uniform(15.8, 16.5);
    // The first glide is 30 to 50 glide ratios long, so it loses 30–50 m of height.
    course.firstGlideMetres = course.glideRatio * uniform(30, 50);
    const int thermals = 3 + int(rng.bounded(2));
    // Less height in each of four thermals, so the flight stays within 20 minutes.
    const double gain = thermals == 3 ? 112 : 92;
    // Picks the side of the wind that the first glide goes to.
    const double side = rng.bounded(2) == 1 ? 1 : -1;
    for (int k = 0; k < thermals; ++k) {
        // Across the wind to the first thermal, then out upwind, zigzagging.
        const double heading = course.windFrom + (k == 0 ? side * uniform(60, 100) : (k % 2 ? -side : side) * uniform(10, 50));
        // In field order: climb 1.4–1.8 m/s, gain within 8 m of the base, radius 28–31 m, airspeed
        // 10.2–10.6 m/s, a random turn direction, and the heading.
        course.thermals.push_back({uniform(1.4, 1.8), gain + uniform(-8, 8), uniform(28, 31), uniform(10.2, 10.6),
                                   rng.bounded(2) == 1, heading});
    }
    // One glide speed more than there are thermals; the last is for the landing glide.
    for (int k = 0; k <= thermals; ++k)
        course.glideSpeeds.push_back(uniform(12.2, 12.6));
    const std::vector<PathPoint> points = course.path(course.balancedScale()).points;

    Flight flight;
    flight.headerBytes6to8 = {quint8(1 + rng.bounded(28)), quint8(1 + rng.bounded(12)), quint8(rng.bounded(100))};
    flight.headerWord = quint16(rng.bounded(65536));
    flight.gps = {'N', FieldLatDegrees, 'E', FieldLonDegrees, 101500};
    const double metresPerLatDegree = EarthRadius * std::numbers::pi / 180;
    const double metresPerLonDegree = metresPerLatDegree * std::cos(toRadians(FieldLatDegrees + FieldLatMinutes / 60));
    double previousHeight = 0;
    // The path always holds the launch, the glides and the ground seconds, so last is above zero
    // and t runs from 0 to 1.
    const double last = double(points.size() - 1);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PathPoint &point = points[i];
        const double t = i / last;
        // The barometer's noise, about 0.2 m.
        const double height = point.height + noise(0.3);
        const double climbRate = i > 0 ? height - previousHeight : 0.0;
        previousHeight = height;

        FlightSample sample;
        // The ADC value rises linearly with the noisy height.
        sample.adc16 = clampTo<quint16>(ThermalAdcAtField + height * ThermalAdcPerMetre + noise(3), 65535);
        sample.adc[0] = clampTo<quint16>(820 - 60 * t + noise(2), 1023);                  // battery
        sample.adc[1] = clampTo<quint16>((point.launching ? 600 : 20) + noise(8), 1023); // motor current
        sample.adc[2] = clampTo<quint16>(512 + 300 * std::sin(4 * std::numbers::pi * t) + noise(4), 1023);
        // Uses the path height without the barometer noise, 2 units per metre.
        sample.adc[3] = clampTo<quint16>(300 + 2 * point.height + noise(3), 1023);
        sample.adc4 = clampTo<quint8>(100 + 50 * std::sin(6 * std::numbers::pi * t), 255);
        // 10 m/s gives 360, that is 36.0 km/h.
        sample.speed = clampTo<quint16>(point.airspeed * 36 + noise(5), 65535); // 0.1 km/h
        sample.frequency = clampTo<quint16>(800 + std::clamp(climbRate * 50, -600.0, 1200.0), 65535);
        sample.rc = {quint8(point.launching ? 230 : 20), clampTo<quint8>(128 + noise(2), 255),
                     clampTo<quint8>(128 + 20 * std::sin(14 * std::numbers::pi * t), 255)};
        sample.temperature = clampTo<quint8>(60 - point.height / 150 + noise(0.5), 255);
        sample.extra2 = clampTo<quint8>(200 - 20 * t, 255);
        // North and east offsets become minutes around the field.
        sample.gpsLatMinutes = minutesAt(FieldLatMinutes, point.at.north, metresPerLatDegree);
        sample.gpsLonMinutes = minutesAt(FieldLonMinutes, point.at.east, metresPerLonDegree);
        sample.gpsWord3 = clampTo<quint16>(FieldElevation + point.height, 65535);
        flight.samples.append(sample);
    }
    return flight;
}

namespace {

[[noreturn]] void failAt(const QString &path, int lineNumber, const QString &what)
{
    // The message reads "path:line: what" and is thrown as runtime_error.
    throw std::runtime_error(QStringLiteral("%1:%2: %3").arg(path).arg(lineNumber).arg(what).toStdString());
}

quint32 parseNumber(const QString &text, quint32 highest, const QString &path, int lineNumber)
{
    bool ok = false;
    // Text that is not a number fails here, and so does a value above highest.
    const qulonglong value = text.toULongLong(&ok);
    if (!ok || value > highest)
        failAt(path, lineNumber, QStringLiteral("\"%1\" is not a number from 0 to %2").arg(text).arg(highest));
    return quint32(value);
}

char parseHemisphere(const QString &text, const QString &path, int lineNumber)
{
    // Any single ASCII character passes and is stored as it stands, for example a lower-case 's'.
    if (text.size() != 1 || text[0].unicode() > 0x7F)
        failAt(path, lineNumber, QStringLiteral("\"%1\" is not a hemisphere letter").arg(text));
    return char(text[0].unicode());
}

} // namespace

Flight loadFlightFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());

    // Any run of whitespace, commas or semicolons separates fields; being static, the expression
    // is built once.
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    Flight flight;
    int lineNumber = 0;
    while (!file.atEnd()) {
        // Skipped lines are counted too, so the reported line numbers match the file.
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(separators, Qt::SkipEmptyParts);
        // A gps line sets the flight's GPS reference; it may appear anywhere among the records.
        if (fields.first() == QLatin1String("gps")) {
            if (fields.size() != 6)
                failAt(path, lineNumber, QStringLiteral("a gps line holds: gps N 48 E 11 123456"));
            flight.gps.latHemisphere = parseHemisphere(fields[1], path, lineNumber);
            flight.gps.latDegrees = quint8(parseNumber(fields[2], 99, path, lineNumber));
            flight.gps.lonHemisphere = parseHemisphere(fields[3], path, lineNumber);
            flight.gps.lonDegrees = quint16(parseNumber(fields[4], 999, path, lineNumber));
            flight.gps.refValue = parseNumber(fields[5], 0xFFFFFFFFu, path, lineNumber);
            continue;
        }
        // A 23-value line leaves the last two bytes at 0 from the zeroed array.
        if (fields.size() != 25 && fields.size() != 23)
            failAt(path, lineNumber, QStringLiteral("a record holds 25 (or 23) byte values, this line %1").arg(fields.size()));
        std::array<quint8, 25> bytes{};
        for (int i = 0; i < fields.size(); ++i)
            bytes[i] = quint8(parseNumber(fields[i], 255, path, lineNumber));
        flight.samples.append(FlightSample::fromRecordBytes(bytes));
    }
    return flight;
}

} // namespace vantrel::sim
