// The command line's IGC, KMZ, take-off and report: the real vantrel-cli on a
// library that holds a simulated flight, and what its parser takes and
// refuses. Each test has a library and settings of its own.
#include "SimDownload.h"
#include "cli/CommandLine.h"
#include "data/Calibration.h"
#include "data/GpsPosition.h"
#include "export/FlightIdentity.h"
#include "library/FlightLibrary.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Outcome of one run of vantrel-cli; exitCode stays -1 and both texts stay empty when the process
// does not finish within the wait or does not exit normally.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Gives an empty array when the file cannot be opened, so a missing file fails the content checks
// instead of stopping the test.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// initTestCase runs once for the class, and init runs before each test and each data row. Every
// test therefore starts from a new temporary directory holding a library with the simulated flight
// as flight 1 and no settings file yet.
class TestCliTracks : public QObject {
    Q_OBJECT

private slots:
    // One flight of 1 s records: altitude, speed and GPS.
    void initTestCase()
    {
        // Simulates one download for the whole class; each test keeps the same flight again in its
        // own library.
        download_ = downloadFromSim(simSetup({0x41, 0x40, 49, 0, 0, 0, 0x80, 0, 17, 0, 3}, 120, 11));
        QVERIFY(download_->started);
        // Counts the records that carry a GPS fix; the IGC test expects one B record per fix.
        for (std::int32_t r = 0; r <= download_->flight.LastRecordIndex; ++r)
            fixes_ += hasFix(download_->flight.store.at(r));
        // More than 50 of the 120 records must have a fix, so the fix-based checks have enough to
        // compare.
        QVERIFY(fixes_ > 50);
    }
    // A library that keeps it as flight 1, and settings of their own.
    void init()
    {
        // A new directory per test, so a clock, take-off record or pilot set by one test never
        // reaches the next.
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
        FlightLibrary library(libraryPath());
        // The library is new and empty, so the first kept flight gets id 1, which every command
        // below names.
        QCOMPARE(library.store(download_->kept()).id, 1);
    }

    void igcNeedsTheTakeoffTime();
    void takeoffTimeReadAsUtc_data();
    void takeoffTimeReadAsUtc();
    void takeoffRecordApartFromTheClock();
    void pilotKeptForLaterFiles();
    void kmzColouredByAltitude();
    void report();
    void parses();
    void refuses_data();
    void refuses();

private:
    QString libraryPath() const { return home_->filePath("flights.sqlite"); }
    // Where vantrel-cli reads its settings once run() points XDG_CONFIG_HOME at the directory's
    // config folder.
    QString settingsPath() const { return home_->filePath("config/vantrel/vantrel.conf"); }
    QString filePath(const QString& name) const { return home_->filePath(name); }

    // Record 40 at 10:15:00 UTC, as igcNeedsTheTakeoffTime sets it.
    void setClock() const { FlightLibrary(libraryPath()).setClock(1, KeptClock); }
    // Writes a calibration with scale 0.025 and offset -200 for the altitude channel into the
    // test's settings file. The KMZ and report tests need an altitude in m, and the report's
    // worked climb rate uses the 0.025.
    static void altitudeInMetres(const QString& settingsPath)
    {
        Calibration calibration;
        calibration[AltitudeChannel] = {"altitude", "m", 0.025, -200};
        saveCalibration(calibration, settingsPath);
    }

    // arguments is taken by value, so appending --library with this test's library path changes
    // only the copy. Every call also gets the test's own config folder.
    Run run(QStringList arguments) const
    {
        QProcess process;
        // The environment is read when run() is called, so a TZ that a test sets just before
        // reaches the child process.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", home_->filePath("config"));
        process.setProcessEnvironment(environment);
        // VANTREL_BIN names the build directory that holds the binary under test.
        process.start(qEnvironmentVariable("VANTREL_BIN") + "/src/cli/vantrel-cli",
                      arguments << "--library" << libraryPath());
        Run result;
        // Waits up to 60 s; a timeout or a crash leaves the Run in its failed state, and the
        // exit-code checks then fail.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return result;
        result.exitCode = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Record 40 at 10:15:00 UTC; with 1 s records, record 0 then lies at 10:14:20.
    static inline const FlightClock KeptClock{40, QDateTime(QDate(2026, 6, 1), QTime(10, 15), Qt::UTC)};
    // Replaced in each init(), so the library and the settings belong to one test.
    std::unique_ptr<QTemporaryDir> home_;
    // Set once in initTestCase and shared by all tests; they only read it.
    std::unique_ptr<SimDownload> download_;
    int fixes_ = 0;
};

// Refused without a take-off time, with the way to set one; set, the IGC
// file has a B record for each fix, the first at the kept clock time.
void TestCliTracks::igcNeedsTheTakeoffTime()
{
    const QString igc = filePath("flight.igc");
    // No clock is kept yet. The export fails with exit code 1, and the check below shows that no
    // file is left behind.
    Run result = run({"export", "1", "-o", igc});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("set it with take-off time… in the analysis window or with vantrel-cli takeoff ID "
                                 "TIME"),
             qPrintable(result.err));
    QVERIFY(!QFile::exists(igc));

    // Sets the clock from the command line. The time has no zone and is read as UTC.
    result = run({"takeoff", "1", "2026-06-01 10:15:00", "--record", "40"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.out, QString("flight 1: record 40 at 2026-06-01T10:15:00Z\n"));
    // The second member of FlightTimes is the take-off record, which stays unset here.
    QCOMPARE(FlightLibrary(libraryPath()).get(1).times(),
             (FlightTimes{FlightClock{40, QDateTime(QDate(2026, 6, 1), QTime(10, 15), Qt::UTC)}, std::nullopt}));

    // --format chooses IGC for a file whose name ends in .txt.
    result = run({"export", "1", "--format", "igc", "-o", filePath("flight.txt")});
    QCOMPARE(result.exitCode, 0);
    const QByteArray text = fileBytes(filePath("flight.txt"));
    // The header ends its lines with CR LF, so each B record is counted as a CR LF followed by B.
    QVERIFY(text.startsWith("AXVT017\r\nHFDTEDATE:010626,03\r\n"));
    QCOMPARE(text.count("\r\nB"), fixes_);
    int firstFix = 0;
    while (!hasFix(download_->flight.store.at(firstFix)))
        ++firstFix;
    // Record 0 lies 40 s before the clock's 10:15:00, at 10:14:20; with 1 s records, a first fix
    // at record 3 would give 101423 in the B record.
    const QByteArray firstTime = QTime(10, 14, 20).addSecs(firstFix).toString("HHmmss").toLatin1();
    // The B record's time starts right after the CR LF and the B, three bytes in, and is six
    // digits long.
    QCOMPARE(text.mid(text.indexOf("\r\nB") + 3, 6), firstTime);

    // A record past the flight is refused and changes nothing.
    result = run({"takeoff", "1", "2026-06-02T08:00:00Z", "--record", "120"});
    // The flight has records 0 to 119, so record 120 is one past its end.
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("--record 120 lies outside flight 1 (records 0 to 119)"), qPrintable(result.err));
    // The refused command left the clock kept earlier at record 40.
    QCOMPARE(FlightLibrary(libraryPath()).get(1).clock->record, 40);
}

// A UTC time is read as UTC, also in the hour a local clock skips
// (Europe/Berlin went from 02:00 to 03:00 on 2026-03-29).
void TestCliTracks::takeoffTimeReadAsUtc_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("with Z") << "2026-03-29T02:30:00Z";
    QTest::newRow("without a zone") << "2026-03-29 02:30:00";
}

void TestCliTracks::takeoffTimeReadAsUtc()
{
    QFETCH(QString, typed);
    // Europe/Berlin skips 02:30 on that day, so reading the time as local time could not give this
    // result.
    qputenv("TZ", "Europe/Berlin");
    const Run result = run({"takeoff", "1", typed, "--record", "40"});
    // TZ is cleared before any check, so a failing comparison cannot leave it set for later tests.
    qunsetenv("TZ");
    QCOMPARE(result.err, QString());
    QCOMPARE(result.out, QString("flight 1: record 40 at 2026-03-29T02:30:00Z\n"));
    QCOMPARE(FlightLibrary(libraryPath()).get(1).clock,
             std::optional(FlightClock{40, QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC)}));
    // Setting the kept time again must also succeed.
    QCOMPARE(run({"takeoff", "1", "2026-06-01T10:15:00Z", "--record", "40"}).exitCode, 0);
}

// The take-off record apart from the clock: set, shown by flights --json,
// and back to the detected one; a record past the flight is refused.
void TestCliTracks::takeoffRecordApartFromTheClock()
{
    // Keeps the clock directly through the library, without running the command line.
    setClock();
    // Sets only the take-off record; the clock's own record is not touched.
    Run result = run({"takeoff", "1", "--takeoff-record", "55"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.out, QString("flight 1: take-off at record 55\n"));
    // The JSON text must match this exactly, including its spacing and field order.
    const QString clock = R"("clock": {"record": 40, "utc": "2026-06-01T10:15:00Z"})";
    result = run({"flights", "--json"});
    QVERIFY2(result.out.contains(clock + R"(, "takeoff_record": 55,)"), qPrintable(result.out));
    // The take-off record 55 is kept apart from the clock's record 40.
    QCOMPARE(FlightLibrary(libraryPath()).get(1).clock->record, 40);

    // --detected clears the take-off record that was set, and flights --json then shows null for
    // it.
    result = run({"takeoff", "1", "--detected"});
    QCOMPARE(result.out, QString("flight 1: take-off detected\n"));
    QVERIFY2(run({"flights", "--json"}).out.contains(clock + R"(, "takeoff_record": null,)"), qPrintable(result.out));

    // Record 120 is past the end of the flight. It is refused, and the detected state is kept.
    result = run({"takeoff", "1", "--takeoff-record", "120"});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("--takeoff-record 120 lies outside flight 1 (records 0 to 119)"),
             qPrintable(result.err));
    QCOMPARE(FlightLibrary(libraryPath()).get(1).takeoffRecord, std::nullopt);

    // Both at once: the report below reads them.
    result = run({"takeoff", "1", "2026-06-01T10:15:00Z", "--record", "40", "--takeoff-record", "55"});
    QCOMPARE(result.out, QString("flight 1: record 40 at 2026-06-01T10:15:00Z\nflight 1: take-off at record 55\n"));
    QCOMPARE(FlightLibrary(libraryPath()).get(1).times(),
             (FlightTimes{FlightClock{40, QDateTime(QDate(2026, 6, 1), QTime(10, 15), Qt::UTC)}, 55}));
}

void TestCliTracks::pilotKeptForLaterFiles()
{
    setClock();
    const QString igc = filePath("pilot.igc");
    // --pilot, --glider-type and --glider-id fill the IGC header and are also written to the
    // settings.
    QCOMPARE(run({"export", "1", "-o", igc, "--pilot", "Jürgen Müller", "--glider-type", "ASK 21", "--glider-id",
                  "D-1234"})
                 .exitCode,
             0);
    // The IGC header holds only ASCII, so the umlauts come out as plain letters.
    QVERIFY(fileBytes(igc).contains(
        "HFPLTPILOTINCHARGE:Jurgen Muller\r\nHFGTYGLIDERTYPE:ASK 21\r\nHFGIDGLIDERID:D-1234\r\n"));
    // The settings keep the name as it was typed, with its umlauts.
    QSettings settings(settingsPath(), QSettings::IniFormat);
    QCOMPARE(settings.value("pilot/name").toString(), QString("Jürgen Müller"));

    // Kept; one option changes one entry, "" clears it.
    QCOMPARE(run({"export", "1", "-o", igc, "--glider-id", ""}).exitCode, 0);
    QVERIFY(fileBytes(igc).contains(
        "HFPLTPILOTINCHARGE:Jurgen Muller\r\nHFGTYGLIDERTYPE:ASK 21\r\nHFGIDGLIDERID:\r\n"));
}

void TestCliTracks::kmzColouredByAltitude()
{
    const QString kmz = filePath("flight.kmz");
    // A KMZ without --color-by is coloured by altitude. That needs the altitude in m, so without a
    // calibration the export is refused and no file is written.
    Run result = run({"export", "1", "-o", kmz});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("Colouring the track by altitude needs the altitude in m"), qPrintable(result.err));
    QVERIFY(!QFile::exists(kmz));

    // The calibration goes into the settings file that the child process reads.
    altitudeInMetres(settingsPath());
    result = run({"export", "1", "-o", kmz, "--color-by", "altitude", "--bands", "4"});
    QCOMPARE(result.err, QString());
    // Every record is counted, including those without a fix.
    QCOMPARE(result.out, "120 records written to " + kmz + "\n");
    const QString unzip = QStandardPaths::findExecutable("unzip");
    // The checks that follow need unzip to read the KML inside the archive; the earlier checks
    // have already run.
    if (unzip.isEmpty())
        QSKIP("unzip is not installed");
    QProcess process;
    // unzip -p prints the member doc.kml to standard output without writing any file.
    process.start(unzip, {"-p", kmz, "doc.kml"});
    QVERIFY(process.waitForFinished(30000));
    const QByteArray kml = process.readAllStandardOutput();
    QVERIFY(kml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">"));
    // Named with the date of its download: it has no clock.
    QVERIFY(QString::fromUtf8(kml).contains(QRegularExpression("<name>flight 1, \\d{4}-\\d\\d-\\d\\d</name>")));
    QVERIFY(kml.contains("<altitudeMode>absolute</altitudeMode>"));
    const qsizetype styles = kml.count("<Style id=");
    // --bands 4 allows at most four styles, and a climbing flight spans at least two of them.
    QVERIFY(styles >= 2 && styles <= 4);

    // An altitude measured from the field.
    QCOMPARE(run({"export", "1", "-o", kmz, "--altitude-mode", "relative"}).exitCode, 0);
    process.start(unzip, {"-p", kmz, "doc.kml"});
    QVERIFY(process.waitForFinished(30000));
    const QByteArray relative = process.readAllStandardOutput();
    // The relative mode must replace every use of absolute in the file.
    QVERIFY(relative.contains("<altitudeMode>relativeToGround</altitudeMode>") && !relative.contains("absolute"));

    // By the climb rate the analysis core derives.
    result = run({"export", "1", "-o", kmz, "--color-by", "vario"});
    QCOMPARE(result.err, QString());
    process.start(unzip, {"-p", kmz, "doc.kml"});
    QVERIFY(process.waitForFinished(30000));
    QVERIFY(process.readAllStandardOutput().contains("<b>vario [m/s]</b>"));
}

void TestCliTracks::report()
{
    // The clock, the calibration and the pilot are all kept before the report, which reads them
    // from the library and the settings.
    setClock();
    altitudeInMetres(settingsPath());
    savePilotDetails({"Jürgen Müller", "ASK 21", "D-1234"}, settingsPath());
    const QString pdf = filePath("report.pdf");
    // --from and --to limit the report to records 10 to 99 of the 120.
    const Run result = run({"report", "1", "-o", pdf, "--from", "10", "--to", "99"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.out, "report of flight 1 written to " + pdf + "\n");
    // Every PDF file starts with this marker, so this checks the file before its text is read.
    QVERIFY(fileBytes(pdf).startsWith("%PDF-"));
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        QSKIP("pdftotext is not installed");
    QProcess process;
    process.start(pdftotext, {pdf, "-"});
    QVERIFY(process.waitForFinished(30000));
    // simplified() folds the line breaks and spacing from pdftotext into single spaces, so a
    // phrase split over lines still matches.
    const QString text = QString::fromUtf8(process.readAllStandardOutput()).simplified();
    // The climb rate over records 10 to 99, worked out from the raw altitude
    // the semicolon export gives: steepest at record 10, whose records 8 to
    // 12 read 33730, 36236, 38485, 40731, 42730: the least-squares slope
    // (-2 x 33730 - 36236 + 40731 + 2 x 42730) / 10 = 2249.5 a second,
    // x 0.025 m = 56.24 m/s.
    for (const QString& expected : QStringList{"Flight report: flight 1", "017", "10 to 99 of 120",
                                               // Detected: the flight climbs some 50 m a second from
                                               // its start, so record 1 is the first 3 m above record
                                               // 0 for 10 s; 39 s before the clock's record 40.
                                               "2026-06-01 10:14:21 UTC (record 1)",
                                               "Jürgen Müller", "0:01:30", "Max climb", "56.2 m/s"})
        QVERIFY2(text.contains(expected), qPrintable(expected + " not in: " + text));
}

void TestCliTracks::parses()
{
    using cli::parseCommandLine;
    // The +02:00 offset is converted, so 12:15:00.5 there gives 10:15:00.500 UTC.
    cli::CommandLine line = parseCommandLine({"takeoff", "3", "2026-06-01T12:15:00.5+02:00", "--record", "7"});
    QCOMPARE(line.command, cli::Command::Takeoff);
    QCOMPARE(line.flightId, 3);
    QCOMPARE(line.track.clockUtc, QDateTime(QDate(2026, 6, 1), QTime(10, 15, 0, 500), Qt::UTC));
    QCOMPARE(line.track.clockRecord, std::optional(7));
    QCOMPARE(line.track.takeoffRecord, std::nullopt);
    // Without --record the clock record is left unset.
    QCOMPARE(parseCommandLine({"takeoff", "3", "2026-06-01T10:15:00Z"}).track.clockRecord, std::nullopt);
    // A take-off record alone leaves the clock time invalid.
    line = parseCommandLine({"takeoff", "3", "--takeoff-record", "9"});
    QCOMPARE(line.track.takeoffRecord, std::optional(9));
    QVERIFY(!line.track.clockUtc.isValid());
    QVERIFY(parseCommandLine({"takeoff", "3", "--detected"}).track.takeoffDetected);

    // The upper-case .KMZ suffix still counts as a KMZ, and the colouring name is matched
    // regardless of case.
    line = parseCommandLine({"export", "2", "-o", "a.KMZ", "--color-by", "Ground_Speed", "--bands", "12", "--pilot", "",
                             "--glider-type", "LS 4"});
    QCOMPARE(line.track.colourBy, std::optional(TrackColour::GroundSpeed));
    QCOMPARE(line.track.bands, std::optional(12));
    // An empty --pilot is kept as an empty string, not as absent; the export uses that difference
    // to clear an entry.
    QCOMPARE(line.track.pilot, std::optional(QString("")));
    QCOMPARE(line.track.gliderType, std::optional(QString("LS 4")));
    // --glider-id was not given, so it stays absent and the settings value would be used.
    QCOMPARE(line.track.gliderId, std::optional<QString>());

    line = parseCommandLine({"report", "2", "-o", "r.pdf", "--from", "5", "--to", "9"});
    QCOMPARE(line.command, cli::Command::Report);
    QCOMPARE(line.output.from, std::optional(5));
    QCOMPARE(line.output.to, std::optional(9));
}

void TestCliTracks::refuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // %1 is filled with the text that was refused.
    const QString iso = "'%1' is not a date and time in ISO 8601 (2026-06-01T10:00:00Z)";
    QTest::newRow("no take-off time") << QStringList{"takeoff", "1"}
                                      << "takeoff needs the take-off time: TIME in ISO 8601 UTC (2026-06-01T10:00:00Z), "
                                         "or --takeoff-record R or --detected";
    QTest::newRow("a record of no time") << QStringList{"takeoff", "1", "--record", "4", "--takeoff-record", "5"}
                                         << "--record R is the record of TIME, which is missing";
    QTest::newRow("set and detected") << QStringList{"takeoff", "1", "--takeoff-record", "5", "--detected"}
                                      << "--takeoff-record sets the take-off record, --detected clears it: give one "
                                         "of them";
    // Text that is not a time, a date without a time, and a day that does not exist all give the
    // same message.
    QTest::newRow("no time") << QStringList{"takeoff", "1", "yesterday"} << "TIME: " + iso.arg("yesterday");
    QTest::newRow("a date alone") << QStringList{"takeoff", "1", "2026-06-01"} << "TIME: " + iso.arg("2026-06-01");
    QTest::newRow("no such day") << QStringList{"takeoff", "1", "2026-02-30T10:00:00Z"}
                                 << "TIME: " + iso.arg("2026-02-30T10:00:00Z");
    // The first argument after takeoff is read as the flight id, so a time there is refused as an
    // id.
    QTest::newRow("take-off of no flight") << QStringList{"takeoff", "2026-06-01T10:00:00Z"}
                                           << "'2026-06-01T10:00:00Z' is not a flight's id (vantrel-cli flights lists them)";
    QTest::newRow("colours of a GPX track") << QStringList{"export", "1", "-o", "a.gpx", "--color-by", "altitude"}
                                            << "--color-by and --bands colour a KMZ track: -o FILE.kmz";
    // The number of bands must lie from 1 to 32; 0 and 33 are refused.
    QTest::newRow("no band") << QStringList{"export", "1", "-o", "a.kmz", "--bands", "0"}
                             << "--bands: '0' is not a number from 1 to 32";
    QTest::newRow("too many bands") << QStringList{"export", "1", "-o", "a.kmz", "--bands", "33"}
                                    << "--bands: '33' is not a number from 1 to 32";
    QTest::newRow("unknown colouring") << QStringList{"export", "1", "-o", "a.kmz", "--color-by", "speed"}
                                       << "--color-by: 'speed' is none of altitude, vario and ground_speed";
    QTest::newRow("IGC of a download") << QStringList{"download", "-o", "a.igc"}
                                       << "download writes csv, gpx or kml; IGC and KMZ files come from a kept flight: "
                                          "vantrel-cli export ID -o FILE.igc";
    QTest::newRow("report without file") << QStringList{"report", "1"} << "report needs the output file: -o FILE.pdf";
    QTest::newRow("report backwards") << QStringList{"report", "1", "-o", "r.pdf", "--from", "9", "--to", "5"}
                                      << "--from 9 lies after --to 5";
}

void TestCliTracks::refuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Only the parser runs here, and no process is started. Every row must throw UsageError.
    try {
        cli::parseCommandLine(arguments);
        // Reached only when parsing succeeds, which fails the row.
        QFAIL("no usage error");
    } catch (const cli::UsageError& error) {
        // The message is read as UTF-8 and must match the row's text exactly.
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

QTEST_GUILESS_MAIN(TestCliTracks)
#include "tst_cli_tracks.moc"
