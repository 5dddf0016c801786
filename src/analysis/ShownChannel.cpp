/*
 * Gathers a flight's calibrated recordings and the channels derived from them into one set, and
 * answers for each one its values, name, unit, title, display precision and, when it has no
 * values, the reason. flightChannels builds the series first and derives the computed channels
 * from it. Lookups go through the ShownChannel variant: a DerivedChannel indexes the derived
 * series directly, and a RecordChannel is found in the calibrated series. missingReason looks at
 * the values first and only works out what is lacking (altitude in metres, GPS, or neither) when
 * every value is NaN. valueText and perSecondUnit format values and units for display.
 */
#include "ShownChannel.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// A step of 0.1 is held as 0.1000000000000000055...: its logarithm may miss 1 by a rounding step.
constexpr double LogTolerance = 1e-9;
// Upper bound for decimalsOfStep, so very small steps still give a bounded number of places.
constexpr int MostDecimals = 12;
// A step that ends this many decimals past its first significant one shows
// every multiple exactly (0.025: 0.075, not 0.08); a longer one (1/16, 1/3)
// is shown to its first significant decimal.
constexpr int ExactExtraDecimals = 1;

// Steps of 0.01 m/s, 0.1 km/h, 1 m and 0.1: finer than the GPS and the
// altitude carry them would be noise.
int derivedDecimals(DerivedChannel channel)
{
    // GroundSpeed and GlideRatio fall through to the final return of 1 decimal.
    switch (channel) {
    case DerivedChannel::Vario:
        return 2;
    case DerivedChannel::Distance:
        return 0;
    case DerivedChannel::GroundSpeed:
    case DerivedChannel::GlideRatio:
        break;
    }
    return 1;
}

bool needsAltitude(DerivedChannel channel)
{
    return channel == DerivedChannel::Vario || channel == DerivedChannel::GlideRatio;
}

bool needsGps(DerivedChannel channel) { return channel != DerivedChannel::Vario; }

// What the flight lacks for an altitude in metres; empty when it has one.
QString altitudeNeeded(const FlightChannels& channels)
{
    // The name is looked up before the presence check, so the message can name the altitude
    // channel even when the flight lacks it.
    const QString name = channels.calibration.nameOf(AltitudeChannel);
    if (!channels.series.find(AltitudeChannel))
        return QString("the altitude (%1), which this flight does not record").arg(name);
    // The channel is present but has no series in metres, which means its calibration unit is
    // neither m nor ft.
    if (channels.series.altitudeMetres.isEmpty())
        return QString("%1 calibrated in the unit m or ft").arg(name);
    return {};
}

} // namespace

std::vector<ShownChannel> FlightChannels::listed() const
{
    std::vector<ShownChannel> channels;
    for (const ChannelSeries& recorded : series.channels)
        channels.emplace_back(recorded.channel);
    for (const DerivedChannel channel : DerivedChannels)
        channels.emplace_back(channel);
    return channels;
}

std::span<const double> FlightChannels::values(const ShownChannel& channel) const
{
    // The derived series is indexed by the enum value itself.
    if (const auto* derivedChannel = std::get_if<DerivedChannel>(&channel))
        return derived[*derivedChannel];
    const ChannelSeries* recorded = series.find(std::get<RecordChannel>(channel));
    if (recorded == nullptr)
        return {};
    // The span points into the recorded QVector's storage, so it stays valid only while the series
    // is unchanged and alive.
    return {recorded->values.constData(), static_cast<std::size_t>(recorded->values.size())};
}

QString FlightChannels::missingReason(const ShownChannel& channel) const
{
    const std::span<const double> shown = values(channel);
    // Any single non-NaN value means the channel is shown, so there is no reason to give.
    if (std::any_of(shown.begin(), shown.end(), [](double value) { return !std::isnan(value); }))
        return {};
    const auto* derivedChannel = std::get_if<DerivedChannel>(&channel);
    if (derivedChannel == nullptr)
        return QStringLiteral("no record holds a value");
    QStringList needs;
    if (needsAltitude(*derivedChannel))
        needs << altitudeNeeded(*this);
    // altitudeNeeded returns an empty string when the altitude is fine, and dropping it keeps the
    // join from producing an empty part.
    needs.removeAll(QString());
    if (needsGps(*derivedChannel) && !series.hasGps)
        needs << QStringLiteral("GPS, which this flight does not record");
    // Everything the channel needs is there but every window still gave NaN, so the message names
    // both window lengths.
    if (needs.isEmpty())
        return QString("no record of this flight gives it a value (windows of %1 s and %2 s)")
            .arg(windows.varioSeconds)
            .arg(windows.glideSeconds);
    return QString("%1 needs %2").arg(derivedName(*derivedChannel), needs.join(" and "));
}

QString FlightChannels::phasesMissingReason() const
{
    const QString needed = altitudeNeeded(*this);
    // An empty string passes through unchanged, meaning the phases can be built.
    return needed.isEmpty() ? needed : "phases need " + needed;
}

QString FlightChannels::description(const ShownChannel& channel) const
{
    const auto* derivedChannel = std::get_if<DerivedChannel>(&channel);
    if (derivedChannel == nullptr)
        return {};
    switch (*derivedChannel) {
    case DerivedChannel::Vario:
        return QString("vario: the climb rate over %1 s around each record").arg(windows.varioSeconds);
    case DerivedChannel::GroundSpeed:
        return QString("ground speed over %1 s around each record").arg(windows.varioSeconds);
    case DerivedChannel::Distance:
        return QStringLiteral("distance along the fixes from the first");
    case DerivedChannel::GlideRatio:
        break;
    }
    return QString("glide ratio over the last %1 s: the distance over the height lost in that time, at each record; "
                   "its mean A…B in the cursor table is the glide ratio from A to B itself")
        .arg(windows.glideSeconds);
}

QString FlightChannels::missingReason(const ShownChannel& channel, std::int32_t first, std::int32_t last) const
{
    const std::span<const double> shown = values(channel);
    // The range is clamped into the span: with 10 values, first −5 and last 20 give begin 0 and
    // end 10. When first > last, begin equals end and the range is empty, so it counts as having
    // no value.
    const auto end = std::min(shown.size(), static_cast<std::size_t>(std::max(last + 1, 0)));
    const auto begin = std::min(end, static_cast<std::size_t>(std::max(first, 0)));
    if (std::any_of(shown.begin() + begin, shown.begin() + end, [](double value) { return !std::isnan(value); }))
        return {};
    const QString whole = missingReason(channel);
    // An empty whole-flight reason means the channel has values outside this range, so the message
    // blames the range.
    return whole.isEmpty() ? QString("no record from %1 to %2 holds a value").arg(first).arg(last) : whole;
}

QString channelName(const Calibration& calibration, const ShownChannel& channel)
{
    if (const auto* derivedChannel = std::get_if<DerivedChannel>(&channel))
        return derivedName(*derivedChannel);
    return calibration.nameOf(std::get<RecordChannel>(channel));
}

QString channelUnit(const Calibration& calibration, const ShownChannel& channel)
{
    if (const auto* derivedChannel = std::get_if<DerivedChannel>(&channel))
        return derivedUnit(*derivedChannel);
    return calibration[std::get<RecordChannel>(channel)].unit.trimmed();
}

QString channelTitle(const Calibration& calibration, const ShownChannel& channel)
{
    const QString unit = channelUnit(calibration, channel);
    const QString name = channelName(calibration, channel);
    return unit.isEmpty() ? name : QString("%1 [%2]").arg(name, unit);
}

double channelResolution(const Calibration& calibration, const ShownChannel& channel)
{
    // A derived resolution is 10^−decimals: the vario's 2 decimals give 0.01.
    if (const auto* derivedChannel = std::get_if<DerivedChannel>(&channel))
        return std::pow(10.0, -derivedDecimals(*derivedChannel));
    // Raw values are whole numbers: one step of them is the gain.
    return std::abs(calibration[std::get<RecordChannel>(channel)].gain);
}

FlightChannels flightChannels(const FlightData& flight, const Calibration& calibration, const DerivedWindows& windows)
{
    // derived starts empty because deriveChannels needs the finished series, which only exists
    // once channels is constructed.
    FlightChannels channels{calibration, windows, buildFlightSeries(flight, calibration), {}};
    channels.derived = deriveChannels(channels.series, windows);
    return channels;
}

int decimalsOfStep(double step)
{
    // Zero, negative, NaN and infinite steps all give 0 decimals.
    if (!(step > 0) || !std::isfinite(step))
        return 0;
    // Traces: 0.1 → ceil(1 − 1e-9) = 1; 0.025 → ceil(1.60) = 2, where 2.5 is not whole but 25 at 3
    // decimals is, giving 3; 1/3 → 1, and neither 3.33 nor 33.3 is whole, so it returns 1; 2 →
    // ceil(−0.30) = 0.
    const int significant = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - LogTolerance)), 0, MostDecimals);
    for (int decimals = significant; decimals <= std::min(significant + ExactExtraDecimals, MostDecimals); ++decimals) {
        const double scaled = step * std::pow(10.0, decimals);
        // The tolerance grows with the scaled value so large multiples are not rejected over a
        // rounding step, and it is never below 1e-9 absolute.
        if (std::abs(scaled - std::round(scaled)) < LogTolerance * std::max(1.0, scaled))
            return decimals;
    }
    return significant;
}

int channelDecimals(const Calibration& calibration, const ShownChannel& channel)
{
    return decimalsOfStep(channelResolution(calibration, channel));
}

QString valueText(double value, int decimals, const QString& unit)
{
    if (std::isnan(value))
        return QStringLiteral("–");
    // The C locale always gives a '.' decimal point and no group separators, whatever the user's
    // locale.
    QString text = QLocale::c().toString(value, 'f', decimals);
    // A value that rounds to zero shows no sign.
    static const QRegularExpression negativeZero(QStringLiteral("^-0(\\.0*)?$"));
    // For example, −0.004 at 2 decimals formats as "-0.00" and becomes "0.00".
    if (negativeZero.match(text).hasMatch())
        text.remove(0, 1);
    return unit.isEmpty() ? text : text + ' ' + unit;
}

QString perSecondUnit(const QString& unit)
{
    if (unit.isEmpty())
        return QStringLiteral("per s");
    // "m" becomes "m/s", but "km/h" already has a slash, so it becomes "km/h per s".
    return unit.contains('/') ? unit + " per s" : unit + "/s";
}

} // namespace vantrel
