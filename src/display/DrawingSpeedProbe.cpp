/*
 * Bremse times the drawing of ProbeSegments short lines: it reads the clock, shows the plot, and
 * draws each segment through a PlotCanvas to the point probeSegmentEnd gives, repainting at once
 * after each one. It then hides the plot, reads the clock again, and turns the elapsed
 * milliseconds into an odd decimation factor.
 */
#include "DrawingSpeedProbe.h"

#include "PlotCanvas.h"
#include "PlotGeometry.h"
#include "common/Arithmetic.h"

#include <cmath>

namespace vantrel {

QPoint probeSegmentEnd(std::int32_t i, int paintBoxWidth)
{
    // The column is i * width / 10000, rounded. With width 473 and i = 1000 this is 47.3, giving
    // 47, so the arc stays near the left edge.
    const std::int32_t x = roundToInt32(static_cast<long double>(checkedMultiply(i, paintBoxWidth)) / 10000);
    // i = 0 gives row 64 and i = 1000 gives 64 - 42.07, so row 22: the line climbs as i grows.
    const std::int32_t y = roundToInt32(64 - std::sin(i / 1000.0L) * 50);
    return {x % PlotWrapColumn, y};
}

std::int32_t probeElapsedMilliseconds(QTime t1, QTime t2)
{
    const std::int32_t s1 = t1.second();
    std::int32_t s2 = t2.second();
    // Only seconds are compared, so a minute wrap shows as s2 < s1. For 59.900 to 0.150, s2
    // becomes 60 and the result is 1000 + 150 - 900 = 250.
    if (s2 < s1)
        s2 += 60;
    const std::int32_t wholeSeconds = checkedMultiply(checkedSubtract(s2, s1), 1000);
    return checkedSubtract(checkedAdd(wholeSeconds, t2.msec()), t1.msec());
}

std::int32_t plotDecimationFor(std::int32_t elapsedMilliseconds)
{
    // 250 ms gives 2 | 1 = 3, 400 ms gives 5, and anything under 100 ms gives 1.
    return (elapsedMilliseconds / 100) | 1;
}

std::int32_t Bremse(QImage& paintBoxImage, const ProbeHooks& hooks)
{
    const QTime t1 = hooks.readClock();
    hooks.setPlotVisible(true);
    PlotCanvas canvas(paintBoxImage);
    for (std::int32_t i = 0; i < ProbeSegments; ++i) {
        canvas.lineTo(probeSegmentEnd(i, paintBoxImage.width()));
        hooks.repaintPlotNow();
    }
    hooks.setPlotVisible(false);
    const QTime t2 = hooks.readClock();
    return plotDecimationFor(probeElapsedMilliseconds(t1, t2));
}

} // namespace vantrel
