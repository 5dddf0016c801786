/*
 * Computes figures over an inclusive range of records, first..last, which must lie inside the
 * spans passed in. channelStatistics makes one pass that skips NaN. histogram and defaultBinWidth
 * both start from its minimum and maximum. rangeGlideRatio divides rangeDistanceMetres, which
 * measures along the fixes of a sub-span, by the height lost between the range's ends. A bad
 * histogram width or too many bins throw VantrelError, and the other functions return empty
 * optionals or empty vectors instead.
 */
#include "Statistics.h"

#include "DerivedChannels.h"
#include "common/Errors.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vantrel {

ChannelStatistics channelStatistics(std::span<const double> values, std::int32_t first, std::int32_t last)
{
    ChannelStatistics statistics;
    double sum = 0;
    for (std::int32_t r = first; r <= last; ++r) {
        const double value = values[static_cast<std::size_t>(r)];
        if (std::isnan(value))
            continue;
        // The strict < keeps the first record on ties, and the maximum below works the same way.
        if (!statistics.minimum || value < *statistics.minimum) {
            statistics.minimum = value;
            statistics.minimumRecord = r;
        }
        if (!statistics.maximum || value > *statistics.maximum) {
            statistics.maximum = value;
            statistics.maximumRecord = r;
        }
        sum += value;
        ++statistics.count;
    }
    // mean stays empty when count is 0, so 0/0 is never taken.
    if (statistics.count > 0)
        statistics.mean = sum / statistics.count;
    return statistics;
}

std::optional<double> rangeDistanceMetres(std::span<const double> latitude, std::span<const double> longitude, std::int32_t first,
                           std::int32_t last)
{
    const auto count = static_cast<std::size_t>(last - first + 1);
    const std::vector<double> along = distanceSeries(latitude.subspan(first, count), longitude.subspan(first, count));
    // The last non-NaN element is taken as the distance covered up to the range's last fix.
    const auto lastFix = std::find_if(along.rbegin(), along.rend(), [](double metres) { return !std::isnan(metres); });
    if (lastFix == along.rend())
        return std::nullopt;
    return *lastFix;
}

std::optional<double> rangeGlideRatio(std::span<const double> altitudeMetres, std::span<const double> latitude,
                                      std::span<const double> longitude, std::int32_t first, std::int32_t last)
{
    // An empty altitude span means no altitude in metres, and an empty latitude span means no GPS.
    if (altitudeMetres.empty() || latitude.empty())
        return std::nullopt;
    const double lost = altitudeMetres[static_cast<std::size_t>(first)] - altitudeMetres[static_cast<std::size_t>(last)];
    const std::optional<double> distance = rangeDistanceMetres(latitude, longitude, first, last);
    // !(lost > 0) also rejects a NaN altitude. For example, 1500 m flown over 50 m lost gives 30.
    if (!(lost > 0) || !distance || *distance / lost > MaxGlideRatio)
        return std::nullopt;
    return *distance / lost;
}

namespace {

// The width as typed: the fewest digits that read back as it ("0.0001",
// "1e-320", where six digits would give "9.99989e-321").
QString widthText(double width)
{
    // The loop ends by max_digits10 at the latest, since that many digits always read back as the
    // same double.
    for (int digits = 1;; ++digits) {
        const QString text = QString::number(width, 'g', digits);
        if (digits == std::numeric_limits<double>::max_digits10 || std::strtod(text.toLatin1().constData(), nullptr) == width)
            return text;
    }
}

} // namespace

std::vector<HistogramBin> histogram(std::span<const double> values, std::int32_t first, std::int32_t last,
                                    double width)
{
    if (!(width > 0) || !std::isfinite(width))
        throw VantrelError(QString("a histogram's bin width must be above 0, not %1").arg(width).toStdString());
    // Relative to the width, so 0.3 / 0.1 = 2.9999999999999996 counts in bin 3.
    constexpr double EdgeTolerance = 1e-9;
    // Negative values floor downward: −0.05 with width 0.1 gives floor(−0.5) = −1, a bin whose
    // lower edge is −0.1.
    const auto binOf = [width](double value) { return std::floor(value / width + EdgeTolerance); };
    const ChannelStatistics range = channelStatistics(values, first, last);
    if (range.count == 0)
        return {};
    const double lowest = binOf(*range.minimum);
    // For example, values 0.25..0.95 with width 0.1 give bins 2 to 9, which is 8 bins.
    const double bins = binOf(*range.maximum) - lowest + 1;
    // A width too small for the values makes their bins infinite or NaN.
    if (!(bins <= MaxHistogramBins))
        throw VantrelError(QString("bins of %1 would make %2 bins from %3 to %4 (at most %5)")
                               .arg(widthText(width))
                               .arg(std::isfinite(bins) ? QString::number(bins, 'f', 0) : QString("countless"))
                               .arg(*range.minimum)
                               .arg(*range.maximum)
                               .arg(MaxHistogramBins)
                               .toStdString());
    // Past the check, bins is a finite whole number no greater than MaxHistogramBins.
    std::vector<HistogramBin> histogram(static_cast<std::size_t>(bins));
    for (std::size_t bin = 0; bin < histogram.size(); ++bin)
        histogram[bin].lower = (lowest + static_cast<double>(bin)) * width;
    for (std::int32_t r = first; r <= last; ++r) {
        const double value = values[static_cast<std::size_t>(r)];
        if (!std::isnan(value))
            ++histogram[static_cast<std::size_t>(binOf(value) - lowest)].count;
    }
    return histogram;
}

namespace {

// The least of 1, 2, 5, 10, 20, 50... times a power of ten that is at least `least`.
double oneTwoFiveAtLeast(double least)
{
    // The search starts at the power of ten at or below least. A least of 3.4 steps through 1 and
    // 2 and settles on 5, and a least of 12 rejects 10 and returns 20.
    double power = std::pow(10.0, std::floor(std::log10(least)));
    for (;;) {
        for (const double factor : {1.0, 2.0, 5.0}) {
            // Above by a rounding step still counts as reached.
            if (factor * power >= least * (1 - 1e-12))
                return factor * power;
        }
        power *= 10;
    }
}

} // namespace

double defaultBinWidth(std::span<const double> values, std::int32_t first, std::int32_t last, double step)
{
    const ChannelStatistics range = channelStatistics(values, first, last);
    const double span = range.count > 0 ? *range.maximum - *range.minimum : 0;
    const double unit = step > 0 && std::isfinite(step) ? step : 1;
    // For example, a span of 1000 with step 1 gives 33.3 steps, rounded up to 50. A zero span or
    // an empty range gives 1 step.
    const double steps = oneTwoFiveAtLeast(std::max(span / DefaultHistogramBins / unit, 1.0));
    // 0.1 x 3 is 0.30000000000000004: twelve digits are all a width needs.
    return QString::number(steps * unit, 'g', 12).toDouble();
}

} // namespace vantrel
