// The real vantrel-cli against the simulated logger on a pseudo-terminal: what
// it prints, what it leaves in the logger and in the export file, and how it
// ends.
#include "data/Calibration.h"
#include "library/FlightLibrary.h"
#include "sim/PtyLoggerHost.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace vantrel::sim;

namespace {

// A port path no device should have. The tests that name it show that a check runs before the port
// is opened: had the program tried the port first, its error would be the port's and not the one
// expected.
const QString MissingPort = "/dev/vantrel-no-such-port";
// Thirty-one bytes of 0x0F, compared with what the simulated logger records receiving. "config"
// expects them alone, "write-config" expects them before and after the block, and a download
// expects them before "S".
const QByteArray Acknowledge(31, 0x0F);

// The result of one run. exitCode keeps -1 when the program did not end within the wait or did not
// exit normally; the texts then stay empty, so every later comparison on them fails.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
    // Kept as bytes beside the decoded text, so that a file written to /dev/stdout can be compared
    // byte for byte without passing through the local 8-bit codec.
    QByteArray outBytes; // standard output as written
};

// The program with a settings folder of its own.
class Cli {
public:
    // Pointing XDG_CONFIG_HOME and XDG_DATA_HOME into a fresh temporary folder gives each Cli its
    // own settings file, calibration and flight library, shared with no other test. The folder and
    // everything in it go when the Cli is destroyed. The path helpers below build on these two
    // roots.
    Cli()
    {
        environment_.insert("XDG_CONFIG_HOME", configHome_.path());
        environment_.insert("XDG_DATA_HOME", configHome_.filePath("data"));
    }

    // A settings file that names the port.
    void setPort(const QString& port)
    {
        // mkpath is needed because the temporary folder starts empty. The file uses CR LF line
        // ends and a [ComPort1] section whose Port key names the device. It is closed when `file`
        // goes out of scope. A failed open records the failure and returns from this helper only.
        QDir(configHome_.path()).mkpath("vantrel");
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QString("[ComPort1]\r\nPort=%1\r\n").arg(port).toLocal8Bit());
    }

    // Runs the program without the capabilities that let root pass over
    // file permissions, and with files limited to `maxFileBytes`, writes past
    // that failing as on a full disk.
    void restrictFiles(rlim_t maxFileBytes = RLIM_INFINITY)
    {
        // The modifier runs in the child after fork and before exec. Dropping the three
        // capabilities from the bounding set keeps a test run as root from reading or replacing
        // files whose mode forbids it, so permission errors appear as for any other user.
        // RLIMIT_FSIZE caps each file the program writes. With SIGXFSZ ignored, a write past the
        // cap fails with an error instead of killing the program. The default, RLIM_INFINITY,
        // leaves sizes unlimited and only drops the capabilities. It must be called before
        // start().
        process_.setChildProcessModifier([maxFileBytes] {
            for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
                ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
            const rlimit limit{maxFileBytes, maxFileBytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, SIG_IGN);
        });
    }

    QString settingsPath() const { return configHome_.filePath("vantrel/logger3.ini"); }
    QString calibrationPath() const { return configHome_.filePath("vantrel/vantrel.conf"); }
    QString libraryPath() const { return configHome_.filePath("data/vantrel/flights.sqlite"); }
    QString filePath(const QString& name) const { return configHome_.filePath(name); }

    // The binary is found under the build folder named by VANTREL_BIN. The environment is applied
    // on every start, so one Cli can run the program several times against the same folder. Each
    // run then sees what earlier runs left in the library.
    void start(const QStringList& arguments)
    {
        process_.setProcessEnvironment(environment_);
        process_.start(qEnvironmentVariable("VANTREL_BIN") + "/src/cli/vantrel-cli", arguments);
        QVERIFY2(process_.waitForStarted(), qPrintable(process_.errorString()));
    }

    // Sends SIGINT, as Ctrl+C in a terminal would, to the program alone and not to its process
    // group.
    void interrupt()
    {
        // processId() is 0 once the program has ended, and kill(0) would
        // interrupt this test's own process group.
        const qint64 pid = process_.processId();
        QVERIFY(pid > 0);
        ::kill(static_cast<pid_t>(pid), SIGINT);
    }

    bool isRunning() const { return process_.state() == QProcess::Running; }

    // Collects the result of a started run. A run still going gets up to 60 s to end, and both a
    // timeout and an abnormal exit leave the CliRun at its defaults. Both output channels are read
    // whole only after the program has ended.
    CliRun finish()
    {
        CliRun run;
        // waitForFinished() is false for a program that has already ended.
        if (isRunning() && !process_.waitForFinished(60000))
            return run;
        if (process_.exitStatus() != QProcess::NormalExit)
            return run;
        run.exitCode = process_.exitCode();
        run.outBytes = process_.readAllStandardOutput();
        run.out = QString::fromLocal8Bit(run.outBytes);
        run.err = QString::fromLocal8Bit(process_.readAllStandardError());
        return run;
    }

    // Runs start and finish together, for commands that need nothing done while they run.
    // interruptKeepsTheRecords and the named-pipe check call the two halves separately.
    CliRun run(const QStringList& arguments)
    {
        start(arguments);
        return finish();
    }

private:
    // Declared first so it is destroyed last, after process_, whose program writes into it.
    QTemporaryDir configHome_;
    // Starts from the test's own environment, so variables such as PATH reach the program; the
    // constructor overrides only the two XDG roots.
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
    QProcess process_;
};

// Builds simulator options from an 11-byte configuration block and a flight, which defaults to
// empty. unthrottled is true here; interruptKeepsTheRecords turns it off when the transfer must
// take the line's time.
HostOptions loggerWith(const ConfigBlock& config, Flight flight = {})
{
    HostOptions options;
    options.device.config = config;
    options.device.flight = std::move(flight);
    options.switchOnDelayMs = 300;
    options.unthrottled = true;
    return options;
}

// Returns an empty array for a file that is missing or cannot be opened. Callers that need the
// file to exist check that separately.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The values of a file's lines, without the ";" that ends each line.
QList<QStringList> csvLines(const QString& path)
{
    // A file that cannot be opened, or any line not ending in ";" and CR, yields an empty list,
    // which makes the callers' size checks fail. Splitting "12;7;\r" on ";" gives "12", "7" and
    // "\r"; takeLast drops the "\r", and the line adds {"12", "7"}. The empty piece after the
    // final "\n" is skipped.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> lines;
    const QList<QByteArray> raw = file.readAll().split('\n');
    for (const QByteArray& line : raw) {
        if (line.isEmpty())
            continue;
        QStringList values = QString::fromLatin1(line).split(';');
        if (values.takeLast() != "\r") // every line ends with ";" CR LF
            return {};
        lines << values;
    }
    return lines;
}

// The latitude and longitude fields: the reference degrees plus every wrap
// of the minutes across a whole degree so far, then five digits of minutes.
QList<QPair<QString, QString>> gpsFields(const QList<FlightSample>& samples, const GpsReference& gps)
{
    // wrap compares a sample's minutes with the previous sample's. A drop from above 50000 to
    // below 10000 adds a degree, and a rise from below 10000 to above 50000 takes one away. So
    // 55000 then 5000 gives +1, 5000 then 55000 gives -1, and 30000 then 5000 gives 0.
    const auto wrap = [](int previous, int minutes) {
        return previous > 50000 && minutes < 10000 ? 1 : previous < 10000 && minutes > 50000 ? -1 : 0;
    };
    // field writes the sign, the running degrees and the minutes padded to five digits. Degrees 47
    // and minutes 123 give "4700123", or "-4700123" in the southern or western hemisphere. The
    // hemisphere letter is compared in lower case, so "S" and "s" both count.
    const auto field = [](bool negative, int degrees, int minutes) {
        return QString(negative ? "-" : "") + QString::number(degrees) + QString::number(minutes).rightJustified(5, '0');
    };
    QList<QPair<QString, QString>> fields;
    // lat and lon accumulate across the loop, so a carry holds for every later sample; the first
    // sample takes the reference degrees unchanged. The result has one pair per sample, at the
    // same index as the sample.
    int lat = gps.latDegrees;
    int lon = gps.lonDegrees;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        if (i > 0) {
            lat += wrap(samples[i - 1].gpsLatMinutes, samples[i].gpsLatMinutes);
            lon += wrap(samples[i - 1].gpsLonMinutes, samples[i].gpsLonMinutes);
        }
        fields.append({field(QChar(gps.latHemisphere).toLower() == 's', lat, samples[i].gpsLatMinutes),
                       field(QChar(gps.lonHemisphere).toLower() == 'w', lon, samples[i].gpsLonMinutes)});
    }
    return fields;
}

// Builds the expected values of one record line in the export's column order. That is thirteen
// numbers from the sample, then the latitude and longitude fields, then gpsWord3: sixteen values
// in all. Each field is widened to int first, so byte-sized fields print as numbers and not as
// characters.
QStringList recordValues(const FlightSample& s, const QPair<QString, QString>& gps)
{
    QStringList values;
    for (int value : {int(s.adc16), int(s.adc[0]), int(s.adc[1]), int(s.adc[2]), int(s.adc[3]), int(s.adc4),
                      int(s.speed), int(s.frequency), int(s.rc[0]), int(s.rc[1]), int(s.rc[2]),
                      int(s.temperature), int(s.extra2)})
        values << QString::number(value);
    return values << gps.first << gps.second << QString::number(s.gpsWord3);
}

// The file holds the two header lines of the dump and records first..first+count-1.
void verifyExport(const QString& path, const Dump& dump, int storedRecords, int first, int count)
{
    const QList<QStringList> lines = csvLines(path);
    QCOMPARE(lines.size(), 2 + count);
    const auto& h = dump.dataHeader;
    // The fourth value is storedRecords, not a header byte, so a partial export still states the
    // whole download's count. The last value joins two bytes high byte first: h[9] = 1 and h[10] =
    // 2 give 258.
    QCOMPARE(lines[0], (QStringList{QString::number(h[1]), QString::number(h[2]), QString::number(h[3]),
                                    QString::number(storedRecords), QString::number(h[6]), QString::number(h[7]),
                                    QString::number(h[8]), QString::number(h[9] * 256 + h[10])}));
    const GpsReference& gps = dump.gps;
    const QString latSign = QChar(gps.latHemisphere).toLower() == 's' ? "-" : "";
    const QString lonSign = QChar(gps.lonHemisphere).toLower() == 'w' ? "-" : "";
    // The sign comes from the hemisphere letter here, while gps.latDegrees and gps.lonDegrees are
    // printed as they are held.
    QCOMPARE(lines[1], (QStringList{latSign + QString::number(gps.latDegrees),
                                    lonSign + QString::number(gps.lonDegrees), QString::number(gps.refValue)}));
    const auto fields = gpsFields(dump.records, gps);
    for (int i = 0; i < count; ++i)
        QCOMPARE(lines[2 + i], recordValues(dump.records[first + i], fields[first + i]));
}

} // namespace

// Each slot starts the built program as a separate process; a slot with a _data companion runs
// once per row of its table.
class TestCliProgram : public QObject {
    Q_OBJECT

private slots:
    void configPrintsWhatTheLoggerHolds();
    void writeConfigChangesTheLogger_data();
    void writeConfigChangesTheLogger();
    void downloadWritesTheFlight_data();
    void downloadWritesTheFlight();
    void downloadWithoutEnoughData_data();
    void downloadWithoutEnoughData();
    void downloadKeepsAFlightWhoseCarryFails_data();
    void downloadKeepsAFlightWhoseCarryFails();
    void interruptKeepsTheRecords();
    void libraryKeepsEveryDownload();
    void gpsTracks();
    void textFromOthersShownEscaped();
    void standardOutputTakesTheFileAlone();
    void libraryErrors_data();
    void libraryErrors();
    void checkNamesTheCopyToGoBackTo();
    void outputFileCheckedFirst_data();
    void outputFileCheckedFirst();
    void exportFailureNamesTheFile();
    void libraryFullStillWritesTheFile();
    void settingsErrorsNameTheFile_data();
    void settingsErrorsNameTheFile();
    void missingPort();
    void portsListsTheDevicesPresent();
    void silentLogger();
    void usageErrors_data();
    void usageErrors();
    void printsItsVersion();
};

// Reading the configuration must send the logger the acknowledgement bytes and nothing more, as
// the last comparison checks. The error text is compared first, so a failing run shows its
// message.
void TestCliProgram::configPrintsWhatTheLoggerHolds()
{
    // 16-bit ADC, ADC 1, RC 1 and GPS at "1 s", telemetry off with ADC 0 left
    // checked at 1200 BPS, serial 9, data count 40, flight 7, 64 kByte.
    HostOptions options = loggerWith({0x05, 0x41, 49, 0, 40, 0x02, 0x80, 0, 9, 0, 7});
    // Set apart from the block; the expected "memory" and "max log.time" lines depend on it.
    options.device.memoryUnits = 2;
    PtyLoggerHost logger(options);
    logger.start();
    Cli cli;
    cli.setPort(logger.devicePath());

    const CliRun run = cli.run({"config"});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QString("recorded channels:  adc16,adc1,rc1,gps\n"
                              "telemetry:          off\n"
                              "telemetry channels: adc0\n"
                              "4800 BPS:           off\n"
                              "sample interval:    1 s\n"
                              "serial number:      009\n"
                              "ADC3 offset:        000\n"
                              "data count:         40\n"
                              "flight number:      00007\n"
                              "memory:             64kByte\n"
                              "max log.time:       max. 1h 39m 18s\n"));
    QCOMPARE(logger.receivedBytes(), Acknowledge);
}

// Each row gives the block before the write, the options, the block the logger should hold
// afterwards, and lines the output must contain. fromHex skips the spaces in the hex text, and the
// test checks that each block comes to 11 bytes.
void TestCliProgram::writeConfigChangesTheLogger_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("printed");

    // The logger keeps its own data count and flight number.
    QTest::newRow("every option")
        << QByteArray::fromHex("05413100280280000900 07")
        << QStringList{"--record", "adc0,Speed", "--telemetry", "rc2", "--interval", "0,26 s", "--serial", "77",
                       "--offset", "3", "--no-4800", "--telemetry-link", "on"}
        << QByteArray::fromHex("42800c0028008203 4d0007")
        << QStringList{"recorded channels:  adc0,speed\n", "telemetry:          on\n",
                       "telemetry channels: rc2\n", "4800 BPS:           off\n", "sample interval:    0.26 s\n",
                       "serial number:      077\n", "ADC3 offset:        003\n", "data count:         40\n"};
    QTest::newRow("GPS brings 1 s")
        << QByteArray::fromHex("0100f900280280000900 07")
        << QStringList{"--record", "gps"}
        << QByteArray::fromHex("0040310028028000 090007")
        << QStringList{"recorded channels:  gps\n", "telemetry:          off\n", "telemetry channels: adc0\n",
                       "sample interval:    1 s\n", "serial number:      009\n"};
}

void TestCliProgram::writeConfigChangesTheLogger()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, printed);
    // Guards the rows: a mistyped hex string would give a block of another size and a misleading
    // comparison further on.
    QCOMPARE(before.size(), 11);
    QCOMPARE(after.size(), 11);
    // Value-initialised, so every byte starts at zero before the row's bytes are copied in.
    ConfigBlock block{};
    std::copy(before.begin(), before.end(), block.begin());
    HostOptions setup = loggerWith(block);
    // The write clears the input right after sending, as the window does. A
    // logger needs the line time and a moment before it answers; a simulator
    // that answers at once could see its answer cleared on a busy machine.
    setup.device.fault = {Fault::LateAnswer, 300};
    PtyLoggerHost logger(setup);
    logger.start();
    Cli cli;

    // The port is given on the command line, so this test writes no settings file.
    const CliRun run = cli.run(QStringList{"write-config", "--port", logger.devicePath()} + options);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    const ConfigBlock held = logger.configBlock();
    // Compared as spaced hex, so a failure shows which byte differs.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(held.data()), 11).toHex(' '), after.toHex(' '));
    for (const QString& line : printed)
        QVERIFY2(run.out.contains(line), qPrintable(run.out));
    // The block goes as "c" and bytes 1 to 9, between the two acknowledgements.
    QCOMPARE(logger.receivedBytes().toHex(' '), (Acknowledge + 'c' + after.left(9).replace(3, 2, QByteArray(2, 0))
                                                 + Acknowledge).toHex(' '));
}

// The stored column is the line the library prints before the export's line; first and count are
// the record range the file must hold.
void TestCliProgram::downloadWritesTheFlight_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("stored");
    QTest::newRow("whole download") << QStringList{} << 0 << 120 << "stored as flight 1\n";
    QTest::newRow("part") << QStringList{"--from", "10", "--to", "19"} << 10 << 10 << "stored as flight 1\n";
    // --from without --to runs to the last record, so 119 alone gives one record.
    QTest::newRow("from only") << QStringList{"--from", "119"} << 119 << 1 << "stored as flight 1\n";
    QTest::newRow("no library") << QStringList{"--no-library"} << 0 << 120 << "";
}

void TestCliProgram::downloadWritesTheFlight()
{
    QFETCH(QStringList, options);
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(QString, stored);
    // 16-bit ADC, ADC 0, ADC 3, ADC4, speed, RC 2, temperature and GPS: 16 bytes a record.
    PtyLoggerHost logger(loggerWith({0x73, 0x52, 12, 0, 0, 0, 0, 0, 1, 0, 1}, generateFlight(7, 120)));
    logger.start();
    Cli cli;
    cli.setPort(logger.devicePath());
    const QString output = cli.filePath("flight.csv");

    const CliRun run = cli.run(QStringList{"download", "-o", output} + options);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, stored + QString("%1 records written to %2\n").arg(count).arg(output));
    // The library file exists exactly when the run stored the flight; with --no-library the
    // program creates no library file.
    QCOMPARE(QFile::exists(cli.libraryPath()), !stored.isEmpty());
    // The comparisons use the dump the simulator actually sent, not the generated flight.
    const std::optional<Dump> dump = logger.sentDump();
    QVERIFY(dump);
    QCOMPARE(dump->records.size(), 120);
    // storedRecords stays 120 in every row, since the header names the whole download and not the
    // exported range.
    verifyExport(output, *dump, 120, first, count);
    // The acknowledgement and then "S" are the only bytes a download sends to the logger.
    QCOMPARE(logger.receivedBytes(), Acknowledge + 'S');
}

void TestCliProgram::downloadWithoutEnoughData_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    QTest::addColumn<bool>("written");
    QTest::newRow("no start byte") << 50 << int(Fault::NoStartByte) << QStringList{} << 1
                                   << "no data received !!!\n" << false;
    // This row ends with exit code 0 and writes the file, although it prints the same "no data
    // received" message as the row without a start byte.
    QTest::newRow("three records") << 3 << int(Fault::None) << QStringList{} << 0 << "no data received !!!\n"
                                   << true;
    QTest::newRow("range past the download") << 50 << int(Fault::None) << QStringList{"--from", "40", "--to", "50"}
                                             << 1 << "--to 50 lies outside the download (records 0 to 49)\n"
                                             << false;
    QTest::newRow("track without GPS") << 50 << int(Fault::None) << QStringList{"--format", "kml"} << 1
                                       << "This flight has no GPS track: its records carry no GPS positions.\n"
                                       << false;
}

void TestCliProgram::downloadWithoutEnoughData()
{
    QFETCH(int, records);
    QFETCH(int, fault);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(bool, written);
    // Fault travels through the table as an int and is cast back here.
    HostOptions options = loggerWith({0x01, 0x00, 49, 0, 0, 0, 0, 0, 1, 0, 1}, generateFlight(5, records));
    options.device.fault.kind = Fault(fault);
    PtyLoggerHost logger(options);
    logger.start();
    Cli cli;
    const QString output = cli.filePath("flight.csv");

    const CliRun run = cli.run(QStringList{"download", "--port", logger.devicePath(), "-o", output} + arguments);
    QCOMPARE(run.err, err);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(QFile::exists(output), written);
    // A flight that came is kept, whatever happens to the file.
    QCOMPARE(run.out.startsWith("stored as flight 1\n"), Fault(fault) != Fault::NoStartByte);
    // In the three-record row the header's count is 3, and all three records must match the sent
    // dump.
    if (written)
        verifyExport(output, *logger.sentDump(), records, 0, records);
}

// The "{}" in out stands for the output path; afterCarry is what must follow the fixed message
// about the carry.
void TestCliProgram::downloadKeepsAFlightWhoseCarryFails_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("afterCarry"); // what stderr says after the carry's error
    // Records before the failing one carry their degrees: they can be written.
    QTest::newRow("records before the failure") << QStringList{"--to", "400"}
                                                << "stored as flight 1\n401 records written to {}\n" << "";
    // From the failing record on no degree is filled: the export stops there.
    QTest::newRow("the whole flight") << QStringList{} << "stored as flight 1\n" << "Integer overflow\n";
}

void TestCliProgram::downloadKeepsAFlightWhoseCarryFails()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, out);
    QFETCH(QString, afterCarry);
    // The latitude's minutes wrap up across a whole degree every third
    // record: the 156th wrap, at record 466, takes the carry past 255.
    constexpr int Records = 480;
    Flight flight = generateFlight(3, Records);
    const quint16 minutes[] = {55000, 5000, 30000};
    // The cycle 55000, 5000, 30000 gives an upward wrap into every record i whose remainder
    // divided by 3 is 1. That is records 1, 4, 7 and so on, with the 156th wrap at 1 + 3 × 155 =
    // 466. Longitude stays at 20000, so it never wraps.
    for (int i = 0; i < Records; ++i) {
        flight.samples[i].gpsLatMinutes = minutes[i % 3];
        flight.samples[i].gpsLonMinutes = 20000;
    }
    // 16-bit ADC and GPS.
    PtyLoggerHost logger(loggerWith({0x01, 0x40, 49, 0, 0, 0, 0, 0, 1, 0, 1}, flight));
    logger.start();
    Cli cli;
    const QString output = cli.filePath("flight.csv");

    const CliRun run = cli.run(QStringList{"download", "--port", logger.devicePath(), "-o", output} + arguments);
    // The path is put into the expected text before comparing; on a mismatch both output streams
    // are shown.
    QVERIFY2(run.out == QString(out).replace("{}", output), qPrintable(run.out + run.err));
    QCOMPARE(run.err, "Range check error in the GPS degree carry: the records from there on carry no whole degrees\n"
                          + afterCarry);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QFile::exists(output), afterCarry.isEmpty());
    // Records 0 to 400 are the 401 that the "--to 400" row wrote, while the header still counts
    // all 480.
    if (afterCarry.isEmpty())
        verifyExport(output, *logger.sentDump(), Records, 0, 401);
    // Both rows keep the whole flight of 480 records in the library, so a failing carry costs only
    // the export.
    const QJsonArray kept = QJsonDocument::fromJson(cli.run({"flights", "--json"}).out.toUtf8()).array();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].toObject()["records"].toInteger(), Records);
}

void TestCliProgram::interruptKeepsTheRecords()
{
    // 16-bit ADC, speed, frequency and GPS: 12 bytes a record, 1000 records,
    // 3 s at the line's pace. The simulator builds the whole dump when asked
    // for it while the reader takes 20 ms of silence for the end, so the
    // flight has few records, and the interrupt comes early.
    HostOptions options = loggerWith({0xC1, 0x40, 2, 0, 0, 0, 0, 0, 1, 0, 1}, generateFlight(9, 1000));
    // With unthrottled off, the simulator sends at the line's pace.
    options.unthrottled = false;
    PtyLoggerHost logger(options);
    logger.start();
    Cli cli;
    const QString output = cli.filePath("interrupted.csv");

    cli.start({"download", "--port", logger.devicePath(), "-o", output});
    // Polls every 10 ms until the simulator reports a dump of at least 20 records. If the program
    // ends first or 20 s pass, the test fails and shows what the program printed, since the
    // interrupt would otherwise reach no process.
    QDeadlineTimer deadline(20000);
    while (!(logger.sentDump() && logger.sentDump()->records.size() >= 20)) {
        if (!cli.isRunning() || deadline.hasExpired()) {
            const CliRun early = cli.finish();
            QFAIL(qPrintable(QString("ended before the interrupt with %1: %2%3")
                                 .arg(early.exitCode)
                                 .arg(early.out, early.err)));
        }
        QTest::qWait(10);
    }
    cli.interrupt();
    const CliRun run = cli.finish();

    // 130 is 128 plus 2, the number of SIGINT: the status shells give a program stopped by Ctrl+C.
    QCOMPARE(run.exitCode, 130);
    const QList<QStringList> lines = csvLines(output);
    QVERIFY(lines.size() > 2);
    // The count kept is read from the header's fourth value, which verifyExport then checks
    // against the record lines. It must lie strictly between 0 and the flight's 1000 records.
    const int kept = lines[0].value(3).toInt();
    QVERIFY2(kept > 0 && kept < 1000, qPrintable(lines[0].join(';')));
    QCOMPARE(run.err, QString("interrupted: %1 records kept in %2\n").arg(kept).arg(output));
    QCOMPARE(run.out, QString("stored as flight 1\n"));
    // The library keeps what the file got.
    const QString again = cli.filePath("again.csv");
    // Exporting flight 1 again must give identical bytes, so the library holds just the records
    // the interrupted file got.
    QCOMPARE(cli.run({"export", "1", "-o", again}).exitCode, 0);
    QCOMPARE(fileBytes(again), fileBytes(output));
    verifyExport(output, *logger.sentDump(), kept, 0, kept);
}

void TestCliProgram::libraryKeepsEveryDownload()
{
    // 16-bit ADC, speed and GPS at "0,26 s", serial 42, flight 7.
    PtyLoggerHost logger(loggerWith({0x41, 0x40, 12, 0, 0, 0, 0, 0, 42, 0, 7}, generateFlight(11, 150)));
    logger.start();
    Cli cli;
    cli.setPort(logger.devicePath());
    const QString fresh = cli.filePath("fresh.csv");

    // started and ended bracket the first download for the check on its stored time.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    QCOMPARE(cli.run({"download", "-o", fresh}).out, "stored as flight 1\n150 records written to " + fresh + "\n");
    const QDateTime ended = QDateTime::currentDateTimeUtc();
    // The same flight again is the same entry.
    const CliRun twice = cli.run({"download", "-o", cli.filePath("twice.csv")});
    QCOMPARE(twice.exitCode, 0);
    QVERIFY2(twice.out.startsWith("already in the library as flight 1\n"), qPrintable(twice.out));

    CliRun run = cli.run({"flights", "--json"});
    QCOMPARE(run.exitCode, 0);
    const QJsonArray flights = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QCOMPARE(flights.size(), 1);
    const QJsonObject flight = flights[0].toObject();
    // QJsonObject keeps its keys sorted, so this list is in alphabetical order and not in the
    // order the program writes them.
    QCOMPARE(flight.keys(), (QStringList{"channels", "clock", "distance_m", "downloaded", "duration_s", "ended_by", "fingerprint",
                                         "flight_number", "id", "interval_s", "logger_serial", "max_altitude_m",
                                         "max_climb_ms", "max_ground_speed_kmh", "max_sink_ms", "min_altitude_m",
                                         "note", "owner", "records", "takeoff_record"}));
    QCOMPARE(flight["id"].toInteger(), 1);
    const QDateTime downloaded = QDateTime::fromString(flight["downloaded"].toString(), Qt::ISODate);
    QVERIFY(flight["downloaded"].toString().endsWith('Z'));
    // In whole seconds, during the download.
    QVERIFY2(downloaded >= started.addSecs(-1) && downloaded <= ended, qPrintable(flight["downloaded"].toString()));
    QCOMPARE(flight["logger_serial"].toInteger(), 42);
    QCOMPARE(flight["flight_number"].toInteger(), 7);
    QCOMPARE(flight["records"].toInteger(), 150);
    QCOMPARE(flight["interval_s"].toDouble(), 0.26);
    // 150 records at 0.26 s give 150 × 0.26 = 39 s.
    QCOMPARE(flight["duration_s"].toDouble(), 39.0);
    // Either ending is accepted, since the reader may stop on silence or on the logger's byte
    // count.
    QVERIFY2(QStringList({"silence", "budget"}).contains(flight["ended_by"].toString()),
             qPrintable(flight["ended_by"].toString()));
    QCOMPARE(flight["channels"].toArray(), (QJsonArray{"adc16", "speed", "gps"}));
    // Only the length is checked; the value depends on the flight's bytes.
    QCOMPARE(flight["fingerprint"].toString().size(), 64);
    QCOMPARE(flight["note"].toString(), QString());
    // A fresh flight has no clock and no take-off record; both are set further on, then carried
    // through the dump.
    QVERIFY(flight["clock"].isNull());
    QVERIFY(flight["takeoff_record"].isNull());
    QVERIFY(flight["owner"].isNull()); // one's own, never pushed

    // A stored flight exports to the bytes of its download, whole or in part.
    const QString exported = cli.filePath("exported.csv");
    QCOMPARE(cli.run({"export", "1", "-o", exported}).out, "150 records written to " + exported + "\n");
    QCOMPARE(fileBytes(exported), fileBytes(fresh));
    // --from 140 without --to runs to the last record, 149: ten records.
    QCOMPARE(cli.run({"export", "1", "-o", exported, "--from", "140"}).out, "10 records written to " + exported + "\n");
    verifyExport(exported, *logger.sentDump(), 150, 140, 10);

    // Through a dump file into another library, with what the pilot added,
    // and once more: a duplicate is no error.
    QCOMPARE(cli.run({"note", "1", "from the ridge"}).exitCode, 0);
    QCOMPARE(cli.run({"takeoff", "1", "2026-03-29T02:30:00.5Z", "--record", "10", "--takeoff-record", "20"}).out,
             QString("flight 1: record 10 at 2026-03-29T02:30:00.500Z\nflight 1: take-off at record 20\n"));
    const QString dump = cli.filePath("flight1.vfd");
    QCOMPARE(cli.run({"dump", "1", "-o", dump}).out, "flight 1 written to " + dump + "\n");
    const QString other = cli.filePath("other.sqlite");
    QCOMPARE(cli.run({"import", dump, "--library", other}).out, dump + ": stored as flight 1\n");
    // The same import with the arguments in another order reports the existing entry and still
    // exits 0.
    run = cli.run({"import", "--library", other, dump});
    QCOMPARE(run.out, dump + ": already in the library as flight 1\n");
    QCOMPARE(run.exitCode, 0);
    // The flight exported from the second library must match the first download byte for byte, so
    // the dump carries the whole download.
    QCOMPARE(cli.run({"export", "1", "-o", exported, "--library", other}).exitCode, 0);
    QCOMPARE(fileBytes(exported), fileBytes(fresh));
    const QJsonObject imported =
        QJsonDocument::fromJson(cli.run({"flights", "--json", "--library", other}).out.toUtf8()).array()[0].toObject();
    QCOMPARE(imported["note"].toString(), QString("from the ridge"));
    QCOMPARE(imported["clock"].toObject(), (QJsonObject{{"record", 10}, {"utc", "2026-03-29T02:30:00.500Z"}}));
    QCOMPARE(imported["takeoff_record"].toInteger(), 20);

    // Changed after the dump was written, so the other library keeps the earlier note.
    QCOMPARE(cli.run({"note", "1", "thermal over the ridge"}).out, QString("flight 1: note changed\n"));
    run = cli.run({"flights"});
    // One header line and one flight line.
    QCOMPARE(run.out.count('\n'), 2);
    QVERIFY2(run.out.section('\n', 1, 1).startsWith("   1  "), qPrintable(run.out));
    // The plain list words ended_by as text; the JSON value read earlier selects which words to
    // expect.
    const QString endedBy = flight["ended_by"].toString() == "silence" ? "logger switched off" : "logger's byte count reached";
    // Its clock puts record 20, the take-off, 10 x 0.26 s after 02:30:00.5 UTC on 29 March.
    const QString distance = QString::number(flight["distance_m"].toDouble() / 1000, 'f', 1) + " km";
    // "042/00007" pads serial 42 to three digits and flight 7 to five; "0:00:39" is the 39 s
    // duration.
    QVERIFY2(run.out.section('\n', 1, 1).endsWith("  2026-03-29  042/00007   0:00:39        -  " + distance.rightJustified(8) + "  " + endedBy
                                                   + "  adc16,speed,gps  thermal over the ridge"),
             qPrintable(run.out));
    // Deleting from the default library leaves the other library's copy, which the last check
    // still finds once.
    QCOMPARE(cli.run({"delete", "1"}).out, QString("flight 1 deleted\n"));
    QCOMPARE(cli.run({"flights", "--json"}).out, QString("[]\n"));
    QCOMPARE(cli.run({"flights", "--json", "--library", other}).out.count("\"id\": 1,"), 1);
}

void TestCliProgram::gpsTracks()
{
    // 16-bit ADC and GPS.
    PtyLoggerHost logger(loggerWith({0x01, 0x40, 49, 0, 0, 0, 0, 0, 3, 0, 2}, generateFlight(5, 80)));
    logger.start();
    Cli cli;
    cli.setPort(logger.devicePath());
    const QString gpx = cli.filePath("track.gpx");
    // The download itself writes a GPX track. Its standard error carries the warning about
    // altitudes, since no calibration file exists yet.
    CliRun run = cli.run({"download", "-o", gpx});
    QCOMPARE(run.err, QString("The track has no altitudes: 16-Bit-ADC has no unit. "
                              "Calibrate it in m or ft in the analysis window.\n"));
    QCOMPARE(run.out, "stored as flight 1\n80 records written to " + gpx + "\n");
    int fixes = 0;
    const Dump sent = *logger.sentDump();
    // A record whose latitude and longitude minutes are both zero counts as having no fix; the
    // track must hold one point for each fix.
    for (const FlightSample& sample : sent.records)
        fixes += sample.gpsLatMinutes != 0 || sample.gpsLonMinutes != 0;
    QVERIFY(fixes > 0);
    const QByteArray track = fileBytes(gpx);
    QVERIFY2(track.contains("<gpx ") && track.contains("version=\"1.1\""), track.left(300).constData());
    QCOMPARE(track.count("<trkpt "), fixes);

    // The stored flight gives the same track; --format wins over the name.
    const QString again = cli.filePath("track.csv");
    // track.csv with --format gpx must still give GPX, the same bytes as the download's track.
    QCOMPARE(cli.run({"export", "1", "--format", "gpx", "-o", again}).exitCode, 0);
    QCOMPARE(fileBytes(again), track);
    const QString kml = cli.filePath("track.KML");
    // The upper-case ".KML" suffix still selects KML.
    QCOMPARE(cli.run({"export", "1", "-o", kml}).exitCode, 0);
    const QByteArray globe = fileBytes(kml);
    QVERIFY2(globe.contains("<kml ") && globe.contains("<LineString>"), globe.left(300).constData());
    // Takes the text between the first <coordinates> and </coordinates>, normalises its white
    // space, and expects one space-separated tuple per fix.
    const qsizetype start = globe.indexOf("<coordinates>") + qstrlen("<coordinates>");
    const QByteArray coordinates = globe.mid(start, globe.indexOf("</coordinates>") - start).simplified();
    QCOMPARE(coordinates.split(' ').size(), fixes);

    // A take-off time kept with the flight dates every point; record 10 of
    // this "1 s" flight is at 12:00:00.
    vantrel::FlightLibrary(cli.libraryPath()).setClock(1, vantrel::FlightClock{10, QDateTime({2026, 6, 1}, {12, 0}, Qt::UTC)});
    // The clock was set by opening the library directly while no program runs; every point of this
    // export must then carry a time.
    const QString timed = cli.filePath("timed.gpx");
    QCOMPARE(cli.run({"export", "1", "-o", timed}).exitCode, 0);
    const QByteArray timedTrack = fileBytes(timed);
    QCOMPARE(timedTrack.count("<time>"), fixes);
    int firstFix = 0;
    // fixes > 0 was checked above, so the loop stops inside the records.
    while (sent.records[firstFix].gpsLatMinutes == 0 && sent.records[firstFix].gpsLonMinutes == 0)
        ++firstFix;
    // With record 10 at 12:00:00 and 1 s per record, record 0 falls at 11:59:50. A first fix at
    // record 3 would then be timed 11:59:53.
    const QDateTime firstTime = QDateTime({2026, 6, 1}, {11, 59, 50}, Qt::UTC).addSecs(firstFix);
    const QByteArray firstTimeText = "<time>" + firstTime.toString(Qt::ISODate).toUtf8() + "</time>";
    QCOMPARE(timedTrack.mid(timedTrack.indexOf("<time>"), firstTimeText.size()), firstTimeText);

    // An altitude calibrated in feet goes in as metres; in another unit it
    // is left out, and the user is told.
    vantrel::Calibration calibration;
    // With the numbers 1 and 0, the expected height is the raw adc16 value in feet times 0.3048. A
    // raw 1000 would give <ele>304.8</ele>.
    calibration[vantrel::AltitudeChannel] = {"altitude", "ft", 1, 0};
    vantrel::saveCalibration(calibration, cli.calibrationPath());
    run = cli.run({"export", "1", "-o", gpx});
    QCOMPARE(run.err, QString());
    const QByteArray firstHeight =
        "<ele>" + QByteArray::number(sent.records[firstFix].adc16 * 0.3048, 'f', 1) + "</ele>";
    QVERIFY2(fileBytes(gpx).contains(firstHeight), fileBytes(gpx).left(400).constData());
    // Only the unit changes, so the dropped <ele> comes from the unit alone; the export still ends
    // with 0.
    calibration[vantrel::AltitudeChannel].unit = "hPa";
    vantrel::saveCalibration(calibration, cli.calibrationPath());
    run = cli.run({"export", "1", "-o", gpx});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString("The track has no altitudes: altitude is in \"hPa\", and a track takes m or ft.\n"));
    QVERIFY(!fileBytes(gpx).contains("<ele>"));
}

void TestCliProgram::textFromOthersShownEscaped()
{
    PtyLoggerHost logger(loggerWith({0x01, 0x00, 49, 0, 0, 0, 0, 0, 5, 0, 3}, generateFlight(8, 30)));
    logger.start();
    Cli cli;
    cli.setPort(logger.devicePath());
    // A real download and its dump serve as the base for the edited file.
    QCOMPARE(cli.run({"download", "-o", cli.filePath("f.csv")}).exitCode, 0);
    const QString dump = cli.filePath("flight1.vfd");
    QCOMPARE(cli.run({"dump", "1", "-o", dump}).exitCode, 0);

    // Someone else's dump, its note setting the terminal's title, breaking the line, clearing the screen.
    const QString note = "\x1b]0;owned\x07ridge\nlift \x1b[2J";
    QByteArray crafted = fileBytes(dump);
    // The dump of a flight without a note has an empty "note: " line; the edited note goes in
    // percent-encoded in its place.
    QVERIFY(crafted.contains("\nnote: \n"));
    crafted.replace("\nnote: \n", "\nnote: " + QUrl::toPercentEncoding(note) + "\n");
    // The file name carries an escape sequence too, so the import's report on the path is checked
    // as well.
    const QString craftedPath = cli.filePath("crafted \x1b[31m.vfd");
    QFile file(craftedPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(crafted);
    file.close();
    const QString other = cli.filePath("other.sqlite");
    CliRun run = cli.run({"import", craftedPath, "--library", other});
    // The escape character in the path is shown as the four characters \x1b.
    QCOMPARE(run.out, cli.filePath("crafted \\x1b[31m.vfd") + ": stored as flight 1\n");

    run = cli.run({"flights", "--library", other});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // The plain list shows the note's control characters, the newline too, as \xNN, which keeps
    // the flight on one line. No raw escape byte reaches the output.
    QVERIFY2(lines[1].endsWith("  \\x1b]0;owned\\x07ridge\\x0alift \\x1b[2J"), qPrintable(lines[1]));
    QVERIFY(!run.out.contains('\x1b'));
    run = cli.run({"flights", "--json", "--library", other});
    // The JSON list gives the note exactly as stored, leaving control characters to JSON's own
    // escaping.
    QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).array()[0].toObject()["note"].toString(), note);
}

// A dump or export to /dev/stdout: the file's bytes alone on standard output,
// what the command reports on standard error.
void TestCliProgram::standardOutputTakesTheFileAlone()
{
    // A download and a dump to an ordinary file give the bytes that the runs to standard output
    // must reproduce.
    PtyLoggerHost logger(loggerWith({0x01, 0x40, 49, 0, 0, 0, 0, 0, 5, 0, 4}, generateFlight(9, 40)));
    logger.start();
    Cli cli;
    cli.setPort(logger.devicePath());
    const QString csv = cli.filePath("f.csv");
    QCOMPARE(cli.run({"download", "-o", csv}).exitCode, 0);
    const QString dump = cli.filePath("flight1.vfd");
    QCOMPARE(cli.run({"dump", "1", "-o", dump}).exitCode, 0);

    CliRun run = cli.run({"dump", "1", "-o", "/dev/stdout"});
    // With the file on standard output, the report goes to standard error.
    QCOMPARE(run.err, QString("flight 1 written to /dev/stdout\n"));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.outBytes, fileBytes(dump));
    run = cli.run({"export", "1", "-o", "/dev/stdout"});
    QCOMPARE(run.err, QString("40 records written to /dev/stdout\n"));
    QCOMPARE(run.outBytes, fileBytes(csv));
    run = cli.run({"export", "1", "--format", "gpx", "-o", "/dev/stdout"});
    QCOMPARE(run.exitCode, 0);
    // Only the start and end of the GPX document are checked, on the raw bytes.
    QVERIFY(run.outBytes.startsWith("<?xml") && run.outBytes.endsWith("</gpx>\n"));

    // A named pipe is written into, not replaced.
    const QByteArray pipe = QFile::encodeName(cli.filePath("pipe"));
    // A FIFO in the test's folder, readable and writable by its owner only.
    QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);
    QFile reader(QFile::decodeName(pipe));
    // The program is started first because opening a FIFO for reading blocks until a writer opens
    // it; readAll returns once the program closes its end.
    cli.start({"dump", "1", "-o", QFile::decodeName(pipe)});
    QVERIFY(reader.open(QIODevice::ReadOnly));
    const QByteArray throughPipe = reader.readAll();
    run = cli.finish();
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(throughPipe, fileBytes(dump));
}

void TestCliProgram::libraryErrors_data()
{
    // {} stands for the library's path, {dir} for the test's folder.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("err");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("no such flight") << QStringList{"export", "3", "-o", "{dir}/x.csv"}
                                    << "flight library {}: there is no flight 3\n" << 1;
    // random.bin is written by libraryErrors as 3000 bytes of 'x'.
    QTest::newRow("not a library") << QStringList{"flights", "--library", "{dir}/random.bin"}
                                   << "flight library {dir}/random.bin: not a flight library (not an SQLite "
                                      "database); left as it is\n"
                                   << 1;
    // Before the port: the missing port would end with its own error.
    QTest::newRow("download into a broken library")
        << QStringList{"download", "--port", MissingPort, "-o", "{dir}/x.csv", "--library", "{dir}/random.bin"}
        << "flight library {dir}/random.bin: not a flight library (not an SQLite database); left as it is\n" << 1;
    // This message has no newline because it is matched with startsWith and may go on.
    QTest::newRow("import a file that is no dump")
        << QStringList{"import", "{dir}/random.bin"} << "{dir}/random.bin is not a flight dump" << 1;
    // Commands that only read create no library (nor its folder).
    const QString missing = "flight library {dir}/missing/lib.sqlite: does not exist (a download or an import "
                            "creates it)\n";
    QTest::newRow("list a missing library") << QStringList{"flights", "--library", "{dir}/missing/lib.sqlite"}
                                            << missing << 1;
    QTest::newRow("export from a missing library")
        << QStringList{"export", "1", "-o", "{dir}/x.csv", "--library", "{dir}/missing/lib.sqlite"} << missing << 1;
    QTest::newRow("dump from a missing library")
        << QStringList{"dump", "1", "-o", "{dir}/x.csv", "--library", "{dir}/missing/lib.sqlite"} << missing << 1;
    QTest::newRow("check a missing library") << QStringList{"check", "--library", "{dir}/missing/lib.sqlite"}
                                             << missing << 1;
    // Nor do commands that change a kept flight.
    QTest::newRow("note in a missing library")
        << QStringList{"note", "1", "x", "--library", "{dir}/missing/lib.sqlite"} << missing << 1;
    QTest::newRow("delete from a missing library")
        << QStringList{"delete", "1", "--library", "{dir}/missing/lib.sqlite"} << missing << 1;
    QTest::newRow("take-off in a missing library")
        << QStringList{"takeoff", "1", "2026-06-01T10:00:00Z", "--library", "{dir}/missing/lib.sqlite"} << missing
        << 1;
    QTest::newRow("take-off of no flight") << QStringList{"takeoff", "3", "--detected"}
                                           << "flight library {}: there is no flight 3\n" << 1;
}

void TestCliProgram::libraryErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, err);
    QFETCH(int, exitCode);
    Cli cli;
    // Creates an empty library at the default path, so the "{}" rows meet a library that exists
    // with no flights. Its bytes are kept to show that no row changes it.
    vantrel::FlightLibrary{cli.libraryPath()}; // an empty library
    const QString folder = cli.filePath("");
    QFile random(folder + "/random.bin");
    QVERIFY(random.open(QIODevice::WriteOnly));
    random.write(QByteArray(3000, 'x'));
    random.close();
    const QByteArray randomBytes = fileBytes(random.fileName());
    const QByteArray emptyLibrary = fileBytes(cli.libraryPath());

    // Only the "{dir}/" prefix inside each argument changes; MissingPort and plain words pass
    // unchanged.
    arguments.replaceInStrings("{dir}/", folder + "/");
    const CliRun run = cli.run(arguments);
    const QString expected = QString(err).replace("{dir}/", folder + "/").replace("{}", cli.libraryPath());
    // startsWith leaves room for more text after the expected message.
    QVERIFY2(run.err.startsWith(expected), qPrintable(run.err));
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, QString());
    // Every row must leave both files as they were and create neither x.csv nor the missing
    // folder.
    QCOMPARE(fileBytes(random.fileName()), randomBytes);
    QCOMPARE(fileBytes(cli.libraryPath()), emptyLibrary);
    QVERIFY(!QFile::exists(folder + "/x.csv"));
    QVERIFY(!QFile::exists(folder + "/missing"));
}

void TestCliProgram::checkNamesTheCopyToGoBackTo()
{
    Cli cli;
    const QString library = cli.libraryPath();
    { vantrel::FlightLibrary created(library); }
    { vantrel::FlightLibrary reopened(library); } // opened to store again: the day's copy
    CliRun run = cli.run({"check"});
    // Without --library, check uses the default library.
    QCOMPARE(run.out, "flight library " + library + ": ok\n");
    QCOMPARE(run.exitCode, 0);

    // Damage the schema page.
    QFile file(library);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Starts after the first 100 bytes, SQLite's file header, and overwrites the next 4000 bytes
    // with 0xA5.
    file.seek(100);
    file.write(QByteArray(4000, '\xA5'));
    file.close();
    run = cli.run({"check", "--library", library});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.startsWith("flight library " + library + ": damaged\n    "), qPrintable(run.out));
    QVERIFY2(run.out.contains("malformed"), qPrintable(run.out));
    // The report must end with the newest backup's path: the library's path, ".backup-", eight
    // digits, "-", six digits, then the final newline.
    QVERIFY2(run.out.contains(QRegularExpression("\nthe newest whole copy: " + QRegularExpression::escape(library)
                                                 + "\\.backup-\\d{8}-\\d{6}\n$")),
             qPrintable(run.out));
}

void TestCliProgram::outputFileCheckedFirst_data()
{
    // The file under the test's folder, and what the program says after
    // "cannot write FILE: "; {} stands for the test's folder.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "missing/x.csv" << "the folder {}/missing does not exist";
    QTest::newRow("file as folder") << "plain/x.csv" << "{}/plain is not a folder";
    // The program's message includes the system's error text for the failed access.
    QTest::newRow("folder not writable") << "locked/x.csv" << "the folder {}/locked may not be written (Permission denied)";
    QTest::newRow("file not replaceable") << "kept.csv" << "it may not be replaced (Permission denied)";
    QTest::newRow("a folder") << "locked" << "it is a folder";
}

void TestCliProgram::outputFileCheckedFirst()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    Cli cli;
    const QString folder = cli.filePath("out");
    // locked gets mode 0555, and plain and kept.csv become read-only files; plain then stands
    // where a folder is expected.
    QVERIFY(QDir().mkpath(folder + "/locked"));
    QVERIFY(::chmod(QFile::encodeName(folder + "/locked").constData(), 0555) == 0);
    for (const char* name : {"plain", "kept.csv"}) {
        QFile plain(folder + "/" + QString(name));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("earlier\n");
        QVERIFY(plain.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    // Dropping root's capabilities makes these modes hold even when the test runs as root.
    cli.restrictFiles();

    // The port is missing: a check after opening it would end with the port's error.
    const QString path = folder + "/" + file;
    const CliRun run = cli.run({"download", "--port", MissingPort, "-o", path});
    QCOMPARE(run.err, QString("cannot write %1: %2\n").arg(path, QString(reason).replace("{}", folder)));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    // Nothing may be created in locked, and kept.csv must keep its earlier content.
    QCOMPARE(QDir(folder + "/locked").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QFile kept(folder + "/kept.csv");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("earlier\n"));
    // Gives locked write permission for its owner again before the temporary folder is removed.
    QVERIFY(::chmod(QFile::encodeName(folder + "/locked").constData(), 0755) == 0);
}

void TestCliProgram::exportFailureNamesTheFile()
{
    // The disk fills while the export is written, after the whole download.
    PtyLoggerHost logger(loggerWith({0x01, 0x00, 49, 0, 0, 0, 0, 0, 1, 0, 1}, generateFlight(3, 400)));
    logger.start();
    Cli cli;
    const QString output = cli.filePath("flight.csv");
    // Each file the program writes is capped at 1000 bytes, too small for the export of 400
    // records.
    cli.restrictFiles(1000);

    // --no-library keeps the library out of the run, so only the export meets the limit.
    const CliRun run = cli.run({"download", "--no-library", "--port", logger.devicePath(), "-o", output});
    QCOMPARE(run.err, QString("cannot write %1: Disk full\n").arg(output));
    QCOMPARE(run.exitCode, 1);
    // A failed export leaves no partial file at the path.
    QVERIFY(!QFile::exists(output));
    // All 400 records were sent, so the failure came while writing and not while downloading.
    QCOMPARE(logger.sentDump()->records.size(), 400);
}

void TestCliProgram::libraryFullStillWritesTheFile()
{
    // The library opens, but the disk fills while it keeps the flight's
    // bytes; the small export still fits.
    PtyLoggerHost logger(loggerWith({0x73, 0x52, 12, 0, 0, 0, 0, 0, 1, 0, 1}, generateFlight(4, 3000)));
    logger.start();
    Cli cli;
    // Created before the limit applies, so the program can open it.
    vantrel::FlightLibrary{cli.libraryPath()};
    const QString output = cli.filePath("start.csv");
    // 40 × 1024 = 40960 bytes. The 3000 records at 16 bytes each are 48000 bytes, more than fits,
    // while the text of ten records stays far below.
    cli.restrictFiles(40 * 1024);

    const CliRun run = cli.run({"download", "--port", logger.devicePath(), "-o", output, "--to", "9"});
    QVERIFY2(run.err.startsWith("flight library " + cli.libraryPath() + ": "), qPrintable(run.err));
    QVERIFY2(run.err.endsWith(" - the flight is not in the library (--no-library skips it)\n"), qPrintable(run.err));
    QCOMPARE(run.out, "10 records written to " + output + "\n");
    // Exit code 1 reports the library's failure even though the file was written.
    QCOMPARE(run.exitCode, 1);
    verifyExport(output, *logger.sentDump(), 3000, 0, 10);
    // The library stays as empty as it was created.
    QCOMPARE(cli.run({"flights", "--json"}).out, QString("[]\n"));
}

void TestCliProgram::settingsErrorsNameTheFile_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("reason");
    // The mode column holds an int; 0644 is octal.
    QTest::newRow("value out of the list") << QByteArray("[ComPort1]\r\nBaudRate=12345\r\n") << 0644
                                           << "a value in [ComPort1] is none that the Setup dialog offers";
    QTest::newRow("unreadable") << QByteArray("[ComPort1]\r\n") << 0 << "it cannot be read";
}

void TestCliProgram::settingsErrorsNameTheFile()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, mode);
    QFETCH(QString, reason);
    Cli cli;
    // setPort creates the folder and a file, which the test then overwrites with the row's text.
    cli.setPort(MissingPort);
    QFile file(cli.settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(settings);
    file.close();
    // Mode 0 leaves the file unreadable even for its owner, and restrictFiles keeps root from
    // reading it anyway.
    QVERIFY(::chmod(QFile::encodeName(cli.settingsPath()).constData(), mode) == 0);
    cli.restrictFiles();

    const CliRun run = cli.run({"config"});
    QCOMPARE(run.err, QString("Failed to load settings from %1: %2\n").arg(cli.settingsPath(), reason));
    QCOMPARE(run.exitCode, 1);
}

void TestCliProgram::missingPort()
{
    Cli cli;
    cli.setPort(MissingPort);
    const CliRun run = cli.run({"config"});
    // The error's first line as the window shows it, then what is wrong.
    QVERIFY2(run.err.startsWith("Unable to open com port (win error code: 2)\n" + MissingPort + " does not exist"),
             qPrintable(run.err));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
}

void TestCliProgram::portsListsTheDevicesPresent()
{
    Cli cli;
    // The list depends on the machine. With no serial devices the loop checks nothing; otherwise
    // each entry's keys and device are checked.
    const CliRun run = cli.run({"ports", "--json"});
    QCOMPARE(run.exitCode, 0);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    QVERIFY2(document.isArray(), qPrintable(error.errorString()));
    for (const QJsonValue& value : document.array()) {
        const QJsonObject port = value.toObject();
        QCOMPARE(port.keys(), (QStringList{"by_id", "device", "manufacturer", "path", "product", "product_id",
                                           "serial", "vendor_id"}));
        QVERIFY(QFile::exists(port["device"].toString()));
        // path equals by_id when there is one, and device otherwise.
        QCOMPARE(port["path"], port["by_id"].isNull() ? port["device"] : port["by_id"]);
    }
    QCOMPARE(cli.run({"ports"}).exitCode, 0);
}

void TestCliProgram::silentLogger()
{
    HostOptions options = loggerWith({0x01, 0x00, 49, 0, 0, 0, 0, 0, 1, 0, 1});
    options.device.fault.kind = Fault::Silent;
    PtyLoggerHost logger(options);
    logger.start();
    Cli cli;
    const QString output = cli.filePath("flight.csv");

    const CliRun run = cli.run({"download", "--port", logger.devicePath(), "-o", output});
    QCOMPARE(run.err, QString("no Logger detected - please check everything and try again\n"));
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFile::exists(output));
    // A run against the silent logger leaves nothing recorded, not even the acknowledgement.
    QCOMPARE(logger.receivedBytes(), QByteArray());
}

void TestCliProgram::usageErrors_data()
{
    // A missing port: a usage error must come before any attempt to open it.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no command") << QStringList{} << "no command given";
    QTest::newRow("unknown channel") << QStringList{"write-config", "--port", MissingPort, "--record", "adc0,alt"}
                                     << "--record: unknown channel 'alt'";
    QTest::newRow("unknown interval") << QStringList{"write-config", "--port", MissingPort, "--interval", "3s"}
                                      << "--interval: unknown interval '3s'";
    QTest::newRow("serial out of range") << QStringList{"write-config", "--port", MissingPort, "--serial", "300"}
                                         << "--serial: '300' is not a number from 0 to 255";
    QTest::newRow("download without file") << QStringList{"download", "--port", MissingPort}
                                           << "download needs the output file: -o FILE.csv";
}

void TestCliProgram::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    Cli cli;
    const CliRun run = cli.run(arguments);
    // Usage errors end with 2, apart from the 1 of the failures checked in the other slots.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith("vantrel-cli: " + message), qPrintable(run.err));
    QVERIFY(run.err.endsWith("\nTry 'vantrel-cli --help' for more information.\n"));
    QCOMPARE(run.out, QString());

    // --help in the same environment must print this Cli's own settings path.
    const CliRun help = cli.run({"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("\nSYNOPSIS\n"));
    QVERIFY2(help.out.contains(cli.settingsPath()), qPrintable(help.out));
}

// The project's version, as the window's --version prints it.
void TestCliProgram::printsItsVersion()
{
    // VANTREL_VERSION is a string literal joined at compile time with the text around it.
    Cli cli;
    const CliRun run = cli.run({"--version"});
    QCOMPARE(run.out, QString("vantrel-cli " VANTREL_VERSION "\n"));
    QCOMPARE(run.exitCode, 0);
}

// Runs the slots with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestCliProgram)
#include "tst_cli_program.moc"
