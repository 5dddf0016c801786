/*
 * Maps channels onto the bits of the two flag bytes, converts the 11-byte block to and from its
 * wire order, translates sample-rate items to codes, and builds the block the write sends from the
 * editor's choices.
 */
#include "LoggerConfig.h"

namespace vantrel {

namespace {
// The enum's ordinal is the bit position. Gps is 14, so flag byte B bit 6 (0x40); LinkBit is 15,
// so B bit 7 (0x80), the bit that telemetryOn and telemetry4800 test.
int position(Channel channel) { return static_cast<int>(channel); }
} // namespace

bool ChannelFlags::has(Channel channel) const
{
    const int p = position(channel);
    const std::uint8_t flags = p < 8 ? A : B;
    return (flags >> (p % 8)) & 1;
}

void ChannelFlags::set(Channel channel, bool on)
{
    const int p = position(channel);
    std::uint8_t& flags = p < 8 ? A : B;
    const auto mask = static_cast<std::uint8_t>(1u << (p % 8));
    flags = static_cast<std::uint8_t>(on ? flags | mask : flags & ~mask);
}

LoggerConfig LoggerConfig::fromBytes(const std::array<std::uint8_t, Size>& b)
{
    return {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10]};
}

std::array<std::uint8_t, LoggerConfig::Size> LoggerConfig::bytes() const
{
    return {RecFlagsA, RecFlagsB, RateCode, DataCountHigh, DataCountLow, TeleFlagsA,
            TeleFlagsB, Adc3Offset, SerialNumber, FlightNumberHigh, FlightNumberLow};
}

namespace SampleRate {

int rateCodeForItem(int item)
{
    // A code counts 20 ms steps plus one, so 2 is 60 ms, 12 is 260 ms, 49 is 1 s and 249 is 5 s,
    // matching the captions.
    static constexpr int codes[ItemCount] = {2, 12, 24, 49, 249};
    return item >= 0 && item < ItemCount ? codes[item] : 49;
}

int itemForRateCode(int rateCode)
{
    // The last threshold that the code exceeds decides.
    int item = 0;
    // Code 49 passes 37 but not 225, which gives item 3; code 30 gives item 2.
    if (rateCode > 3)
        item = 1;
    if (rateCode > 18)
        item = 2;
    if (rateCode > 37)
        item = 3;
    if (rateCode > 225)
        item = 4;
    return item;
}

} // namespace SampleRate

LoggerConfig configFromEditor(ChannelFlags recording, int selectedItem, ChannelFlags telemetry,
                              bool telemetry4800, std::uint8_t adc3Offset, std::uint8_t serialNumber)
{
    // Checking 4800 clears bit 7 of TeleFlagsB, the inverse of telemetry4800(). The data-count and
    // flight-number bytes stay 0.
    telemetry.set(Channel::LinkBit, !telemetry4800);
    LoggerConfig config;
    config.RecFlagsA = recording.A;
    config.RecFlagsB = recording.B;
    config.RateCode = static_cast<std::uint8_t>(SampleRate::rateCodeForItem(selectedItem));
    config.TeleFlagsA = telemetry.A;
    config.TeleFlagsB = telemetry.B;
    config.Adc3Offset = adc3Offset;
    config.SerialNumber = serialNumber;
    return config;
}

} // namespace vantrel
