/*
 * Free functions turn sample rates, record indexes and channel readings into plot columns, levels
 * and grid lines. They share only the header's layout constants and the rounding and
 * overflow-checked helpers.
 */
#include "PlotGeometry.h"

#include "common/Arithmetic.h"

namespace vantrel {

long double SampleInterval(std::uint8_t RateCode)
{
    // RateCode 0 gives 0.02 s and RateCode 4 gives 0.10 s.
    return RateCode * 0.02L + 0.02L;
}

PlottedChannel plottedChannelFor(std::uint8_t RecFlagsA)
{
    // Bit 0 is tested first, so with both bits set the 16-bit ADC is plotted.
    if (RecFlagsA & 0x01)
        return PlottedChannel::Adc16;
    if (RecFlagsA & 0x02)
        return PlottedChannel::Adc0;
    return PlottedChannel::None;
}

int PlotLevel(const FlightRecord& record, PlottedChannel channel)
{
    switch (channel) {
    case PlottedChannel::Adc16:
        // Shifting right by 9 keeps the top 7 of 16 bits: 65535 gives 127. ADC 0's value is
        // shifted right by 3 for the same range, 1023 giving 127.
        return record.adc16() >> 9;
    case PlottedChannel::Adc0:
        return record.adc10(0) >> 3;
    case PlottedChannel::None:
        break;
    }
    return 0;
}

std::int32_t liveTraceX(std::int32_t record, long double sampleInterval)
{
    // Record 10000 at 0.1 s is 1000 s, and 1000 % 470 gives column 60.
    return roundToInt32(record * sampleInterval) % PlotWrapColumn;
}

double RecordsPerPixel(std::int32_t LastRecordIndex, int width)
{
    return static_cast<double>(static_cast<long double>(LastRecordIndex) / width);
}

long double pixelsPerMinute(long double sampleInterval, double recordsPerPixel)
{
    // An interval of 0.1 s at 10 records per pixel gives 1 / 0.1 / 10 * 60 = 60 pixels per minute,
    // which GridStep turns into a line every minute.
    return 1 / sampleInterval / recordsPerPixel * 60;
}

int GridStep(long double pixelsPerMinute)
{
    if (pixelsPerMinute >= 10)
        return 1;
    if (pixelsPerMinute >= 1)
        return 10;
    return 60;
}

std::vector<GridLine> overviewGrid(long double sampleInterval, double recordsPerPixel, int width)
{
    const int step = GridStep(pixelsPerMinute(sampleInterval, recordsPerPixel));
    std::vector<GridLine> lines;
    // At 60 pixels per minute and width 473, lines fall at 0, 60, ..., 420; 480 ends the loop,
    // giving 8 lines.
    for (std::int32_t i = 0;; ++i) {
        const std::int32_t minutes = checkedMultiply(i, step);
        const std::int32_t x = roundToInt32(minutes / sampleInterval / recordsPerPixel * 60);
        if (x > width)
            return lines;
        lines.push_back({x, minutes});
    }
}

std::int32_t overviewRecordOfColumn(std::int32_t x, double recordsPerPixel)
{
    return roundToInt32(x * static_cast<long double>(recordsPerPixel));
}

std::int32_t markerRecordOfColumn(std::int32_t x, std::int32_t LastRecordIndex, int width)
{
    // x = 236 with LastRecordIndex 1000 and width 473 gives 236000 / 473 = 498.9, so record 499.
    return roundToInt32(static_cast<long double>(checkedMultiply(x, LastRecordIndex)) / width);
}

} // namespace vantrel
