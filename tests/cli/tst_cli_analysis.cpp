// The real vantrel-cli on a library of synthetic flights: the figures that
// stats prints, the file compare writes, and the calibration that both
// share with the window.
#include "SimDownload.h"
#include "data/Calibration.h"
#include "library/FlightLibrary.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>

using namespace vantrel;

namespace {

// Runs the command-line tool as a separate process against flights built from simulated downloads,
// then checks what it prints, its exit codes, the files it writes and the calibration file it
// edits. Each Cli owns a temporary home directory: XDG_CONFIG_HOME and XDG_DATA_HOME point inside
// it, `keep` stores a simulated flight into the library there, and `run` adds `--library` for the
// commands that read flights. The shared `cli_` gets flights 1 to 4 in initTestCase, with the
// altitude calibrated to metres first, and is only read afterwards. Tests that calibrate
// differently or add flights build their own Cli. Data-driven tests pick figures out of the JSON
// by keys such as "adc16.min".
struct CliRun {
    // Stays -1 when `run` gives up on a process that timed out or crashed, and out and err then
    // stay empty, so every expectation fails.
    int exitCode = -1;
    QString out;
    QString err;
};

// 16-bit ADC and GPS at 1 s; the altitude in tenths of a metre.
sim::Flight syntheticFlight(int records, const std::function<int(int)>& decimetres,
                            const std::function<int(int)>& latMinutes)
{
    // Each record takes its raw altitude and its latitude minutes from the two callables, indexed
    // by record number from 0.
    sim::Flight flight;
    // The hemispheres and degrees stay the same for the whole flight; only the minutes change from
    // record to record.
    flight.gps = {'N', 47, 'E', 11, 0};
    for (int r = 0; r < records; ++r) {
        sim::FlightSample sample;
        // The casts keep the low 16 bits, so callers stay within 0..65535. The largest value used,
        // 20000, fits.
        sample.adc16 = quint16(decimetres(r));
        sample.gpsLatMinutes = quint16(latMinutes(r));
        // The longitude stays fixed, so a moving latitude traces a meridian, which is what Step
        // measures. A latitude of 0 zeroes the longitude too, so the record has no position.
        sample.gpsLonMinutes = sample.gpsLatMinutes == 0 ? 0 : 30000; // both 0: no fix
        flight.samples << sample;
    }
    return flight;
}

// North by 11 thousandths of a minute each second: metres per record along
// a meridian of the mean earth.
const double Step = 6371008.8 * 0.011 / 60 * M_PI / 180;

// 120 s north at Step m/s, sinking 1 m/s from 2000 m.
sim::Flight glide() { return syntheticFlight(120, [](int r) { return 20000 - 10 * r; }, [](int r) { return 10000 + 11 * r; }); }

// 30 s sinking 1 m/s from 500 m, 60 s climbing 2 m/s, 30 s sinking 1 m/s;
// north at Step m/s throughout.
sim::Flight glideClimbGlide()
{
    // Record 30 is at 4700 (470.0 m), record 90 at 4700 + 20·60 = 5900 (590.0 m) and record 120 at
    // 5600. The branches meet at 30 and 90, so the altitude has no jump.
    return syntheticFlight(121, [](int r) { return r <= 30 ? 5000 - 10 * r : r <= 90 ? 4700 + 20 * (r - 30) : 5900 - 10 * (r - 90); },
                           [](int r) { return 10000 + 11 * r; });
}

// On the ground at 500 m for `ground` s, then 2 m/s up; no fix.
sim::Flight climb(int ground, int records)
{
    // With gain 0.1 the ground is 500.0 m. climb(20, 80) and climb(27, 87) both end 59 records
    // after lift-off, at 6180 = 618.0 m, which is why their compare rows end on 618.0.
    return syntheticFlight(records, [ground](int r) { return r < ground ? 5000 : 5000 + 20 * (r - ground); },
                           [](int) { return 0; });
}

// Each instance is a separate user: its own library file and calibration, all deleted with the
// temporary directory when the Cli is destroyed.
class Cli {
public:
    Cli()
    {
        // Points the tool's config and data lookups into the temporary home, so the user's real
        // calibration and library are neither read nor changed.
        environment_.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        environment_.insert("XDG_DATA_HOME", home_.filePath("data"));
    }

    QString libraryPath() const { return home_.filePath("flights.sqlite"); }
    // The INI file that `calibrate` writes and loadCalibration reads. Tests also write window
    // settings into it directly with QSettings.
    QString calibrationPath() const { return home_.filePath("config/vantrel/vantrel.conf"); }
    QString filePath(const QString& name) const { return home_.filePath(name); }

    // Keeps the flight in the test's library, recording `flagsB` besides the 16-bit ADC.
    std::int64_t keep(const sim::Flight& flight, quint8 flagsB = sim::flagB::Gps)
    {
        sim::DeviceSetup setup;
        // The numbers in this configuration are passed to the simulator unchanged. Only `flagsB`
        // varies between flights: flight 2 of keepTheFlights passes 0, so its GPS is not recorded.
        setup.config = {sim::flagA::Adc16, flagsB, 49, 0, 0, 0, 0, 0, 1, 0, 1};
        setup.memoryUnits = 2;
        setup.flight = flight;
        const auto download = test::downloadFromSim(setup);
        // Returns id 0 when the simulated download never starts. Callers compare the id with 1, 2,
        // … so that case fails the test.
        if (!download->started)
            return 0;
        // The flight is stamped with the current time. The `flights` listing, newest first,
        // therefore follows the order of the `keep` calls. In a fresh library the ids count up
        // from 1.
        return FlightLibrary(libraryPath()).store(download->kept(QDateTime::currentDateTimeUtc())).id;
    }

    CliRun run(QStringList arguments)
    {
        // Only these commands get the library added here. `export`, `report`, `note`, `takeoff`
        // and `dump` receive `--library` from the test itself. `arguments` must not be empty.
        if (QStringList{"stats", "phases", "compare", "flights"}.contains(arguments.first()))
            arguments << "--library" << libraryPath();
        QProcess process;
        process.setProcessEnvironment(environment_);
        // VANTREL_BIN must name the build tree. The tool's path is relative to it.
        process.start(qEnvironmentVariable("VANTREL_BIN") + "/src/cli/vantrel-cli", arguments);
        CliRun run;
        // Waits up to 60 s. A timeout or crash returns the default CliRun without reading output.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return run;
        run.exitCode = process.exitCode();
        // Output is read only after the process has exited, so the whole of stdout and stderr is
        // collected at once.
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // The altitude in metres: raw x 0.1.
    bool calibrateAltitude() { return run({"calibrate", "adc16", "--unit", "m", "--gain", "0.1"}).exitCode == 0; }

private:
    QTemporaryDir home_;
    // Starts from the inherited environment, so the tool still finds its libraries. Only the two
    // XDG variables are replaced, in the constructor.
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
};

// On a parse error the warning shows both streams, and the returned null document yields empty
// objects and arrays, so the test's lookups fail instead of crashing.
QJsonDocument json(const CliRun& run)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << "not JSON:" << error.errorString() << run.out << run.err;
    return document;
}

// Searches the "channels" array of a stats result for the entry whose "channel" equals `name`. If
// none matches it returns an empty object, whose lookups give Undefined rather than Null, so a
// missing channel also fails a null expectation.
QJsonObject channelNamed(const QJsonObject& stats, const QString& name)
{
    for (const QJsonValue& channel : stats["channels"].toArray())
        if (channel["channel"].toString() == name)
            return channel.toObject();
    return {};
}

// Returns an empty array for a file that cannot be opened, so a missing output file compares as
// empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// QTest runs the slots in the order declared, after initTestCase has filled `cli_`.
class TestCliAnalysis : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void statsFigures_data();
    void statsFigures();
    void statsText();
    void statsWithoutAltitudeInMetres();
    void statsWithAltitudeInFeet();
    void channelsWithoutValues_data();
    void channelsWithoutValues();
    void derivedWindowsChosenInTheWindow();
    void histogram();
    void compareAlignsFlights_data();
    void compareAlignsFlights();
    void compareByClockAndKeptTakeoff();
    void valuesWithTheirChannelsDecimals();
    void typedTextsShownEscaped();
    void calibrateChangesOneChannel();
    void flightSummariesFollowTheCalibration_data();
    void flightSummariesFollowTheCalibration();
    void flightsSortedWithNullsLast_data();
    void flightsSortedWithNullsLast();
    void phases_data();
    void phases();
    void phasesWithoutAltitudeInMetres();
    void errors_data();
    void errors();

private:
    // Altitude in m; flights 1 to 4.
    static void keepTheFlights(Cli& cli)
    {
        // A failed QVERIFY or QCOMPARE only returns from this helper. Callers outside initTestCase
        // check QTest::currentTestFailed() themselves.
        QVERIFY(cli.calibrateAltitude());
        QCOMPARE(cli.keep(glide()), 1);
        QCOMPARE(cli.keep(glide(), 0), 2);          // no GPS
        QCOMPARE(cli.keep(climb(20, 80)), 3);       // GPS without a fix
        QCOMPARE(cli.keep(climb(27, 87)), 4);       // 7 s more on the ground
    }

    // Read, never changed: a test that changes flights keeps its own.
    Cli cli_;
};

void TestCliAnalysis::initTestCase()
{
    // Every test that uses `cli_` depends on these four flights and on the altitude being in
    // metres.
    keepTheFlights(cli_);
}

void TestCliAnalysis::statsFigures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("key"); // "records", or "channel.key"
    QTest::addColumn<QVariant>("expected"); // null: null
    // A default QVariant is null. statsFigures then expects a JSON null at the key.
    const QVariant null;
    const auto row = [](const char* name, const QStringList& arguments, const QString& key, const QVariant& expected) {
        QTest::newRow(name) << arguments << key << expected;
    };
    // Values to their channel's decimals (adc16 0.1 m, vario 0.01 m/s, ground
    // speed 0.1 km/h, distance 1 m, glide ratio 0.1), means one more. Step is
    // 20.38576 m: 119 of them are 2425.906 m, 59.5 are 1212.953 m, 9 are
    // 183.472 m, 10 are 203.858 m; Step m/s is 73.389 km/h.
    const QStringList whole{"stats", "1", "--json"};
    row("records", whole, "records", 120);
    row("duration", whole, "duration_s", 120);
    // 119 legs × 20.386 m = 2425.9 m, rounded to the distance channel's 1 m.
    row("distance", whole, "distance_m", 2426);
    // Record 119 is 20000 − 1190 = 18810 raw, which is 1881.0 m.
    row("altitude min", whole, "adc16.min", 1881);
    row("altitude min record", whole, "adc16.min_record", 119);
    row("altitude max", whole, "adc16.max", 2000);
    row("altitude max record", whole, "adc16.max_record", 0);
    // The altitude falls evenly, so the mean is (2000 + 1881) / 2 = 1940.5.
    row("altitude mean", whole, "adc16.mean", 1940.5);
    row("altitude unit", whole, "adc16.unit", "m");
    row("vario min", whole, "vario.min", -1);
    row("vario max", whole, "vario.max", -1);
    row("vario unit", whole, "vario.unit", "m/s");
    // 20.386 m/s × 3.6 = 73.389 km/h, which is 73.4 at the channel's 0.1.
    row("ground speed min", whole, "ground_speed.min", 73.4);
    row("ground speed max", whole, "ground_speed.max", 73.4);
    row("ground speed unit", whole, "ground_speed.unit", "km/h");
    row("distance channel min", whole, "distance.min", 0);
    row("distance channel max", whole, "distance.max", 2426);
    row("distance channel max record", whole, "distance.max_record", 119);
    // The cumulative distance averages 59.5 legs = 1212.95 m, printed to one decimal more than the
    // channel's 1 m.
    row("distance channel mean", whole, "distance.mean", 1213.0);
    row("glide ratio min", whole, "glide_ratio.min", 20.4);
    row("glide ratio max", whole, "glide_ratio.max", 20.4);
    // Record 0 has no glide ratio, so the first value, and with equal values the minimum, is at
    // record 1.
    row("glide ratio min record", whole, "glide_ratio.min_record", 1);
    // 119 legs of 20.386 m over 119 m lost.
    row("glide ratio of the flight", whole, "glide_ratio", 20.4);

    const QStringList range{"stats", "1", "--from", "10", "--to", "19", "--json"};
    row("range: from", range, "from", 10);
    row("range: to", range, "to", 19);
    row("range: records", range, "records", 10);
    row("range: duration", range, "duration_s", 10);
    // Ten records from 10 to 19 inclusive span only nine legs: 9 × 20.386 = 183.5 m, which prints
    // as 183.
    row("range: distance", range, "distance_m", 183);
    // Record 19 is 20000 − 190 = 19810 raw, which is 1981.0 m.
    row("range: altitude min", range, "adc16.min", 1981);
    row("range: altitude min record", range, "adc16.min_record", 19);
    row("range: altitude max record", range, "adc16.max_record", 10);
    // The distance channel is counted from record 0 of the flight, not from `--from`. Record 10 is
    // 10 × 20.386 = 203.9 m, while distance_m covers only the range.
    row("range: distance channel min", range, "distance.min", 204);
    row("range: distance channel min record", range, "distance.min_record", 10);
    row("range: glide ratio", range, "glide_ratio", 20.4); // 9 x 20.386 m over 9 m lost

    // Flight 2 was kept without GPS, so every GPS-derived figure is null. The vario needs only the
    // altitude.
    row("no GPS: distance", {"stats", "2", "--json"}, "distance_m", null);
    row("no GPS: ground speed", {"stats", "2", "--json"}, "ground_speed.max", null);
    row("no GPS: ground speed record", {"stats", "2", "--json"}, "ground_speed.max_record", null);
    row("no GPS: glide ratio", {"stats", "2", "--json"}, "glide_ratio.mean", null);
    row("no GPS: no glide ratio of the flight", {"stats", "2", "--json"}, "glide_ratio", null);
    row("no GPS: vario", {"stats", "2", "--json"}, "vario.mean", -1);
    // Flight 3 records GPS but every latitude is 0, so the track has no positions and no distance.
    row("no fix: distance", {"stats", "3", "--json"}, "distance_m", null);
    row("no fix: distance channel", {"stats", "3", "--json"}, "distance.max", null);
    // From record 30 the flight has climbed 2 m/s for ten seconds, so even the smallest vario
    // value is the climb rate.
    row("climb: vario", {"stats", "3", "--from", "30", "--json"}, "vario.min", 2);
    row("climb: no glide", {"stats", "3", "--json"}, "glide_ratio.max", null);
    row("climb: no glide ratio of the range", {"stats", "3", "--from", "30", "--json"}, "glide_ratio", null);
    // One record per second: a 1 s window holds a single record and gives no rate. Rows 259 and
    // 261 show that ground speed uses the same window.
    row("vario window of 1 s: 1 record", {"stats", "1", "--json", "--vario-window", "1"}, "vario.max", null);
    row("vario window of 2 s: 3 records", {"stats", "1", "--json", "--vario-window", "2"}, "vario.max", -1);
    row("ground speed over a window of 1 s", {"stats", "1", "--json", "--vario-window", "1"}, "ground_speed.max",
        null);
}

void TestCliAnalysis::statsFigures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    const CliRun run = cli_.run(arguments);
    // Channels without values are named on standard error (statsWithoutValues).
    static const QRegularExpression named("^(flight \\d+ has no value of [^\n]+: [^\n]+\n)*$");
    QVERIFY2(named.match(run.err).hasMatch(), qPrintable(run.err));
    QCOMPARE(run.exitCode, 0);
    const QJsonObject stats = json(run).object();
    // A key such as "adc16.min" looks up field "min" in channel "adc16". A key without a dot is
    // read from the top level.
    const QJsonValue value = key.contains('.') ? channelNamed(stats, key.section('.', 0, 0))[key.section('.', 1)]
                                               : stats[key];
    if (expected.isNull()) {
        QVERIFY2(value.isNull(), qPrintable(run.out));
    } else if (expected.typeId() == QMetaType::QString) {
        QCOMPARE(value.toString(), expected.toString());
    } else {
        QVERIFY2(value.isDouble(), qPrintable(run.out));
        const double wanted = expected.toDouble();
        // Exact equality holds because the tool prints each value already rounded to its decimals,
        // so 73.4 in the JSON parses to the same double as the literal.
        QVERIFY2(value.toDouble() == wanted,
                 qPrintable(QString("%1, expected %2").arg(value.toDouble(), 0, 'g', 15).arg(wanted, 0, 'g', 15)));
    }
    // Every channel is listed once, the derived ones after the recorded.
    QStringList channels;
    for (const QJsonValue& channel : stats["channels"].toArray())
        channels << channel["channel"].toString();
    // Checked on every row, including the null cases: a channel without values is still listed.
    QCOMPARE(channels, (QStringList{"adc16", "vario", "ground_speed", "distance", "glide_ratio"}));
}

void TestCliAnalysis::statsText()
{
    const CliRun run = cli_.run({"stats", "1", "--from", "10", "--to", "19"});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    // Values to the resolution of the channel (0.1 m), means one digit more.
    // Derived channels equal on every record have their extremes wherever
    // rounding puts them: their records are not compared.
    const QStringList lines = run.out.split('\n');
    const QStringList expected{
        "id           1",
        "from         10",
        "to           19",
        "records      10",
        "duration_s   10",
        "distance_m   183", // 9 x 20.386 m, to the distance channel's 1 m
        "glide_ratio  20.4",
        "",
        "channel       name          unit     min     max     mean  min_record  max_record",
        "adc16         16-Bit-ADC    m     1981.0  1990.0  1985.50          19          10",
        "vario         vario         m/s    -1.00   -1.00   -1.000",
        "ground_speed  ground speed  km/h    73.4    73.4    73.39",
        // 10, 19 and 14.5 x 20.386 m.
        "distance      distance      m        204     387    295.6          10          19",
        "glide_ratio   glide ratio   -       20.4    20.4    20.39",
        "",
    };
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype line = 0; line < lines.size(); ++line)
        QCOMPARE(lines[line].left(expected[line].size()), expected[line]);
}

void TestCliAnalysis::statsWithoutAltitudeInMetres()
{
    // Raw values; vario and glide ratio need metres, the track does not.
    Cli cli;
    // A fresh Cli without calibration: the altitude stays in raw counts.
    QCOMPARE(cli.keep(glide()), 1);
    const QJsonObject stats = json(cli.run({"stats", "1", "--json"})).object();
    QCOMPARE(channelNamed(stats, "adc16")["min"].toDouble(), 18810.0);
    QCOMPARE(channelNamed(stats, "adc16")["unit"].toString(), QString());
    QVERIFY(channelNamed(stats, "vario")["min"].isNull());
    QVERIFY(channelNamed(stats, "glide_ratio")["min"].isNull());
    // The distance comes from GPS alone, so it equals the calibrated flight's 2426.
    QCOMPARE(channelNamed(stats, "distance")["max"].toDouble(), 2426.0); // 119 x 20.386 m, to 1 m
}

void TestCliAnalysis::channelsWithoutValues_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    // The first argument is the channel's key, the second its printed name.
    const QString noGps = "flight 2 has no value of %1: %2 needs GPS, which this flight does not record\n";
    // The other figures are real: stats names what is missing and succeeds.
    QTest::newRow("stats") << QStringList{"stats", "2"} << 0
                           << noGps.arg("ground_speed", "ground speed") + noGps.arg("distance", "distance")
                                  + noGps.arg("glide_ratio", "glide ratio");
    // Record 0 has lost no height yet.
    QTest::newRow("stats of one record")
        << QStringList{"stats", "1", "--from", "0", "--to", "0", "--json"} << 0
        << "flight 1 has no value of glide_ratio: no record from 0 to 0 holds a value\n";
    // A histogram cannot be drawn without values, so it fails with exit code 1 while plain stats
    // succeeds.
    QTest::newRow("histogram") << QStringList{"stats", "2", "--histogram", "distance", "--bin", "1"} << 1
                               << noGps.arg("distance", "distance");
    QTest::newRow("histogram of a range")
        << QStringList{"stats", "1", "--from", "0", "--to", "0", "--histogram", "glide_ratio", "--bin", "1"} << 1
        << "flight 1 has no value of glide_ratio: no record from 0 to 0 holds a value\n";
    QTest::newRow("compare") << QStringList{"compare", "1", "2", "--channel", "distance"} << 1
                             << noGps.arg("distance", "distance");
}

void TestCliAnalysis::channelsWithoutValues()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    const QString file = cli_.filePath("without-values.csv");
    // Removes the file left by an earlier row, so the existence check below reflects only this
    // run.
    QFile::remove(file);
    // compare refuses to run without an output file, so its row gets one.
    if (arguments.first() == "compare")
        arguments << "-o" << file;
    const CliRun run = cli_.run(arguments);
    QCOMPARE(run.err, err);
    QCOMPARE(run.exitCode, exitCode);
    // A failing command prints nothing to stdout and leaves no output file.
    if (exitCode != 0) {
        QCOMPARE(run.out, QString());
        QVERIFY(!QFile::exists(file));
    }
}

void TestCliAnalysis::derivedWindowsChosenInTheWindow()
{
    // The glide sinks 1 m/s everywhere: a vario window of 1 s holds one
    // record and gives no value, 2 s hold three and give -1.00 m/s.
    Cli cli;
    QVERIFY(cli.calibrateAltitude());
    QCOMPARE(cli.keep(glide()), 1);
    const auto varioMax = [&cli](const QStringList& options) -> QJsonValue {
        return channelNamed(json(cli.run(QStringList{"stats", "1", "--json"} + options)).object(), "vario")["max"];
    };
    QCOMPARE(varioMax({}).toDouble(), -1.0);
    {
        QSettings settings(cli.calibrationPath(), QSettings::IniFormat);
        // The window setting lives in the same file as the calibration. The `--vario-window`
        // option on the next line overrides it for a single run.
        settings.setValue("analysis/vario_window_seconds", "1");
    }
    QVERIFY(varioMax({}).isNull());
    QCOMPARE(varioMax({"--vario-window", "2"}).toDouble(), -1.0);

    // So do the colours of a KMZ track.
    const QString kmz = cli.filePath("glide.kmz");
    const QStringList exportKmz{"export", "1", "-o", kmz, "--color-by", "vario", "--library", cli.libraryPath()};
    CliRun run = cli.run(exportKmz);
    // Colouring by vario fails with exit code 1 when no point of the track has a vario value.
    QCOMPARE(run.err, QString("No point of the track in records 0 to 119 has a value of vario to colour it by.\n"));
    QCOMPARE(run.exitCode, 1);
    run = cli.run(exportKmz + QStringList{"--vario-window", "2"});
    QCOMPARE(run.out, "120 records written to " + kmz + "\n");
    QCOMPARE(run.exitCode, 0);

    // The report's climb rate and ground speed follow the same windows.
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    // QSKIP ends only the rest of this test: the stats and KMZ checks above have already run.
    if (pdftotext.isEmpty())
        QSKIP("pdftotext is not installed");
    const auto reportFigures = [&](const QStringList& options) {
        const QString pdf = cli.filePath("report.pdf");
        const CliRun run = cli.run(QStringList{"report", "1", "-o", pdf, "--library", cli.libraryPath()} + options);
        if (run.exitCode != 0)
            return run.err;
        QProcess process;
        process.start(pdftotext, {pdf, "-"});
        process.waitForFinished(30000);
        const QString text = QString::fromUtf8(process.readAllStandardOutput()).simplified();
        // The three figures after their captions, before the altitude plot.
        const qsizetype start = text.indexOf("Max ground speed ") + 17;
        return text.mid(start, text.indexOf(" 16-Bit-ADC [m]") - start);
    };
    // One record in the window: no climb, no sink, no speed.
    QCOMPARE(reportFigures({}), QString("– – – Glide ratio 20.4"));
    // Three records: 1 m/s down, Step m/s = 73.4 km/h.
    QCOMPARE(reportFigures({"--vario-window", "2"}), QString("-1.0 m/s -1.0 m/s 73.4 km/h Glide ratio 20.4"));
}

// Feet are converted to metres: the altitude sinks 1 ft/s = 0.3048 m/s,
// and 119 legs of Step m over 119 ft = 36.2712 m lost.
void TestCliAnalysis::statsWithAltitudeInFeet()
{
    Cli cli;
    QCOMPARE(cli.keep(glide()), 1);
    // Calibrating after the flight is stored still changes the figures: they are computed when
    // read.
    QCOMPARE(cli.run({"calibrate", "adc16", "--unit", "ft", "--gain", "0.1"}).exitCode, 0);
    const QJsonObject stats = json(cli.run({"stats", "1", "--json"})).object();
    // Raw 10 per second is 1 ft/s = 0.3048 m/s, which is −0.30 to the vario's hundredths.
    QCOMPARE(channelNamed(stats, "vario")["min"].toDouble(), -0.30); // to the vario's hundredths
    // 2425.906 m / 36.2712 m = 66.88
    QCOMPARE(stats["glide_ratio"].toDouble(), 66.9);
}

void TestCliAnalysis::histogram()
{
    // 1881 to 2000 m in bins of 10 m: 1881..1889, then ten in each bin, 2000 alone.
    CliRun run = cli_.run({"stats", "1", "--histogram", "adc16", "--bin", "10"});
    QCOMPARE(run.exitCode, 0);
    QString expected = "1880;9\n";
    for (int lower = 1890; lower < 2000; lower += 10)
        expected += QString("%1;10\n").arg(lower);
    QCOMPARE(run.out, expected + "2000;1\n");

    // Empty bins between are listed; the counts add up to the records with a value.
    run = cli_.run({"stats", "1", "--from", "0", "--to", "1", "--histogram", "adc16", "--bin", "0.25", "--json"});
    QCOMPARE(run.exitCode, 0);
    // The edges to the width's decimals.
    QCOMPARE(run.out, QString("[\n  {\"lower\": 1999.00, \"count\": 1},\n  {\"lower\": 1999.25, \"count\": 0},\n"
                              "  {\"lower\": 1999.50, \"count\": 0},\n  {\"lower\": 1999.75, \"count\": 0},\n"
                              "  {\"lower\": 2000.00, \"count\": 1}\n]\n"));
    run = cli_.run({"stats", "1", "--histogram", "glide_ratio", "--bin", "1", "--json"});
    const QJsonArray bins = json(run).array();
    QCOMPARE(bins.size(), 1);
    // Every glide ratio is about 20.386, so a single 1-wide bin at 20 holds them all.
    QCOMPARE(bins[0]["lower"].toDouble(), std::floor(Step));
    QCOMPARE(bins[0]["count"].toInt(), 119); // record 0 has lost no height yet
}

void TestCliAnalysis::compareAlignsFlights_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QStringList>("lines"); // the file's first rows, then its last one
    // Flight 4 takes off at record 29, flight 3 at record 22. The altitude in
    // steps of 0.1 m: one decimal.
    QTest::newRow("take-off") << QStringList{"--align", "takeoff"} << "flight 4: +0.0 s\nflight 3: +7.0 s\n"
                              << QStringList{"time_s;4;3", "0;500.0;", "1;500.0;", "2;500.0;", "3;500.0;", "4;500.0;",
                                             "5;500.0;", "6;500.0;", "7;500.0;500.0", "86;618.0;618.0"};
    QTest::newRow("take-off, JSON") << QStringList{"--align", "takeoff", "--json"}
                                    << "[\n  {\"id\": 4, \"offset_s\": 0.0},\n  {\"id\": 3, \"offset_s\": 7.0}\n]\n"
                                    << QStringList{"time_s;4;3", "86;618.0;618.0"};
    // Without --align the flights start together, and flight 3 moves by 2.75 s. It ends at 79 +
    // 2.75 = 81.75 s, so flight 4's last row at 86 has no value for it.
    QTest::newRow("start, a manual offset") << QStringList{"--offset", "3=2.75"}
                                            << "flight 4: +0.0 s\nflight 3: +2.75 s\n"
                                            << QStringList{"time_s;4;3", "0;500.0;", "1;500.0;", "2;500.0;", "3;500.0;500.0",
                                                           "86;618.0;"};
    // Of two offsets for the same flight the later one, −2, is used. Flight 4's rows run from −2
    // to 86 − 2 = 84.
    QTest::newRow("the first id moves too") << QStringList{"--offset", "4=-1", "--offset", "4=-2"}
                                            << "flight 4: -2.0 s\nflight 3: +0.0 s\n"
                                            << QStringList{"time_s;4;3", "-2;500.0;", "-1;500.0;", "0;500.0;500.0",
                                                           "84;618.0;"};
}

void TestCliAnalysis::compareAlignsFlights()
{
    QFETCH(QStringList, options);
    QFETCH(QString, printed);
    QFETCH(QStringList, lines);
    const QString file = cli_.filePath("compare.csv");
    const CliRun run = cli_.run(QStringList{"compare", "4", "3", "--channel", "adc16", "-o", file} + options);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, printed);
    // The file is read as Latin-1 and split on line feeds. Since every line ends with one, the
    // last element is empty.
    const QStringList written = QString::fromLatin1(fileBytes(file)).split('\n');
    QCOMPARE(written.last(), QString()); // every line ends with a line feed
    // The first rows are compared in order, then the file's last row against the last expected
    // one. Rows in between are not checked.
    QCOMPARE(written.mid(0, lines.size() - 1), lines.mid(0, lines.size() - 1));
    QCOMPARE(written[written.size() - 2], lines.last());
}

void TestCliAnalysis::compareByClockAndKeptTakeoff()
{
    Cli cli;
    keepTheFlights(cli);
    // Stops here because failures inside keepTheFlights do not end this test by themselves.
    if (QTest::currentTestFailed())
        return;
    const QString file = cli.filePath("clock.csv");
    const QStringList compare{"compare", "3", "4", "--channel", "vario", "-o", file};
    // No flight has a clock yet, so aligning by clock must fail with exit code 1.
    CliRun run = cli.run(compare + QStringList{"--align", "clock"});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QString("flight 3 has no take-off time; --align clock needs one for every flight\n"));

    // Record 0 of flight 4 ten seconds after record 0 of flight 3.
    FlightLibrary library(cli.libraryPath());
    const QDateTime noon({2026, 6, 1}, {12, 0}, Qt::UTC);
    // Record 25 at noon + 25 s puts flight 3's record 0 at noon. Flight 4's record 0 is 10 s
    // later, hence its +10.0 s.
    library.setClock(3, FlightClock{25, noon.addSecs(25)});
    library.setClock(4, FlightClock{0, noon.addSecs(10)});
    run = cli.run(compare + QStringList{"--align", "clock"});
    QCOMPARE(run.out, QString("flight 3: +0.0 s\nflight 4: +10.0 s\n"));
    // The clocks' records are no take-off: detected at 22 and 29.
    run = cli.run(compare + QStringList{"--align", "takeoff"});
    QCOMPARE(run.out, QString("flight 3: +0.0 s\nflight 4: -7.0 s\n"));
    // The take-off records the pilot set: 25 and 0.
    for (const auto& [id, takeoff] : {std::pair{"3", "25"}, std::pair{"4", "0"}})
        QCOMPARE(cli.run({"takeoff", id, "--takeoff-record", takeoff, "--library", cli.libraryPath()}).out,
                 QString("flight %1: take-off at record %2\n").arg(id, takeoff));
    run = cli.run(compare + QStringList{"--align", "takeoff"});
    // Take-off records set by hand at 25 and 0: flight 4's record 0 lines up with flight 3's
    // record 25.
    QCOMPARE(run.out, QString("flight 3: +0.0 s\nflight 4: +25.0 s\n"));
    // Vario is derived: 2 m/s once climbing (flight 3 from 20 s, flight 4
    // from 27 s on its own time), 0 on the ground; to 0.01 m/s.
    const QStringList written = QString::fromLatin1(fileBytes(file)).split('\n');
    QCOMPARE(written[0], QString("time_s;3;4"));
    // The file is from the last run. Flight 4 begins only at 25 s, so the early rows leave its
    // column empty.
    QCOMPARE(written[1], QString("0;0.00;"));
    QCOMPARE(written[25 + 1], QString("25;2.00;0.00"));
    QCOMPARE(written[60 + 1], QString("60;2.00;2.00"));
    // 111 s is flight 4's last record, 86, shifted by 25. Flight 3 ended at its record 79.
    QCOMPARE(written[111 + 1], QString("111;;2.00"));
    // The header, rows 0 to 111, and the empty string after the final line feed.
    QCOMPARE(written.size(), 1 + 112 + 1);
}

void TestCliAnalysis::valuesWithTheirChannelsDecimals()
{
    // 5000 x 0.1 - 499.6 is 0.4000000000000341 in doubles; the gain's step
    // of 0.1 gives one decimal: 0.4. On the ground all along: 0.4 to 0.4.
    Cli cli;
    QCOMPARE(cli.run({"calibrate", "adc16", "--unit", "m", "--gain", "0.1", "--offset", "-499.6"}).exitCode, 0);
    QCOMPARE(cli.keep(climb(10, 10)), 1);
    // Storing the same download again gives the existing id and adds no flight. One more record
    // makes a different flight, id 2.
    QCOMPARE(cli.keep(climb(10, 10)), 1);
    QCOMPARE(cli.keep(climb(10, 11)), 2);
    const QString file = cli.filePath("noise.csv");
    QCOMPARE(cli.run({"compare", "1", "2", "--channel", "adc16", "-o", file}).exitCode, 0);
    QCOMPARE(QString::fromLatin1(fileBytes(file)).split('\n').mid(0, 2), (QStringList{"time_s;1;2", "0;0.4;0.4"}));
    const CliRun stats = cli.run({"stats", "1", "--json"});
    // The mean has one decimal more than the channel, 0.40.
    QVERIFY2(stats.out.contains(R"("min": 0.4, "max": 0.4, "mean": 0.40,)"), qPrintable(stats.out));
    // The summaries too; on the ground, vario 0 to 0.01 m/s.
    const CliRun flights = cli.run({"flights", "--json"});
    QVERIFY2(flights.out.contains(R"("max_altitude_m": 0.4, "min_altitude_m": 0.4, "max_climb_ms": 0.00,)"),
             qPrintable(flights.out));
}

// A calibration's name and unit and a path typed by the user reach the
// terminal with their control characters escaped, as notes do.
void TestCliAnalysis::typedTextsShownEscaped()
{
    Cli cli;
    // The name ends in an escape sequence and the unit in a line feed; both are stored as typed.
    const CliRun calibrate = cli.run({"calibrate", "adc16", "--name", "alt\x1b[2J", "--unit", "m\n"});
    QCOMPARE(calibrate.exitCode, 0);
    QCOMPARE(calibrate.out, QString("channel  name        unit   gain  offset\n"
                                    "adc16    alt\\x1b[2J  m\\x0a     1       0\n"));
    QCOMPARE(cli.run({"calibration"}).out.split('\n')[1], QString("adc16        alt\\x1b[2J  m\\x0a     1       0"));
    QCOMPARE(cli.keep(climb(10, 10)), 1);
    const QStringList stats = cli.run({"stats", "1"}).out.split('\n');
    QVERIFY2(stats[9].startsWith("adc16         alt\\x1b[2J    m  "), qPrintable(stats[9])); // units are trimmed
    // The file name holds an escape sequence ending in BEL. The message shows it escaped, while
    // the file is written under its real name.
    const QString file = cli.filePath("a\x1b]0;title\x07.csv");
    const CliRun exported = cli.run({"export", "1", "-o", file, "--library", cli.libraryPath()});
    QCOMPARE(exported.exitCode, 0);
    QCOMPARE(exported.out, "10 records written to " + cli.filePath("a\\x1b]0;title\\x07.csv") + "\n");
}

void TestCliAnalysis::calibrateChangesOneChannel()
{
    Cli cli;
    // The tool is given a calibration file that already exists, so the test can check that entries
    // it does not touch survive.
    QDir().mkpath(QFileInfo(cli.calibrationPath()).path());
    {
        QFile file(cli.calibrationPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A second channel and a group the tool does not own: both must come back unchanged.
        file.write("[calibration]\nspeed\\gain=0.5\nspeed\\name=airspeed\n\n[window]\nfolder=/home/pilot\n");
    }
    CliRun run = cli.run({"calibrate", "adc16", "--name", "altitude", "--unit", "m", "--gain", "0.025", "--offset",
                          "-200"});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.out, QString("channel  name      unit   gain  offset\n"
                              "adc16    altitude  m     0.025    -200\n"));
    // What the window reads, to the last digit, and the other channel and
    // settings as they were.
    Calibration calibration = loadCalibration(cli.calibrationPath());
    // loadCalibration is the reader the window uses, so the values have to match exactly,
    // including the gain 0.025.
    QCOMPARE(calibration[RecordChannel::Adc16], (ChannelCalibration{"altitude", "m", 0.025, -200}));
    QCOMPARE(calibration[RecordChannel::Speed], (ChannelCalibration{"airspeed", "", 0.5, 0}));
    QVERIFY(fileBytes(cli.calibrationPath()).contains("folder=/home/pilot"));

    run = cli.run({"calibration", "--json"});
    const QJsonArray channels = json(run).array();
    // Thirteen channels in the order of the list in errors_data: adc16 first, speed at index 6,
    // extra2 last.
    QCOMPARE(channels.size(), 13);
    QCOMPARE(channels[0].toObject(), (QJsonObject{{"channel", "adc16"}, {"name", "altitude"}, {"unit", "m"},
                                                   {"gain", 0.025}, {"offset", -200}}));
    QCOMPARE(channels[6].toObject(), (QJsonObject{{"channel", "speed"}, {"name", "airspeed"}, {"unit", ""},
                                                  {"gain", 0.5}, {"offset", 0}}));
    QCOMPARE(channels[12]["channel"].toString(), QString("extra2"));
    QVERIFY(cli.run({"calibration"}).out.startsWith("channel      name      unit   gain  offset\n"
                                                    "adc16        altitude  m     0.025    -200\n"));

    // An empty text clears; --reset takes everything back.
    QCOMPARE(cli.run({"calibrate", "adc16", "--name="}).exitCode, 0);
    QCOMPARE(loadCalibration(cli.calibrationPath())[RecordChannel::Adc16],
             (ChannelCalibration{"", "m", 0.025, -200}));
    // The channel name is matched without case. `--reset` restores name, unit and offset before
    // the gain of 2 is applied, and other channels stay as they were.
    QCOMPARE(cli.run({"calibrate", "ADC16", "--reset", "--gain", "2"}).exitCode, 0);
    QCOMPARE(loadCalibration(cli.calibrationPath())[RecordChannel::Adc16], (ChannelCalibration{"", "", 2, 0}));
    QCOMPARE(loadCalibration(cli.calibrationPath())[RecordChannel::Speed].gain, 0.5);
}

// The summary keys of flights --json for a glide north (flight 1) and a
// climb without a fix (flight 2): null before the altitude is in metres,
// then figured with the calibration set afterwards, nothing stored again.
void TestCliAnalysis::flightSummariesFollowTheCalibration_data()
{
    QTest::addColumn<QStringList>("calibration"); // empty: left raw
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("glide");
    QTest::addColumn<QVariant>("climb");
    const QVariant null;
    const QStringList metres{"--unit", "m", "--gain", "0.1"};
    // 700 m less a tenth of the raw count: the raw extremes swap.
    const QStringList upsideDown{"--unit", "m", "--gain", "-0.1", "--offset", "7000"};
    const auto row = [](const char* name, const QStringList& calibration, const QString& key, const QVariant& glide,
                        const QVariant& climb) { QTest::newRow(name) << calibration << key << glide << climb; };
    row("raw: no max altitude", {}, "max_altitude_m", null, null);
    row("raw: no climb", {}, "max_climb_ms", null, null);
    // To their channels' decimals: 119 x 20.386 m to 1 m, 73.389 km/h to 0.1.
    row("raw: distance", {}, "distance_m", 2426, null);
    row("raw: ground speed", {}, "max_ground_speed_kmh", 73.4, null);
    row("metres: max altitude", metres, "max_altitude_m", 2000, 618);
    row("metres: min altitude", metres, "min_altitude_m", 1881, 500);
    row("metres: climb", metres, "max_climb_ms", -1, 2);
    // max_sink_ms is the lowest vario, signed: −1 for the steady glide, 0 for the climb, which
    // starts on the ground.
    row("metres: sink", metres, "max_sink_ms", -1, 0);
    row("metres: distance", metres, "distance_m", 2426, null);
    row("upside down: max altitude", upsideDown, "max_altitude_m", 7000 - 1881, 7000 - 500);
    row("upside down: min altitude", upsideDown, "min_altitude_m", 5000, 7000 - 618);
    // Inverted, the glide rises 1 m/s everywhere, and the climb's 2 m/s ascent becomes −2 m/s,
    // with 0 on the ground.
    row("upside down: climb", upsideDown, "max_climb_ms", 1, 0);
    row("upside down: sink", upsideDown, "max_sink_ms", 1, -2);
}

void TestCliAnalysis::flightSummariesFollowTheCalibration()
{
    QFETCH(QStringList, calibration);
    QFETCH(QString, key);
    QFETCH(QVariant, glide);
    QFETCH(QVariant, climb);
    // A fresh library for every row, so each calibration is applied to the same two stored
    // flights.
    Cli cli;
    QCOMPARE(cli.keep(::glide()), 1);
    QCOMPARE(cli.keep(::climb(20, 80)), 2);
    const QJsonArray raw = json(cli.run({"flights", "--json"})).array();
    QCOMPARE(raw.size(), 2);
    // Checks that the figures start out null before any calibration exists.
    QVERIFY(raw[0]["max_altitude_m"].isNull());
    if (!calibration.isEmpty())
        QCOMPARE(cli.run(QStringList{"calibrate", "adc16"} + calibration).exitCode, 0);

    const CliRun run = cli.run({"flights", "--json"});
    QCOMPARE(run.err, QString());
    const QJsonArray flights = json(run).array();
    QCOMPARE(flights.size(), 2);
    // Newest first: the climb, then the glide.
    for (const auto& [flight, expected] : {std::pair(flights[1], glide), std::pair(flights[0], climb)}) {
        const QJsonValue value = flight[key];
        if (expected.isNull())
            QVERIFY2(value.isNull(), qPrintable(run.out));
        else
            QVERIFY2(value.isDouble() && value.toDouble() == expected.toDouble(),
                     qPrintable(QString("%1 instead of %2").arg(value.toVariant().toString()).arg(expected.toDouble())));
    }
}

void TestCliAnalysis::flightsSortedWithNullsLast_data()
{
    QTest::addColumn<QStringList>("sort");
    QTest::addColumn<QList<int>>("ids");
    // Flight 1 a glide of 119 steps, 2 a climb without a fix, 3 a glide of 59 steps.
    QTest::newRow("listing: newest first") << QStringList{} << QList<int>{3, 2, 1};
    // Ascending: flight 3's 59 legs (1203 m) before flight 1's 119. Flight 2 has no distance and
    // stays last even when reversed.
    QTest::newRow("distance") << QStringList{"--sort", "distance_m"} << QList<int>{3, 1, 2};
    QTest::newRow("distance, reversed") << QStringList{"--sort", "distance_m", "--reverse"} << QList<int>{1, 3, 2};
    QTest::newRow("records") << QStringList{"--sort", "records"} << QList<int>{3, 2, 1};
    QTest::newRow("records, reversed") << QStringList{"--sort", "records", "--reverse"} << QList<int>{1, 2, 3};
    // No flight has the altitude in metres, so every key is null and the listing order is kept.
    QTest::newRow("all null: as listed") << QStringList{"--sort", "max_altitude_m", "--reverse"} << QList<int>{3, 2, 1};
    // Notes sort as text: bowl, ridge, valley.
    QTest::newRow("text") << QStringList{"--sort", "note"} << QList<int>{2, 1, 3};
    // By the clock time of record 0 (1 s a record): flight 1's record 100 at
    // 10:00:00 puts its record 0 at 09:58:20, flight 3's record 5 at 09:58:00
    // at 09:57:55; flight 2 has no clock.
    QTest::newRow("clock") << QStringList{"--sort", "clock"} << QList<int>{3, 1, 2};
}

void TestCliAnalysis::flightsSortedWithNullsLast()
{
    QFETCH(QStringList, sort);
    QFETCH(QList<int>, ids);
    Cli cli;
    QCOMPARE(cli.keep(glide()), 1);
    QCOMPARE(cli.keep(climb(20, 80)), 2);
    // A glide like flight 1 but 60 records long, so shorter in both distance and records.
    QCOMPARE(cli.keep(syntheticFlight(60, [](int r) { return 20000 - 10 * r; }, [](int r) { return 10000 + 11 * r; })), 3);
    for (const auto& [id, note] : {std::pair("1", "ridge"), std::pair("2", "bowl"), std::pair("3", "valley")})
        QCOMPARE(cli.run({"note", id, note, "--library", cli.libraryPath()}).exitCode, 0);
    for (const auto& [id, time, record] : {std::tuple("1", "2026-06-01T10:00:00Z", "100"),
                                           std::tuple("3", "2026-06-01T09:58:00Z", "5")})
        QCOMPARE(cli.run({"takeoff", id, time, "--record", record, "--library", cli.libraryPath()}).exitCode, 0);

    const CliRun run = cli.run(QStringList{"flights", "--json"} + sort);
    QCOMPARE(run.err, QString());
    QList<int> listed;
    for (const QJsonValue& flight : json(run).array())
        listed << flight["id"].toInt();
    QCOMPARE(listed, ids);
    // The table in the same order.
    QList<int> rows;
    // Skips the table's header line. The first space-separated field of each row is the flight's
    // id.
    for (const QString& line : cli.run(QStringList{"flights"} + sort).out.split('\n', Qt::SkipEmptyParts).mid(1))
        rows << line.section(' ', 0, 0, QString::SectionSkipEmpty).toInt();
    QCOMPARE(rows, ids);
}

void TestCliAnalysis::phases_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("lines");
    // The vario over 4 s is above zero from record 30 to 90 (the corner
    // records; see the analysis test). 30 s north at 20.386 m/s: 612 m at
    // 73.4 km/h, 611.6 m over 30 m lost: 20.4; 60 s: 1223 m.
    const QString glide = R"("duration_s": 30, "height_change_m": -30.0, "mean_vario_ms": -1.00, "distance_m": 612, )"
                          R"("mean_ground_speed_kmh": 73.4, "glide_ratio": 20.4, "circling": false, "turns": null, )"
                          R"("turn_direction": null, "wind_speed_ms": null, "wind_from_deg": null})";
    QTest::newRow("json") << QStringList{"phases", "1", "--json"}
                          << QStringList{"[",
                                         R"(  {"kind": "glide", "from": 0, "to": 30, )" + glide + ",",
                                         R"(  {"kind": "climb", "from": 30, "to": 90, "duration_s": 60, )"
                                         R"("height_change_m": 120.0, "mean_vario_ms": 2.00, "distance_m": 1223, )"
                                         R"("mean_ground_speed_kmh": 73.4, "glide_ratio": null, "circling": false, )"
                                         R"("turns": null, "turn_direction": null, "wind_speed_ms": null, )"
                                         R"("wind_from_deg": null},)",
                                         R"(  {"kind": "glide", "from": 90, "to": 120, )" + glide,
                                         "]", ""};
    // From 100: 20 s of the last glide, 408 m (20 x 20.386 m).
    QTest::newRow("text from 100")
        << QStringList{"phases", "1", "--from", "100"}
        << QStringList{"kind   from   to  duration_s  height_change_m  mean_vario_ms  distance_m  "
                       "mean_ground_speed_kmh  glide_ratio  circling  turns  turn_direction  wind_speed_ms  "
                       "wind_from_deg",
                       "glide   100  120          20            -20.0          -1.00         408                   "
                       "73.4         20.4     false      -               -              -              -",
                       ""};
    // A single record has no interval to form a phase, so the list is empty with exit code 0.
    QTest::newRow("a range of one record has none") << QStringList{"phases", "1", "--from", "7", "--to", "7", "--json"}
                                                    << QStringList{"[]", ""};
}

void TestCliAnalysis::phases()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lines);
    Cli cli;
    QVERIFY(cli.calibrateAltitude());
    // Each row gets a freshly calibrated library holding just this flight.
    QCOMPARE(cli.keep(glideClimbGlide()), 1);
    const CliRun run = cli.run(arguments);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.split('\n'), lines);
}

void TestCliAnalysis::phasesWithoutAltitudeInMetres()
{
    Cli cli;
    QCOMPARE(cli.keep(glideClimbGlide()), 1);
    const CliRun run = cli.run({"phases", "1"});
    // Without the altitude in m or ft no phase is found. The command fails with exit code 1 and
    // prints nothing to stdout.
    QCOMPARE(run.err, QString("flight 1 has no phases: phases need 16-Bit-ADC calibrated in the unit m or ft\n"));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
}

void TestCliAnalysis::errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QString channels = "adc16, adc0, adc1, adc2, adc3, adc4, speed, frequency, rc1, rc2, rc3, temperature, extra2";
    const QString usage = "vantrel-cli: %1\nTry 'vantrel-cli --help' for more information.\n";
    const auto row = [&](const char* name, const QStringList& arguments, int exitCode, const QString& message) {
        // Exit code 2 marks a usage error, wrapped in the program prefix and the help hint. Other
        // failures print the bare message.
        QTest::newRow(name) << arguments << exitCode << (exitCode == 2 ? usage.arg(message) : message + "\n");
    };
    row("stats without id", {"stats"}, 2, "stats needs the flight's id (vantrel-cli flights lists them)");
    row("phases without id", {"phases"}, 2, "phases needs the flight's id (vantrel-cli flights lists them)");
    row("phases outside the flight", {"phases", "1", "--from", "120"}, 1,
        "--from 120 lies outside flight 1 (records 0 to 119)");
    row("histogram without bin", {"stats", "1", "--histogram", "adc16"}, 2,
        "--histogram needs the width of a bin: --bin WIDTH");
    row("bin without histogram", {"stats", "1", "--bin", "2"}, 2, "--bin needs the channel: --histogram CHANNEL");
    row("bin of 0", {"stats", "1", "--histogram", "adc16", "--bin", "0"}, 2, "--bin: '0' is not above 0");
    row("unknown channel", {"stats", "1", "--histogram", "altitude", "--bin", "1"}, 2,
        "--histogram: unknown channel 'altitude' (channels: " + channels
            + ", vario, ground_speed, distance, glide_ratio)");
    row("negative window", {"stats", "1", "--vario-window", "-4"}, 2, "--vario-window: '-4' is not above 0");
    row("window with a unit", {"stats", "1", "--glide-window", "30s"}, 2,
        "--glide-window: '30s' is not a number (a decimal point, no unit)");
    // `{}` is replaced in errors() by the library's path.
    row("no such flight", {"stats", "9"}, 1, "flight library {}: there is no flight 9");
    row("range outside", {"stats", "1", "--to", "120"}, 1, "--to 120 lies outside flight 1 (records 0 to 119)");
    row("channel not recorded", {"stats", "1", "--histogram", "speed", "--bin", "1"}, 1,
        "flight 1 does not record speed (it records adc16)");
    // (2000 − 1881) / 0.0001 + 1 = 1190001 bins, above the 100000 limit.
    row("too many bins", {"stats", "1", "--histogram", "adc16", "--bin", "0.0001"}, 1,
        "bins of 0.0001 would make 1190001 bins from 1881 to 2000 (at most 100000)");
    // 119 / 1e-320 exceeds the largest double, so the count itself cannot be given.
    row("bin too small for any count", {"stats", "1", "--histogram", "adc16", "--bin", "1e-320"}, 1,
        "bins of 1e-320 would make countless bins from 1881 to 2000 (at most 100000)");

    const QStringList compare{"compare", "1", "3", "-o", "{dir}/c.csv", "--channel", "adc16"};
    row("compare one flight", {"compare", "1", "-o", "c.csv", "--channel", "adc16"}, 2,
        "compare needs the ids of two flights or more (vantrel-cli flights lists them)");
    row("compare a flight twice", {"compare", "1", "1", "-o", "c.csv", "--channel", "adc16"}, 2,
        "compare: flight 1 is given twice");
    row("compare without channel", {"compare", "1", "3", "-o", "c.csv"}, 2, "compare needs the channel: --channel CH");
    row("compare without file", {"compare", "1", "3", "--channel", "adc16"}, 2,
        "compare needs the output file: -o FILE.csv");
    row("unknown alignment", compare + QStringList{"--align", "landing"}, 2,
        "--align: 'landing' is none of start, takeoff and clock");
    // Flight 4 exists in the library but is not being compared, so its offset is refused.
    row("offset of another flight", compare + QStringList{"--offset", "4=1.5"}, 2,
        "flight 4 is shifted by 1.5 s, but it is not among those compared");
    row("shift of another flight", compare + QStringList{"--shift", "4=-2"}, 2,
        "flight 4 is shifted by -2 s, but it is not among those compared");
    row("offset without seconds", compare + QStringList{"--offset", "3"}, 2, "--offset: '3' is not ID=SECONDS");
    row("compare a channel one flight lacks", {"compare", "1", "3", "-o", "{dir}/c.csv", "--channel", "extra2"}, 1,
        "flight 1 does not record extra2 (it records adc16)");
    row("compare into a missing folder", {"compare", "1", "3", "-o", "{dir}/no/c.csv", "--channel", "adc16"}, 1,
        "cannot write {dir}/no/c.csv: the folder {dir}/no does not exist");
    // Writing over the library would lose every flight; {} is the library.
    for (const QStringList& command : {QStringList{"compare", "1", "3", "--channel", "adc16"},
                                       QStringList{"export", "1", "--library", "{}"},
                                       QStringList{"dump", "1", "--library", "{}"}})
        row(qPrintable(command.first() + " over the library"), command + QStringList{"-o", "{}"}, 1,
            "cannot write {}: it is the flight library {}");

    row("calibrate without channel", {"calibrate"}, 2,
        "calibrate needs the channel: adc16, adc0, ... (vantrel-cli calibration lists them)");
    // GPS is not a calibratable channel: the list offered has only the recorded ones.
    row("calibrate GPS", {"calibrate", "gps"}, 2, "CHANNEL: unknown channel 'gps' (channels: " + channels + ")");
    row("calibrate with a word", {"calibrate", "adc0", "--gain", "x"}, 2,
        "--gain: 'x' is not a number (a decimal point, no unit)");
}

void TestCliAnalysis::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString folder = QFileInfo(cli_.libraryPath()).path();
    // The placeholders are replaced in both the arguments and the expected message, so the paths
    // match wherever the temporary directory lives.
    for (QString& argument : arguments)
        argument.replace("{dir}", folder).replace("{}", cli_.libraryPath());
    const CliRun run = cli_.run(arguments);
    QCOMPARE(run.err, QString(message).replace("{dir}", folder).replace("{}", cli_.libraryPath()));
    QCOMPARE(run.exitCode, exitCode);
    // Every error row expects stdout to stay empty.
    QCOMPARE(run.out, QString());
}

// Runs the tests without a GUI application; the tool runs in separate processes.
QTEST_GUILESS_MAIN(TestCliAnalysis)
#include "tst_cli_analysis.moc"
