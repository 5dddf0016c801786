// How fast the analysis window opens on a full store of 65536 records with
// every channel and GPS, and how long a redraw takes after a zoom or a pan.
// The flight is the simulated logger's, downloaded by the tool's own
// download. The window runs shown, on the platform Qt is given
// (QT_QPA_PLATFORM; offscreen when there is no display).
// Usage: vantrel-bench-analysis [rounds]
//        vantrel-bench-analysis --show [track]: a window on the simulated
//        logger's thermal flight (seed 1, its default): on the plots with
//        cursors A and B on its first thermal, or on the GPS track with its
//        climbs marked, for a look or a screenshot, until it is closed.
#include "RedrawBench.h"
#include "SimDownload.h"
#include "viewer/AnalysisWindow.h"

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace vantrel;
using vantrel::bench::Figures;
using vantrel::bench::Stopwatch;

namespace {

constexpr int StoreRecords = 65536;

std::unique_ptr<AnalysisWindow> openWindow(const FlightData& flight, CalibrationStore& calibration,
                                           DerivedWindowsStore& derivedWindows)
{
    AnalysisHooks hooks;
    hooks.calibration = &calibration;
    hooks.derivedWindows = &derivedWindows;
    auto window = std::make_unique<AnalysisWindow>(flight, std::nullopt, FlightTimes{}, std::move(hooks));
    window->resize(1200, 900);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    QCoreApplication::processEvents();
    return window;
}

// Altitude above the field in metres, the channels a pilot looks at first,
// and two cursors across the first thermal, or the track.
int show(const FlightData& flight, CalibrationStore& store, DerivedWindowsStore& derivedWindows, bool onTrack)
{
    Calibration calibration;
    calibration[RecordChannel::Adc16] = {"altitude", "m", 0.025, -200};
    calibration[RecordChannel::Speed] = {"airspeed", "km/h", 0.1, 0};
    calibration[RecordChannel::Temperature] = {"", "°C", 0.5, -10};
    calibration[RecordChannel::Adc0] = {"battery", "V", 0.0125, 0};
    store.change(calibration);
    auto window = openWindow(flight, store, derivedWindows);
    if (!window)
        return 1;
    const QStringList shown{"altitude", "airspeed", "vario", "ground speed", "distance"};
    for (int row = 0; row < window->channelList()->count(); ++row) {
        QListWidgetItem* item = window->channelList()->item(row);
        const bool keep = shown.contains(item->text());
        item->setCheckState(keep ? Qt::Checked : Qt::Unchecked);
    }
    const std::vector<FlightPhase>& phases = window->phasesView()->phases();
    const auto thermal = std::find_if(phases.begin(), phases.end(), [](const FlightPhase& phase) {
        return phase.kind == PhaseKind::Climb && phase.circling;
    });
    if (onTrack) {
        window->tabs()->setCurrentWidget(window->track());
    } else if (thermal != phases.end()) {
        window->setCursor(Qt::LeftButton, thermal->from);
        window->setCursor(Qt::RightButton, thermal->to);
    }
    QObject::connect(window.get(), &QObject::destroyed, qApp, &QCoreApplication::quit);
    window.release()->setAttribute(Qt::WA_DeleteOnClose);
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenWithoutDisplay();
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir folder;
    CalibrationStore calibration(folder.filePath("vantrel.conf"));
    DerivedWindowsStore derivedWindows(calibration.path());

    if (argc > 1 && QByteArray(argv[1]) == "--show") {
        sim::DeviceSetup setup = test::simSetup(test::EveryChannelBlock, 0);
        setup.flight = sim::generateThermalFlight(1);
        setup.memoryUnits = 4;
        const auto download = test::downloadFromSim(setup);
        return download->started
                   ? show(download->flight, calibration, derivedWindows, argc > 2 && QByteArray(argv[2]) == "track")
                   : 1;
    }

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const auto download = test::largeDownloadFromSim(test::EveryChannelBlock, StoreRecords);
    if (!download) {
        std::fprintf(stderr, "the simulated download did not fill the store\n");
        return 1;
    }
    std::printf("Analysis window on a full store: %d records, 13 channels and GPS; platform %s.\n\n", StoreRecords,
                qPrintable(QGuiApplication::platformName()));

    // Opening: the series, the plots, the track, shown and painted once.
    Figures opening;
    std::unique_ptr<AnalysisWindow> window;
    for (int r = 0; r < rounds; ++r) {
        window.reset();
        const Stopwatch watch;
        window = openWindow(download->flight, calibration, derivedWindows);
        opening.add(watch);
        if (!window)
            return 1;
    }
    opening.print("open the window:");

    // Redraws: zoom steps in and out around the middle, then pans across.
    ChannelPlots* plots = window->plots();
    const QList<QCPRange> views = bench::zoomAndPanViews(QCPRange(0, download->flight.LastRecordIndex));
    Figures redraws;
    for (int r = 0; r < rounds; ++r) {
        for (const QCPRange& view : views) {
            const Stopwatch watch;
            plots->setTimeRange(view);
            plots->replot(QCustomPlot::rpImmediateRefresh);
            redraws.add(watch);
        }
    }
    std::printf("%lld redraws of 13 plots, %dx%d pixels:\n", static_cast<long long>(redraws.wall.size()),
                plots->width(), plots->height());
    redraws.print("zoom or pan, redraw:");
    return 0;
}
