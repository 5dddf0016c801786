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

// Reads a flight file, a text file:
//   - blank lines and lines starting with '#' are skipped;
//   - "gps <hemisphere> <lat degrees> <hemisphere> <lon degrees> <reference value>" sets the
//     GPS reference, e.g. "gps N 48 E 11 123456";
//   - every other line is one record: 25 (or 23) decimal byte values in record byte order
//     0..24, separated by blanks, commas or semicolons; bytes 23 and 24 are ignored.
// Throws std::runtime_error naming the file and line.
Flight loadFlightFile(const QString &path);

} // namespace vantrel::sim
