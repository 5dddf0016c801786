/*
 * Turns a logger's configuration block into the aligned report that config and write-config print,
 * and builds the block that write-config sends from the block just read plus the user's options.
 * Both start from the sample-rate item that the block's rate code maps to. Every field the options
 * leave empty keeps the value read, and new channel sets pass through withChannels so the link bit
 * they share with the channels survives.
 */
#include "ConfigText.h"

#include "ChannelNames.h"
#include "config/ConfigCaptions.h"
#include "config/RecordingTime.h"

namespace vantrel::cli {

namespace {

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// Keeps the link bit of `flags` and takes the channels of `channels`.
ChannelFlags withChannels(ChannelFlags flags, ChannelFlags channels)
{
    // The link bit sits in the same flags as the channels, so taking the user's set alone would
    // drop it; it is copied over from the old flags.
    const bool link = flags.has(Channel::LinkBit);
    channels.set(Channel::LinkBit, link);
    return channels;
}

} // namespace

QString configurationReport(const LoggerConfig& block, int eepromKBytes)
{
    const int item = SampleRate::itemForRateCode(block.RateCode);
    // An estimate that trims to empty is shown as "-".
    const QString estimate = logTimeCaption(block.recording(), item, eepromKBytes).trimmed();
    const QList<std::pair<QString, QString>> fields = {
        {"recorded channels", channelListText(block.recording())},
        {"telemetry", onOff(block.telemetryOn())},
        {"telemetry channels", channelListText(block.telemetry())},
        {"4800 BPS", onOff(block.telemetry4800())},
        {"sample interval", intervalText(item)},
        {"serial number", threeDigits(block.SerialNumber)},
        {"ADC3 offset", threeDigits(block.Adc3Offset)},
        {"data count", QString::number(block.DataCount())},
        {"flight number", QString::number(block.FlightNumber()).rightJustified(5, '0')},
        {"memory", QString::number(eepromKBytes) + "kByte"},
        {"max log.time", estimate.isEmpty() ? QStringLiteral("-") : estimate},
    };
    QString text;
    // Each "name:" is padded to 20 characters, so "memory:" gets 13 spaces and all values start in
    // the same column.
    for (const auto& [name, value] : fields)
        text += (name + ":").leftJustified(20) + value + "\n";
    return text;
}

LoggerConfig blockToWrite(const LoggerConfig& read, const WriteOptions& options)
{
    ChannelFlags recording = read.recording();
    if (options.record)
        recording = withChannels(recording, *options.record);
    // This runs after the channel replacement, so an explicit link option wins over the link bit
    // kept from the block read.
    if (options.telemetryLink)
        recording.set(Channel::LinkBit, *options.telemetryLink);
    ChannelFlags telemetry = read.telemetry();
    if (options.telemetry)
        telemetry = withChannels(telemetry, *options.telemetry);

    int item = SampleRate::itemForRateCode(read.RateCode);
    // An explicit interval always wins. Without one, a recording set that includes GPS forces
    // GpsItem even if the block read had another rate; otherwise the read rate stays.
    if (options.intervalItem)
        item = *options.intervalItem;
    else if (recording.has(Channel::Gps))
        item = SampleRate::GpsItem;

    return configFromEditor(recording, item, telemetry, options.telemetry4800.value_or(read.telemetry4800()),
                            options.adc3Offset.value_or(read.Adc3Offset),
                            options.serialNumber.value_or(read.SerialNumber));
}

} // namespace vantrel::cli
