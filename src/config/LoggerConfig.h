// The logger's 11-byte configuration block, the channels behind the bits of
// its flag bytes, and the sample-interval codes.
#pragma once

#include <array>
#include <cstdint>

namespace vantrel {

// The 16 positions of a channel set: flag byte A bits 0..7, then B bits 0..7.
// The recording and the telemetry set share them; the last position is
// "Telemetrie" in the recording set and "4800 BPS" (inverted) in the other.
enum class Channel {
    Adc16, Adc0, Adc1, Adc2, Adc3, Adc4, Speed, Frequency,
    Rc1, Rc2, Rc3, Frei, Temperature, Extra2, Gps, LinkBit,
};
inline constexpr int ChannelCount = 16;

// The window's caption of each position; the last is the recording set's.
inline constexpr const char* ChannelCaptions[ChannelCount] = {
    "16-Bit-ADC", "ADC 0", "ADC 1", "ADC 2", "ADC 3", "ADC4", "Speed", "frequency",
    "RC 1", "RC 2", "RC 3", "frei", "temperature", "extra 2", "GPS", "Telemetrie",
};
inline constexpr char Telemetry4800Caption[] = "4800 BPS";

struct ChannelFlags {
    std::uint8_t A = 0;
    std::uint8_t B = 0;

    bool has(Channel channel) const;
    void set(Channel channel, bool on);
    bool operator==(const ChannelFlags&) const = default;
};

struct LoggerConfig {
    std::uint8_t RecFlagsA = 0;
    std::uint8_t RecFlagsB = 0;
    std::uint8_t RateCode = 0;
    std::uint8_t DataCountHigh = 0;
    std::uint8_t DataCountLow = 0;
    std::uint8_t TeleFlagsA = 0;
    std::uint8_t TeleFlagsB = 0;
    std::uint8_t Adc3Offset = 0;
    std::uint8_t SerialNumber = 0;
    std::uint8_t FlightNumberHigh = 0;
    std::uint8_t FlightNumberLow = 0;

    static constexpr int Size = 11;
    static constexpr int WrittenBytes = 9;

    // Bytes 1..11 in wire order.
    static LoggerConfig fromBytes(const std::array<std::uint8_t, Size>& bytes);
    std::array<std::uint8_t, Size> bytes() const;

    ChannelFlags recording() const { return {RecFlagsA, RecFlagsB}; }
    ChannelFlags telemetry() const { return {TeleFlagsA, TeleFlagsB}; }
    int DataCount() const { return DataCountHigh * 256 + DataCountLow; }
    int FlightNumber() const { return FlightNumberHigh * 256 + FlightNumberLow; }
    bool telemetryOn() const { return (RecFlagsB & 0x80) != 0; }
    // "4800 BPS" is checked when the telemetry set's last bit is 0.
    bool telemetry4800() const { return (TeleFlagsB & 0x80) == 0; }
};

// The sample-interval choices, items 0..4 of the "sample rate" group.
namespace SampleRate {
inline constexpr int ItemCount = 5;
inline constexpr int NoItem = -1;
inline constexpr int GpsItem = 3; // "1 s"
inline constexpr const char* Captions[ItemCount] = {"0,06 s", "0,26 s", "0,5 s", "1 s", "5 s"};
// The code the write sends for an item; 49 when none is selected.
int rateCodeForItem(int item);
// The item a received code selects.
int itemForRateCode(int rateCode);
} // namespace SampleRate

// The block as the write sends it, built from the editor's state.
LoggerConfig configFromEditor(ChannelFlags recording, int selectedItem, ChannelFlags telemetry,
                              bool telemetry4800, std::uint8_t adc3Offset, std::uint8_t serialNumber);

} // namespace vantrel
