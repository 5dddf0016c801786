// Records and GPS references built from their bytes, for the tests of what
// is composed from them.
#pragma once

#include "data/FlightRecord.h"

#include <QList>

namespace vantrel::test {

// Bytes 0.. of a record; the rest stay 0.
inline FlightRecord recordOf(const QList<int>& bytes)
{
    FlightRecord record;
    for (int i = 0; i < FlightRecord::Size; ++i)
        record[i] = static_cast<std::uint8_t>(bytes.value(i));
    return record;
}

// A 16-bit value into its two bytes, high byte first.
inline void setWord(FlightRecord& record, int highByte, int value)
{
    record[highByte] = static_cast<std::uint8_t>(value >> 8);
    record[highByte + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// A record whose bytes are all 0 apart from the GPS minutes and carries.
inline FlightRecord gpsRecord(int latCarry, int latMinutes, int lonCarry, int lonMinutes)
{
    QList<int> bytes(FlightRecord::Size, 0);
    bytes[RecordByte::GpsLatMinutesHigh] = latMinutes >> 8;
    bytes[RecordByte::GpsLatMinutesHigh + 1] = latMinutes & 0xFF;
    bytes[RecordByte::GpsLonMinutesHigh] = lonMinutes >> 8;
    bytes[RecordByte::GpsLonMinutesHigh + 1] = lonMinutes & 0xFF;
    bytes[RecordByte::LatDegreeCarry] = latCarry;
    bytes[RecordByte::LonDegreeCarry] = lonCarry;
    return recordOf(bytes);
}

inline GpsReference reference(char latHemisphere, std::uint32_t latDegrees, char lonHemisphere,
                              std::uint32_t lonDegrees)
{
    GpsReference gps;
    gps.LatHemisphere = latHemisphere;
    gps.LatDegrees = latDegrees;
    gps.LonHemisphere = lonHemisphere;
    gps.LonDegrees = lonDegrees;
    return gps;
}

} // namespace vantrel::test
