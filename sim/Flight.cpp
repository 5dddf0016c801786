#include "sim/Flight.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace vantrel::sim {

namespace {

constexpr qint64 MinutesPerDegree = 60000;  // thousandths of a minute

template <typename T>
T clampTo(double value, T high)
{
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
            return peak * (1 - (1 - u) * (1 - u));
        }
        if (t < GlideEnd) {
            const double u = (t - ClimbEnd) / (GlideEnd - ClimbEnd);
            const double bumps = thermal * std::sin(2 * std::numbers::pi * 3 * u) * std::sin(std::numbers::pi * u);
            return peak + (glideEnd - peak) * u + bumps;
        }
        const double u = (t - GlideEnd) / (1 - GlideEnd);
        return glideEnd * (1 - u);
    }
};

} // namespace

Flight generateFlight(quint32 seed, int recordCount)
{
    if (recordCount < 0)
        throw std::invalid_argument("a flight cannot have a negative number of records");

    QRandomGenerator rng(seed);
    const auto noise = [&rng](double amplitude) { return (rng.generateDouble() * 2 - 1) * amplitude; };

    Flight flight;
    flight.headerBytes6to8 = {quint8(1 + rng.bounded(28)), quint8(1 + rng.bounded(12)), quint8(rng.bounded(100))};
    flight.headerWord = quint16(rng.bounded(65536));
    flight.gps.latHemisphere = 'N';
    flight.gps.latDegrees = quint8(44 + rng.bounded(8));
    flight.gps.lonHemisphere = 'E';
    flight.gps.lonDegrees = quint16(6 + rng.bounded(10));
    flight.gps.refValue = quint32(rng.bounded(8, 18) * 10000 + rng.bounded(60) * 100 + rng.bounded(60));

    const double peak = 300 + rng.bounded(900.0);
    const AltitudeProfile altitude{peak, peak * (0.4 + rng.bounded(0.3)), peak * 0.05};
    const double fieldElevation = 200 + rng.bounded(400.0);

    // Latitude starts just below the next whole degree and swings north across it and back;
    // longitude starts just above its own degree and swings west across it and back.
    const double latSwing = 3000 + rng.bounded(3000.0);
    const double lonSwing = 3000 + rng.bounded(3000.0);
    const qint64 latStart = (flight.gps.latDegrees + 1) * MinutesPerDegree - qint64(latSwing / 2);
    const qint64 lonStart = flight.gps.lonDegrees * MinutesPerDegree + qint64(lonSwing / 2);

    double previousAltitude = 0;
    flight.samples.reserve(recordCount);
    for (int i = 0; i < recordCount; ++i) {
        const double t = recordCount > 1 ? double(i) / (recordCount - 1) : 0.0;
        const double height = std::max(0.0, altitude.at(t) + noise(1.5));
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
        sample.speed = clampTo<quint16>(landing ? 750 * (1 - t) / 0.03 : (altitude.climbing(t) ? 850 : 700) + noise(15), 65535);
        sample.frequency = clampTo<quint16>(800 + std::clamp(climbRate * 50, -600.0, 1200.0), 65535);
        sample.rc = {quint8(altitude.climbing(t) ? 230 : 20),
                     clampTo<quint8>(128 + 10 * std::sin(10 * std::numbers::pi * t) + noise(2), 255),
                     clampTo<quint8>(128 + 20 * std::sin(14 * std::numbers::pi * t), 255)};
        sample.temperature = clampTo<quint8>(60 - height / 150 + noise(0.5), 255);
        sample.extra2 = clampTo<quint8>(200 - 20 * t, 255);
        sample.gpsLatMinutes = quint16((latStart + qint64(latSwing * swing)) % MinutesPerDegree);
        sample.gpsLonMinutes = quint16((lonStart - qint64(lonSwing * swing * std::sqrt(swing))) % MinutesPerDegree);
        sample.gpsWord3 = clampTo<quint16>(fieldElevation + height, 65535);
        flight.samples.append(sample);
    }
    return flight;
}

namespace {

[[noreturn]] void failAt(const QString &path, int lineNumber, const QString &what)
{
    throw std::runtime_error(QStringLiteral("%1:%2: %3").arg(path).arg(lineNumber).arg(what).toStdString());
}

quint32 parseNumber(const QString &text, quint32 highest, const QString &path, int lineNumber)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    if (!ok || value > highest)
        failAt(path, lineNumber, QStringLiteral("\"%1\" is not a number from 0 to %2").arg(text).arg(highest));
    return quint32(value);
}

char parseHemisphere(const QString &text, const QString &path, int lineNumber)
{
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

    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    Flight flight;
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(separators, Qt::SkipEmptyParts);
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
