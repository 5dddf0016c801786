#include "ExportText.h"

#include "common/Arithmetic.h"
#include "common/Errors.h"

#include <charconv>
#include <limits>

namespace vantrel {

namespace {

constexpr char LineEnd[] = "\r\n";

void appendNumber(std::string& out, std::int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    out.append(digits, result.ptr);
}

void appendValue(std::string& out, std::int64_t value)
{
    appendNumber(out, value);
    out += ';';
}

// Only A to Z are lower-cased: any other character, a blank too, gives no sign.
bool isNegativeHemisphere(char letter, char negativeLetter)
{
    const char lower = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter;
    return lower == negativeLetter;
}

void appendSign(std::string& out, char hemisphere, char negativeLetter)
{
    if (isNegativeHemisphere(hemisphere, negativeLetter))
        out += '-';
}

std::uint32_t wholeDegrees(std::uint8_t carry, std::uint32_t referenceDegrees)
{
    constexpr std::uint64_t NoCarry = 100;
    const std::uint64_t sum = std::uint64_t{carry} + referenceDegrees;
    if (sum > std::numeric_limits<std::uint32_t>::max() || sum < NoCarry)
        throw IntegerOverflowError();
    return static_cast<std::uint32_t>(sum - NoCarry);
}

// Degrees, then the minutes in thousandths with at least five digits:
// 4908000 is 49 degrees 08.000 minutes.
void appendGpsField(std::string& out, char hemisphere, char negativeLetter, std::uint8_t carry,
                    std::uint32_t referenceDegrees, int minutes)
{
    appendSign(out, hemisphere, negativeLetter);
    appendNumber(out, wholeDegrees(carry, referenceDegrees));
    for (int tenPower = 10000; tenPower > 1 && minutes < tenPower; tenPower /= 10)
        out += '0';
    appendValue(out, minutes);
}

} // namespace

void appendHeaderLine(std::string& out, const DataHeader& header, std::int32_t lastRecordIndex)
{
    appendValue(out, header.RecFlagsA);
    appendValue(out, header.RecFlagsB);
    appendValue(out, header.RateCode);
    appendValue(out, checkedAdd(lastRecordIndex, 1));
    appendValue(out, header.HeaderByte6);
    appendValue(out, header.HeaderByte7);
    appendValue(out, header.HeaderByte8);
    appendValue(out, header.HeaderWord);
    out += LineEnd;
}

void appendGpsReferenceLine(std::string& out, const GpsReference& gps)
{
    appendSign(out, gps.LatHemisphere, 's');
    appendValue(out, gps.LatDegrees);
    appendSign(out, gps.LonHemisphere, 'w');
    appendValue(out, gps.LonDegrees);
    appendValue(out, gps.GpsRefValue);
    out += LineEnd;
}

void appendRecordLine(std::string& out, const FlightRecord& record, const GpsReference& gps)
{
    appendValue(out, record.adc16());
    for (int n = 0; n < 4; ++n)
        appendValue(out, record.adc10(n));
    appendValue(out, record[RecordByte::Adc4]);
    appendValue(out, record.speed());
    appendValue(out, record.frequency());
    appendValue(out, record[RecordByte::Rc1]);
    appendValue(out, record[RecordByte::Rc2]);
    appendValue(out, record[RecordByte::Rc3]);
    appendValue(out, record[RecordByte::Temperature]);
    appendValue(out, record[RecordByte::Extra2]);
    appendGpsField(out, gps.LatHemisphere, 's', record[RecordByte::LatDegreeCarry], gps.LatDegrees,
                   record.gpsLatMinutes());
    appendGpsField(out, gps.LonHemisphere, 'w', record[RecordByte::LonDegreeCarry], gps.LonDegrees,
                   record.gpsLonMinutes());
    appendValue(out, record.gpsWord3());
    out += LineEnd;
}

} // namespace vantrel
