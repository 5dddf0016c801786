// The flight report: its figures over the whole flight and a range, and the
// PDF as a reader sees it (pdfinfo: one A4 page; pdftotext: the identity and
// the figures as text).
#include "SmallFlight.h"
#include "analysis/DerivedChannels.h"
#include "common/Errors.h"
#include "export/FlightReport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The small flight with a second channel: ADC 0 as a battery in volts.
std::unique_ptr<FlightData> smallFlightWithBattery()
{
    auto flight = smallFlight();
    flight->header.RecFlagsA |= 0x02;
    const int battery[] = {1000, 990, 995, 980, 985, 970};
    for (int r = 0; r < 6; ++r) {
        FlightRecord& record = flight->store.at(r);
        record[RecordByte::AdcHighBits] = static_cast<std::uint8_t>(battery[r] >> 8);
        record[RecordByte::Adc0Low] = static_cast<std::uint8_t>(battery[r] & 0xFF);
    }
    return flight;
}

Calibration calibration(const QString& altitudeUnit)
{
    Calibration calibration;
    calibration[AltitudeChannel] = altitudeInMetres();
    calibration[AltitudeChannel].unit = altitudeUnit;
    calibration[RecordChannel::Adc0] = {"battery", "V", 0.0125, 0};
    return calibration;
}

FlightIdentity identity()
{
    return {"flight 12", 17, 3, QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC), "ridge run\nsecond line",
            {"Jürgen Müller", "ASK 21", "D-1234"}};
}

const FlightClock Takeoff{2, QDateTime(QDate(2024, 6, 1), QTime(10, 0), Qt::UTC)};

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class FlightReportTest : public QObject {
    Q_OBJECT

private slots:
    void figures_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("altitudeUnit");
        QTest::addColumn<ReportSummary>("summary");
        QTest::addColumn<QList<double>>("altitudeFigures"); // min, max, mean
        QTest::addColumn<QList<double>>("batteryFigures");

        QTest::newRow("whole flight") << 0 << 5 << "m" << ReportSummary{3.0, 6, 0.5, 405.5, 400.0}
                                      << QList<double>{400.0, 405.5, 2416.7 / 6}
                                      << QList<double>{12.125, 12.5, 74.0 / 6};
        QTest::newRow("A to B") << 2 << 4 << "m" << ReportSummary{1.5, 3, 0.5, 404.7, 402.0}
                                << QList<double>{402.0, 404.7, 1209.7 / 3} << QList<double>{12.25, 12.4375, 37.0 / 3};
        // Extremes of an altitude in m only; the table has it in any unit.
        QTest::newRow("altitude in ft") << 0 << 5 << "ft" << ReportSummary{3.0, 6, 0.5}
                                        << QList<double>{400.0, 405.5, 2416.7 / 6}
                                        << QList<double>{12.125, 12.5, 74.0 / 6};
    }
    void figures()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, altitudeUnit);
        QFETCH(ReportSummary, summary);
        QFETCH(QList<double>, altitudeFigures);
        QFETCH(QList<double>, batteryFigures);
        const auto flight = smallFlightWithBattery();
        const FlightReport report =
            flightReport(*flight, ExportRange{first, last}, calibration(altitudeUnit), identity(), Takeoff);

        QCOMPARE(report.flightRecords, 6);
        QCOMPARE(report.summary.durationS, summary.durationS);
        QCOMPARE(report.summary.records, summary.records);
        QCOMPARE(report.summary.intervalS, summary.intervalS);
        QCOMPARE(report.summary.maxAltitudeM.has_value(), summary.maxAltitudeM.has_value());
        if (summary.maxAltitudeM) {
            QCOMPARE(*report.summary.maxAltitudeM, *summary.maxAltitudeM);
            QCOMPARE(*report.summary.minAltitudeM, *summary.minAltitudeM);
        }
        QCOMPARE(report.seconds.size(), last - first + 1);
        QCOMPARE(report.seconds.front(), first * 0.5);
        QCOMPARE(report.altitude.size(), last - first + 1);
        QCOMPARE(report.latitude.size(), last - first + 1);
        QVERIFY(std::isnan(report.latitude[2 - first]));
        QCOMPARE(report.altitudeTitle, "altitude [" + altitudeUnit + "]");

        QCOMPARE(report.channels.size(), std::size_t{2});
        const ChannelSummary& altitude = report.channels[0];
        QCOMPARE(altitude.name, QString("altitude"));
        QCOMPARE(altitude.decimals, 1);
        QCOMPARE(altitude.minimum, altitudeFigures[0]);
        QCOMPARE(altitude.maximum, altitudeFigures[1]);
        QVERIFY(std::abs(altitude.mean - altitudeFigures[2]) < 1e-9);
        const ChannelSummary& battery = report.channels[1];
        QCOMPARE(battery.name, QString("battery"));
        QCOMPARE(battery.unit, QString("V"));
        QCOMPARE(battery.decimals, 2);
        QCOMPARE(battery.minimum, batteryFigures[0]);
        QCOMPARE(battery.maximum, batteryFigures[1]);
        QVERIFY(std::abs(battery.mean - batteryFigures[2]) < 1e-9);
    }

    // The climb rate, distance and ground speed of a flight that climbs
    // 2 m/s at 0.01 minute of latitude a second, then sinks 1 m/s at twice
    // that speed.
    void derivedFigures_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<double>("maxClimb");
        QTest::addColumn<double>("maxSink");
        QTest::addColumn<double>("latitudeMinutes"); // flown
        QTest::addColumn<double>("maxSpeedMinutes"); // of latitude per second

        QTest::newRow("whole flight") << 0 << 119 << 2.0 << -1.0 << 1.78 << 0.02;
        QTest::newRow("the climb alone") << 0 << 50 << 2.0 << 2.0 << 0.5 << 0.01;
        QTest::newRow("the glide alone") << 70 << 119 << -1.0 << -1.0 << 0.98 << 0.02;
    }
    void derivedFigures()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(double, maxClimb);
        QFETCH(double, maxSink);
        QFETCH(double, latitudeMinutes);
        QFETCH(double, maxSpeedMinutes);
        const auto flight = climbThenGlide();
        Calibration inMetres;
        inMetres[AltitudeChannel] = altitudeInMetres();
        const FlightReport report = flightReport(*flight, ExportRange{first, last}, inMetres, identity(), Takeoff);

        const double metresPerMinute = EarthRadiusMetres * M_PI / 180 / 60;
        const ReportSummary& summary = report.summary;
        QVERIFY(summary.maxClimbMs && summary.maxSinkMs && summary.distanceM && summary.maxGroundSpeedKmh);
        QVERIFY(std::abs(*summary.maxClimbMs - maxClimb) < 1e-9);
        QVERIFY(std::abs(*summary.maxSinkMs - maxSink) < 1e-9);
        QVERIFY(std::abs(*summary.distanceM - latitudeMinutes * metresPerMinute) < 1e-6);
        QVERIFY(std::abs(*summary.maxGroundSpeedKmh - maxSpeedMinutes * metresPerMinute * 3.6) < 1e-6);
        QCOMPARE(report.vario.size(), last - first + 1);
        QVERIFY(std::abs(report.vario.front() - (first < 60 ? 2.0 : -1.0)) < 1e-9);
    }

    // Without an altitude in m there is no climb rate; without GPS no
    // distance or ground speed.
    void derivedFiguresLeftOut()
    {
        const auto flight = climbThenGlide();
        FlightReport report = flightReport(*flight, ExportRange{0, 119}, Calibration{}, identity(), Takeoff);
        QVERIFY(!report.summary.maxClimbMs && !report.summary.maxSinkMs && report.vario.isEmpty());
        QVERIFY(report.summary.distanceM && report.summary.maxGroundSpeedKmh);
        flight->header.RecFlagsB = 0;
        report = flightReport(*flight, ExportRange{0, 119}, Calibration{}, identity(), Takeoff);
        QVERIFY(!report.summary.distanceM && !report.summary.maxGroundSpeedKmh);
    }

    void rangeOutsideTheFlight()
    {
        const auto flight = smallFlight();
        QVERIFY_THROWS_EXCEPTION(RangeCheckError,
                                 flightReport(*flight, ExportRange{3, 6}, Calibration{}, identity(), std::nullopt));
    }

    // One A4 page whose text a reader finds: the identity and the figures.
    void pdfAsReadersSeeIt()
    {
        const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        if (pdfinfo.isEmpty() || pdftotext.isEmpty())
            QSKIP("poppler-utils are not installed");
        const auto flight = smallFlightWithBattery();
        // Too short a flight for a take-off to be detected: record 0, 1 s
        // (two records) before the clock's record 2.
        const FlightReport detected = flightReport(*flight, ExportRange{0, 5}, calibration("m"), identity(), Takeoff);
        QCOMPARE(detected.takeoffRecord, 0);
        QCOMPARE(detected.takeoffUtc, std::optional(QDateTime(QDate(2024, 6, 1), QTime(9, 59, 59), Qt::UTC)));
        // The pilot's take-off: record 3, 0.5 s after the clock's record.
        const FlightReport report =
            flightReport(*flight, ExportRange{0, 5}, calibration("m"), identity(), Takeoff, 3);
        // The derived figures as the summary rounds them.
        const auto shown = [](const std::optional<double>& value, const QString& unit) {
            return value ? QString::number(*value, 'f', 1) + " " + unit : QString("missing");
        };
        const QString derived = shown(report.summary.maxClimbMs, "m/s") + " " + shown(report.summary.maxSinkMs, "m/s")
            + " " + shown(report.summary.maxGroundSpeedKmh, "km/h");
        const QString distance = report.summary.distanceM ? QString::number(*report.summary.distanceM, 'f', 0) + " m"
                                                          : QString("missing");
        QTemporaryDir folder;
        const QString path = folder.filePath("report.pdf");
        writeFlightReportPdf(path, report);

        const QString info = run(pdfinfo, {path});
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression("Title:\\s+Flight report: flight 12\\n")), qPrintable(info));

        const QString text = run(pdftotext, {"-layout", path, "-"}).simplified();
        for (const QString& expected : QStringList
             {"Flight report: flight 12", "Logger serial 017", "Flight number 3", "Downloaded 2024-05-01 09:30:00 UTC",
              "Take-off 2024-06-01 10:00:00 UTC (record 3)", "Records 0 to 5 of 6 (whole flight)", "Pilot Jürgen Müller",
              "Glider type ASK 21", "Registration D-1234", "Note ridge run second line", "Duration Records Interval",
              "0:00:03 6 0.5 s", "405.5 m 400.0 m " + distance, derived,
              "altitude m 400.0 405.5 402.78", "battery V 12.13 12.50 12.333"}) {
            QVERIFY2(text.contains(expected), qPrintable(expected + " not in: " + text));
        }
    }
};

Q_DECLARE_METATYPE(vantrel::ReportSummary)

QTEST_MAIN(FlightReportTest)
#include "tst_flightreport.moc"
