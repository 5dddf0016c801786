// Figures of a channel over a range of records: minimum, maximum and mean
// with the records where the extremes lie, the distance flown, and the
// histogram of the values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

// Over the records that have a value (not NaN); all empty when none has.
struct ChannelStatistics {
    std::int32_t count = 0; // records with a value
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> mean;
    std::optional<std::int32_t> minimumRecord; // the first record holding the minimum
    std::optional<std::int32_t> maximumRecord;
};

// Records first..last, both included; they must index values.
ChannelStatistics channelStatistics(std::span<const double> values, std::int32_t first, std::int32_t last);

// Metres along the legs between consecutive fixes within records
// first..last (NaN latitude: no fix); nullopt when none of them has a fix.
std::optional<double> rangeDistanceMetres(std::span<const double> latitude, std::span<const double> longitude, std::int32_t first,
                           std::int32_t last);

// The glide ratio of records first..last as a pilot figures it: the
// distance along their fixes (rangeDistanceMetres) over the height lost
// from first to last (altitude in metres); nullopt without an altitude or a
// fix, when no height was lost, or above MaxGlideRatio (a level flight, as
// the rolling glide ratio has it).
std::optional<double> rangeGlideRatio(std::span<const double> altitudeMetres, std::span<const double> latitude,
                                      std::span<const double> longitude, std::int32_t first, std::int32_t last);

struct HistogramBin {
    double lower = 0; // a multiple of the width; the bin holds values up to lower + width
    std::int64_t count = 0;
    bool operator==(const HistogramBin&) const = default;
};

inline constexpr std::int64_t MaxHistogramBins = 100000;

// The bins from the lowest value's to the highest's, empty ones included;
// the counts add up to the records first..last that have a value. A value a
// rounding step below a bin's edge (0.3 with bins of 0.1) counts in that
// bin. Empty when no record has a value. Throws VantrelError when the width
// is not positive or would make more than MaxHistogramBins bins.
std::vector<HistogramBin> histogram(std::span<const double> values, std::int32_t first, std::int32_t last,
                                    double width);

// About DefaultHistogramBins bins across the values of records first..last:
// a whole number of steps (the values' resolution; 1 when it is not above
// 0), that number
// rounded up to 1, 2 or 5 times a power of ten, so no bin holds a step more
// than its neighbour by where the edges fall. At least one step.
inline constexpr int DefaultHistogramBins = 30;
double defaultBinWidth(std::span<const double> values, std::int32_t first, std::int32_t last, double step);

} // namespace vantrel
