// The derived channels, statistics, histograms, take-off and alignment on
// small flights whose answers are known by hand.
#include "analysis/Alignment.h"
#include "analysis/CursorTable.h"
#include "analysis/DerivedChannels.h"
#include "analysis/DerivedWindowsSettings.h"
#include "analysis/Phases.h"
#include "analysis/ShownChannel.h"
#include "analysis/Statistics.h"
#include "common/Errors.h"
#include "SmallFlight.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace vantrel;

namespace {

constexpr double None = std::numeric_limits<double>::quiet_NaN();

// Degrees of latitude along a meridian for a distance in metres.
double northDegrees(double metres) { return metres / EarthRadiusMetres * 180 / M_PI; }

// A flight of `records` records at 1 s with the altitude (calibrated in m)
// and, where the function gives a distance north of 47° N 11° E, a fix.
FlightSeries flight(int records, const std::function<double(int)>& altitude,
                    const std::function<double(int)>& northMetres = {})
{
    FlightSeries series;
    series.rateCode = 49; // 1 s
    series.channels.push_back({AltitudeChannel, {}});
    series.hasGps = bool(northMetres);
    for (int r = 0; r < records; ++r) {
        series.seconds << recordSeconds(r, series.rateCode);
        series.channels[0].values << altitude(r);
        if (northMetres) {
            const double north = northMetres(r);
            series.latitude << (std::isnan(north) ? None : 47 + northDegrees(north));
            series.longitude << (std::isnan(north) ? None : 11.0);
        }
    }
    series.altitudeMetres = series.channels[0].values;
    return series;
}

// 2.0 m/s up, with +0.3 m at even records and -0.3 m at odd ones.
FlightSeries noisyClimb() { return flight(60, [](int r) { return 500 + 2.0 * r + (r % 2 == 0 ? 0.3 : -0.3); }); }

// 20 m/s north sinking 1 m/s; without a fix at records lostFrom..lostTo.
FlightSeries glide(int lostFrom = -1, int lostTo = -1)
{
    return flight(100, [](int r) { return 1000.0 - r; },
                  [=](int r) { return r >= lostFrom && r <= lostTo ? None : 20.0 * r; });
}

// 20 m/s north, sinking 2 m/s for a minute (a glide ratio of 10), then
// 0.5 m/s (40): 1000 m at record 0, 880 m at 60, 850.5 m at 119.
FlightSeries twoGlides()
{
    return flight(120, [](int r) { return r < 60 ? 1000.0 - 2 * r : 880 - 0.5 * (r - 60); },
                  [](int r) { return 20.0 * r; });
}

void compareValue(double actual, double expected)
{
    if (std::isnan(expected))
        QVERIFY2(std::isnan(actual), qPrintable(QString("%1 where none was expected").arg(actual)));
    else
        QVERIFY2(std::abs(actual - expected) < 1e-6 * std::max(1.0, std::abs(expected)),
                 qPrintable(QString("%1, expected %2").arg(actual, 0, 'g', 12).arg(expected, 0, 'g', 12)));
}

// A position in metres east and north of 47° N 11° E.
struct Metres {
    double east = 0, north = 0;
};

// 121 records at 1 s: sinking 1 m/s from 500 m to record 30, climbing 2 m/s
// from 30 to 90 (470 m to 590 m), sinking 1 m/s to 120; `position` gives
// each record's fix (none: no GPS).
FlightSeries climbBetweenGlides(const std::function<Metres(int)>& position)
{
    FlightSeries series = flight(121, [](int r) { return r <= 30 ? 500.0 - r : r <= 90 ? 470.0 + 2 * (r - 30) : 590.0 - (r - 90); });
    if (!position)
        return series;
    series.hasGps = true;
    for (int r = 0; r <= 120; ++r) {
        const Metres at = position(r);
        series.latitude << 47 + northDegrees(at.north);
        series.longitude << 11 + northDegrees(at.east) / std::cos(47 * M_PI / 180);
    }
    return series;
}

// 10 m/s north throughout.
Metres straightNorth(int r) { return {0, 10.0 * r}; }

// 10 m/s north to record 30, then circles of 40 m radius, 20 s each,
// clockwise (right) or not, in an airmass moving windEast, windNorth m/s
// until record 90, then 10 m/s north again.
std::function<Metres(int)> circlesInWind(bool right, double windEast, double windNorth)
{
    return [=](int r) {
        const int circling = std::clamp(r - 30, 0, 60);
        const double angle = 2 * M_PI * circling / 20;
        const double radius = 40;
        return Metres{windEast * circling + (right ? 1 : -1) * radius * std::sin(angle),
                      10.0 * (r - circling) - radius + windNorth * circling + radius * std::cos(angle)};
    };
}

// A phase as a pilot reads it: what the test checks of it.
QString phaseSummary(const FlightPhase& phase)
{
    QString text = QString("%1 %2-%3 %4 s %5 m %6 m/s")
                       .arg(phase.kind == PhaseKind::Climb ? "climb" : "glide")
                       .arg(phase.from)
                       .arg(phase.to)
                       .arg(phase.durationSeconds)
                       .arg(phase.heightChangeMetres, 0, 'f', 1)
                       .arg(phase.meanVario, 0, 'f', 3);
    if (phase.circling)
        text += QString(" %1 %2 turns").arg(phase.turnDirection == TurnDirection::Left ? "left" : "right").arg(*phase.turns);
    else if (phase.distanceMetres)
        text += QString(" straight %1 m %2 km/h").arg(*phase.distanceMetres, 0, 'f', 1).arg(*phase.meanGroundSpeed, 0, 'f', 1);
    if (phase.glideRatio)
        text += QString(" 1:%1").arg(*phase.glideRatio, 0, 'f', 1);
    return text;
}

std::span<const double> span(const QVector<double>& values) { return {values.constData(), std::size_t(values.size())}; }

} // namespace

class TestAnalysis : public QObject {
    Q_OBJECT

private slots:
    void vario_data();
    void vario();
    void derivedChannels_data();
    void derivedChannels();
    void derivedChannelsStayExactOverAFullStore();
    void statistics_data();
    void statistics();
    void rangeDistance();
    void rangeGlideRatio_data();
    void rangeGlideRatio();
    void altitudeUnits_data();
    void altitudeUnits();
    void histogram_data();
    void histogram();
    void histogramRefusesBadWidths_data();
    void histogramRefusesBadWidths();
    void defaultBinWidth_data();
    void defaultBinWidth();
    void decimalsOfAStep_data();
    void decimalsOfAStep();
    void cursorRow_data();
    void cursorRow();
    void glideRatioFromAToB();
    void derivedWindowsSettings();
    void takeoff_data();
    void takeoff();
    void pilotsTakeoff_data();
    void pilotsTakeoff();
    void alignment_data();
    void alignment();
    void alignedFlightsAgree();
    void compareGrid();
    void phases_data();
    void phases();
    void phasesNeedAnAltitudeInMetres();
};

void TestAnalysis::vario_data()
{
    QTest::addColumn<double>("window");
    QTest::addColumn<int>("record");
    QTest::addColumn<double>("expected");
    // Over 5 records the noise cancels; over 4 (cut at an end) it adds
    // -0.6 / 5 = -0.12 m/s.
    QTest::newRow("middle") << 4.0 << 30 << 2.0;
    QTest::newRow("first record: 3 records") << 4.0 << 0 << 2.0;
    QTest::newRow("second record: 4 records") << 4.0 << 1 << 1.88;
    QTest::newRow("last record: 3 records") << 4.0 << 59 << 2.0;
    QTest::newRow("last but one: 4 records") << 4.0 << 58 << 1.88;
    QTest::newRow("window of 2 s, middle") << 2.0 << 30 << 2.0;
    QTest::newRow("window of 2 s at an end: 2 records") << 2.0 << 0 << None;
    QTest::newRow("window of 1 s: 1 record") << 1.0 << 30 << None;
}

void TestAnalysis::vario()
{
    QFETCH(double, window);
    QFETCH(int, record);
    QFETCH(double, expected);
    const FlightSeries climb = noisyClimb();
    const DerivedSeries derived = deriveChannels(climb, {window, 30});
    compareValue(derived.vario[record], expected);
}

void TestAnalysis::derivedChannels_data()
{
    QTest::addColumn<FlightSeries>("series");
    QTest::addColumn<bool>("altitudeInMetres");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("record");
    QTest::addColumn<double>("expected");
    const auto row = [](const char* name, const FlightSeries& series, bool metres, DerivedChannel channel, int record,
                        double expected) {
        QTest::newRow(name) << series << metres << int(channel) << record << expected;
    };
    using enum DerivedChannel;
    row("glide: vario", glide(), true, Vario, 50, -1);
    row("glide: ground speed", glide(), true, GroundSpeed, 50, 72);
    row("glide: ground speed at the first record", glide(), true, GroundSpeed, 0, 72);
    row("glide: distance", glide(), true, Distance, 50, 1000);
    row("glide: distance at the first fix", glide(), true, Distance, 0, 0);
    row("glide: glide ratio", glide(), true, GlideRatio, 50, 20);
    row("glide: glide ratio while younger than 30 s", glide(), true, GlideRatio, 10, 20);
    row("glide: no glide ratio without height lost", glide(), true, GlideRatio, 0, None);

    row("no fix: vario", glide(0, 99), true, Vario, 50, -1);
    row("no fix: ground speed", glide(0, 99), true, GroundSpeed, 50, None);
    row("no fix: distance", glide(0, 99), true, Distance, 50, None);
    row("no fix: glide ratio", glide(0, 99), true, GlideRatio, 50, None);
    FlightSeries noGps = glide();
    noGps.hasGps = false;
    noGps.latitude.clear();
    noGps.longitude.clear();
    row("no GPS: ground speed", noGps, true, GroundSpeed, 50, None);
    row("no GPS: distance", noGps, true, Distance, 50, None);

    row("no altitude in m: vario", glide(), false, Vario, 50, None);
    row("no altitude in m: glide ratio", glide(), false, GlideRatio, 50, None);
    row("no altitude in m: ground speed", glide(), false, GroundSpeed, 50, 72);
    row("no altitude in m: distance", glide(), false, Distance, 50, 1000);

    // No fix at records 40 to 49.
    row("fix lost: distance before", glide(40, 49), true, Distance, 39, 780);
    row("fix lost: no distance while lost", glide(40, 49), true, Distance, 45, None);
    row("fix lost: the leg across the gap counts", glide(40, 49), true, Distance, 50, 1000);
    row("fix lost: no ground speed while lost", glide(40, 49), true, GroundSpeed, 45, None);
    row("fix lost: ground speed from the fixes in the window", glide(40, 49), true, GroundSpeed, 50, 72);
    row("fix lost: glide ratio from a fix 30 s before", glide(40, 49), true, GlideRatio, 50, 20);
    row("fix lost: no glide ratio from a record without a fix", glide(40, 49), true, GlideRatio, 75, None);
    row("fix lost: vario goes on", glide(40, 49), true, Vario, 45, -1);

    // Climbing: no height lost, no glide ratio; level flight past 200 neither.
    row("climb: no glide ratio", flight(60, [](int r) { return 500.0 + r; }, [](int r) { return 20.0 * r; }), true,
        GlideRatio, 50, None);
    row("glide ratio 200 is shown", flight(60, [](int r) { return 500.0 - 0.1 * r; }, [](int r) { return 20.0 * r; }),
        true, GlideRatio, 50, 200);
    row("glide ratio above 200 is not",
        flight(60, [](int r) { return 500.0 - 0.09 * r; }, [](int r) { return 20.0 * r; }), true, GlideRatio, 50, None);
}

void TestAnalysis::derivedChannels()
{
    QFETCH(FlightSeries, series);
    QFETCH(bool, altitudeInMetres);
    QFETCH(int, channel);
    QFETCH(int, record);
    QFETCH(double, expected);
    if (!altitudeInMetres)
        series.altitudeMetres.clear();
    const DerivedSeries derived = deriveChannels(series, DerivedWindows{});
    for (DerivedChannel each : DerivedChannels)
        QCOMPARE(derived[each].size(), std::size_t(series.recordCount()));
    compareValue(derived[DerivedChannel(channel)][record], expected);
}

void TestAnalysis::derivedChannelsStayExactOverAFullStore()
{
    // A long flight at 20 ms: the sums over a window of 201 records stay
    // exact to the end however far they have slid.
    FlightSeries series = flight(65536, [](int r) { return 3000 + 2.0 * r * 0.02 + (r % 2 ? 0.3 : -0.3); },
                                 [](int r) { return 20.0 * r * 0.02; });
    series.rateCode = 0;
    for (int r = 0; r < series.recordCount(); ++r)
        series.seconds[r] = recordSeconds(r, series.rateCode);
    const DerivedSeries derived = deriveChannels(series, DerivedWindows{});
    for (int r : {100, 30000, 65434}) {
        QVERIFY2(std::abs(derived.vario[r] - 2.0) < 1e-6, qPrintable(QString::number(derived.vario[r], 'g', 15)));
        QVERIFY2(std::abs(derived.groundSpeed[r] - 72) < 1e-6, qPrintable(QString::number(derived.groundSpeed[r])));
    }
    compareValue(derived.distance[65535], 20 * 65535 * 0.02);
}

void TestAnalysis::statistics_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QList<double>>("expected"); // count, minimum, its record, maximum, its record, mean
    QTest::newRow("whole") << 0 << 7 << QList<double>{5, 1, 2, 5, 5, 2.8};
    QTest::newRow("the first of equal minimums") << 1 << 4 << QList<double>{4, 1, 2, 4, 3, 2.25};
    QTest::newRow("one record") << 5 << 5 << QList<double>{1, 5, 5, 5, 5, 5};
    QTest::newRow("no value") << 6 << 7 << QList<double>{0};
}

void TestAnalysis::statistics()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QList<double>, expected);
    const std::vector<double> values{None, 3, 1, 4, 1, 5, None, None};
    const ChannelStatistics statistics = channelStatistics(values, first, last);
    QCOMPARE(statistics.count, int(expected[0]));
    if (statistics.count == 0) {
        QVERIFY(!statistics.minimum && !statistics.maximum && !statistics.mean && !statistics.minimumRecord
                && !statistics.maximumRecord);
        return;
    }
    QCOMPARE(*statistics.minimum, expected[1]);
    QCOMPARE(*statistics.minimumRecord, int(expected[2]));
    QCOMPARE(*statistics.maximum, expected[3]);
    QCOMPARE(*statistics.maximumRecord, int(expected[4]));
    QCOMPARE(*statistics.mean, expected[5]);
}

void TestAnalysis::rangeDistance()
{
    // The legs between fixes within the range, across the gap 40..49 too.
    const FlightSeries series = glide(40, 49);
    const auto distance = [&series](int first, int last) {
        return rangeDistanceMetres(span(series.latitude), span(series.longitude), first, last);
    };
    compareValue(distance(30, 60).value_or(None), 600);
    compareValue(distance(45, 51).value_or(None), 20);
    compareValue(distance(50, 50).value_or(None), 0);
    QVERIFY(!distance(42, 48)); // no fix
}

// Distance along the fixes over the height lost from the first record to
// the last.
void TestAnalysis::rangeGlideRatio_data()
{
    QTest::addColumn<FlightSeries>("series");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<double>("expected");
    QTest::newRow("two glides: 2380 m over 149.5 m") << twoGlides() << 0 << 119 << 2380 / 149.5;
    QTest::newRow("the first glide: 1180 m over 118 m") << twoGlides() << 0 << 59 << 10.0;
    QTest::newRow("across a gap in the fixes: 600 m over 30 m") << glide(40, 49) << 30 << 60 << 20.0;
    QTest::newRow("no fix in the range") << glide(40, 49) << 42 << 48 << None;
    QTest::newRow("climbing") << flight(60, [](int r) { return 500.0 + r; }, [](int r) { return 20.0 * r; }) << 0
                              << 59 << None;
    QTest::newRow("level") << flight(60, [](int) { return 500.0; }, [](int r) { return 20.0 * r; }) << 0 << 59
                           << None;
    // 59 legs of 20 m: 1180 m over 59 / 8 = 7.375 m is 160; over 59 / 20 =
    // 2.95 m it is 400, above the 200 that counts as level.
    QTest::newRow("a flat glide: 160") << flight(60, [](int r) { return 500.0 - r / 8.0; }, [](int r) { return 20.0 * r; })
                                       << 0 << 59 << 160.0;
    QTest::newRow("nearly level: 400") << flight(60, [](int r) { return 500.0 - r / 20.0; }, [](int r) { return 20.0 * r; })
                                       << 0 << 59 << None;
    FlightSeries noAltitude = twoGlides();
    noAltitude.altitudeMetres.clear();
    QTest::newRow("no altitude in metres") << noAltitude << 0 << 119 << None;
}

void TestAnalysis::rangeGlideRatio()
{
    QFETCH(FlightSeries, series);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(double, expected);
    compareValue(vantrel::rangeGlideRatio(span(series.altitudeMetres), span(series.latitude), span(series.longitude),
                                          first, last)
                     .value_or(None),
                 expected);
}

// The altitude becomes metres from m or ft, and only from them, for the
// vario and the glide ratio: a flight climbing 2 units/s, then sinking
// 1 unit/s at 0.02 minute of latitude a second.
void TestAnalysis::altitudeUnits_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("climb");      // at record 30
    QTest::addColumn<double>("glideRatio"); // at record 100
    // 30 s x 0.02 minute = 0.6 minute of latitude, over 30 units lost.
    const double glideMetres = 0.6 * EarthRadiusMetres * M_PI / 180 / 60;
    QTest::newRow("m") << "m" << 2.0 << glideMetres / 30;
    // 2 ft/s x 0.3048 = 0.6096 m/s; 30 ft x 0.3048 = 9.144 m.
    QTest::newRow("ft") << "ft" << 0.6096 << glideMetres / 9.144;
    QTest::newRow("ft with blanks") << " ft " << 0.6096 << glideMetres / 9.144;
    QTest::newRow("hPa") << "hPa" << None << None;
    QTest::newRow("no unit") << "" << None << None;
}

void TestAnalysis::altitudeUnits()
{
    QFETCH(QString, unit);
    QFETCH(double, climb);
    QFETCH(double, glideRatio);
    Calibration calibration;
    calibration[AltitudeChannel] = {"altitude", unit, 0.1, -100};
    const FlightChannels channels = flightChannels(*test::climbThenGlide(), calibration, {});
    compareValue(channels.derived.vario[30], climb);
    compareValue(channels.derived.glideRatio[100], glideRatio);
    const QString missing = channels.missingReason(DerivedChannel::Vario);
    QCOMPARE(missing.isEmpty(), !std::isnan(climb));
    if (!missing.isEmpty())
        QCOMPARE(missing, QString("vario needs altitude calibrated in the unit m or ft"));
}

void TestAnalysis::histogram_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<QList<double>>("lowers");
    QTest::addColumn<QList<qint64>>("counts");
    // 3 x 0.1 is 0.30000000000000004 and 0.3 / 0.1 is 2.9999999999999996:
    // both count in the bin from 0.3.
    QTest::newRow("0.1") << 0.1 << QList<double>{-0.1, 0, 0.1, 0.2, 0.3, 0.4, 0.5}
                         << QList<qint64>{1, 0, 1, 0, 3, 0, 1};
    QTest::newRow("0.25") << 0.25 << QList<double>{-0.25, 0, 0.25, 0.5} << QList<qint64>{1, 1, 3, 1};
    QTest::newRow("wider than the values") << 10.0 << QList<double>{-10, 0} << QList<qint64>{1, 5};
}

void TestAnalysis::histogram()
{
    QFETCH(double, width);
    QFETCH(QList<double>, lowers);
    QFETCH(QList<qint64>, counts);
    const std::vector<double> values{0.3, 3 * 0.1, 0.1, None, 0.55, -0.05, 0.35};
    const std::vector<HistogramBin> bins = vantrel::histogram(values, 0, 6, width);
    QCOMPARE(qsizetype(bins.size()), lowers.size());
    for (qsizetype bin = 0; bin < lowers.size(); ++bin) {
        compareValue(bins[bin].lower, lowers[bin]);
        QCOMPARE(bins[bin].count, counts[bin]);
    }
    QVERIFY(vantrel::histogram(values, 3, 3, width).empty());
}

void TestAnalysis::histogramRefusesBadWidths_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("message");
    const QList<double> zeroToOne{0, 1};
    QTest::newRow("zero") << zeroToOne << 0.0 << "a histogram's bin width must be above 0, not 0";
    QTest::newRow("negative") << zeroToOne << -1.0 << "a histogram's bin width must be above 0, not -1";
    QTest::newRow("too many bins") << zeroToOne << 1e-6
                                   << "bins of 1e-06 would make 1000001 bins from 0 to 1 (at most 100000)";
    // 1 / 1e-320 is infinite: so are both ends of the bins of 1 and 2.
    QTest::newRow("too small for the values") << QList<double>{1, 2} << 1e-320
                                              << "bins of 1e-320 would make countless bins from 1 to 2 (at most 100000)";
}

void TestAnalysis::histogramRefusesBadWidths()
{
    QFETCH(QList<double>, values);
    QFETCH(double, width);
    QFETCH(QString, message);
    try {
        vantrel::histogram(std::vector<double>(values.begin(), values.end()), 0, 1, width);
        QFAIL("no error");
    } catch (const VantrelError& error) {
        QCOMPARE(QString(error.what()), message);
    }
}

void TestAnalysis::defaultBinWidth_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("width");
    QTest::newRow("metres in steps of 0.1: 40 m / 30 rounded up") << QList<double>{480.1, 520.1} << 0.1 << 2.0;
    QTest::newRow("whole steps of 0.007, 30 of them would be 0.0009") << QList<double>{7, 7.027} << 0.007 << 0.007;
    QTest::newRow("20 steps of 0.3: one a bin") << QList<double>{0.3, 6.3} << 0.3 << 0.3;
    QTest::newRow("steps of 0.3, 2 per bin") << QList<double>{0, 15} << 0.3 << 0.6;
    QTest::newRow("one value") << QList<double>{12, 12} << 1.0 << 1.0;
    QTest::newRow("no value") << QList<double>{None, None} << 0.01 << 0.01;
    QTest::newRow("vario in steps of 0.01 m/s") << QList<double>{-4.2, None, 5.1} << 0.01 << 0.5;
}

void TestAnalysis::defaultBinWidth()
{
    QFETCH(QList<double>, values);
    QFETCH(double, step);
    QFETCH(double, width);
    const double chosen = vantrel::defaultBinWidth(span(values), 0, int(values.size()) - 1, step);
    QCOMPARE(chosen, width);
    QVERIFY(vantrel::histogram(span(values), 0, int(values.size()) - 1, chosen).size() <= DefaultHistogramBins + 1);
}

namespace {

// Records 1 s apart: the altitude in steps of 0.1 m, RC 1 in steps of 0.007
// with no unit, the speed in whole km/h, and a vario with gaps.
FlightChannels cursorFixture()
{
    FlightChannels channels;
    channels.series.rateCode = 49;
    channels.calibration[AltitudeChannel] = {"altitude", "m", 0.1, 0};
    channels.calibration[RecordChannel::Rc1] = {"", "", 0.007, 0};
    channels.calibration[RecordChannel::Speed] = {"", " km/h ", 1, 0};
    const std::pair<RecordChannel, QList<int>> raw[] = {{AltitudeChannel, {4852, 4855, 4861, 4850, 4870}},
                                                        {RecordChannel::Speed, {10, 12, 15, 15, 20}},
                                                        {RecordChannel::Rc1, {1000, 1001, 1003, 1002, 1010}}};
    for (const auto& [channel, values] : raw) {
        ChannelSeries series{channel, {}};
        for (const int value : values)
            series.values << channels.calibration[channel].apply(value);
        channels.series.channels.push_back(series);
    }
    for (int r = 0; r < 5; ++r)
        channels.series.seconds << recordSeconds(r, channels.series.rateCode);
    channels.derived.vario = {None, 1.234, 1.5, -0.004, 2};
    channels.derived.glideRatio = std::vector<double>(5, None);
    return channels;
}

} // namespace

void TestAnalysis::decimalsOfAStep_data()
{
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    QTest::newRow("0.1") << 0.1 << 1;
    QTest::newRow("0.007") << 0.007 << 3;
    QTest::newRow("2") << 2.0 << 0;
    QTest::newRow("0.025: every step shows (0.075)") << 0.025 << 3;
    QTest::newRow("0.25") << 0.25 << 2;
    QTest::newRow("1/16: to its first digit (0.06)") << 1.0 / 16 << 2;
    QTest::newRow("1/3: to its first digit") << 1.0 / 3 << 1;
    QTest::newRow("5/65536: to its first digit (0.00008)") << 5.0 / 65536 << 5;
    QTest::newRow("0: none") << 0.0 << 0;
}

// One rule for the window, the report and the command line.
void TestAnalysis::decimalsOfAStep()
{
    QFETCH(double, step);
    QFETCH(int, decimals);
    QCOMPARE(decimalsOfStep(step), decimals);
    Calibration calibration;
    calibration[AltitudeChannel].gain = -step; // a step is a step either way
    QCOMPARE(channelDecimals(calibration, AltitudeChannel), decimals);
}

void TestAnalysis::cursorRow_data()
{
    QTest::addColumn<int>("channel"); // of the fixture's listed channels
    QTest::addColumn<int>("a");       // -1: not set
    QTest::addColumn<int>("b");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("steps of 0.1 m")
        << 0 << 0 << 4
        << QStringList{"altitude [m]", "485.2 m", "487.0 m", "1.8 m", "0.450 m/s", "485.0 m", "487.0 m", "485.8 m"};
    QTest::newRow("whole km/h, both cursors on one record")
        << 1 << 2 << 2 << QStringList{"Speed [km/h]", "15 km/h", "15 km/h", "0 km/h", "–", "15 km/h", "15 km/h", "15 km/h"};
    QTest::newRow("steps of 0.007 without a unit, B before A")
        << 2 << 3 << 1 << QStringList{"RC 1", "7.014", "7.007", "-0.007", "0.0035 per s", "7.007", "7.021", "7.014"};
    QTest::newRow("vario: the records without a value left out, no minus zero")
        << 3 << 0 << 3 << QStringList{"vario [m/s]", "–", "0.00 m/s", "–", "–", "0.00 m/s", "1.50 m/s", "0.91 m/s"};
    QTest::newRow("cursor A alone") << 0 << 1 << -1 << QStringList{"altitude [m]", "485.5 m", "", "", "", "", "", ""};
    QTest::newRow("a glide ratio without values")
        << 6 << 1 << -1 << QStringList{"glide ratio", "–", "", "", "", "", "", ""};
}

void TestAnalysis::cursorRow()
{
    QFETCH(int, channel);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(QStringList, cells);
    const FlightChannels channels = cursorFixture();
    const auto cursor = [](int record) { return record < 0 ? std::nullopt : std::optional<std::int32_t>(record); };
    const CursorRow row = vantrel::cursorRow(channels, channels.listed().at(channel), cursor(a), cursor(b));
    QCOMPARE(QStringList(row.begin(), row.end()), cells);
}

// The glide ratio's mean A…B is the glide ratio from A to B, not the mean
// of the rolling ratios (10 over the first glide, 40 over the second);
// minimum and maximum stay the rolling ones.
void TestAnalysis::glideRatioFromAToB()
{
    FlightChannels channels;
    channels.series = twoGlides();
    channels.calibration[AltitudeChannel] = {"altitude", "m", 1, 0};
    channels.derived = deriveChannels(channels.series, channels.windows);
    // 2380 m over 149.5 m: 15.92.
    const CursorRow row = vantrel::cursorRow(channels, DerivedChannel::GlideRatio, 119, 0);
    QCOMPARE(row[MinimumColumn], QString("10.0"));
    QCOMPARE(row[MaximumColumn], QString("40.0"));
    QCOMPARE(row[MeanColumn], QString("15.9"));
    QVERIFY(channels.description(DerivedChannel::GlideRatio).startsWith("glide ratio over the last 30 s"));
}

// Read back as written, only what changed written, and a damaged entry
// keeps its default.
void TestAnalysis::derivedWindowsSettings()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("vantrel.conf");
    QVERIFY(loadDerivedWindows(path) == DerivedWindows{});
    saveDerivedWindowChanges({}, {2.5, 30}, path);
    {
        QSettings otherProgram(path, QSettings::IniFormat);
        QCOMPARE(otherProgram.allKeys(), QStringList{"analysis/vario_window_seconds"});
        otherProgram.setValue("analysis/glide_window_seconds", "45");
        otherProgram.setValue("pilot/name", "Jürgen Müller");
    }
    saveDerivedWindowChanges({2.5, 30}, {8, 30}, path);
    QCOMPARE(loadDerivedWindows(path).varioSeconds, 8.0);
    QCOMPARE(loadDerivedWindows(path).glideSeconds, 45.0);
    QCOMPARE(QSettings(path, QSettings::IniFormat).value("pilot/name").toString(), QString("Jürgen Müller"));

    for (const QString damaged : {"fast", "0", "-4", "1e9", "nan"}) {
        QSettings(path, QSettings::IniFormat).setValue("analysis/vario_window_seconds", damaged);
        QVERIFY2(loadDerivedWindows(path).varioSeconds == DerivedWindows{}.varioSeconds, qPrintable(damaged));
    }
}

void TestAnalysis::takeoff_data()
{
    QTest::addColumn<FlightSeries>("series");
    QTest::addColumn<bool>("altitudeInMetres");
    QTest::addColumn<int>("expected");
    // On the ground at 500 m +-0.5 until 20 s, then 2 m/s up: 504 m at 22 s.
    const auto climbAfter = [](int ground) {
        return [ground](int r) { return r < ground ? 500 + (r % 2 ? 0.5 : -0.5) : 500 + 2.0 * (r - ground); };
    };
    QTest::newRow("climb") << flight(80, climbAfter(20)) << true << 22;
    QTest::newRow("7 s more on the ground") << flight(87, climbAfter(27)) << true << 29;
    // A hop of 4 m for 5 s on the ground is no take-off.
    QTest::newRow("hop first") << flight(80, [&](int r) { return r >= 5 && r < 10 ? 504.0 : climbAfter(20)(r); })
                               << true << 22;
    // Exactly 3 m above counts; it must last 10 s.
    QTest::newRow("3 m for 10 s") << flight(30, [](int r) { return r >= 10 && r <= 20 ? 503.0 : 500.0; }) << true
                                  << 10;
    QTest::newRow("3 m for 9 s") << flight(30, [](int r) { return r >= 10 && r <= 19 ? 503.0 : 500.0; }) << true
                                 << 0;
    // No altitude in m: from 15 s on 20 m/s north; the 4 s window of
    // record 14 sees the first 20 m: 18 km/h.
    const auto moving = [](int r) { return 20.0 * std::max(0, r - 15); };
    QTest::newRow("ground speed") << flight(40, climbAfter(20), moving) << false << 14;
    QTest::newRow("neither") << flight(40, climbAfter(20)) << false << 0;
}

void TestAnalysis::takeoff()
{
    QFETCH(FlightSeries, series);
    QFETCH(bool, altitudeInMetres);
    QFETCH(int, expected);
    if (!altitudeInMetres)
        series.altitudeMetres.clear();
    const DerivedSeries derived = deriveChannels(series, DerivedWindows{});
    QCOMPARE(detectTakeoff(span(series.seconds), altitudeMetres(series), derived.groundSpeed), expected);
}

void TestAnalysis::pilotsTakeoff_data()
{
    QTest::addColumn<int>("pilots"); // -2: none set
    QTest::addColumn<int>("expected");
    // The climb of takeoff(): detected at record 22 of 80.
    QTest::newRow("none set") << -2 << 22;
    QTest::newRow("set") << 35 << 35;
    QTest::newRow("record 0") << 0 << 0;
    QTest::newRow("past the flight") << 80 << 22;
    QTest::newRow("before it") << -1 << 22;
}

void TestAnalysis::pilotsTakeoff()
{
    QFETCH(int, pilots);
    QFETCH(int, expected);
    const FlightSeries series =
        flight(80, [](int r) { return r < 20 ? 500 + (r % 2 ? 0.5 : -0.5) : 500 + 2.0 * (r - 20); });
    const DerivedSeries derived = deriveChannels(series, DerivedWindows{});
    const std::optional<std::int32_t> set = pilots == -2 ? std::nullopt : std::optional<std::int32_t>(pilots);
    QCOMPARE(takeoffRecord(series, derived, set), expected);
    // Aligned by take-off, the same record.
    QCOMPARE(flightTiming(series, derived, std::nullopt, set).takeoffRecord, expected);
}

void TestAnalysis::alignment_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QList<double>>("manual");
    QTest::addColumn<QList<double>>("expected");
    // Take-off at records 22 (1 s), 29 (1 s) and 100 (0.5 s); clock times of
    // record 0 at 12:00:00, 12:00:07.5 and 11:59:58.
    QTest::newRow("start") << int(Alignment::Start) << QList<double>{0, 0, 0} << QList<double>{0, 0, 0};
    QTest::newRow("take-off") << int(Alignment::Takeoff) << QList<double>{0, 0, 0} << QList<double>{0, -7, -28};
    QTest::newRow("clock") << int(Alignment::Clock) << QList<double>{0, 0, 0} << QList<double>{0, 7.5, -2};
    QTest::newRow("manual on top") << int(Alignment::Takeoff) << QList<double>{0, 1.5, -2}
                                   << QList<double>{0, -5.5, -30};
}

void TestAnalysis::alignment()
{
    QFETCH(int, alignment);
    QFETCH(QList<double>, manual);
    QFETCH(QList<double>, expected);
    const QDateTime noon({2026, 6, 1}, {12, 0}, Qt::UTC);
    std::vector<FlightTiming> flights{{1, 22, noon, manual[0]},
                                      {1, 29, noon.addMSecs(7500), manual[1]},
                                      {0.5, 100, noon.addSecs(-2), manual[2]}};
    const std::vector<double> offsets = alignmentOffsets(flights, Alignment(alignment));
    QCOMPARE(QList<double>(offsets.begin(), offsets.end()), expected);

    flights[1].startUtc.reset();
    if (Alignment(alignment) == Alignment::Clock)
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, alignmentOffsets(flights, Alignment::Clock));
}

void TestAnalysis::alignedFlightsAgree()
{
    // The same flight with 7 s more on the ground: aligned by take-off the
    // offsets lie 7 s apart and the two altitude curves are one.
    const auto climbAfter = [](int ground) {
        return [ground](int r) { return r < ground ? 500.0 : std::min(700.0, 500 + 2.0 * (r - ground)); };
    };
    const FlightSeries early = flight(200, climbAfter(20));
    const FlightSeries late = flight(207, climbAfter(27));
    std::vector<FlightTiming> timings;
    for (const FlightSeries* series : {&late, &early})
        timings.push_back({series->intervalSeconds(),
                           detectTakeoff(span(series->seconds), altitudeMetres(*series), {}), {}, 0});
    const std::vector<double> offsets = alignmentOffsets(timings, Alignment::Takeoff);
    QCOMPARE(offsets, (std::vector<double>{0, 7}));

    const std::vector<AlignedSeries> aligned{{span(late.channels[0].values), 1, offsets[0]},
                                             {span(early.channels[0].values), 1, offsets[1]}};
    const CompareGrid grid = vantrel::compareGrid(aligned);
    QCOMPARE(grid.startSeconds, 0.0);
    QCOMPARE(grid.rows, 207);
    int both = 0;
    for (std::int64_t row = 0; row < grid.rows; ++row) {
        const double a = aligned[0].valueAt(grid.timeOf(row));
        const double b = aligned[1].valueAt(grid.timeOf(row));
        if (std::isnan(b))
            continue;
        QCOMPARE(a, b);
        ++both;
    }
    QCOMPARE(both, 200);
}

void TestAnalysis::compareGrid()
{
    // 1 s from -2 s to 8 s, 0.5 s from 0 to 3 s: steps of 0.5 s.
    const std::vector<double> tenth{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<double> seven{10, 11, 12, 13, 14, 15, 16};
    const std::vector<AlignedSeries> series{{tenth, 1, -2}, {seven, 0.5, 0}};
    const CompareGrid grid = vantrel::compareGrid(series);
    QCOMPARE(grid.startSeconds, -2.0);
    QCOMPARE(grid.stepSeconds, 0.5);
    QCOMPARE(grid.rows, 21);
    QCOMPARE(grid.timeOf(20), 8.0);
    // The nearest record within half an interval, else none.
    compareValue(series[0].valueAt(-2.4), 0);
    compareValue(series[0].valueAt(-2.6), None);
    compareValue(series[0].valueAt(0.4), 2);
    compareValue(series[0].valueAt(0.6), 3);
    compareValue(series[0].valueAt(8.4), 10);
    compareValue(series[0].valueAt(8.6), None);
    compareValue(series[1].valueAt(-0.5), None);
    compareValue(series[1].valueAt(1.2), 12);
    compareValue(series[1].valueAt(3.2), 16);
}

void TestAnalysis::phases_data()
{
    QTest::addColumn<FlightSeries>("series");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QStringList>("phases");
    QTest::addColumn<double>("windSpeed"); // of the climb; NaN: none
    QTest::addColumn<double>("windFrom");
    // The vario over 4 s turns positive at the corner record 30 (the records
    // 28..32 at +2, +1, 0, +2, +4 m: slope 0.5) and stays so to 90 (88..92 at
    // -4, -2, 0, -1, -2 m: slope 0.5; at 91 it is -0.4).
    // Glides: 30 s at 10 m/s north, 300 m at 36 km/h, losing 30 m: 1:10.
    const QString firstGlide = "glide 0-30 30 s -30.0 m -1.000 m/s straight 300.0 m 36.0 km/h 1:10.0";
    const QString lastGlide = "glide 90-120 30 s -30.0 m -1.000 m/s straight 300.0 m 36.0 km/h 1:10.0";
    // 60 s of circles of 20 s: 3 turns.
    QTest::newRow("left circles, wind from the west")
        << climbBetweenGlides(circlesInWind(false, 4, 0)) << 0 << 120
        << QStringList{firstGlide, "climb 30-90 60 s 120.0 m 2.000 m/s left 3 turns", lastGlide} << 4.0 << 270.0;
    // Blowing to the south-west at 3 m/s: 2.1213 m/s west and south each.
    QTest::newRow("right circles, wind from the north-east")
        << climbBetweenGlides(circlesInWind(true, -3 / M_SQRT2, -3 / M_SQRT2)) << 0 << 120
        << QStringList{firstGlide, "climb 30-90 60 s 120.0 m 2.000 m/s right 3 turns", lastGlide} << 3.0 << 45.0;
    // 60 s at 10 m/s: 600 m at 36 km/h.
    QTest::newRow("straight climb")
        << climbBetweenGlides(straightNorth) << 0 << 120
        << QStringList{firstGlide, "climb 30-90 60 s 120.0 m 2.000 m/s straight 600.0 m 36.0 km/h", lastGlide}
        << None << None;
    QTest::newRow("no GPS") << climbBetweenGlides({}) << 0 << 120
                            << QStringList{"glide 0-30 30 s -30.0 m -1.000 m/s",
                                           "climb 30-90 60 s 120.0 m 2.000 m/s", "glide 90-120 30 s -30.0 m -1.000 m/s"}
                            << None << None;
    // From 55 the climb is 35 s, +70 m: legs 56..90 turn 34 x 18 = 612°,
    // 630° over the 35 s, 1.75 turns; one full circle (legs 56..76) is too
    // few for the drift. 10 s of the glide follow: 100 m, -10 m.
    QTest::newRow("a range cuts the climb")
        << climbBetweenGlides(circlesInWind(false, 4, 0)) << 55 << 100
        << QStringList{"climb 55-90 35 s 70.0 m 2.000 m/s left 2 turns",
                       "glide 90-100 10 s -10.0 m -1.000 m/s straight 100.0 m 36.0 km/h 1:10.0"}
        << None << None;
    // Climbing 2 m/s only from 30 to 45: 15 s is too short for a climb, the
    // flight is one glide from 500 m to 500 - 75 = 425 m (at 45: 500 m, then
    // 75 s down at 1 m/s) over 1200 m: 1:16.
    QTest::newRow("a climb of 15 s is no climb")
        << flight(121, [](int r) { return r <= 30 ? 500.0 - r : r <= 45 ? 470.0 + 2 * (r - 30) : 545.0 - r; },
                  [](int r) { return 10.0 * r; })
        << 0 << 120 << QStringList{"glide 0-120 120 s -75.0 m -0.625 m/s straight 1200.0 m 36.0 km/h 1:16.0"}
        << None << None;
    // 20 s of climb (30..50) is one.
    QTest::newRow("a climb of 20 s is one")
        << flight(81, [](int r) { return r <= 30 ? 500.0 - r : r <= 50 ? 470.0 + 2 * (r - 30) : 560.0 - r; }) << 0
        << 80
        << QStringList{"glide 0-30 30 s -30.0 m -1.000 m/s", "climb 30-50 20 s 40.0 m 2.000 m/s",
                       "glide 50-80 30 s -30.0 m -1.000 m/s"}
        << None << None;
}

void TestAnalysis::phases()
{
    QFETCH(FlightSeries, series);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QStringList, phases);
    QFETCH(double, windSpeed);
    QFETCH(double, windFrom);
    const std::vector<double> vario = varioSeries(span(series.seconds), span(series.altitudeMetres), 4);
    const std::vector<FlightPhase> found = flightPhases(series, vario, first, last);
    QStringList summaries;
    std::optional<Wind> wind;
    for (const FlightPhase& phase : found) {
        summaries << phaseSummary(phase);
        QCOMPARE(phase.turns.has_value(), phase.circling);
        QCOMPARE(phase.turnDirection.has_value(), phase.circling);
        if (phase.wind) {
            QVERIFY(phase.kind == PhaseKind::Climb && phase.circling);
            wind = phase.wind;
        }
    }
    QCOMPARE(summaries, phases);
    QCOMPARE(wind.has_value(), !std::isnan(windSpeed));
    if (wind) {
        // Centres from 20 or 21 fixes of a circle: within a tenth of the speed.
        QVERIFY2(std::abs(wind->speedMetresPerSecond - windSpeed) < 0.2, qPrintable(QString::number(wind->speedMetresPerSecond)));
        QVERIFY2(std::abs(wind->fromDegrees - windFrom) < 3, qPrintable(QString::number(wind->fromDegrees)));
    }
}

void TestAnalysis::phasesNeedAnAltitudeInMetres()
{
    Calibration calibration;
    calibration[AltitudeChannel] = {"altitude", "hPa", 0.1, 0};
    QCOMPARE(flightChannels(*test::climbThenGlide(), calibration, {}).phasesMissingReason(),
             QString("phases need altitude calibrated in the unit m or ft"));
    calibration[AltitudeChannel].unit = "ft";
    QCOMPARE(flightChannels(*test::climbThenGlide(), calibration, {}).phasesMissingReason(), QString());
}

QTEST_GUILESS_MAIN(TestAnalysis)
#include "tst_analysis.moc"
