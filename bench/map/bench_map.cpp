// How fast the map draws: a 1920x1080 view redrawn while panning with its
// tiles in memory, the same with a full store's track of 65536 records over
// it, the first paint of a view whose tiles are in the disk cache, and
// vantrel-cli map from the cache. The tiles come from a tile server on
// 127.0.0.1 that this program starts; the track is the simulated logger's.
// Usage: vantrel-bench-map
#include "SimDownload.h"
#include "TileServer.h"
#include "analysis/FlightTrack.h"
#include "library/FlightLibrary.h"
#include "map/MapPainter.h"
#include "map/TileSource.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace vantrel;

namespace {

constexpr int Rounds = 20;
constexpr int StoreRecords = 65536;
const QSize Screen(1920, 1080);

double elapsedMs(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// This thread's processor time, which the other programs on a shared
// machine do not stretch.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Best and mean of the rounds in processor time, and the mean in wall time,
// in milliseconds; `work` gets the round.
void measure(const char* what, int rounds, const std::function<void(int)>& work)
{
    double best = -1, sum = 0, wallSum = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuMs();
        work(round);
        const double ms = cpuMs() - cpuStart;
        wallSum += elapsedMs(timer);
        best = best < 0 ? ms : std::min(best, ms);
        sum += ms;
    }
    std::printf("%-52s cpu best %7.2f ms, mean %7.2f ms; wall mean %7.2f ms\n", what, best, sum / rounds,
                wallSum / rounds);
}

// A program's run in wall time: best and mean, in milliseconds.
void measureWall(const char* what, int rounds, const std::function<void()>& work)
{
    double best = -1, sum = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double ms = elapsedMs(timer);
        best = best < 0 ? ms : std::min(best, ms);
        sum += ms;
    }
    std::printf("%-52s wall best %7.2f ms, mean %7.2f ms\n", what, best, sum / rounds);
}

// Asks for the view's tiles and runs the event loop until they are in.
void fetchAll(TileSource& tiles, const MapView& view)
{
    for (const TileKey& key : view.tiles())
        tiles.tile(key);
    while (tiles.busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const auto download = test::largeDownloadFromSim(test::EveryChannelBlock, StoreRecords);
    if (!download) {
        std::fprintf(stderr, "the simulated download did not fill the store\n");
        return 1;
    }
    const FlightTrack track =
        buildTrack(download->flight, {0, download->flight.LastRecordIndex}, Calibration{}, std::nullopt);
    const QPolygonF world = worldPoints(track);
    std::printf("%lld fixes of %d records\n", static_cast<long long>(world.size()), StoreRecords);

    QTemporaryDir home;
    const QString cache = home.filePath("cache");
    test::TileServer server("max-age=604800");
    if (!server.listen())
        return 1;
    MapSettings settings;
    settings.tiles = server.tileTemplate();
    const MapView fitted = fittedView(worldBox(world), Screen);

    QImage frame(Screen, QImage::Format_ARGB32_Premultiplied);
    {
        TileSource tiles(settings, nullptr, cache);
        fetchAll(tiles, fitted);
        // Panning by 3 px a frame keeps the view's tiles.
        const auto panned = [&](int round) {
            MapView view = fitted;
            view.centre += QPointF(3.0 * (round % 10), 2.0 * (round % 10)) / worldPixels(view.zoom);
            return view;
        };
        measure("redraw 1920x1080, tiles in memory, panning", Rounds, [&](int round) {
            QPainter painter(&frame);
            drawTiles(painter, panned(round), tiles);
        });
        measure("the same with the 65536-record track", Rounds, [&](int round) {
            QPainter painter(&frame);
            const MapView view = panned(round);
            drawTiles(painter, view, tiles);
            drawTrackLine(painter, view, world, MapTrackColour, 2);
        });
    }
    // A fresh source each round, made before the clock starts, as a
    // window makes its own when it opens.
    std::vector<std::unique_ptr<TileSource>> fresh;
    for (int round = 0; round < 5; ++round)
        fresh.push_back(std::make_unique<TileSource>(settings, nullptr, cache));
    measure("first paint with the track, tiles in the disk cache", 5, [&](int round) {
        QPainter painter(&frame);
        drawTiles(painter, fitted, *fresh[static_cast<std::size_t>(round)]);
        drawTrackLine(painter, fitted, world, MapTrackColour, 2);
    });

    // vantrel-cli map, its tiles fetched once, then from the cache alone.
    const QString library = home.filePath("flights.sqlite");
    FlightLibrary(library).store(download->kept());
    const auto runMap = [&] {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CACHE_HOME", cache);
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        process.setProcessEnvironment(environment);
        process.start(VANTREL_CLI_PATH, {"map", "1", "-o", home.filePath("map.png"), "--tiles", settings.tiles,
                                         "--library", library});
        while (process.state() != QProcess::NotRunning)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (process.exitCode() != 0)
            std::fprintf(stderr, "vantrel-cli map: %s", process.readAllStandardError().constData());
    };
    runMap();
    server.stop();
    measureWall("vantrel-cli map 1200x800 from the cache", 5, runMap);
    return 0;
}
