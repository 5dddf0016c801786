// The simulated logger's default flight as a pilot reads it: downloaded
// through the tool's own download and told in phases, its launch, thermals,
// wind, glides and landing stay within what a model-glider pilot flies.
#include "SimDownload.h"
#include "analysis/Phases.h"
#include "analysis/ShownChannel.h"

#include <QTest>

#include <cmath>

using namespace vantrel;

namespace {

// 16-bit ADC, speed and GPS at 1 s, as the simulator's own logger records.
const sim::ConfigBlock DefaultBlock{sim::flagA::Adc16 | sim::flagA::Speed, sim::flagB::Gps, 49, 0, 0, 0, 0, 0, 17, 0, 42};

// The ADC's 8000 at the field and 40 a metre: 0.025 m a step, 200 m below its zero.
Calibration metresAboveTheField()
{
    Calibration calibration;
    calibration[AltitudeChannel] = {"altitude", "m", 0.025, -200};
    return calibration;
}

QString describe(const FlightPhase& phase)
{
    return QString("%1 %2-%3").arg(phase.kind == PhaseKind::Climb ? "climb" : "glide").arg(phase.from).arg(phase.to);
}

// Metres between two fixes, on the sphere.
double metresBetween(double lat1, double lon1, double lat2, double lon2)
{
    const double toRadians = M_PI / 180;
    const double north = (lat2 - lat1) * toRadians * EarthRadiusMetres;
    const double east = (lon2 - lon1) * toRadians * EarthRadiusMetres * std::cos(lat1 * toRadians);
    return std::hypot(east, north);
}

} // namespace

class TestSimThermal : public QObject {
    Q_OBJECT

private slots:
    void thermalFlightAsAPilotFliesIt_data();
    void thermalFlightAsAPilotFliesIt();
};

void TestSimThermal::thermalFlightAsAPilotFliesIt_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 10; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

void TestSimThermal::thermalFlightAsAPilotFliesIt()
{
    QFETCH(quint32, seed);
    sim::DeviceSetup setup;
    setup.config = DefaultBlock;
    setup.memoryUnits = 4;
    setup.flight = sim::generateThermalFlight(seed);
    const auto download = test::downloadFromSim(setup);
    QVERIFY(download->started);
    const FlightChannels channels = flightChannels(download->flight, metresAboveTheField(), DerivedWindows{});
    const FlightSeries& series = channels.series;
    const std::int32_t last = series.recordCount() - 1;
    QCOMPARE(last + 1, setup.flight.samples.size());

    // 10 to 20 minutes at 1 s.
    QCOMPARE(series.intervalSeconds(), 1.0);
    QVERIFY2(last >= 600 && last <= 1200, qPrintable(QString::number(last)));
    // Over the field on the Wasserkuppe, 50.4978° N 9.9372° E, and landed
    // within 100 m of the start, on the ground again.
    QVERIFY(std::abs(series.latitude[0] - 50.4978) < 1e-3 && std::abs(series.longitude[0] - 9.9372) < 1e-3);
    QVERIFY(metresBetween(series.latitude[0], series.longitude[0], series.latitude[last], series.longitude[last]) < 100);
    QVERIFY(std::abs(series.altitudeMetres[last] - series.altitudeMetres[0]) < 2);

    const std::vector<FlightPhase> phases = flightPhases(series, channels.derived.vario, 0, last);
    QStringList told;
    for (const FlightPhase& phase : phases)
        told << describe(phase);
    const QString story = told.join(", ");
    // The launch, then 3 or 4 thermals, each after a glide, and a glide home.
    QVERIFY2(phases.size() == 8 || phases.size() == 10, qPrintable(story));
    for (std::size_t index = 0; index < phases.size(); ++index)
        QVERIFY2(phases[index].kind == (index % 2 == 0 ? PhaseKind::Climb : PhaseKind::Glide), qPrintable(story));

    const FlightPhase& launch = phases.front();
    QCOMPARE(launch.from, 0);
    QVERIFY2(!launch.circling, qPrintable(story));
    QVERIFY2(launch.heightChangeMetres >= 150 && launch.heightChangeMetres <= 250,
             qPrintable(QString::number(launch.heightChangeMetres)));
    // Aloft from the launch's top to the glide home.
    for (std::int32_t r = launch.to; r <= phases[phases.size() - 2].to; ++r)
        QVERIFY2(series.altitudeMetres[r] > 30, qPrintable(QString("%1 m at record %2").arg(series.altitudeMetres[r]).arg(r)));
    for (std::size_t index = 2; index < phases.size(); index += 2) {
        const FlightPhase& thermal = phases[index];
        const QString what = describe(thermal);
        QVERIFY2(thermal.circling && *thermal.turns >= 2, qPrintable(what));
        QVERIFY2(thermal.meanVario >= 1 && thermal.meanVario <= 3, qPrintable(what + QString(": %1 m/s").arg(thermal.meanVario)));
        QVERIFY2(thermal.wind.has_value(), qPrintable(what));
        QVERIFY2(thermal.wind->speedMetresPerSecond >= 3 && thermal.wind->speedMetresPerSecond <= 6,
                 qPrintable(what + QString(": wind %1 m/s").arg(thermal.wind->speedMetresPerSecond)));
        // Every thermal drifts with one wind: the directions agree within 20°.
        const double apart = std::remainder(thermal.wind->fromDegrees - phases[2].wind->fromDegrees, 360.0);
        QVERIFY2(std::abs(apart) < 20, qPrintable(what + QString(": from %1°").arg(thermal.wind->fromDegrees)));
    }
    for (std::size_t index = 1; index < phases.size(); index += 2) {
        const FlightPhase& glide = phases[index];
        const QString what = describe(glide);
        QVERIFY2(glide.glideRatio && *glide.glideRatio >= 15 && *glide.glideRatio <= 25,
                 qPrintable(what + QString(": 1:%1").arg(glide.glideRatio.value_or(0))));
        QVERIFY2(*glide.meanGroundSpeed >= 30 && *glide.meanGroundSpeed <= 50,
                 qPrintable(what + QString(": %1 km/h").arg(*glide.meanGroundSpeed)));
    }
}

QTEST_GUILESS_MAIN(TestSimThermal)
#include "tst_sim_thermal.moc"
