#include "ExportText.h"

#include "common/Arithmetic.h"
#include "data/ChannelValues.h"
#include "data/GpsPosition.h"

#include <iterator>

namespace vantrel {

namespace {

// One line is formed in a fixed buffer and appended to the output in one
// piece: the export is a few million characters, one append each is too slow
// in a build without optimisation.
class Line {
public:
    void number(std::int64_t value)
    {
        if (value < 0)
            put('-');
        std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        char digits[20];
        char* first = std::end(digits);
        do {
            *--first = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        while (first != std::end(digits))
            put(*first++);
    }
    void value(std::int64_t value)
    {
        number(value);
        put(';');
    }
    void put(char c) { *end_++ = c; }
    void appendTo(std::string& out)
    {
        put('\r');
        put('\n');
        out.append(buffer_, end_);
    }

private:
    // 16 values of at most 17 characters ("-4294967295" and five minute digits, ";") and CR LF.
    char buffer_[16 * 17 + 2];
    char* end_ = buffer_;
};

void putSign(Line& line, bool negative)
{
    if (negative)
        line.put('-');
}

// Degrees, then the minutes in thousandths with at least five digits:
// 4908000 is 49 degrees 08.000 minutes.
void putGpsField(Line& line, bool negative, std::uint8_t carry, std::uint32_t referenceDegrees, int minutes)
{
    putSign(line, negative);
    line.number(wholeDegrees(carry, referenceDegrees));
    for (int tenPower = 10000; tenPower > 1 && minutes < tenPower; tenPower /= 10)
        line.put('0');
    line.value(minutes);
}

} // namespace

void appendHeaderLine(std::string& out, const DataHeader& header, std::int32_t lastRecordIndex)
{
    Line line;
    line.value(header.RecFlagsA);
    line.value(header.RecFlagsB);
    line.value(header.RateCode);
    line.value(checkedAdd(lastRecordIndex, 1));
    line.value(header.HeaderByte6);
    line.value(header.HeaderByte7);
    line.value(header.HeaderByte8);
    line.value(header.HeaderWord);
    line.appendTo(out);
}

void appendGpsReferenceLine(std::string& out, const GpsReference& gps)
{
    Line line;
    putSign(line, isSouth(gps.LatHemisphere));
    line.value(gps.LatDegrees);
    putSign(line, isWest(gps.LonHemisphere));
    line.value(gps.LonDegrees);
    line.value(gps.GpsRefValue);
    line.appendTo(out);
}

void appendRecordLine(std::string& out, const FlightRecord& record, const GpsReference& gps)
{
    Line line;
    for (int channel = 0; channel < RecordChannelCount; ++channel)
        line.value(channelValue(record, recordChannel(channel)));
    putGpsField(line, isSouth(gps.LatHemisphere), record[RecordByte::LatDegreeCarry], gps.LatDegrees,
                record.gpsLatMinutes());
    putGpsField(line, isWest(gps.LonHemisphere), record[RecordByte::LonDegreeCarry], gps.LonDegrees,
                record.gpsLonMinutes());
    line.value(record.gpsWord3());
    line.appendTo(out);
}

} // namespace vantrel
