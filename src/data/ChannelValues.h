// The channel values of a record as every reader composes them (the export
// writes them raw, the analysis plots them calibrated), and the time of a
// record.
#pragma once

#include "FlightRecord.h"

#include <QDateTime>

#include <cstdint>
#include <optional>

namespace vantrel {

// The channels a record holds values for, in the order of the export line.
enum class RecordChannel {
    Adc16, Adc0, Adc1, Adc2, Adc3, Adc4, Speed, Frequency, Rc1, Rc2, Rc3, Temperature, Extra2,
};
inline constexpr int RecordChannelCount = 13;
// The altitude is measured on the 16-bit ADC.
inline constexpr RecordChannel AltitudeChannel = RecordChannel::Adc16;

inline RecordChannel recordChannel(int index) { return static_cast<RecordChannel>(index); }
inline int indexOf(RecordChannel channel) { return static_cast<int>(channel); }

// 16-bit ADC, the 10-bit ADCs with their high bits, ADC4, speed, frequency,
// RC 1 to 3, temperature, extra 2: a disabled channel gives 0.
int channelValue(const FlightRecord& record, RecordChannel channel);

// The channel's position among the recording flags: flag byte A bits 0..7,
// then flag byte B bits 0..7 (the order of ChannelFlags).
int flagPosition(RecordChannel channel);
// Whether the download's header enables the channel, or GPS.
bool isRecorded(const DataHeader& header, RecordChannel channel);
bool recordsGps(const DataHeader& header);

// Milliseconds between two records: the rate code counts steps of 20 ms, one more.
std::int64_t sampleIntervalMs(std::uint8_t rateCode);
// Seconds between two records: RateCode x 0.02 + 0.02.
double sampleIntervalSeconds(std::uint8_t rateCode);
// Seconds from record 0 to record r.
double recordSeconds(std::int32_t r, std::uint8_t rateCode);

// A flight's clock: the UTC time the user gave to one record; every other
// record's time follows from the sample interval. Not its take-off: any
// record may carry the clock.
struct FlightClock {
    std::int32_t record = 0;
    QDateTime utc;
    bool operator==(const FlightClock&) const = default;
};

// What the pilot gave a flight's time: its clock and the record it took
// off at (none: detected from the flight).
struct FlightTimes {
    std::optional<FlightClock> clock;
    std::optional<std::int32_t> takeoffRecord;
    bool operator==(const FlightTimes&) const = default;
};

// The clock time (UTC) of record r, to the millisecond.
QDateTime clockTimeOfRecord(const FlightClock& clock, std::int32_t r, std::uint8_t rateCode);

} // namespace vantrel
