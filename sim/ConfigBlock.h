// The logger's configuration block and the channel flag bits, as the logger itself keeps them.
#pragma once

#include <QtGlobal>

#include <array>

namespace vantrel::sim {

// The 11 bytes in wire order; the constants below name their positions.
using ConfigBlock = std::array<quint8, 11>;

namespace block {
inline constexpr int RecFlagsA = 0;
inline constexpr int RecFlagsB = 1;
inline constexpr int RateCode = 2;
inline constexpr int DataCountHigh = 3;
inline constexpr int DataCountLow = 4;
inline constexpr int TeleFlagsA = 5;
inline constexpr int TeleFlagsB = 6;
inline constexpr int Adc3Offset = 7;
inline constexpr int SerialNumber = 8;
inline constexpr int FlightNumberHigh = 9;
inline constexpr int FlightNumberLow = 10;
} // namespace block

// Bits of flag byte A (recording and telemetry sets alike).
namespace flagA {
inline constexpr quint8 Adc16 = 0x01;
inline constexpr quint8 Adc0 = 0x02;
inline constexpr quint8 Adc1 = 0x04;
inline constexpr quint8 Adc2 = 0x08;
inline constexpr quint8 Adc3 = 0x10;
inline constexpr quint8 Adc4 = 0x20;
inline constexpr quint8 Speed = 0x40;
inline constexpr quint8 Frequency = 0x80;
} // namespace flagA

// Bits of flag byte B.
namespace flagB {
inline constexpr quint8 Rc1 = 0x01;
inline constexpr quint8 Rc2 = 0x02;
inline constexpr quint8 Rc3 = 0x04;
inline constexpr quint8 Frei = 0x08;       // selects no record bytes
inline constexpr quint8 Temperature = 0x10;
inline constexpr quint8 Extra2 = 0x20;
inline constexpr quint8 Gps = 0x40;
inline constexpr quint8 Telemetry = 0x80;  // selects no record bytes
} // namespace flagB

// The channels a record carries: the recording set's two flag bytes.
struct ChannelSet {
    quint8 flagsA = 0;
    quint8 flagsB = 0;

    bool hasA(quint8 bit) const { return (flagsA & bit) != 0; }
    bool hasB(quint8 bit) const { return (flagsB & bit) != 0; }
    bool hasAnyTenBitAdc() const
    {
        return hasA(flagA::Adc0 | flagA::Adc1 | flagA::Adc2 | flagA::Adc3);
    }

    static ChannelSet recordedBy(const ConfigBlock &config)
    {
        return {config[block::RecFlagsA], config[block::RecFlagsB]};
    }
};

} // namespace vantrel::sim
