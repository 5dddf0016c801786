// What the window benchmarks share: wall and processor time of a step, their
// spread over many steps, and the zoom and pan steps a redraw is timed on.
#pragma once

#include <qcustomplot.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>

namespace vantrel::bench {

// Windows on the platform Qt is given, offscreen when there is no display.
// Call before the application is made.
inline void offscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The machine is shared: besides the wall time, the processor time this
// thread spent, which other programs' load does not stretch.
class Stopwatch {
public:
    Stopwatch() { wall_.start(); cpu_ = cpuNanoseconds(); }
    double wallMs() const { return wall_.nsecsElapsed() / 1e6; }
    double cpuMs() const { return (cpuNanoseconds() - cpu_) / 1e6; }

private:
    static qint64 cpuNanoseconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    QElapsedTimer wall_;
    qint64 cpu_;
};

struct Figures {
    QList<double> wall, cpu;
    void add(const Stopwatch& watch)
    {
        wall << watch.wallMs();
        cpu << watch.cpuMs();
    }
    static double at(QList<double> values, double fraction)
    {
        std::sort(values.begin(), values.end());
        return values[std::min<qsizetype>(values.size() - 1, qsizetype(values.size() * fraction))];
    }
    static double mean(const QList<double>& values)
    {
        return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    }
    void print(const char* what) const
    {
        std::printf("%-28s wall: best %7.2f  median %7.2f  mean %7.2f  95%% %7.2f  worst %7.2f ms\n", what,
                    at(wall, 0), at(wall, 0.5), mean(wall), at(wall, 0.95), at(wall, 1));
        std::printf("%-28s cpu:  best %7.2f  median %7.2f  mean %7.2f  95%% %7.2f  worst %7.2f ms\n", "", at(cpu, 0),
                    at(cpu, 0.5), mean(cpu), at(cpu, 0.95), at(cpu, 1));
    }
};

// Zoom steps in around the middle of the whole range down to a minute, pans
// across it a quarter wide, then the whole again.
inline QList<QCPRange> zoomAndPanViews(const QCPRange& whole)
{
    QList<QCPRange> views;
    for (double span = whole.size(); span > 60; span *= 0.7)
        views << QCPRange(whole.center() - span / 2, whole.center() + span / 2);
    const double quarter = whole.size() / 4;
    for (double start = whole.lower; start + quarter <= whole.upper; start += whole.size() / 40)
        views << QCPRange(start, start + quarter);
    views << whole;
    return views;
}

} // namespace vantrel::bench
