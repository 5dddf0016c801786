/*
 * ExportMarkers keeps the two marker columns. click moves one marker, redraws its inverted band in
 * the plot image with invertBand, and stores the record of the new column through
 * markerRecordOfColumn. setRange maps the wanted records to columns, replays a left and a right
 * click in the order that neither refuses, and then stores the exact records.
 */
#include "ExportMarkers.h"

#include "PlotGeometry.h"
#include "common/Arithmetic.h"

#include <algorithm>

namespace vantrel {

void invertBand(QImage& image, std::int32_t first, std::int32_t last)
{
    // Both ends are clamped to the image, so the right band's call with last = width stops at
    // width - 1.
    const std::int32_t from = std::max(first, 0);
    const std::int32_t to = std::min(last, image.width() - 1);
    for (int y = BandTopRow; y < image.height(); ++y)
        for (int x = from; x <= to; ++x)
            image.setPixel(x, y, image.pixel(x, y) ^ 0x00FFFFFFu);
}

void ExportMarkers::reset(int paintBoxWidth)
{
    LeftMarkerX = 0;
    RightMarkerX = paintBoxWidth;
}

bool ExportMarkers::click(Qt::MouseButton button, std::int32_t x, bool plotVisible, std::int32_t LastRecordIndex,
                          QImage& plotImage, ExportRange& range)
{
    if (!plotVisible || LastRecordIndex <= 0)
        return false;
    const int width = plotImage.width();
    switch (button) {
    case Qt::LeftButton:
        // Refusing x >= RightMarkerX keeps the left marker strictly left of the right one; the
        // right button mirrors this below.
        if (x >= RightMarkerX)
            return false;
        // Taking the old band away and laying the new one toggles only the
        // columns between the two marker positions.
        invertBand(plotImage, 0, LeftMarkerX);
        LeftMarkerX = x;
        invertBand(plotImage, 0, LeftMarkerX);
        // The band has already moved when this conversion runs, so an exception from it leaves the
        // image and the marker changed but the range not.
        range.SelStartRecord = markerRecordOfColumn(LeftMarkerX, LastRecordIndex, width);
        return true;
    case Qt::RightButton:
        if (x <= LeftMarkerX)
            return false;
        invertBand(plotImage, RightMarkerX, width);
        RightMarkerX = x;
        invertBand(plotImage, RightMarkerX, width);
        range.SelEndRecord = markerRecordOfColumn(RightMarkerX, LastRecordIndex, width);
        return true;
    default:
        return false;
    }
}

bool ExportMarkers::setRange(const ExportRange& wanted, bool plotVisible, std::int32_t LastRecordIndex,
                             QImage& plotImage, ExportRange& range)
{
    if (!plotVisible || LastRecordIndex <= 0 || wanted.SelStartRecord < 0
        || wanted.SelStartRecord > wanted.SelEndRecord || wanted.SelEndRecord > LastRecordIndex)
        return false;
    const int width = plotImage.width();
    auto columnOf = [&](std::int32_t record) {
        // For a record, the column is record * width / LastRecordIndex, rounded. With 1000 records
        // and width 473, record 250 gives 118.25, so column 118.
        return roundToInt32(static_cast<long double>(record) * width / LastRecordIndex);
    };
    std::int32_t left = columnOf(wanted.SelStartRecord);
    std::int32_t right = columnOf(wanted.SelEndRecord);
    // The markers never meet; a stretch narrower than a column still gets one.
    if (left == right) {
        // If both ends round to the same column, right is moved one column on; when that column is
        // already width, left moves back one instead.
        if (right < width)
            ++right;
        else
            --left;
    }
    // The first click must land on its own side of the other marker.
    if (left < RightMarkerX) {
        click(Qt::LeftButton, left, plotVisible, LastRecordIndex, plotImage, range);
        click(Qt::RightButton, right, plotVisible, LastRecordIndex, plotImage, range);
    } else {
        click(Qt::RightButton, right, plotVisible, LastRecordIndex, plotImage, range);
        click(Qt::LeftButton, left, plotVisible, LastRecordIndex, plotImage, range);
    }
    // The clicks stored records rounded back from columns; this puts back exactly the records
    // asked for.
    range = wanted;
    return true;
}

} // namespace vantrel
