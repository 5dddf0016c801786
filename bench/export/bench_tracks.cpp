// How fast a full store of 65536 records becomes an IGC file, a KMZ file
// coloured by altitude and the one-page report. The flight is the simulated
// logger's at 1 s (every channel and GPS, so one B record per record),
// downloaded by the tool's own download.
// Usage: vantrel-bench-tracks [folder] (default: a temporary folder; the
// files of the last round stay in a folder given, for a look)
#include "SimDownload.h"
#include "export/FlightReport.h"
#include "export/IgcFile.h"
#include "export/KmzFile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

using namespace vantrel;

namespace {

constexpr int Rounds = 5;
constexpr int StoreRecords = 65536;

// The best of the rounds, in milliseconds: the wall time, and the processor
// time of this thread, which the other programs on a shared machine do not
// stretch.
struct Timing {
    double wallMs = -1;
    double cpuMs = -1;
};

double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

Timing best(const std::function<void()>& work)
{
    Timing fastest;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuMs();
        work();
        const double cpu = cpuMs() - cpuStart;
        const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (fastest.wallMs < 0 || wall < fastest.wallMs)
            fastest.wallMs = wall;
        if (fastest.cpuMs < 0 || cpu < fastest.cpuMs)
            fastest.cpuMs = cpu;
    }
    return fastest;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    // Logger 17, flight 3: what the IGC file's name and header carry.
    sim::ConfigBlock config = test::EveryChannelBlock;
    config[8] = 17;
    config[10] = 3;
    const auto download = test::largeDownloadFromSim(config, StoreRecords);
    if (!download) {
        std::fprintf(stderr, "the simulated download did not fill the store\n");
        return 1;
    }
    const FlightData& flight = download->flight;
    const ExportRange whole{0, flight.LastRecordIndex};

    // Altitude above the field in metres, as in the analysis window's picture.
    TrackOptions options;
    options.calibration[RecordChannel::Adc16] = {"altitude", "m", 0.025, -200};
    options.calibration[RecordChannel::Speed] = {"airspeed", "km/h", 0.1, 0};
    options.calibration[RecordChannel::Temperature] = {"", "°C", 0.5, -10};
    options.calibration[RecordChannel::Adc0] = {"battery", "V", 0.0125, 0};
    options.clock = FlightClock{0, QDateTime(QDate(2026, 6, 1), QTime(10, 0), Qt::UTC)};
    options.identity = {"flight 1", 17, 3, QDateTime(QDate(2026, 6, 1), QTime(17, 12), Qt::UTC),
                        "thermals over the ridge", {"A. Pilot", "ASK 21", "D-1234"}};
    options.colouring = {colourValuesOf(TrackColour::Altitude, flight, options.calibration, DerivedWindows{}), DefaultColourBands};

    std::printf("%d records at 1 s, every channel and GPS; best of %d rounds\n", StoreRecords, Rounds);
    const auto report = [](const char* what, const Timing& timing, const auto& bytesAfter) {
        const std::size_t bytes = bytesAfter();
        std::printf("%-30s wall %8.2f ms  cpu %8.2f ms  %9zu bytes\n", what, timing.wallMs, timing.cpuMs, bytes);
    };
    const auto fileSize = [](const QString& path) { return static_cast<std::size_t>(QFileInfo(path).size()); };

    const FlightTrack track = trackToWrite(flight, whole, options);
    std::string text;
    report("IGC text", best([&] { text = igcText(track, options.identity); }), [&] { return text.size(); });
    const QString igc = folder + "/bench.igc";
    report("IGC file (synced)", best([&] { writeFlightFile(igc, ExportFormat::Igc, flight, whole, options); }),
           [&] { return fileSize(igc); });

    report("KML text, coloured", best([&] { text = colouredKmlText(track, options); }),
           [&] { return text.size(); });
    std::string archive;
    report("ZIP of it", best([&] { archive = kmzArchive(text); }), [&] { return archive.size(); });
    const QString kmz = folder + "/bench.kmz";
    report("KMZ file (synced)", best([&] { writeFlightFile(kmz, ExportFormat::Kmz, flight, whole, options); }),
           [&] { return fileSize(kmz); });

    FlightReport figures;
    report("report figures", best([&] {
               figures = flightReport(flight, whole, options.calibration, DerivedWindows{}, options.identity, options.clock);
           }),
           [] { return std::size_t{0}; });
    const QString pdf = folder + "/bench.pdf";
    report("report PDF (synced)", best([&] { writeFlightReportPdf(pdf, figures); }), [&] { return fileSize(pdf); });
    report("report, figures and PDF", best([&] {
               writeFlightReportPdf(pdf, flightReport(flight, whole, options.calibration, DerivedWindows{}, options.identity,
                                                      options.clock));
           }),
           [&] { return fileSize(pdf); });
    return 0;
}
