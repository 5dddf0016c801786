// The estimate of the longest recording the logger's memory holds with the
// chosen channels and interval, and its caption.
#pragma once

#include "LoggerConfig.h"

#include <QString>

namespace vantrel {

// Bytes per record as the estimate counts them (not the download's layout:
// "frei" costs a byte, and ADC4 alone brings the high-bits byte).
int estimatedBytesPerRecord(ChannelFlags recording);
// Samples per second of a "sample rate" item; 1 when none is selected.
double samplesPerSecond(int selectedItem);
// Seconds of recording, rounded half to even.
int recordingSeconds(ChannelFlags recording, int selectedItem, int eepromKBytes);
// "max. 4h 33m 4s": hours only beyond 3600 seconds, never days.
QString formatLogTime(int seconds);
// The estimate's caption, or a single blank when no recorded channel counts.
QString logTimeCaption(ChannelFlags recording, int selectedItem, int eepromKBytes);

} // namespace vantrel
