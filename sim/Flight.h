// A recorded flight: the samples in the logger's memory and what it sends ahead of them.
#pragma once

#include "sim/FlightSample.h"

#include <QList>
#include <QString>

namespace vantrel::sim {

// Whole degrees of the position; the records carry only the minutes within them.
struct GpsReference {
    char latHemisphere = 'N';
    quint8 latDegrees = 48;    // two digits on the line
    char lonHemisphere = 'E';
    quint16 lonDegrees = 11;   // three digits on the line
    quint32 refValue = 0;

    bool operator==(const GpsReference &) const = default;
};

struct Flight {
    // The data header's free bytes: byte 0, bytes 6 to 8 and the word in bytes 9-10.
    quint8 headerByte0 = 0;
    std::array<quint8, 3> headerBytes6to8{};
    quint16 headerWord = 0;
    GpsReference gps;
    QList<FlightSample> samples;
};

// A believable flight of recordCount samples: the 16-bit ADC follows an altitude trace
// (climb, glide, descent), and from 3 records on the GPS minutes of latitude and of
// longitude each cross a whole degree once in each direction. Same seed, same flight.
Flight generateFlight(quint32 seed, int recordCount);

// The 16-bit ADC of a thermal flight: ThermalAdcAtField at the field, ThermalAdcPerMetre
// more for each metre above it (calibrated: gain 0.025 m, offset -200 m).
inline constexpr int ThermalAdcAtField = 8000;
inline constexpr int ThermalAdcPerMetre = 40;

// A flight a model-glider pilot recognises, at 1 s: a launch straight into the wind to
// 170-210 m, a short glide across the wind, three or four thermals circled left or right at
// 1.4-1.8 m/s (radius 28-31 m) drifting with a wind of 3.5-5.5 m/s from 230-290 degrees,
// glides out upwind between them at 1:16 to 1:16.5 and 44-45 km/h over the ground, and a
// long glide home to a landing 30 m beside the start; about 15 to 18 minutes over the
// gliding field on the Wasserkuppe (50°29.868' N, 9°56.232' E, 950 m), with a barometer's
// noise on the altitude. Same seed, same flight.
Flight generateThermalFlight(quint32 seed);

// Reads a flight file, a text file:
//   - blank lines and lines starting with '#' are skipped;
//   - "gps <hemisphere> <lat degrees> <hemisphere> <lon degrees> <reference value>" sets the
//     GPS reference, e.g. "gps N 48 E 11 123456";
//   - every other line is one record: 25 (or 23) decimal byte values in record byte order
//     0..24, separated by blanks, commas or semicolons; bytes 23 and 24 are ignored.
// Throws std::runtime_error naming the file and line.
Flight loadFlightFile(const QString &path);

} // namespace vantrel::sim
