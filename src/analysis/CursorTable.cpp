/*
 * Builds one row of the cursor table for a shown channel. The title and the value at each set
 * cursor come straight from the channel. The remaining cells are filled only when both cursors are
 * set, from cursorStatistics over A..B. Every number is formatted with the channel's decimals and
 * unit. In the glide-ratio row, the mean cell is overwritten with rangeGlideRatio over the records
 * between the cursors.
 */
#include "CursorTable.h"

#include "Statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel {

CursorRow cursorRow(const FlightChannels& channels, const ShownChannel& channel, std::optional<std::int32_t> a,
                    std::optional<std::int32_t> b)
{
    const std::span<const double> values = channels.values(channel);
    const int decimals = channels.decimals(channel);
    const QString unit = channels.unit(channel);
    const auto text = [&](double value) { return valueText(value, decimals, unit); };
    CursorRow row;
    row[ChannelColumn] = channels.title(channel);
    if (a)
        row[AtAColumn] = text(values[*a]);
    if (b)
        row[AtBColumn] = text(values[*b]);
    // With a cursor missing, the difference, rate and statistics cells stay empty.
    if (!a || !b)
        return row;
    const CursorStatistics statistics = cursorStatistics(values, *a, *b, channels.series.rateCode);
    row[DifferenceColumn] = text(statistics.difference);
    // The last digit of the values shown, over the time between the cursors,
    // is the rate's last digit.
    const double seconds = std::abs(cursorSeconds(*a, *b, channels.series.rateCode));
    // The rate gets the decimals of one step of the shown value spread over the time between the
    // cursors. For example, 1 decimal and 4 s give a step of 0.1 / 4 = 0.025 per second for
    // decimalsOfStep.
    const int rateDecimals = decimalsOfStep(std::pow(10.0, -decimals) / seconds);
    row[RateColumn] = valueText(statistics.rate, rateDecimals, perSecondUnit(unit));
    row[MinimumColumn] = text(statistics.minimum);
    row[MaximumColumn] = text(statistics.maximum);
    row[MeanColumn] = text(statistics.mean);
    // The mean of rolling glide ratios is no glide ratio: A to B has its own.
    if (channel == ShownChannel{DerivedChannel::GlideRatio}) {
        const auto& series = channels.series;
        const auto span = [](const QVector<double>& values) {
            return std::span<const double>(values.constData(), static_cast<std::size_t>(values.size()));
        };
        // The cursors may be in either order, so the range is passed as lower index first.
        const std::optional<double> glide = rangeGlideRatio(span(series.altitudeMetres), span(series.latitude),
                                                            span(series.longitude), std::min(*a, *b), std::max(*a, *b));
        // Where no ratio exists, NaN goes through the same formatter as the other cells.
        row[MeanColumn] = text(glide.value_or(std::numeric_limits<double>::quiet_NaN()));
    }
    return row;
}

} // namespace vantrel
