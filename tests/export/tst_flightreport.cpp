// The flight report: its figures over the whole flight and a range, and the
// PDF as a reader sees it (pdfinfo: one A4 page; pdftotext: the identity and
// the figures as text).
#include "SmallFlight.h"
#include "analysis/DerivedChannels.h"
#include "common/Errors.h"
#include "export/FlightReport.h"

#include <QImage>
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
        // Extremes in metres of an altitude in m or ft; the table has it in any unit.
        // 405.5 ft x 0.3048 = 123.5964 m, 400.0 ft x 0.3048 = 121.92 m.
        QTest::newRow("altitude in ft") << 0 << 5 << "ft" << ReportSummary{3.0, 6, 0.5, 123.5964, 121.92}
                                        << QList<double>{400.0, 405.5, 2416.7 / 6}
                                        << QList<double>{12.125, 12.5, 74.0 / 6};
        QTest::newRow("altitude in hPa") << 0 << 5 << "hPa" << ReportSummary{3.0, 6, 0.5}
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
            flightReport(*flight, ExportRange{first, last}, calibration(altitudeUnit), DerivedWindows{}, identity(), Takeoff);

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

    // The climb rate, distance, ground speed and glide ratio of a flight that
    // climbs 2 units/s at 0.01 minute of latitude a second, then sinks 1 unit/s
    // at twice that speed, with the altitude in m or ft.
    void derivedFigures_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("maxClimb");
        QTest::addColumn<double>("maxSink");
        QTest::addColumn<double>("latitudeMinutes"); // flown
        QTest::addColumn<double>("maxSpeedMinutes"); // of latitude per second
        QTest::addColumn<double>("heightLost");      // m from the first record to the last; 0: none

        QTest::newRow("whole flight") << 0 << 119 << "m" << 2.0 << -1.0 << 1.78 << 0.02 << 0.0;
        QTest::newRow("the climb alone") << 0 << 50 << "m" << 2.0 << 2.0 << 0.5 << 0.01 << 0.0;
        // 2010 m at record 70, 1961 m at 119.
        QTest::newRow("the glide alone") << 70 << 119 << "m" << -1.0 << -1.0 << 0.98 << 0.02 << 49.0;
        // 2 ft/s x 0.3048 = 0.6096 m/s; 49 ft x 0.3048 = 14.9352 m.
        QTest::newRow("feet: whole flight") << 0 << 119 << "ft" << 0.6096 << -0.3048 << 1.78 << 0.02 << 0.0;
        QTest::newRow("feet: the glide alone") << 70 << 119 << "ft" << -0.3048 << -0.3048 << 0.98 << 0.02 << 14.9352;
    }
    void derivedFigures()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, unit);
        QFETCH(double, maxClimb);
        QFETCH(double, maxSink);
        QFETCH(double, latitudeMinutes);
        QFETCH(double, maxSpeedMinutes);
        QFETCH(double, heightLost);
        const auto flight = climbThenGlide();
        Calibration calibrated;
        calibrated[AltitudeChannel] = altitudeInMetres();
        calibrated[AltitudeChannel].unit = unit;
        const FlightReport report = flightReport(*flight, ExportRange{first, last}, calibrated, DerivedWindows{}, identity(),
                                                   Takeoff);

        const double metresPerMinute = EarthRadiusMetres * M_PI / 180 / 60;
        const ReportSummary& summary = report.summary;
        QCOMPARE(summary.glideRatio.has_value(), heightLost > 0);
        if (heightLost > 0)
            QVERIFY(std::abs(*summary.glideRatio - latitudeMinutes * metresPerMinute / heightLost) < 1e-6);
        QVERIFY(summary.maxClimbMs && summary.maxSinkMs && summary.distanceM && summary.maxGroundSpeedKmh);
        QVERIFY(std::abs(*summary.maxClimbMs - maxClimb) < 1e-9);
        QVERIFY(std::abs(*summary.maxSinkMs - maxSink) < 1e-9);
        QVERIFY(std::abs(*summary.distanceM - latitudeMinutes * metresPerMinute) < 1e-6);
        QVERIFY(std::abs(*summary.maxGroundSpeedKmh - maxSpeedMinutes * metresPerMinute * 3.6) < 1e-6);
        QCOMPARE(report.vario.size(), last - first + 1);
        QVERIFY(std::abs(report.vario.front() - (first < 60 ? maxClimb : maxSink)) < 1e-9);
    }

    // Without an altitude in m there is no climb rate; without GPS no
    // distance or ground speed.
    void derivedFiguresLeftOut()
    {
        const auto flight = climbThenGlide();
        FlightReport report = flightReport(*flight, ExportRange{0, 119}, Calibration{}, DerivedWindows{}, identity(), Takeoff);
        QVERIFY(!report.summary.maxClimbMs && !report.summary.maxSinkMs && report.vario.isEmpty());
        QVERIFY(report.summary.distanceM && report.summary.maxGroundSpeedKmh);
        flight->header.RecFlagsB = 0;
        report = flightReport(*flight, ExportRange{0, 119}, Calibration{}, DerivedWindows{}, identity(), Takeoff);
        QVERIFY(!report.summary.distanceM && !report.summary.maxGroundSpeedKmh);
    }

    void rangeOutsideTheFlight()
    {
        const auto flight = smallFlight();
        QVERIFY_THROWS_EXCEPTION(RangeCheckError,
                                 flightReport(*flight, ExportRange{3, 6}, Calibration{}, DerivedWindows{}, identity(), std::nullopt));
    }

    // The altitude and climb-rate curves as poppler draws them: a range of
    // fewer records than the plot has pixel columns is a line across the
    // plot, not a few dots.
    void plotsHaveCurves_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("whole flight") << 0 << 119;
        QTest::newRow("records 40 to 80") << 40 << 80;
        QTest::newRow("records 100 to 105") << 100 << 105;
    }
    void plotsHaveCurves()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        if (pdftoppm.isEmpty())
            QSKIP("poppler-utils are not installed");
        const auto flight = climbThenGlide();
        Calibration inMetres;
        inMetres[AltitudeChannel] = altitudeInMetres();
        QTemporaryDir folder;
        const QString pdf = folder.filePath("report.pdf");
        writeFlightReportPdf(pdf, flightReport(*flight, ExportRange{first, last}, inMetres, DerivedWindows{}, identity(), Takeoff));
        const QString png = folder.filePath("page");
        QCOMPARE(QProcess::execute(pdftoppm, {"-r", "100", "-png", "-singlefile", pdf, png}), 0);
        const QImage page(png + ".png");
        QVERIFY(!page.isNull());
        // The pixel columns holding a curve's colour (the altitude's blue, the
        // climb rate's orange); the plots are 166 mm wide: 654 columns at 100 dpi,
        // some of them lighter where the line is smoothed.
        const auto columnsOf = [&page](const QColor& colour) {
            int columns = 0;
            for (int x = 0; x < page.width(); ++x) {
                for (int y = 0; y < page.height(); ++y) {
                    const QColor pixel = page.pixelColor(x, y);
                    if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                            + std::abs(pixel.blue() - colour.blue()) < 60) {
                        ++columns;
                        break;
                    }
                }
            }
            return columns;
        };
        const int altitudeColumns = columnsOf(QColor(0x1f, 0x5f, 0xbf));
        const int varioColumns = columnsOf(QColor(0xc0, 0x50, 0x10));
        QVERIFY2(altitudeColumns > 450, qPrintable(QString::number(altitudeColumns)));
        QVERIFY2(varioColumns > 450, qPrintable(QString::number(varioColumns)));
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
        const FlightReport detected =
            flightReport(*flight, ExportRange{0, 5}, calibration("m"), DerivedWindows{}, identity(), Takeoff);
        QCOMPARE(detected.takeoffRecord, 0);
        QCOMPARE(detected.takeoffUtc, std::optional(QDateTime(QDate(2024, 6, 1), QTime(9, 59, 59), Qt::UTC)));
        // The pilot's take-off: record 3, 0.5 s after the clock's record.
        const FlightReport report =
            flightReport(*flight, ExportRange{0, 5}, calibration("m"), DerivedWindows{}, identity(), Takeoff, 3);
        // Worked out by hand from the small flight: 400.0, 401.5, 402.0, 403.0,
        // 404.7, 405.5 m at 0.5 s. The climb rate is the least-squares slope
        // over the records within 2 s either side: at record 0 (records 0 to 4)
        // 2.18 m/s, the most; at record 5 (records 1 to 5) 2.14 m/s, the least.
        // Along the fixes 0, 1, 3, 4, 5 (haversine, R = 6371008.8 m) 150.2 m;
        // the fastest, records 0 to 5 in 2.5 s at record 1: 149.0 m, 214.6 km/h.
        const QString derived = "2.2 m/s 2.1 m/s 214.6 km/h";
        const QString distance = "150 m";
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

    // A long note wraps to a second line and only then is cut with "…".
    void aLongNoteWrapsThenElides()
    {
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        if (pdftotext.isEmpty())
            QSKIP("poppler-utils are not installed");
        const auto flight = smallFlightWithBattery();
        FlightIdentity longNote = identity();
        longNote.note = "Thermal one, thermal two, thermal three, thermal four, thermal five, thermal six, thermal "
                        "seven, thermal eight, thermal nine, thermal ten, thermal eleven, thermal twelve";
        QTemporaryDir folder;
        const QString path = folder.filePath("report.pdf");
        writeFlightReportPdf(path, flightReport(*flight, ExportRange{0, 5}, calibration("m"), DerivedWindows{},
                                                longNote, Takeoff));
        const QString text = run(pdftotext, {path, "-"}).simplified();
        // About 32 characters fit a line of the note's 56 mm: "thermal four"
        // is on the second line, "twelve" far past its end.
        for (const QString& shown : QStringList{"Thermal one, thermal two,", "thermal four", "\u2026"})
            QVERIFY2(text.contains(shown), qPrintable(shown + " not in: " + text));
        QVERIFY2(!text.contains("twelve"), qPrintable(text));
    }

    // With a clock the plots' time axis reads clock time (UTC), as the
    // analysis window's does; without one, the time since record 0.
    void timeAxisReadsTheClock_data()
    {
        QTest::addColumn<std::optional<FlightClock>>("clock");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("notShown");
        // Record 2 at 10:00:00: record 0 at 9:59:59, record 5 at 10:00:01.5,
        // ticks a second apart.
        QTest::newRow("clock") << std::optional(Takeoff)
                               << QStringList{"time (UTC)", "9:59:59 10:00:00 10:00:01"}
                               << QStringList{"0:00:01 0:00:02"};
        // Record 0 at 23:59:58.5: ticks on whole clock seconds (0.5 s, 1.5 s
        // and 2.5 s after it), across midnight.
        QTest::newRow("across midnight")
            << std::optional(FlightClock{0, QDateTime(QDate(2024, 6, 1), QTime(23, 59, 58, 500), Qt::UTC)})
            << QStringList{"time (UTC)", "23:59:59 0:00:00 0:00:01"} << QStringList{"0:00:02"};
        QTest::newRow("no clock") << std::optional<FlightClock>() << QStringList{"0:00:00 0:00:01 0:00:02"}
                                  << QStringList{"time (UTC)"};
    }
    void timeAxisReadsTheClock()
    {
        QFETCH(std::optional<FlightClock>, clock);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, notShown);
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        if (pdftotext.isEmpty())
            QSKIP("poppler-utils are not installed");
        const auto flight = smallFlightWithBattery();
        QTemporaryDir folder;
        const QString path = folder.filePath("report.pdf");
        writeFlightReportPdf(path, flightReport(*flight, ExportRange{0, 5}, calibration("m"), DerivedWindows{},
                                                identity(), clock));
        const QString text = run(pdftotext, {"-layout", path, "-"}).simplified();
        for (const QString& expected : shown)
            QVERIFY2(text.contains(expected), qPrintable(expected + " not in: " + text));
        for (const QString& unexpected : notShown)
            QVERIFY2(!text.contains(unexpected), qPrintable(unexpected + " in: " + text));
    }
};

Q_DECLARE_METATYPE(vantrel::ReportSummary)
Q_DECLARE_METATYPE(std::optional<vantrel::FlightClock>)

QTEST_MAIN(FlightReportTest)
#include "tst_flightreport.moc"
