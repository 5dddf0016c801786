// How long the derived channels of a full store of 65536 records take (vario,
// ground speed, distance, glide ratio, at 1 s and at 20 ms records), and the
// wall time of `vantrel-cli stats` on such a flight, process start included.
// The flights are the simulated logger's with every channel and GPS,
// downloaded by the tool's own download.
// Usage: vantrel-bench-derived [rounds]
#include "SimDownload.h"
#include "analysis/DerivedChannels.h"
#include "data/Calibration.h"
#include "library/FlightLibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sys/resource.h>

using namespace vantrel;

namespace {

constexpr int StoreRecords = 65536;
// User and system time of the ended child processes so far.
double childrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Best, median and worst of the rounds, wall and processor time: the
// machine is shared, and others' load stretches the one but not the other.
void report(const char* what, QList<double> wall, QList<double> cpu = {})
{
    const auto line = [what](const char* kind, QList<double> ms) {
        std::sort(ms.begin(), ms.end());
        std::printf("%-34s %s best %8.2f  median %8.2f  worst %8.2f ms\n", what, kind, ms.first(), ms[ms.size() / 2],
                    ms.last());
    };
    line("wall:", wall);
    if (!cpu.isEmpty())
        line("cpu: ", cpu);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    Calibration calibration;
    calibration[AltitudeChannel] = {"altitude", "m", 0.1, 0};
    saveCalibration(calibration, ownSettingsFilePath());

    std::printf("Derived channels of a full store: %d records, 13 channels and GPS.\n\n", StoreRecords);
    std::unique_ptr<test::SimDownload> kept;
    for (const quint8 rateCode : {quint8(49), quint8(0)}) {
        sim::ConfigBlock config = test::EveryChannelBlock;
        config[2] = rateCode;
        auto download = test::largeDownloadFromSim(config, StoreRecords);
        if (!download) {
            std::fprintf(stderr, "the simulated download did not fill the store\n");
            return 1;
        }
        const FlightSeries series = buildFlightSeries(download->flight, calibration);
        QList<double> wall, cpu;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = threadCpuMs();
            const DerivedSeries derived = deriveChannels(series, DerivedWindows{});
            cpu << threadCpuMs() - cpuStart;
            wall << timer.nsecsElapsed() / 1e6;
            if (derived.vario.size() != std::size_t(StoreRecords))
                return 1;
        }
        report(qPrintable(QString("all derived channels, %1 s records:").arg(series.intervalSeconds())), wall, cpu);
        if (rateCode == 0)
            kept = std::move(download);
    }

    // The command line on the 20 ms flight: open the library, decode the
    // kept bytes, derive, print.
    const QString library = home.filePath("flights.sqlite");
    const std::int64_t id = FlightLibrary(library).store(kept->kept()).id;
    QList<double> wall, cpu;
    for (int round = 0; round < rounds; ++round) {
        QProcess cli;
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = childrenCpuMs();
        cli.start(VANTREL_CLI, {"stats", QString::number(id), "--json", "--library", library});
        if (!cli.waitForFinished(60000) || cli.exitCode() != 0) {
            std::fprintf(stderr, "vantrel-cli stats failed: %s\n", cli.readAllStandardError().constData());
            return 1;
        }
        wall << timer.nsecsElapsed() / 1e6;
        cpu << childrenCpuMs() - cpuStart;
    }
    std::printf("\n");
    report("vantrel-cli stats, full flight:", wall, cpu);
    return 0;
}
