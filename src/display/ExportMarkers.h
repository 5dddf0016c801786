// The export-range markers: a left click on the overview sets the first
// exported record, a right click the last; the plot outside the range is shown
// inverted, in bands from the left edge and to the right edge.
#pragma once

#include "data/FlightRecord.h"

#include <QImage>
#include <Qt>

#include <cstdint>

namespace vantrel {

// Rows above this one hold the grid labels and are never inverted.
constexpr int BandTopRow = 22;

// Inverts the RGB of columns first..last (inclusive; none when last < first)
// from BandTopRow to the bottom. Columns outside the image are skipped.
void invertBand(QImage& image, std::int32_t first, std::int32_t last);

struct ExportMarkers {
    std::int32_t LeftMarkerX = 0;
    std::int32_t RightMarkerX = 0;

    // The start values: no band on either side.
    void reset(int paintBoxWidth);

    // A mouse press on the plot at column x. Ignored (returns false) unless
    // the plot is visible and LastRecordIndex > 0, for buttons other than
    // left and right, and when the marker would reach the other one.
    // Otherwise moves the band in plotImage and sets the range's end; the
    // record arithmetic may throw IntegerOverflowError or RangeCheckError
    // after the band has moved.
    bool click(Qt::MouseButton button, std::int32_t x, bool plotVisible, std::int32_t LastRecordIndex,
               QImage& plotImage, ExportRange& range);

    // Sets the range to exactly the records wanted (first <= last, both in
    // 0..LastRecordIndex) and moves the markers, by a left and a right click,
    // to the columns nearest them, so the bands show the new range. Returns
    // false and changes nothing when the clicks would be ignored or the
    // records do not fit.
    bool setRange(const ExportRange& wanted, bool plotVisible, std::int32_t LastRecordIndex, QImage& plotImage,
                  ExportRange& range);
};

} // namespace vantrel
