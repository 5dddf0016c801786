/*
 * Reads each record channel's raw value from a FlightRecord, maps channels to their recording-flag
 * bits in the download header, and turns rate codes and record numbers into intervals and UTC
 * clock times.
 */
#include "ChannelValues.h"

namespace vantrel {

namespace {

constexpr int GpsFlagPosition = 14;

bool flagSet(const DataHeader& header, int position)
{
    const std::uint8_t flags = position < 8 ? header.RecFlagsA : header.RecFlagsB;
    // Shift binds before &, so this tests bit position % 8 of the chosen byte; position 14 is B
    // bit 6.
    return (flags >> (position % 8) & 1) != 0;
}

} // namespace

int channelValue(const FlightRecord& record, RecordChannel channel)
{
    switch (channel) {
    case RecordChannel::Adc16:
        return record.adc16();
    case RecordChannel::Adc0:
    case RecordChannel::Adc1:
    case RecordChannel::Adc2:
    case RecordChannel::Adc3:
        // Adc0..Adc3 become adc10 indices 0..3.
        return record.adc10(indexOf(channel) - indexOf(RecordChannel::Adc0));
    case RecordChannel::Adc4:
        return record[RecordByte::Adc4];
    case RecordChannel::Speed:
        return record.speed();
    case RecordChannel::Frequency:
        return record.frequency();
    case RecordChannel::Rc1:
        return record[RecordByte::Rc1];
    case RecordChannel::Rc2:
        return record[RecordByte::Rc2];
    case RecordChannel::Rc3:
        return record[RecordByte::Rc3];
    case RecordChannel::Temperature:
        return record[RecordByte::Temperature];
    case RecordChannel::Extra2:
        return record[RecordByte::Extra2];
    }
    // Reached only for a value outside the enum.
    return 0;
}

int flagPosition(RecordChannel channel)
{
    // "frei" (flag byte B bit 3) holds no value: temperature and extra 2 come after it.
    const int index = indexOf(channel);
    // Temperature, at index 11, sits at position 12, and Extra2 at 13.
    return channel >= RecordChannel::Temperature ? index + 1 : index;
}

bool isRecorded(const DataHeader& header, RecordChannel channel)
{
    return flagSet(header, flagPosition(channel));
}

bool recordsGps(const DataHeader& header) { return flagSet(header, GpsFlagPosition); }

// Code 49 gives 50 steps, which is 1000 ms.
std::int64_t sampleIntervalMs(std::uint8_t rateCode) { return (std::int64_t{rateCode} + 1) * 20; }

double sampleIntervalSeconds(std::uint8_t rateCode) { return rateCode * 0.02 + 0.02; }

double recordSeconds(std::int32_t r, std::uint8_t rateCode) { return r * sampleIntervalSeconds(rateCode); }

QDateTime clockTimeOfRecord(const FlightClock& clock, std::int32_t r, std::uint8_t rateCode)
{
    // The interval is a whole number of 20 ms steps, so the time is exact.
    const std::int64_t milliseconds = (std::int64_t{r} - clock.record) * sampleIntervalMs(rateCode);
    // Record 7, with the clock at record 10 and code 2 (60 ms), is 180 ms before the clock's time;
    // records before the clock give negative offsets.
    return clock.utc.toUTC().addMSecs(milliseconds);
}

} // namespace vantrel
