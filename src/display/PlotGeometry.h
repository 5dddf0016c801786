// The numbers behind the altitude plot, the export markers and their records:
// where a record lands, where the grid lines go, which record a column shows.
// Extended precision throughout (x87 long double), rounding half to even.
#pragma once

#include "data/FlightRecord.h"

#include <cstdint>
#include <vector>

namespace vantrel {

constexpr int PaintBoxWidth = 473;
constexpr int PaintBoxHeight = 137;
// Both plots wrap at this column, not at the paint box width.
constexpr int PlotWrapColumn = 470;
constexpr int AxisRow = 128;
constexpr int GridTopRow = 10;

enum class PlottedChannel { None, Adc16, Adc0 };

// Seconds between two records: RateCode * 0.02 + 0.02.
long double SampleInterval(std::uint8_t RateCode);

// The 16-bit ADC when RecFlagsA bit 0 is set, else ADC 0 when bit 1 is.
PlottedChannel plottedChannelFor(std::uint8_t RecFlagsA);

// 0..127: the channel's value scaled to 7 bits; the point is drawn at
// AxisRow - PlotLevel. 0 for PlottedChannel::None.
int PlotLevel(const FlightRecord& record, PlottedChannel channel);

// Live plot column of a record: one pixel per second, wrapping.
std::int32_t liveTraceX(std::int32_t record, long double sampleInterval);

// LastRecordIndex / width, kept in double precision as the overview does.
double RecordsPerPixel(std::int32_t LastRecordIndex, int width);

// Overview pixels per minute, and the minutes between grid lines it calls for.
long double pixelsPerMinute(long double sampleInterval, double recordsPerPixel);
int GridStep(long double pixelsPerMinute);

struct GridLine {
    std::int32_t x;
    std::int32_t minutes; // the label
    bool operator==(const GridLine&) const = default;
};

// The overview's grid: lines from x = 0 while x <= width.
std::vector<GridLine> overviewGrid(long double sampleInterval, double recordsPerPixel, int width);

// The record an overview column shows.
std::int32_t overviewRecordOfColumn(std::int32_t x, double recordsPerPixel);

// The record a marker at column x selects: x * LastRecordIndex (checked,
// IntegerOverflowError) / width, rounded (RangeCheckError if out of int32).
std::int32_t markerRecordOfColumn(std::int32_t x, std::int32_t LastRecordIndex, int width);

} // namespace vantrel
