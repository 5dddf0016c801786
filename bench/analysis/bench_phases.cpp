// How long the phases of a full store of 65536 records take: the simulated
// logger's thermal flights flown one after the other (each lands where the
// next launches), 16-bit ADC, speed and GPS at 1 s, downloaded by the tool's
// own download. Timed: the phases from the series and the vario, and the
// vario with them, as the window and vantrel-cli figure them. Budget 50 ms.
// Usage: vantrel-bench-phases [rounds]
#include "SimDownload.h"
#include "analysis/DerivedChannels.h"
#include "analysis/Phases.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace vantrel;

namespace {

constexpr int StoreRecords = 65536;
constexpr double BudgetMs = 50;

void report(const char* what, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s best %7.2f  median %7.2f  worst %7.2f ms  (budget %.0f ms: %s)\n", what, ms.first(),
                ms[ms.size() / 2], ms.last(), BudgetMs, ms[ms.size() / 2] <= BudgetMs ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    sim::DeviceSetup setup;
    setup.config = {sim::flagA::Adc16 | sim::flagA::Speed, sim::flagB::Gps, 49, 0, 0, 0, 0, 0, 17, 0, 42};
    setup.memoryUnits = 64;
    for (quint32 seed = 1; setup.flight.samples.size() < StoreRecords; ++seed) {
        const sim::Flight next = sim::generateThermalFlight(seed);
        if (setup.flight.samples.isEmpty())
            setup.flight = next;
        else
            setup.flight.samples.append(next.samples);
    }
    setup.flight.samples.resize(StoreRecords);
    const auto download = test::downloadFromSim(setup);
    if (!download->started || download->flight.LastRecordIndex != StoreRecords - 1) {
        std::fprintf(stderr, "the simulated download did not fill the store\n");
        return 1;
    }
    Calibration calibration;
    calibration[AltitudeChannel] = {"altitude", "m", 0.025, -200};
    const FlightSeries series = buildFlightSeries(download->flight, calibration);
    const std::span<const double> seconds(series.seconds.constData(), StoreRecords);
    const DerivedWindows windows;

    QList<double> phasesMs, withVarioMs;
    std::size_t found = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const std::vector<double> vario = varioSeries(seconds, altitudeMetres(series), windows.varioSeconds);
        const double varioMs = timer.nsecsElapsed() / 1e6;
        found = flightPhases(series, vario, 0, StoreRecords - 1).size();
        withVarioMs << timer.nsecsElapsed() / 1e6;
        phasesMs << withVarioMs.last() - varioMs;
    }
    std::printf("Phases of a full store: %d records at 1 s, %zu phases.\n\n", StoreRecords, found);
    report("phases:", phasesMs);
    report("vario and phases:", withVarioMs);
    return 0;
}
