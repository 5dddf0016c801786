/*
 * Draws the altitude plots into images through PlotCanvas. LivePlot::prepare clears the bitmap,
 * draws seven minute lines and the axis, and leaves the black pen at the axis start. step() then
 * extends the trace one segment at a time. drawOverview draws the same kind of frame, with a grid
 * from overviewGrid, followed by the whole flight at one segment per pixel column.
 */
#include "AltitudePlot.h"

namespace vantrel {

namespace {

const QString Caption = QStringLiteral("altitude");
constexpr int LiveGridSpacing = 60; // one line a minute at one pixel a second
constexpr int LiveGridLines = 7;
constexpr int GridLabelRow = 9;

void drawFrameStart(PlotCanvas& canvas)
{
    canvas.fillWhite();
    canvas.textOut(10, 20, Caption);
    canvas.setPenColor(PlotBlue);
}

void drawGridLine(PlotCanvas& canvas, int x, int label)
{
    canvas.moveTo({x, AxisRow});
    canvas.lineTo({x, GridTopRow});
    canvas.textOut(x, GridLabelRow, QString::number(label));
}

// The axis, then the black pen waits at its left end for the trace.
void drawAxisAndStartTrace(PlotCanvas& canvas, int width)
{
    canvas.moveTo({0, AxisRow});
    canvas.lineTo({width, AxisRow});
    canvas.setPenColor(PlotBlack);
    canvas.moveTo({0, AxisRow});
}

} // namespace

void LivePlot::prepare(const DataHeader& header, std::int32_t PlotDecimation)
{
    channel_ = plottedChannelFor(header.RecFlagsA);
    sampleInterval_ = SampleInterval(header.RateCode);
    plotDecimation_ = PlotDecimation;

    drawFrameStart(canvas_);
    for (int i = 1; i <= LiveGridLines; ++i)
        drawGridLine(canvas_, LiveGridSpacing * i, i);
    drawAxisAndStartTrace(canvas_, canvas_.imageWidth());
}

QRect LivePlot::step(std::int32_t record, const FlightRecord& values)
{
    // Only records at multiples of plotDecimation_ draw; with 3, records 0, 3, 6 and so on draw.
    if (channel_ == PlottedChannel::None || record % plotDecimation_ != 0)
        return {};
    return canvas_.lineTo({liveTraceX(record, sampleInterval_), AxisRow - PlotLevel(values, channel_)});
}

void drawOverview(QImage& paintBoxImage, const FlightData& data)
{
    const int width = paintBoxImage.width();
    const double recordsPerPixel = RecordsPerPixel(data.LastRecordIndex, width);
    const long double sampleInterval = SampleInterval(data.header.RateCode);
    const PlottedChannel channel = plottedChannelFor(data.header.RecFlagsA);

    PlotCanvas canvas(paintBoxImage);
    drawFrameStart(canvas);
    for (const GridLine& line : overviewGrid(sampleInterval, recordsPerPixel, width))
        drawGridLine(canvas, line.x, line.minutes);
    drawAxisAndStartTrace(canvas, width);

    // The frame and axis are drawn even when there is no plotted channel.
    if (channel == PlottedChannel::None)
        return;
    // The loop starts at column 1 because the pen already waits at column 0.
    for (int x = 1; x < width; ++x) {
        const FlightRecord& record = data.store.at(overviewRecordOfColumn(x, recordsPerPixel));
        canvas.lineTo({x % PlotWrapColumn, AxisRow - PlotLevel(record, channel)});
    }
}

} // namespace vantrel
