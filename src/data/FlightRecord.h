// The downloaded samples: one FlightRecord of 25 bytes per sample, the store
// of 65536 of them, and the header values kept from the latest download.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vantrel {

// Byte numbers within a record; multi-byte values are big-endian.
namespace RecordByte {
constexpr int Adc16High = 0;
constexpr int Adc16Low = 1;
constexpr int AdcHighBits = 2;
constexpr int Adc0Low = 3; // ADC n low byte at Adc0Low + n, n = 0..3
constexpr int Adc4 = 7;
constexpr int SpeedHigh = 8;
constexpr int FrequencyHigh = 10;
constexpr int Rc1 = 12;
constexpr int Rc2 = 13;
constexpr int Rc3 = 14;
constexpr int Temperature = 15;
constexpr int Extra2 = 16;
constexpr int GpsLatMinutesHigh = 17; // thousandths of a minute
constexpr int GpsLonMinutesHigh = 19; // thousandths of a minute
constexpr int GpsWord3High = 21;
constexpr int LatDegreeCarry = 23; // whole degrees + 100
constexpr int LonDegreeCarry = 24; // whole degrees + 100
} // namespace RecordByte

struct FlightRecord {
    static constexpr int Size = 25;
    std::array<std::uint8_t, Size> bytes{};

    std::uint8_t operator[](int byteNumber) const { return bytes[static_cast<std::size_t>(byteNumber)]; }
    std::uint8_t& operator[](int byteNumber) { return bytes[static_cast<std::size_t>(byteNumber)]; }

    int word(int highByteNumber) const { return (*this)[highByteNumber] * 256 + (*this)[highByteNumber + 1]; }
    int adc16() const { return word(RecordByte::Adc16High); }
    // ADC n (0..3) as its 10-bit value.
    int adc10(int n) const
    {
        return (((*this)[RecordByte::AdcHighBits] >> (2 * n)) & 3) * 256 + (*this)[RecordByte::Adc0Low + n];
    }
    int speed() const { return word(RecordByte::SpeedHigh); }
    int frequency() const { return word(RecordByte::FrequencyHigh); }
    int gpsLatMinutes() const { return word(RecordByte::GpsLatMinutesHigh); }
    int gpsLonMinutes() const { return word(RecordByte::GpsLonMinutesHigh); }
    int gpsWord3() const { return word(RecordByte::GpsWord3High); }
};

// 65536 records, zero at start; on the heap, it is 1.6 MB.
struct RecordStore {
    static constexpr int Capacity = 65536;
    std::vector<FlightRecord> records = std::vector<FlightRecord>(Capacity);

    // Index-checked access: RangeCheckError outside 0..65535.
    FlightRecord& at(std::int32_t index);
    const FlightRecord& at(std::int32_t index) const;
    // Zeroes records 0..count-1.
    void clearFirst(int count);
};

// The values kept from the latest download's header (wire bytes 1..10).
struct DataHeader {
    std::uint8_t RecFlagsA = 0;
    std::uint8_t RecFlagsB = 0;
    std::uint8_t RateCode = 0;
    std::uint8_t HeaderByte6 = 0;
    std::uint8_t HeaderByte7 = 0;
    std::uint8_t HeaderByte8 = 0;
    std::int32_t HeaderWord = 0;
};

// The download's GPS reference: hemispheres and whole degrees.
struct GpsReference {
    char LatHemisphere = ' ';
    std::uint32_t LatDegrees = 0;
    char LonHemisphere = ' ';
    std::uint32_t LonDegrees = 0;
    std::uint32_t GpsRefValue = 0;
};

// Everything a download leaves for the plot, the markers and the export.
struct FlightData {
    RecordStore store;
    std::int32_t LastRecordIndex = 0; // records stored - 1
    DataHeader header;
    GpsReference gps;
};

// The inclusive record range the export writes.
struct ExportRange {
    std::int32_t SelStartRecord = 0;
    std::int32_t SelEndRecord = 0;
};

} // namespace vantrel
