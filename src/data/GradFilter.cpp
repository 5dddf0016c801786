#include "GradFilter.h"

#include "common/Errors.h"

#include <cstdint>

namespace vantrel {

namespace {

constexpr int WrapHigh = 50000; // thousandths of a minute
constexpr int WrapLow = 10000;
constexpr std::int32_t NoCarry = 100;

// +1 when the minutes wrapped from the top of a degree to the bottom of the
// next, -1 for the way back; only a single step between two records counts.
std::int32_t wrapStep(int previousMinutes, int minutes)
{
    if (previousMinutes > WrapHigh && minutes < WrapLow)
        return 1;
    if (previousMinutes < WrapLow && minutes > WrapHigh)
        return -1;
    return 0;
}

std::uint8_t carryByte(std::int32_t counter)
{
    if (counter < 0 || counter > 255)
        throw RangeCheckError();
    return static_cast<std::uint8_t>(counter);
}

} // namespace

void GradFilter(FlightData& flight)
{
    if (flight.LastRecordIndex < 0)
        return;

    std::int32_t latCounter = NoCarry;
    std::int32_t lonCounter = NoCarry;
    int previousLat = 0;
    int previousLon = 0;
    // The store's index check stops the walk at 65536 records, before i could overflow.
    for (std::int32_t i = 0; i <= flight.LastRecordIndex; ++i) {
        FlightRecord& record = flight.store.at(i);

        const int lat = record.gpsLatMinutes();
        if (i > 0)
            latCounter += wrapStep(previousLat, lat);
        record[RecordByte::LatDegreeCarry] = carryByte(latCounter);

        const int lon = record.gpsLonMinutes();
        if (i > 0)
            lonCounter += wrapStep(previousLon, lon);
        record[RecordByte::LonDegreeCarry] = carryByte(lonCounter);

        previousLat = lat;
        previousLon = lon;
    }
}

} // namespace vantrel
