/*
 * Converts a record's GPS fields to signed decimal degrees. Whole degrees are the reference
 * degrees plus the record's carry byte less 100. Minutes are thousandths divided by 60000, and the
 * reference's hemisphere letter gives the sign.
 */
#include "GpsPosition.h"

#include "common/Errors.h"

#include <limits>

namespace vantrel {

namespace {

constexpr double ThousandthsPerDegree = 60000.0;

double signedDegrees(bool negative, std::uint32_t degrees, int minutes)
{
    // Example: 47 degrees with 30000 thousandths gives 47.5, and a south hemisphere turns this
    // into -47.5.
    const double magnitude = degrees + minutes / ThousandthsPerDegree;
    // + 0.0 turns a negative zero into zero.
    return (negative ? -magnitude : magnitude) + 0.0;
}

} // namespace

bool isNegativeHemisphere(char letter, char negativeLetter)
{
    const char lower = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter;
    return lower == negativeLetter;
}

std::uint32_t wholeDegrees(std::uint8_t carry, std::uint32_t referenceDegrees)
{
    constexpr std::uint64_t NoCarry = 100;
    const std::uint64_t sum = std::uint64_t{carry} + referenceDegrees;
    // The sum is taken in 64 bits so both checks see its true value. A carry of 0 with 50
    // reference degrees sums to 50, which is below 100 and throws.
    if (sum > std::numeric_limits<std::uint32_t>::max() || sum < NoCarry)
        throw IntegerOverflowError();
    return static_cast<std::uint32_t>(sum - NoCarry);
}

bool hasFix(const FlightRecord& record) { return record.gpsLatMinutes() != 0 || record.gpsLonMinutes() != 0; }

GeoPosition decimalPosition(const FlightRecord& record, const GpsReference& gps)
{
    return {
        signedDegrees(isSouth(gps.LatHemisphere), wholeDegrees(record[RecordByte::LatDegreeCarry], gps.LatDegrees),
                      record.gpsLatMinutes()),
        signedDegrees(isWest(gps.LonHemisphere), wholeDegrees(record[RecordByte::LonDegreeCarry], gps.LonDegrees),
                      record.gpsLonMinutes()),
    };
}

} // namespace vantrel
