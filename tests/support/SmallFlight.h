// The small flight of the track files' golden files, and a flight of a
// known climb and speed for the derived figures.
#pragma once

#include "RecordFixtures.h"
#include "data/Calibration.h"

#include <memory>

namespace vantrel::test {

// Six records at 0.5 s of altitude and GPS, north and west; the latitude
// crosses 48 degrees between records 1 and 3, and record 2 has no fix.
inline std::unique_ptr<FlightData> smallFlight()
{
    auto flight = std::make_unique<FlightData>();
    flight->header.RecFlagsA = 0x01;
    flight->header.RecFlagsB = 0x40;
    flight->header.RateCode = 24;
    flight->gps.LatHemisphere = 'N';
    flight->gps.LatDegrees = 47;
    flight->gps.LonHemisphere = 'W';
    flight->gps.LonDegrees = 122;
    struct Row {
        int altitude, latCarry, latMinutes, lonMinutes;
    };
    const Row rows[] = {{5000, 100, 59980, 30000}, {5015, 100, 59995, 30020}, {5020, 100, 0, 0},
                        {5030, 101, 5, 30040},     {5047, 101, 20, 30061},    {5055, 101, 40, 30080}};
    flight->LastRecordIndex = 5;
    for (int r = 0; r < 6; ++r) {
        FlightRecord& record = flight->store.at(r);
        setWord(record, RecordByte::Adc16High, rows[r].altitude);
        setWord(record, RecordByte::GpsLatMinutesHigh, rows[r].latMinutes);
        setWord(record, RecordByte::GpsLonMinutesHigh, rows[r].lonMinutes);
        record[RecordByte::LatDegreeCarry] = static_cast<std::uint8_t>(rows[r].latCarry);
        record[RecordByte::LonDegreeCarry] = 100;
    }
    return flight;
}

// 120 records at 1 s due north: climbing 2 m/s at 0.01 minute of latitude a
// second for a minute, then sinking 1 m/s at twice that speed.
inline std::unique_ptr<FlightData> climbThenGlide()
{
    auto flight = std::make_unique<FlightData>();
    flight->header = {0x01, 0x40, 49, 0, 0, 0, 0};
    flight->gps = reference('N', 46, 'E', 7);
    flight->LastRecordIndex = 119;
    for (int r = 0; r < 120; ++r) {
        const bool climbing = r < 60;
        FlightRecord& record = flight->store.at(r);
        record = gpsRecord(100, climbing ? 30000 + 10 * r : 30600 + 20 * (r - 60), 100, 10000);
        setWord(record, RecordByte::Adc16High, climbing ? 20000 + 20 * r : 21200 - 10 * (r - 60));
    }
    return flight;
}

// Altitude in metres: decimetres on the ADC, 100 m below its zero.
inline ChannelCalibration altitudeInMetres() { return {"altitude", "m", 0.1, -100}; }

} // namespace vantrel::test
