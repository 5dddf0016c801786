// How fast the analysis window opens on a full store of 65536 records with
// every channel and GPS, and how long a redraw takes after a zoom or a pan.
// The flight is the simulated logger's, downloaded by the tool's own
// download. The window runs shown, on the platform Qt is given
// (QT_QPA_PLATFORM; offscreen when there is no display).
// Usage: vantrel-bench-analysis [rounds]
//        vantrel-bench-analysis --show [records]: a window with two cursors on
//        a simulated flight, for a look or a screenshot, until it is closed.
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
// and two cursors across a climb.
int show(const FlightData& flight, CalibrationStore& store, DerivedWindowsStore& derivedWindows)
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
    const QList<RecordChannel> shown{RecordChannel::Adc16, RecordChannel::Adc0, RecordChannel::Speed,
                                     RecordChannel::Temperature};
    for (int row = 0; row < window->channelList()->count(); ++row) {
        QListWidgetItem* item = window->channelList()->item(row);
        const bool keep = shown.contains(recordChannel(item->data(Qt::UserRole).toInt()));
        item->setCheckState(keep ? Qt::Checked : Qt::Unchecked);
    }
    const std::int32_t last = flight.LastRecordIndex;
    window->setCursor(Qt::LeftButton, last / 20);
    window->setCursor(Qt::RightButton, last / 6);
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
        const auto download = test::largeDownloadFromSim(
            test::EveryChannelBlock, argc > 2 ? std::clamp(std::atoi(argv[2]), 2, StoreRecords) : 3600);
        return download ? show(download->flight, calibration, derivedWindows) : 1;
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
