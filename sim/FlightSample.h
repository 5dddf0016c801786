// One recorded sample with every channel's value, and its encoding as a record on the line.
#pragma once

#include "sim/ConfigBlock.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace vantrel::sim {

struct FlightSample {
    quint16 adc16 = 0;
    std::array<quint16, 4> adc{};  // ADC 0..3, 10 bits each
    quint8 adc4 = 0;
    quint16 speed = 0;
    quint16 frequency = 0;
    std::array<quint8, 3> rc{};    // RC 1..3
    quint8 temperature = 0;
    quint8 extra2 = 0;
    quint16 gpsLatMinutes = 0;     // thousandths of a minute within the whole degree
    quint16 gpsLonMinutes = 0;     // same
    quint16 gpsWord3 = 0;

    // The sample as a reader of the record finds it: channels outside the set are 0.
    FlightSample onlyChannels(ChannelSet channels) const;

    // The record's bytes on the line: the set's channels in byte-number order, big-endian.
    QByteArray encode(ChannelSet channels) const;
    static int encodedSize(ChannelSet channels);

    // From the 25-byte record layout (bytes 23 and 24, the degree carries, are not looked at).
    static FlightSample fromRecordBytes(const std::array<quint8, 25> &bytes);

    QString toString() const;

    bool operator==(const FlightSample &) const = default;
};

} // namespace vantrel::sim
