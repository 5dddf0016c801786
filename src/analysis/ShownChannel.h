// The channels the analysis shows side by side: the calibrated recordings
// and the channels derived from them, each with its name, unit and the
// precision its values carry.
#pragma once

#include "DerivedChannels.h"
#include "data/Calibration.h"
#include "data/FlightSeries.h"

#include <span>
#include <variant>
#include <vector>

namespace vantrel {

using ShownChannel = std::variant<RecordChannel, DerivedChannel>;

// Under this calibration (a recorded channel's name and unit are the user's).
QString channelName(const Calibration& calibration, const ShownChannel& channel);
QString channelUnit(const Calibration& calibration, const ShownChannel& channel);
// The name with its unit, when it has one: "vario [m/s]".
QString channelTitle(const Calibration& calibration, const ShownChannel& channel);
// The least change its values show: one raw step × |gain| of a recorded
// channel, a fixed precision of a derived one (0.01 m/s for the vario).
double channelResolution(const Calibration& calibration, const ShownChannel& channel);
// The decimal places that show steps of this size: 0.1 → 1, 0.007 → 3,
// 0.025 → 3, 2 → 0, 1/3 → 1.
int decimalsOfStep(double step);
// The decimal places of the channel's values wherever they are shown or
// written: those of its resolution.
int channelDecimals(const Calibration& calibration, const ShownChannel& channel);

struct FlightChannels {
    Calibration calibration;
    DerivedWindows windows;
    FlightSeries series;
    DerivedSeries derived;

    // The recorded channels in record order, then every derived one.
    std::vector<ShownChannel> listed() const;
    // One value per record (NaN: none); empty for a channel not recorded.
    std::span<const double> values(const ShownChannel& channel) const;
    // Why the channel has no value at any record; empty when it has one.
    QString missingReason(const ShownChannel& channel) const;
    // What a derived channel is, with its window ("glide ratio over the last
    // 30 s: ..."); empty for a recorded one.
    QString description(const ShownChannel& channel) const;
    // The same for records first..last.
    QString missingReason(const ShownChannel& channel, std::int32_t first, std::int32_t last) const;
    // Why the flight cannot be told in climbs and glides (it has no altitude
    // in metres); empty when it can.
    QString phasesMissingReason() const;
    QString name(const ShownChannel& channel) const { return channelName(calibration, channel); }
    QString unit(const ShownChannel& channel) const { return channelUnit(calibration, channel); }
    QString title(const ShownChannel& channel) const { return channelTitle(calibration, channel); }
    double resolution(const ShownChannel& channel) const { return channelResolution(calibration, channel); }
    int decimals(const ShownChannel& channel) const { return channelDecimals(calibration, channel); }
};

FlightChannels flightChannels(const FlightData& flight, const Calibration& calibration,
                              const DerivedWindows& windows);

// "485.2 m", "-0.71 m/s", "12"; "–" for NaN.
QString valueText(double value, int decimals, const QString& unit);

// The unit of a change per second: "m" → "m/s", "km/h" → "km/h per s",
// none → "per s".
QString perSecondUnit(const QString& unit);

} // namespace vantrel
