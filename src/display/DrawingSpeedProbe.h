// The drawing-speed probe: times 1001 short line segments, each shown at
// once, and turns the time into PlotDecimation, the live plot's thinning.
#pragma once

#include <QImage>
#include <QPoint>
#include <QTime>

#include <cstdint>
#include <functional>

namespace vantrel {

constexpr int ProbeSegments = 1001;

// End point of segment i (0..1000): a rising sine arc at the left edge.
QPoint probeSegmentEnd(std::int32_t i, int paintBoxWidth);

// Milliseconds between two wall-clock readings from their seconds and
// milliseconds alone, so it is right across a minute boundary for up to 59 s.
std::int32_t probeElapsedMilliseconds(QTime t1, QTime t2);

// elapsed / 100 (truncated toward zero) with bit 0 set: odd, never 0.
std::int32_t plotDecimationFor(std::int32_t elapsedMilliseconds);

// What the probe needs from the window.
struct ProbeHooks {
    std::function<QTime()> readClock;
    std::function<void(bool)> setPlotVisible;
    std::function<void()> repaintPlotNow;
};

// Draws the segments into paintBoxImage, repainting after each, between two
// clock readings, and returns PlotDecimation.
std::int32_t Bremse(QImage& paintBoxImage, const ProbeHooks& hooks);

} // namespace vantrel
