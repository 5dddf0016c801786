// The names the command line gives the channels and the sample intervals,
// next to the captions the window shows for them.
#pragma once

#include "UsageError.h"
#include "config/LoggerConfig.h"
#include "data/ChannelValues.h"

#include <optional>

#include <QString>

namespace vantrel::cli {

struct ChannelName {
    Channel channel;
    const char* name; // "adc16"; the caption is ChannelCaptions'
};

// The 15 channels a set can hold, in flag-bit order; "Telemetrie" and
// "4800 BPS" have options of their own.
inline constexpr ChannelName ChannelNames[] = {
    {Channel::Adc16, "adc16"},
    {Channel::Adc0, "adc0"},
    {Channel::Adc1, "adc1"},
    {Channel::Adc2, "adc2"},
    {Channel::Adc3, "adc3"},
    {Channel::Adc4, "adc4"},
    {Channel::Speed, "speed"},
    {Channel::Frequency, "frequency"},
    {Channel::Rc1, "rc1"},
    {Channel::Rc2, "rc2"},
    {Channel::Rc3, "rc3"},
    {Channel::Frei, "frei"},
    {Channel::Temperature, "temperature"},
    {Channel::Extra2, "extra2"},
    {Channel::Gps, "gps"},
};


// A comma-separated list of names, captions or calibrated names, in any case; "" and "none"
// mean no channel. Throws UsageError naming the first unknown entry.
ChannelFlags parseChannelList(const QString& option, const QString& text);
// The recorded channel whose calibrated name is `text` (in any case), as
// the calibration in vantrel.conf names it; nullopt when none is. Throws
// UsageError when two channels have that name.
std::optional<RecordChannel> calibratedChannelNamed(const QString& option, const QString& text);
// "adc16,gps", or "none"; the link bit is not a channel and is left out.
QString channelListText(ChannelFlags flags);

// The item of the sample interval "0.5", "0,5", "0.5s", "0,5 s", "500ms" and
// so on: seconds unless the unit says milliseconds. Throws UsageError.
int parseInterval(const QString& text);
// "0.06 s", "0.5 s", "1 s": an item's interval with a decimal point.
QString intervalText(int item);

// Milliseconds as seconds with a decimal point and no more digits than
// needed: "0.26", "1", "39".
QString secondsText(qint64 ms);

// "adc16, adc0, ...", "0.06, 0.26, ...": for messages and the help.
QString channelNamesText();
QString intervalNamesText();

} // namespace vantrel::cli
