/*
 * Converts a sample between its channel values and the bytes of a record. encode writes the
 * channels a ChannelSet records in byte-number order, with 16-bit values high byte first and the
 * top two bits of every recorded 10-bit ADC packed into one shared byte ahead of their low bytes.
 * fromRecordBytes reads the full 25-byte layout back into a sample. onlyChannels zeroes what a
 * record would not carry, so a generated sample can be compared with a decoded one. encodedSize
 * measures a record by encoding an empty sample.
 */
#include "sim/FlightSample.h"

#include <QStringList>

namespace vantrel::sim {

namespace {

// High byte first: 0x1234 appends 0x12, then 0x34.
void appendWord(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

quint16 word(quint8 high, quint8 low)
{
    return quint16(high << 8 | low);
}

// Index n holds ADC n's flag, so the loops below pair flag n with adc[n] and with bit pair 2n of
// the shared high-bits byte.
constexpr std::array<quint8, 4> TenBitAdcFlags = {flagA::Adc0, flagA::Adc1, flagA::Adc2, flagA::Adc3};

} // namespace

FlightSample FlightSample::onlyChannels(ChannelSet channels) const
{
    FlightSample kept;
    if (channels.hasA(flagA::Adc16))
        kept.adc16 = adc16;
    // Masked to 10 bits because encode carries only 10 bits of each ADC: a stored 0x7FF comes back
    // from a record as 0x3FF.
    for (int n = 0; n < 4; ++n) {
        if (channels.hasA(TenBitAdcFlags[n]))
            kept.adc[n] = adc[n] & 0x3FF;
    }
    if (channels.hasA(flagA::Adc4))
        kept.adc4 = adc4;
    if (channels.hasA(flagA::Speed))
        kept.speed = speed;
    if (channels.hasA(flagA::Frequency))
        kept.frequency = frequency;
    if (channels.hasB(flagB::Rc1))
        kept.rc[0] = rc[0];
    if (channels.hasB(flagB::Rc2))
        kept.rc[1] = rc[1];
    if (channels.hasB(flagB::Rc3))
        kept.rc[2] = rc[2];
    if (channels.hasB(flagB::Temperature))
        kept.temperature = temperature;
    if (channels.hasB(flagB::Extra2))
        kept.extra2 = extra2;
    if (channels.hasB(flagB::Gps)) {
        kept.gpsLatMinutes = gpsLatMinutes;
        kept.gpsLonMinutes = gpsLonMinutes;
        kept.gpsWord3 = gpsWord3;
    }
    return kept;
}

QByteArray FlightSample::encode(ChannelSet channels) const
{
    QByteArray out;
    if (channels.hasA(flagA::Adc16))
        appendWord(out, adc16);
    // The shared byte goes out once when at least one 10-bit ADC is recorded, and not at all
    // otherwise. With only ADC 1 recorded at 0x2A5, it is 2 << 2 = 0x08, followed by the low byte
    // 0xA5.
    if (channels.hasAnyTenBitAdc()) {
        // Bits 9..8 of ADC n sit at bits 2n+1..2n; pairs of unrecorded ADCs stay 0.
        quint8 highBits = 0;
        for (int n = 0; n < 4; ++n) {
            if (channels.hasA(TenBitAdcFlags[n]))
                highBits |= quint8(((adc[n] >> 8) & 3) << (2 * n));
        }
        out.append(char(highBits));
    }
    // The low bytes follow the shared byte in ADC order, one for each recorded ADC.
    for (int n = 0; n < 4; ++n) {
        if (channels.hasA(TenBitAdcFlags[n]))
            out.append(char(adc[n] & 0xFF));
    }
    if (channels.hasA(flagA::Adc4))
        out.append(char(adc4));
    if (channels.hasA(flagA::Speed))
        appendWord(out, speed);
    if (channels.hasA(flagA::Frequency))
        appendWord(out, frequency);
    if (channels.hasB(flagB::Rc1))
        out.append(char(rc[0]));
    if (channels.hasB(flagB::Rc2))
        out.append(char(rc[1]));
    if (channels.hasB(flagB::Rc3))
        out.append(char(rc[2]));
    if (channels.hasB(flagB::Temperature))
        out.append(char(temperature));
    if (channels.hasB(flagB::Extra2))
        out.append(char(extra2));
    if (channels.hasB(flagB::Gps)) {
        appendWord(out, gpsLatMinutes);
        appendWord(out, gpsLonMinutes);
        appendWord(out, gpsWord3);
    }
    return out;
}

// A record's length depends only on the set, not on the values, so a zeroed sample gives it. For
// example, Adc16 plus Gps makes 2 + 6 = 8 bytes.
int FlightSample::encodedSize(ChannelSet channels)
{
    return int(FlightSample().encode(channels).size());
}

FlightSample FlightSample::fromRecordBytes(const std::array<quint8, 25> &bytes)
{
    FlightSample sample;
    sample.adc16 = word(bytes[0], bytes[1]);
    // This mirrors encode's packing: bit pair 2n of byte 2 becomes bits 9..8 and byte 3+n the low
    // byte. With byte 2 = 0x08 and byte 4 = 0xA5, adc[1] is 0x2A5.
    for (int n = 0; n < 4; ++n)
        sample.adc[n] = quint16(((bytes[2] >> (2 * n)) & 3) << 8 | bytes[3 + n]);
    sample.adc4 = bytes[7];
    sample.speed = word(bytes[8], bytes[9]);
    sample.frequency = word(bytes[10], bytes[11]);
    sample.rc = {bytes[12], bytes[13], bytes[14]};
    sample.temperature = bytes[15];
    sample.extra2 = bytes[16];
    sample.gpsLatMinutes = word(bytes[17], bytes[18]);
    sample.gpsLonMinutes = word(bytes[19], bytes[20]);
    sample.gpsWord3 = word(bytes[21], bytes[22]);
    return sample;
}

QString FlightSample::toString() const
{
    // All 16 fields in declaration order, whatever the channel set, joined with ';'.
    const QList<int> values = {adc16, adc[0], adc[1], adc[2], adc[3], adc4, speed, frequency,
                               rc[0], rc[1], rc[2], temperature, extra2,
                               gpsLatMinutes, gpsLonMinutes, gpsWord3};
    QStringList texts;
    for (int value : values)
        texts << QString::number(value);
    return texts.join(u';');
}

} // namespace vantrel::sim
