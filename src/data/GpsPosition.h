// GPS positions: whole degrees from the reference and a record's carry, the
// hemisphere signs, and signed decimal degrees for maps.
#pragma once

#include "FlightRecord.h"

#include <cstdint>

namespace vantrel {

// Only A to Z are lower-cased: any other character, a blank too, gives no sign.
bool isNegativeHemisphere(char letter, char negativeLetter);
inline bool isSouth(char latHemisphere) { return isNegativeHemisphere(latHemisphere, 's'); }
inline bool isWest(char lonHemisphere) { return isNegativeHemisphere(lonHemisphere, 'w'); }

// carry + referenceDegrees - 100 in unsigned 32-bit arithmetic;
// IntegerOverflowError when the sum leaves that range or falls below 100.
std::uint32_t wholeDegrees(std::uint8_t carry, std::uint32_t referenceDegrees);

// A record whose latitude and longitude minutes are both 0 has no fix.
bool hasFix(const FlightRecord& record);

struct GeoPosition {
    double latitude = 0;  // degrees, negative south
    double longitude = 0; // degrees, negative west
};

// Whole degrees plus the minutes (thousandths) / 60000, signed by the
// hemisphere letters. IntegerOverflowError as wholeDegrees().
GeoPosition decimalPosition(const FlightRecord& record, const GpsReference& gps);

} // namespace vantrel
