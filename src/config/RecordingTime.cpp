/*
 * Estimates how long the logger can record. It takes bytes per record from the chosen channels and
 * samples per second from the interval item, divides the memory size by both, and captions the
 * result in hours, minutes and seconds.
 */
#include "RecordingTime.h"

#include "common/Arithmetic.h"

namespace vantrel {

int estimatedBytesPerRecord(ChannelFlags recording)
{
    struct Weight {
        Channel channel;
        int bytes;
    };
    static constexpr Weight weights[] = {
        {Channel::Adc16, 2}, {Channel::Speed, 2}, {Channel::Adc0, 1}, {Channel::Adc1, 1},
        {Channel::Adc2, 1}, {Channel::Adc3, 1}, {Channel::Adc4, 1}, {Channel::Frequency, 2},
        {Channel::Rc1, 1}, {Channel::Rc2, 1}, {Channel::Rc3, 1}, {Channel::Frei, 1},
        {Channel::Temperature, 1}, {Channel::Extra2, 1}, {Channel::Gps, 6},
    };
    int bytes = 0;
    for (const Weight& weight : weights)
        if (recording.has(weight.channel))
            bytes += weight.bytes;
    // Adc16, Adc0 and Gps give 2 + 1 + 6, then 1 more for the high-bits byte: 10 bytes.
    for (Channel adc : {Channel::Adc0, Channel::Adc1, Channel::Adc2, Channel::Adc3, Channel::Adc4})
        if (recording.has(adc))
            return bytes + 1; // the shared high-bits byte, once
    return bytes;
}

double samplesPerSecond(int selectedItem)
{
    static constexpr double rates[SampleRate::ItemCount] = {16.67, 3.85, 2.0, 1.0, 0.2};
    return selectedItem >= 0 && selectedItem < SampleRate::ItemCount ? rates[selectedItem] : 1.0;
}

int recordingSeconds(ChannelFlags recording, int selectedItem, int eepromKBytes)
{
    const double bytes = static_cast<double>(eepromKBytes) * 1024.0;
    // 32 kByte is 32768 bytes; at 10 bytes per record and item 3 (one sample per second) that is
    // 3276.8, which rounds to 3277 s.
    return roundToInt32(bytes / estimatedBytesPerRecord(recording) / samplesPerSecond(selectedItem));
}

QString logTimeCaption(ChannelFlags recording, int selectedItem, int eepromKBytes)
{
    // Checked first, because recordingSeconds divides by this count.
    if (estimatedBytesPerRecord(recording) == 0)
        return QStringLiteral(" ");
    return formatLogTime(recordingSeconds(recording, selectedItem, eepromKBytes));
}

QString formatLogTime(int seconds)
{
    QString caption = "max. ";
    // 3277 stays under the hour and gives "max. 54m 37s"; exactly 3600 gives "max. 60m 0s".
    if (seconds > 3600) {
        caption += QString::number(seconds / 3600) + "h ";
        seconds %= 3600;
    }
    return caption + QString::number(seconds / 60) + "m " + QString::number(seconds % 60) + "s";
}

} // namespace vantrel
