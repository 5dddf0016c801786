// How fast the compare window opens on as many full flights of 65536 records
// as it shows (every channel and GPS, the altitude in metres), how much
// memory the process holds with it open, and how long a redraw takes after
// a zoom or a pan. The flights are the simulated logger's,
// downloaded by the tool's own download and kept in a library of their own.
// The window runs shown, on the platform Qt is given (QT_QPA_PLATFORM;
// offscreen when there is no display).
// Usage: vantrel-bench-compare [rounds]
#include "RedrawBench.h"
#include "SimDownload.h"
#include "SmallFlight.h"
#include "library/FlightLibrary.h"
#include "viewer/CompareWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>

using namespace vantrel;
using vantrel::bench::Figures;
using vantrel::bench::Stopwatch;

namespace {

constexpr int Flights = CompareWindow::MaxComparedFlights;
constexpr int StoreRecords = 65536;

// Different full flights, a minute apart; their ids, or none when a
// download did not fill the store.
QList<qint64> keepFlights(FlightLibrary& library)
{
    QList<qint64> ids;
    const QDateTime first({2026, 6, 1}, {12, 0}, Qt::UTC);
    for (quint32 seed = 1; seed <= Flights; ++seed) {
        const auto download = test::largeDownloadFromSim(test::EveryChannelBlock, StoreRecords, seed);
        if (!download)
            return {};
        ids << library.store(download->kept(first.addSecs(60 * ids.size()))).id;
    }
    return ids;
}

// Reopened, shown on the altitude and painted once.
std::unique_ptr<CompareWindow> openWindow(const FlightLibrary& library, const QList<qint64>& ids,
                                          CalibrationStore& calibration, const DerivedWindowsStore& derivedWindows)
{
    auto window = std::make_unique<CompareWindow>(library, ids, calibration, derivedWindows);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->channelBox()->setCurrentText(calibration.calibration().titleOf(AltitudeChannel));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    QCoreApplication::processEvents();
    return window;
}

// The process's resident memory in MB (VmRSS, or VmHWM for its peak).
double residentMegabytes(const char* field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field)) + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenWithoutDisplay();
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir folder;
    FlightLibrary library(folder.filePath("flights.sqlite"));
    CalibrationStore calibration(folder.filePath("vantrel.conf"));
    const DerivedWindowsStore derivedWindows(calibration.path());
    Calibration metres;
    metres[AltitudeChannel] = test::altitudeInMetres();
    calibration.change(metres);

    const QList<qint64> ids = keepFlights(library);
    if (ids.size() != Flights) {
        std::fprintf(stderr, "the simulated downloads did not fill the store\n");
        return 1;
    }
    std::printf("Compare window on %d full stores: %d records each, 13 channels and GPS; platform %s.\n\n", Flights,
                StoreRecords, qPrintable(QGuiApplication::platformName()));

    // Opening: reopening every flight from the library, its series and
    // derived channels, the curves, shown and painted once.
    const double before = residentMegabytes("VmRSS");
    Figures opening;
    std::unique_ptr<CompareWindow> window;
    for (int r = 0; r < rounds; ++r) {
        window.reset();
        const Stopwatch watch;
        window = openWindow(library, ids, calibration, derivedWindows);
        opening.add(watch);
        if (!window)
            return 1;
    }
    opening.print("open the window:");
    std::printf("resident memory: %.0f MB before, %.0f MB with the window open\n\n", before,
                residentMegabytes("VmRSS"));

    QCustomPlot* plot = window->plot();
    const QList<QCPRange> views = bench::zoomAndPanViews(plot->xAxis->range());
    Figures redraws;
    for (int r = 0; r < rounds; ++r) {
        for (const QCPRange& view : views) {
            const Stopwatch watch;
            plot->xAxis->setRange(view);
            plot->replot(QCustomPlot::rpImmediateRefresh);
            redraws.add(watch);
        }
    }
    std::printf("%lld redraws of %d curves, %dx%d pixels:\n", static_cast<long long>(redraws.wall.size()),
                plot->graphCount(), plot->width(), plot->height());
    redraws.print("zoom or pan, redraw:");
    return 0;
}
