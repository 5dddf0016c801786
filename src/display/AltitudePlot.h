// The altitude plot: the live plot that grows on the off-screen bitmap while
// a download runs, and the overview of the whole flight under a minute grid.
// Both draw into images; the window shows them.
#pragma once

#include "PlotCanvas.h"
#include "PlotGeometry.h"
#include "data/FlightRecord.h"

#include <cstdint>

namespace vantrel {

class LivePlot {
public:
    // Draws into OffscreenBitmap, which must outlive this object.
    explicit LivePlot(QImage& OffscreenBitmap) : canvas_(OffscreenBitmap) {}

    // Clears the bitmap to the empty frame and takes this download's channel,
    // rate and PlotDecimation (odd, never 0: from Bremse).
    void prepare(const DataHeader& header, std::int32_t PlotDecimation);

    // Draws the trace on to this record when its turn comes; a no-op without
    // a plotted channel or before prepare(). Returns the area of the bitmap
    // that may have changed (empty when none).
    QRect step(std::int32_t record, const FlightRecord& values);

private:
    PlotCanvas canvas_;
    PlottedChannel channel_ = PlottedChannel::None;
    long double sampleInterval_ = 0;
    std::int32_t plotDecimation_ = 1;
};

// Draws records 0..LastRecordIndex of the download over the whole width of
// paintBoxImage (the width decides RecordsPerPixel). Needs LastRecordIndex > 0.
void drawOverview(QImage& paintBoxImage, const FlightData& data);

} // namespace vantrel
