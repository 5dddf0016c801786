// The command line's own parts without a port: what it accepts and refuses,
// the block write-config builds, and what it prints.
#include "cli/ChannelNames.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ConfigText.h"
#include "cli/FlightOutput.h"
#include "cli/LibraryCommands.h"
#include "cli/ManPage.h"
#include "cli/PortList.h"
#include "cli/TerminalDisplay.h"
#include "cli/TerminalText.h"
#include "common/Errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sstream>

using namespace vantrel;
using namespace vantrel::cli;

namespace {

// Renders a config block as lowercase hex bytes separated by blanks, the form in which the
// expected strings of blockToWriteKeepsWhatNoOptionGives are written.
QString hexOf(const LoggerConfig& block)
{
    const auto bytes = block.bytes();
    // Only LoggerConfig::Size bytes are taken from the data that bytes() returns; each expected
    // string holds eleven byte pairs.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), LoggerConfig::Size).toHex(' ');
}

// A clock that the test moves.
class SteppedClock : public PlainOperationContext {
public:
    // Returns whatever the test last stored in now, so the elapsed times in a progress line follow
    // the test's steps rather than the wall clock.
    qint64 nowMs() override { return now; }
    // Starts at 0 ms; downloadScreen sets it before each stored record to control the rate the
    // progress line computes.
    qint64 now = 0;
};

} // namespace

// QtTest runs each private slot as one test; a slot with a _data twin runs once per row that twin
// adds, reading the row's columns through QFETCH.
class TestCliText : public QObject {
    Q_OBJECT

private slots:
    void parsesWriteOptions();
    void parsesDownloadOptions();
    void parsesLibraryCommands();
    void formatByOptionOrExtension_data();
    void formatByOptionOrExtension();
    void helpWinsAnywhere();
    void refusesCommandLines_data();
    void refusesCommandLines();
    void intervalsInAnyNotation_data();
    void intervalsInAnyNotation();
    void channelListsTakeNamesAndCaptions_data();
    void channelListsTakeNamesAndCaptions();
    void blockToWriteKeepsWhatNoOptionGives_data();
    void blockToWriteKeepsWhatNoOptionGives();
    void reportsTheBlock();
    void progressLine_data();
    void progressLine();
    void statusTextsOnATerminal();
    void quietWhenNotATerminal();
    void downloadScreen();
    void listsPorts();
    void controlCharactersEscaped_data();
    void controlCharactersEscaped();
    void libraryTextsShownEscaped();
    void manualPageFromTheHelp();
    void helpOfOneCommand_data();
    void helpOfOneCommand();
    void channelsByCalibratedName_data();
    void channelsByCalibratedName();
    void shiftAndItsOlderName();
    void flightsTableColumns();
    void checkNamesAFileThatIsNoLibrary();
};

// Checks that every write-config option lands in its own optional field, that spellings and cases
// are forgiven, and that leaving an option out leaves its field empty.
void TestCliText::parsesWriteOptions()
{
    // "adc16,GPS, ADC 0" mixes a key, a name in upper case and a caption with blanks; "0,5 s" uses
    // a decimal comma and a blank before the unit; "--offset=007" has leading zeros; "OFF" is in
    // upper case.
    const CommandLine line = parseCommandLine({"write-config", "--port", "/dev/ttyUSB1", "--record",
                                               "adc16,GPS, ADC 0", "--telemetry", "none", "--interval=0,5 s",
                                               "--serial", "42", "--offset=007", "--no-4800",
                                               "--telemetry-link", "OFF"});
    QCOMPARE(line.command, Command::WriteConfig);
    QCOMPARE(line.port, std::optional<QString>("/dev/ttyUSB1"));
    const WriteOptions& write = line.write;
    // Two flag bytes: adc16 is 0x01 in A and gps is 0x40 in B, as in
    // channelListsTakeNamesAndCaptions, so adc0 adds 0x02 in A.
    QCOMPARE(write.record, std::optional<ChannelFlags>({0x03, 0x40}));
    // "none" gives a present value with both bytes zero, unlike a missing --telemetry, which
    // leaves the optional empty.
    QCOMPARE(write.telemetry, std::optional<ChannelFlags>({0, 0}));
    // 0.5 s is interval item 2, as intervalsInAnyNotation also expects.
    QCOMPARE(write.intervalItem, std::optional<int>(2));
    QCOMPARE(write.serialNumber, std::optional<std::uint8_t>(42));
    QCOMPARE(write.adc3Offset, std::optional<std::uint8_t>(7));
    // --no-4800 and "--telemetry-link OFF" both give a present false rather than leaving the
    // option out.
    QCOMPARE(write.telemetry4800, std::optional<bool>(false));
    QCOMPARE(write.telemetryLink, std::optional<bool>(false));

    // Of a flag and its negation, and of a repeated option, the last counts.
    const CommandLine repeated = parseCommandLine({"write-config", "--4800", "--serial", "1", "--no-4800", "--4800",
                                                   "--serial=2"});
    // The sequence --4800, --no-4800, --4800 ends true, and --serial 1 followed by --serial=2 ends
    // at 2, so the blank and '=' forms overwrite each other.
    QCOMPARE(repeated.write.telemetry4800, std::optional<bool>(true));
    QCOMPARE(repeated.write.serialNumber, std::optional<std::uint8_t>(2));
    QCOMPARE(parseCommandLine({"write-config", "--4800", "--no-4800"}).write.telemetry4800, std::optional<bool>(false));

    // With no option every field stays empty, which blockToWrite takes as keeping the value the
    // logger sent.
    const CommandLine bare = parseCommandLine({"write-config"});
    QVERIFY(!bare.port && !bare.write.record && !bare.write.telemetry && !bare.write.intervalItem
            && !bare.write.serialNumber && !bare.write.adc3Offset && !bare.write.telemetry4800
            && !bare.write.telemetryLink);
}

// download's output file, record range and port, in both the short and the long spellings.
void TestCliText::parsesDownloadOptions()
{
    // --from and --to take record numbers; 65535 is the highest --to accepted, and 65536 is
    // refused in refusesCommandLines.
    const CommandLine line = parseCommandLine({"download", "-o", "flight.csv", "--from", "3", "--to=65535"});
    QCOMPARE(line.command, Command::Download);
    QCOMPARE(line.output.file, QString("flight.csv"));
    QCOMPARE(line.output.from, std::optional<std::int32_t>(3));
    QCOMPARE(line.output.to, std::optional<std::int32_t>(65535));

    // --output is the long form of -o; without --from and --to both stay empty.
    const CommandLine whole = parseCommandLine({"download", "--output", "all.csv", "--port", "COM1"});
    QCOMPARE(whole.output.file, QString("all.csv"));
    QVERIFY(!whole.output.from && !whole.output.to);
    QCOMPARE(whole.port, std::optional<QString>("COM1"));
}

// Positional arguments of the library commands: dump files, a flight id and a note text.
void TestCliText::parsesLibraryCommands()
{
    // Dump files are gathered from the positional arguments on both sides of --library, and "b
    // c.vfd" stays one name with its blank.
    const CommandLine import = parseCommandLine({"import", "a.vfd", "--library", "/tmp/l.sqlite", "b c.vfd"});
    QCOMPARE(import.command, Command::Import);
    QCOMPARE(import.dumpFiles, (QStringList{"a.vfd", "b c.vfd"}));
    QCOMPARE(import.library, QString("/tmp/l.sqlite"));

    // Options may come before the flight id: "9" is taken as the value of --to, so 12 is the id.
    const CommandLine exported = parseCommandLine({"export", "--to", "9", "12", "-o", "x.csv"});
    QCOMPARE(exported.command, Command::Export);
    QCOMPARE(exported.flightId, 12);
    QCOMPARE(exported.output.file, QString("x.csv"));
    QCOMPARE(exported.output.to, std::optional<std::int32_t>(9));
    // An empty library string means no --library was given.
    QVERIFY(exported.library.isEmpty());

    // An empty note text is accepted and kept as a present empty string; a missing text is refused
    // as "note needs the text".
    const CommandLine note = parseCommandLine({"note", "7", ""});
    QCOMPARE(note.flightId, 7);
    QCOMPARE(note.note, std::optional<QString>(""));
    QVERIFY(parseCommandLine({"flights", "--json"}).json);
    QVERIFY(parseCommandLine({"download", "-o", "x.csv", "--no-library"}).noLibrary);
}

// Each row is tried with both download and export, which share the output options.
void TestCliText::formatByOptionOrExtension_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<ExportFormat>("format");
    QTest::newRow("csv") << QStringList{"-o", "a.csv"} << ExportFormat::Csv;
    // Only the file name's extension counts: the folder's ".kml" is ignored, and ".GPX" in upper
    // case still picks GPX.
    QTest::newRow("gpx, any case") << QStringList{"-o", "dir.kml/A.GPX"} << ExportFormat::Gpx;
    QTest::newRow("kml") << QStringList{"-o", "a.kml"} << ExportFormat::Kml;
    QTest::newRow("no extension") << QStringList{"-o", "flight"} << ExportFormat::Csv;
    // An unknown or missing extension falls back to CSV.
    QTest::newRow("other extension") << QStringList{"-o", "flight.txt"} << ExportFormat::Csv;
    // An explicit --format beats the extension, and its value is matched in any case.
    QTest::newRow("option over extension") << QStringList{"-o", "a.csv", "--format", "kml"} << ExportFormat::Kml;
    QTest::newRow("option, any case") << QStringList{"--format=GPX", "-o", "track"} << ExportFormat::Gpx;
}

void TestCliText::formatByOptionOrExtension()
{
    QFETCH(QStringList, options);
    QFETCH(ExportFormat, format);
    // outputFormat works on the parsed output options alone, so the command word does not change
    // the result.
    QCOMPARE(outputFormat(parseCommandLine(QStringList{"download"} + options).output), format);
    QCOMPARE(outputFormat(parseCommandLine(QStringList{"export", "4"} + options).output), format);
}

void TestCliText::helpWinsAnywhere()
{
    // --help, -h and the help command all give Command::Help, wherever they stand.
    QCOMPARE(parseCommandLine({"--help"}).command, Command::Help);
    // -h after other options still wins, although "--record x" is no download option and x is no
    // channel, so help is decided before those are checked.
    QCOMPARE(parseCommandLine({"download", "--record", "x", "-h"}).command, Command::Help);
    QCOMPARE(parseCommandLine({"help"}).command, Command::Help);
    QCOMPARE(parseCommandLine({"--version"}).command, Command::Version);
    // helpText takes the settings file path and the library path and prints both verbatim, as the
    // checks below require.
    const QString help = helpText("/home/pilot/.config/vantrel/logger3.ini", "/home/pilot/.local/share/vantrel/flights.sqlite");
    // Each section heading must stand alone on its own line, or open the text.
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "FILES", "EXIT STATUS", "EXAMPLES"})
        QVERIFY2(help.contains(QString("\n") + section + "\n") || help.startsWith(section), section);
    QVERIFY(help.contains("/home/pilot/.config/vantrel/logger3.ini"));
    QVERIFY(help.contains("/home/pilot/.local/share/vantrel/flights.sqlite"));
    // The channel name list is embedded whole, so the help and channelNamesText give the same
    // list.
    QVERIFY(help.contains(channelNamesText()));
}

void TestCliText::refusesCommandLines_data()
{
    // Each row must throw UsageError with a message that starts with the given text; anything
    // after that text is not compared.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << QStringList{} << "no command given";
    QTest::newRow("unknown command") << QStringList{"fly"} << "unknown command 'fly'";
    // An option before any command is refused even when a valid command follows it.
    QTest::newRow("option first") << QStringList{"--port", "x", "config"} << "'--port' before a command";
    QTest::newRow("version and more") << QStringList{"--version", "config"}
                                      << "unexpected argument 'config' after --version";
    QTest::newRow("option of another command") << QStringList{"config", "--record", "adc0"}
                                               << "unknown option '--record' for config";
    QTest::newRow("stray argument") << QStringList{"config", "now"} << "unexpected argument 'now'";
    QTest::newRow("port without value") << QStringList{"config", "--port"} << "--port needs a value";
    QTest::newRow("empty port") << QStringList{"config", "--port="} << "--port: the port name is empty";
    QTest::newRow("unknown channel") << QStringList{"write-config", "--record", "adc16,adc9"}
                                     << "--record: unknown channel 'adc9'";
    // The name of the link bit is refused as a channel; the link is set only by --telemetry-link.
    QTest::newRow("link bit is no channel") << QStringList{"write-config", "--telemetry", "Telemetrie"}
                                            << "--telemetry: unknown channel 'Telemetrie'";
    QTest::newRow("unknown interval") << QStringList{"write-config", "--interval", "2s"}
                                      << "--interval: unknown interval '2s'";
    // A bare number is read as seconds, so 500 asks for 500 s, which no interval item has; "1" is
    // accepted in intervalsInAnyNotation.
    QTest::newRow("bare number is seconds") << QStringList{"write-config", "--interval", "500"}
                                            << "--interval: unknown interval '500'";
    QTest::newRow("unit alone") << QStringList{"write-config", "--interval", "ms"}
                                << "--interval: unknown interval 'ms'";
    QTest::newRow("serial too big") << QStringList{"write-config", "--serial", "256"}
                                    << "--serial: '256' is not a number from 0 to 255";
    QTest::newRow("negative offset") << QStringList{"write-config", "--offset", "-1"}
                                     << "--offset: '-1' is not a number from 0 to 255";
    QTest::newRow("offset not a number") << QStringList{"write-config", "--offset", "12a"}
                                         << "--offset: '12a' is not a number from 0 to 255";
    QTest::newRow("link neither") << QStringList{"write-config", "--telemetry-link", "maybe"}
                                  << "--telemetry-link: 'maybe' is neither on nor off";
    QTest::newRow("flag with value") << QStringList{"write-config", "--4800=yes"} << "--4800 takes no value";
    // download without -o is refused even when its range is valid.
    QTest::newRow("download without file") << QStringList{"download", "--from", "1"}
                                           << "download needs the output file: -o FILE.csv";
    // --from greater than --to is refused.
    QTest::newRow("range backwards") << QStringList{"download", "-o", "f.csv", "--from", "9", "--to", "3"}
                                     << "--from 9 lies after --to 3";
    QTest::newRow("export without id") << QStringList{"export", "-o", "f.csv"}
                                       << "export needs the flight's id (vantrel-cli flights lists them)";
    // Flight ids start at 1; zero and forms that are not plain decimal, such as 1e3, are refused.
    QTest::newRow("id zero") << QStringList{"delete", "0"} << "'0' is not a flight's id";
    QTest::newRow("id not a number") << QStringList{"dump", "-o", "f", "1e3"} << "'1e3' is not a flight's id";
    QTest::newRow("dump without file") << QStringList{"dump", "3"} << "dump needs the output file: -o FILE";
    QTest::newRow("note without text") << QStringList{"note", "3"} << "note needs the text";
    // --library alone gives no dump file to import.
    QTest::newRow("import nothing") << QStringList{"import", "--library", "l"} << "import needs at least one dump file";
    QTest::newRow("library and none") << QStringList{"download", "-o", "f", "--library", "l", "--no-library"}
                                      << "--library excludes --no-library";
    QTest::newRow("unknown format") << QStringList{"export", "1", "-o", "f", "--format", "tcx"}
                                    << "--format: 'tcx' is none of csv, gpx, kml, igc and kmz";
    QTest::newRow("two ids") << QStringList{"delete", "3", "4"} << "unexpected argument '4'";
    QTest::newRow("option of flights") << QStringList{"export", "1", "-o", "f", "--json"}
                                       << "unknown option '--json' for export";
    // 65536 is one past the largest record number accepted.
    QTest::newRow("record past the store") << QStringList{"download", "-o", "f.csv", "--to", "65536"}
                                           << "--to: '65536' is not a number from 0 to 65535";
    QTest::newRow("unknown sort key") << QStringList{"flights", "--sort", "altitude"}
                                      << "--sort: 'altitude' is none of id, downloaded, logger_serial, flight_number, "
                                         "records, interval_s, duration_s, ended_by, channels, fingerprint, note, "
                                         "clock, takeoff_record, max_altitude_m, min_altitude_m, max_climb_ms, max_sink_ms, distance_m, "
                                         "max_ground_speed_kmh";
    // --reverse needs --sort on the same command line.
    QTest::newRow("reverse alone") << QStringList{"flights", "--reverse"}
                                   << "--reverse reverses --sort KEY, which is missing";
    // --altitude-mode is only accepted for KMZ output; here the format comes from the .gpx
    // extension.
    QTest::newRow("altitude mode of a GPX track")
        << QStringList{"export", "1", "-o", "f.gpx", "--altitude-mode", "relative"}
        << "--altitude-mode is how a globe reads a KMZ track's altitudes: -o FILE.kmz";
    QTest::newRow("unknown altitude mode") << QStringList{"export", "1", "-o", "f.kmz", "--altitude-mode", "sea"}
                                           << "--altitude-mode: 'sea' is neither absolute nor relative";
    QTest::newRow("help of no command") << QStringList{"help", "fly"} << "help: unknown command 'fly'";
    QTest::newRow("help of two") << QStringList{"help", "stats", "compare"}
                                 << "help takes one command, not 'stats compare'";
    // An unknown command is reported before --help is looked at.
    QTest::newRow("--help of no command") << QStringList{"fly", "--help"} << "unknown command 'fly'";
}

void TestCliText::refusesCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // If the line is accepted, QFAIL ends the row; an exception other than UsageError is not
    // caught here and also fails the test.
    try {
        parseCommandLine(arguments);
        QFAIL("accepted");
    } catch (const UsageError& error) {
        // The message is passed to QVERIFY2, so a changed wording shows up in the log.
        QVERIFY2(QString(error.what()).startsWith(message), error.what());
    }
}

// parseInterval maps any accepted spelling to an interval item index, and intervalText prints that
// item in one normal form, with a decimal point and no trailing zeros, so "5.0S" becomes "5 s".
void TestCliText::intervalsInAnyNotation_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("printed");
    QTest::newRow("decimal point") << "0.5" << 2 << "0.5 s";
    QTest::newRow("decimal comma") << "0,5" << 2 << "0.5 s";
    QTest::newRow("seconds") << "0.5s" << 2 << "0.5 s";
    QTest::newRow("milliseconds") << "500ms" << 2 << "0.5 s";
    // The items in these rows run from 0 (0.06 s) through 1 (0.26 s), 2 (0.5 s) and 3 (1 s) to 4
    // (5 s).
    QTest::newRow("window caption") << "0,06 s" << 0 << "0.06 s";
    // Units are matched in any case and may follow a blank: 260 ms is 0.26 s, item 1.
    QTest::newRow("milliseconds, blank") << "260 MS" << 1 << "0.26 s";
    QTest::newRow("whole seconds") << "1" << 3 << "1 s";
    QTest::newRow("five") << "5.0S" << 4 << "5 s";
}

void TestCliText::intervalsInAnyNotation()
{
    QFETCH(QString, interval);
    QFETCH(int, item);
    QFETCH(QString, printed);
    QCOMPARE(parseInterval(interval), item);
    QCOMPARE(intervalText(item), printed);
}

// Each list is parsed as the value of --record into the flag bytes A and B, then printed back by
// channelListText.
void TestCliText::channelListsTakeNamesAndCaptions_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("flagsA");
    QTest::addColumn<int>("flagsB");
    QTest::addColumn<QString>("printed");
    // An empty list and "None" in any case both mean no channel and print as "none".
    QTest::newRow("empty") << "" << 0 << 0 << "none";
    QTest::newRow("none") << "None" << 0 << 0 << "none";
    QTest::newRow("names") << "adc16,adc4,speed,frequency" << 0xE1 << 0 << "adc16,adc4,speed,frequency";
    // Captions with blanks around them are accepted; the printout lists the channels in a fixed
    // order, rc1 before extra2, not in the order typed.
    QTest::newRow("captions") << "16-bit-adc, ADC 3 ,extra 2,RC 1" << 0x11 << 0x21 << "adc16,adc3,rc1,extra2";
    // The repeated gps is counted once; the seven B names together set 0x7F.
    QTest::newRow("all of B") << "rc1,rc2,rc3,frei,temperature,extra2,gps,gps" << 0 << 0x7F
                              << "rc1,rc2,rc3,frei,temperature,extra2,gps";
}

void TestCliText::channelListsTakeNamesAndCaptions()
{
    QFETCH(QString, list);
    QFETCH(int, flagsA);
    QFETCH(int, flagsB);
    QFETCH(QString, printed);
    // The first argument is the option named in a refusal, as in "--record: unknown channel
    // 'adc9'".
    const ChannelFlags flags = parseChannelList("--record", list);
    QCOMPARE(int(flags.A), flagsA);
    QCOMPARE(int(flags.B), flagsB);
    QCOMPARE(channelListText(flags), printed);
}

void TestCliText::blockToWriteKeepsWhatNoOptionGives_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("written");
    // As read: 16-bit ADC with the link on, code 30 ("0,5 s"), data count
    // 0x1234, telemetry ADC 0 and RC 1 at 4800 BPS, offset 5, serial 9, flight 7.
    QTest::newRow("nothing changed") << QStringList{} << "01 80 18 00 00 02 01 05 09 00 00";
    // Recording GPS alone changes the interval byte as well as the channels, to 1 s as the row
    // name says; an explicit --interval 5s is kept instead.
    QTest::newRow("GPS brings 1 s") << QStringList{"--record", "gps"} << "00 c0 31 00 00 02 01 05 09 00 00";
    QTest::newRow("GPS at 5 s") << QStringList{"--record", "gps", "--interval", "5s"}
                                << "00 c0 f9 00 00 02 01 05 09 00 00";
    QTest::newRow("interval") << QStringList{"--interval", "0.06s"} << "01 80 02 00 00 02 01 05 09 00 00";
    // Turning the link off and choosing 1200 BPS change only the second and the seventh byte.
    QTest::newRow("link off, 1200") << QStringList{"--telemetry-link", "off", "--no-4800"}
                                    << "01 00 18 00 00 02 81 05 09 00 00";
    // --telemetry replaces the whole telemetry set rather than adding to it; --serial 200 and
    // --offset 0 are written as c8 and 00.
    QTest::newRow("telemetry and numbers") << QStringList{"--telemetry", "adc16,rc2", "--serial", "200", "--offset", "0"}
                                           << "01 80 18 00 00 01 02 00 c8 00 00";
    // Emptying both channel sets clears the first, sixth and seventh bytes; --4800 leaves the
    // seventh clear, since 4800 BPS is on when its bit is 0 (see reportsTheBlock).
    QTest::newRow("no channels") << QStringList{"--record", "none", "--telemetry", "none", "--4800"}
                                 << "00 80 18 00 00 00 00 05 09 00 00";
}

void TestCliText::blockToWriteKeepsWhatNoOptionGives()
{
    QFETCH(QStringList, options);
    QFETCH(QString, written);
    // Every row starts from this block as the logger sent it, described in the data function.
    const LoggerConfig read = LoggerConfig::fromBytes({0x01, 0x80, 30, 0x12, 0x34, 0x02, 0x01, 5, 9, 0, 7});
    // Only the write options of the parsed line reach blockToWrite.
    const WriteOptions parsed = parseCommandLine(QStringList{"write-config"} + options).write;
    QCOMPARE(hexOf(blockToWrite(read, parsed)), written);
}

void TestCliText::reportsTheBlock()
{
    // ADC 0 at "1 s" with 32 kByte, telemetry off with RC 3 left checked and 1200 BPS.
    const LoggerConfig block = LoggerConfig::fromBytes({0x02, 0x00, 49, 0x01, 0x02, 0x00, 0x84, 42, 7, 0x30, 0x39});
    // The second argument is the memory in kByte, printed as "32kByte" and used for the maximum
    // logging time; serial number and offset print with three digits and the flight number with
    // five.
    QCOMPARE(configurationReport(block, 32),
             QString("recorded channels:  adc0\n"
                     "telemetry:          off\n"
                     "telemetry channels: rc3\n"
                     "4800 BPS:           off\n"
                     "sample interval:    1 s\n"
                     "serial number:      007\n"
                     "ADC3 offset:        042\n"
                     "data count:         258\n"
                     "flight number:      12345\n"
                     "memory:             32kByte\n"
                     "max log.time:       max. 4h 33m 4s\n"));

    // Nothing recorded: no estimate; 4800 BPS when the last telemetry bit is 0.
    const QString empty = configurationReport(LoggerConfig::fromBytes({0, 0x80, 3, 0, 0, 0, 0, 0, 0, 0, 7}), 64);
    // Both checks use contains, so the lines between the two checked runs are not compared.
    QVERIFY2(empty.contains("recorded channels:  none\ntelemetry:          on\ntelemetry channels: none\n"
                            "4800 BPS:           on\nsample interval:    0.06 s\n"),
             qPrintable(empty));
    QVERIFY2(empty.contains("flight number:      00007\nmemory:             64kByte\nmax log.time:       -\n"),
             qPrintable(empty));
}

// Each row gives records, bytes so far, the byte budget and elapsed milliseconds; the 20-cell bar
// is filled by bytes over budget, rounded down, and the time left applies the rate so far to the
// bytes still due.
void TestCliText::progressLine_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("line");
    // With no bytes yet there is no rate, so the time shows as --:--.
    QTest::newRow("start") << 0 << 0ll << 30000ll << 0ll
                           << "[--------------------]      0 records        0/30000 bytes --:-- left";
    // 15000 of 30000 bytes fill 10 cells; 4000 ms for the first half leaves 4 s for the rest,
    // shown as 0:04.
    QTest::newRow("half way") << 1500 << 15000ll << 30000ll << 4000ll
                              << "[##########----------]   1500 records    15000/30000 bytes 0:04 left";
    // 10 of 35 bytes give 20 × 10 / 35 = 5.7, so 5 cells; 1001 ms for 10 bytes leaves 25 bytes at
    // about 2.5 s, rounded up to 0:03.
    QTest::newRow("rounds the time up") << 1 << 10ll << 35ll << 1001ll
                                        << "[#####---------------]      1 records       10/35 bytes 0:03 left";
    // 10 bytes a second leaves 36000 bytes for 3600 s, shown with hours as 1:00:00, while 10 of
    // 36010 bytes fill no cell.
    QTest::newRow("hours") << 1 << 10ll << 36010ll << 1000ll
                           << "[--------------------]      1 records       10/36010 bytes 1:00:00 left";
    // Bytes past the budget fill the bar without overflowing it and leave 0:00.
    QTest::newRow("past the budget") << 12 << 60ll << 50ll << 1000ll
                                     << "[####################]     12 records       60/50 bytes 0:00 left";
}

void TestCliText::progressLine()
{
    QFETCH(int, records);
    QFETCH(qint64, bytes);
    QFETCH(qint64, budget);
    QFETCH(qint64, elapsedMs);
    QFETCH(QString, line);
    QCOMPARE(cli::progressLine(records, bytes, budget, elapsedMs), line);
}

// Status texts and errors on a terminal display: one line per message, with a growing message kept
// on its line.
void TestCliText::statusTextsOnATerminal()
{
    std::ostringstream out;
    // true marks the stream as a terminal.
    TerminalDisplay display(out, true);
    TerminalContext context(display);
    context.showStatus(StatusPanel::Message, "start init.");
    context.showStatus(StatusPanel::Connection, "connected");
    context.showStatus(StatusPanel::Message, "switch on the logger now ");
    // Each pass appends "<" to the message text as read back through statusText.
    for (int i = 0; i < 3; ++i)
        context.showStatus(StatusPanel::Message, context.statusText(StatusPanel::Message) + "<");
    context.showStatus(StatusPanel::Message, "no Logger detected - please check everything and try again");
    display.error("no Logger detected - please check everything and try again");
    display.error("Range check error");
    // The "switch on" message and its three extensions appear as one line ending "<<<", and the
    // text sent both as status and as error appears once.
    QCOMPARE(QString::fromStdString(out.str()),
             QString("start init.\nconnected\nswitch on the logger now <<<\n"
                     "no Logger detected - please check everything and try again\n"
                     "Range check error\n"));
    // The connection panel keeps its last text although messages followed.
    QCOMPARE(context.statusText(StatusPanel::Connection), QString("connected"));
}

// Without a terminal, status texts and the progress line print nothing; only the error reaches the
// stream.
void TestCliText::quietWhenNotATerminal()
{
    std::ostringstream out;
    TerminalDisplay display(out, false);
    TerminalContext context(display);
    SteppedClock clock;
    // The stop callback always answers false; stopping is not exercised in this slot.
    DownloadProgress progress(display, clock, [] { return false; });
    context.setProgress(&progress);
    context.showStatus(StatusPanel::Message, "switch on the logger now ");
    // The second argument is the byte budget the progress line counts against.
    progress.headerRead(DataHeader{0x01, 0, 49, 0, 0, 0, 0}, 100);
    progress.recordStored(FlightData{}, 0);
    context.showStatus(StatusPanel::Message, "0 data sets read - please save file now");
    display.error("no data received !!!");
    display.finish();
    // Nothing before the error reaches the stream, and finish adds nothing either.
    QCOMPARE(QString::fromStdString(out.str()), QString("no data received !!!\n"));
}

// A whole download on a terminal: the header draws the first progress line and later records
// redraw it in place.
void TestCliText::downloadScreen()
{
    std::ostringstream out;
    TerminalDisplay display(out, true);
    TerminalContext context(display);
    SteppedClock clock;
    bool stop = false;
    // The callback reads stop by reference, so stopRequested follows the variable as the test
    // changes it.
    DownloadProgress progress(display, clock, [&stop] { return stop; });
    context.setProgress(&progress);
    const FlightData flight;

    context.showStatus(StatusPanel::Message, "data transfer can be finished by switching off the logger");
    // Draws the first line: 0 records against the 100-byte budget.
    progress.headerRead(DataHeader{0x01, 0, 49, 0, 0, 0, 0}, 100); // 2 bytes a record
    clock.now = 10;
    // This record leaves no line of its own in the expected output.
    progress.recordStored(flight, 0);
    // The connection texts "1" and "2" do not appear in the expected output while the progress
    // line is shown.
    context.showStatus(StatusPanel::Connection, "1");
    clock.now = 150;
    progress.recordStored(flight, 1);
    context.showStatus(StatusPanel::Connection, "2");
    clock.now = 160;
    progress.recordStored(flight, 2);
    // stopRequested asks the callback on each call, so the answer changes once stop is set.
    QVERIFY(!progress.stopRequested());
    stop = true;
    QVERIFY(progress.stopRequested());
    // This message is also absent from the expected output.
    context.showStatus(StatusPanel::Message, "2 data sets read - please save file now");
    // The progress is detached before the display finishes; the final newline of the expected text
    // ends the progress line.
    context.setProgress(nullptr);
    display.finish();

    // Each redraw starts with a carriage return and overwrites the line in place.
    QCOMPARE(QString::fromStdString(out.str()),
             QString("data transfer can be finished by switching off the logger\n"
                     "[--------------------]      0 records        0/100 bytes --:-- left"
                     // blanks over the end of the longer line before
                     "\r[--------------------]      2 records        4/100 bytes 0:04 left "
                     "\r[#-------------------]      3 records        6/100 bytes 0:03 left\n"));
}

void TestCliText::listsPorts()
{
    // The fields, in order: device, by-id link, vendor id, product id, manufacturer, product and
    // serial, as the JSON below shows; ttyS0 has only its device.
    const QList<SerialDevice> devices = {
        {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9X-if00-port0", "0403", "6001", "FTDI",
         "FT232R USB UART", "A9X"},
        {"/dev/ttyS0", "", "", "", "", "", ""},
        // A device names itself: its texts reach the terminal escaped, the JSON exactly.
        {"/dev/ttyACM0", "", "1d50", "6018", "\x1b]0;owned\x07", "Probe\x1b[2J", "\n1"},
    };
    QCOMPARE(portsJson(devices),
             QString("[\n"
                     "  {\"path\": \"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9X-if00-port0\", \"device\": \"/dev/ttyUSB0\", "
                     "\"by_id\": \"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9X-if00-port0\", \"vendor_id\": \"0403\", "
                     "\"product_id\": \"6001\", \"manufacturer\": \"FTDI\", \"product\": \"FT232R USB UART\", "
                     "\"serial\": \"A9X\"},\n"
                     "  {\"path\": \"/dev/ttyS0\", \"device\": \"/dev/ttyS0\", \"by_id\": null, \"vendor_id\": null, "
                     "\"product_id\": null, \"manufacturer\": null, \"product\": null, \"serial\": null},\n"
                     "  {\"path\": \"/dev/ttyACM0\", \"device\": \"/dev/ttyACM0\", \"by_id\": null, "
                     "\"vendor_id\": \"1d50\", \"product_id\": \"6018\", \"manufacturer\": \"\\u001b]0;owned\\u0007\", "
                     "\"product\": \"Probe\\u001b[2J\", \"serial\": \"\\n1\"}\n"
                     "]\n"));
    // An empty list still gives a JSON array.
    QCOMPARE(portsJson({}), QString("[]\n"));
    // The text form prints the path, then an indented line with product, the device's base name,
    // the USB ids and the serial; the manufacturer is not printed, and device texts are escaped by
    // terminalText.
    QCOMPARE(portsText(devices), QString("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9X-if00-port0\n"
                                         "    FT232R USB UART (ttyUSB0), USB 0403:6001, serial A9X\n"
                                         "/dev/ttyS0\n"
                                         "    ttyS0\n"
                                         "/dev/ttyACM0\n"
                                         "    Probe\\x1b[2J (ttyACM0), USB 1d50:6018, serial \\x0a1\n"));
    // An empty list gives a sentence instead of an empty output.
    QCOMPARE(portsText({}), QString("no serial ports found\n"));
}

void TestCliText::controlCharactersEscaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain, with umlauts and signs") << "Thermik über dem Grat, 3 m/s ☺"
                                                   << "Thermik über dem Grat, 3 m/s ☺";
    QTest::newRow("colour") << "\x1b[31mred\x1b[0m" << "\\x1b[31mred\\x1b[0m";
    QTest::newRow("window title") << "\x1b]0;owned\x07" << "\\x1b]0;owned\\x07";
    // Tab and line breaks are escaped as well, so one text always stays on one line.
    QTest::newRow("line breaks and tab") << "a\nb\r\tc" << "a\\x0ab\\x0d\\x09c";
    QTest::newRow("NUL, DEL") << QString("a") + QChar(0) + "\x7f" << "a\\x00\\x7f";
    // 0x9b is a single character in the C1 range.
    QTest::newRow("C1 control sequence introducer") << QString(QChar(0x9b)) + "2J" << "\\x9b2J";
    QTest::newRow("bidirectional override") << QString("abc") + QChar(0x202e) + "fdp.exe"
                                            << "abc\\u202efdp.exe";
    QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b" << "a\\u2028b";
    // A backslash is doubled, so "\x1b" typed as text stays apart from ESC.
    QTest::newRow("backslashes") << "C:\\x1b\\" << "C:\\\\x1b\\\\";
}

void TestCliText::controlCharactersEscaped()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(terminalText(text), shown);
}

// A note from someone else's dump: one row of the table, escaped; exact in
// JSON. An error that quotes a file keeps only its own line breaks.
void TestCliText::libraryTextsShownEscaped()
{
    KeptFlight flight;
    flight.id = 12;
    flight.downloaded = QDateTime::fromString("2026-06-01T10:00:00Z", Qt::ISODate);
    flight.records = 3;
    flight.rateCode = 24; // 0.5 s: the window and this table both show 1.5 s as 0:00:01
    flight.note = "\x1b]0;owned\x07ridge\nlift \x1b[2J";
    // With a default Calibration the table is a header line plus one row per flight.
    const QString table = flightsTable({flight}, Calibration{});
    // SkipEmptyParts drops the empty piece after the final newline; the note's newline is escaped,
    // so it does not split the row.
    const QStringList lines = table.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[1].startsWith("  12  "), qPrintable(lines[1]));
    // The ending is left untouched and the row expects "logger switched off"; with no facts, max
    // alt and distance show "-".
    QVERIFY2(lines[1].contains("   0:00:01        -         -  logger switched off  "), qPrintable(lines[1]));
    QVERIFY2(lines[1].endsWith("  \\x1b]0;owned\\x07ridge\\x0alift \\x1b[2J"), qPrintable(lines[1]));

    // The JSON form keeps the note with its raw control characters.
    const QJsonArray listed = QJsonDocument::fromJson(flightsJson({flight}, Calibration{}).toUtf8()).array();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed[0].toObject()["note"].toString(), flight.note);

    std::ostringstream out;
    TerminalDisplay display(out, false);
    // display.error escapes ESC but keeps its own line breaks as real newlines.
    display.error("x.vfd is not a flight dump: it is of version \x1b[2J\nsecond line");
    QCOMPARE(QString::fromStdString(out.str()),
             QString("x.vfd is not a flight dump: it is of version \\x1b[2J\nsecond line\n"));
}

void TestCliText::manualPageFromTheHelp()
{
    // A small help text in the layout helpText uses: capital headings at the start of a line,
    // bodies indented by four blanks, option entries by four and their texts by eight.
    const QString help = "NAME\n"
                         "    tool - does things\n"
                         "\n"
                         "SYNOPSIS\n"
                         "    tool run [--fast] -o FILE\n"
                         "                [--slow]\n"
                         "\n"
                         "DESCRIPTION\n"
                         "    First paragraph\n"
                         "    goes on.\n"
                         "\n"
                         "    .starts like a request, with a \\ backslash\n"
                         "\n"
                         "OPTIONS\n"
                         "    --fast N, -o FILE\n"
                         "        Goes fast.\n"
                         "\n"
                         "        Really.\n"
                         "    run on|off\n"
                         "        Runs.\n"
                         "\n"
                         "FILES\n"
                         "    $HOME/x.ini\n"
                         "        Settings.\n"
                         "\n"
                         "EXIT STATUS\n"
                         "    130  interrupted,\n"
                         "         still written\n"
                         "\n"
                         "EXAMPLES\n"
                         "    tool run --fast\n";
    // Headings become .SH and SYNOPSIS and EXAMPLES become .nf/.fi blocks losing four blanks of
    // indent (16 to 12); '-' becomes \-, backslash \e, a leading dot gets \&, and blank lines
    // become .PP or, inside an entry, .IP; entries become .TP with dashed and first words bold,
    // capital placeholders italic, FILES paths italic, exit codes bold; SEE ALSO is appended.
    QCOMPARE(manPage(help, "3.1"),
             QString(".TH VANTREL\\-CLI 1 \"December 2026\" \"Vantrel 3.1\" \"User Commands\"\n"
                     ".SH NAME\n"
                     "tool \\- does things\n"
                     ".SH SYNOPSIS\n"
                     ".nf\n"
                     "tool run [\\-\\-fast] \\-o FILE\n"
                     "            [\\-\\-slow]\n"
                     ".fi\n"
                     ".SH DESCRIPTION\n"
                     "First paragraph\n"
                     "goes on.\n"
                     ".PP\n"
                     "\\&.starts like a request, with a \\e backslash\n"
                     ".SH OPTIONS\n"
                     ".TP\n"
                     "\\fB\\-\\-fast\\fR \\fIN,\\fR \\fB\\-o\\fR \\fIFILE\\fR\n"
                     "Goes fast.\n"
                     ".IP\n"
                     "Really.\n"
                     ".TP\n"
                     "\\fBrun\\fR on|off\n"
                     "Runs.\n"
                     ".SH FILES\n"
                     ".TP\n"
                     "\\fI$HOME/x.ini\\fR\n"
                     "Settings.\n"
                     ".SH EXIT STATUS\n"
                     ".TP\n"
                     "\\fB130\\fR\n"
                     "interrupted,\n"
                     "still written\n"
                     ".SH EXAMPLES\n"
                     ".nf\n"
                     "tool run \\-\\-fast\n"
                     ".fi\n"
                     ".SH SEE ALSO\n"
                     "\\fBvantrel\\fR(1), \\fBvantrel\\-logger\\-sim\\fR(1)\n"));
}

// What help prints, as the user reads it: one command's usage and options,
// each option cut to what it means for that command; or the commands.
void TestCliText::helpOfOneCommand_data()
{
    // Every text in shown must appear in the printed help and no text in notShown may.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("notShown");
    // help compare explains shared options as compare reads them, such as --offset as the older
    // name of --shift, and leaves out --port and the manual's global sections.
    QTest::newRow("help compare")
        << QStringList{"help", "compare"}
        << QStringList{"usage:\n    vantrel-cli compare ID ID...", "--shift ID=SECONDS, --offset ID=SECONDS",
                       "--offset is the older name of\n        --shift", "--channel CH", "compare: an array of objects"}
        << QStringList{"ADC3", "calibrate: the channel's name", "flights: one JSON array", "EXIT STATUS",
                       "--port P"};
    // For write-config, --offset means the ADC3 offset, not a flight shift.
    QTest::newRow("write-config --help")
        << QStringList{"write-config", "--help"}
        << QStringList{"vantrel-cli write-config [--port P]", "    --offset N\n        write-config: the ADC3 offset",
                       "--telemetry-link on|off"}
        << QStringList{"shifts the flight", "calibrate:", "--library PATH", "takeoff: the record"};
    QTest::newRow("calibrate -h")
        << QStringList{"calibrate", "-h"}
        << QStringList{"--name TEXT, --unit TEXT, --gain X, --offset Y, --reset",
                       "value = raw value x gain + offset"}
        << QStringList{"ADC3", "shifts the flight", "--serial N"};
    QTest::newRow("takeoff --help")
        << QStringList{"takeoff", "7", "--help"}
        << QStringList{"takeoff: the record (counted from 0) TIME belongs to", "--takeoff-record R, --detected"}
        << QStringList{"channels to record into the logger's memory"};
    QTest::newRow("flights --help")
        << QStringList{"flights", "--help"}
        << QStringList{"flights: one JSON array", "--sort KEY", "    -h, --help\n        Prints this help."}
        << QStringList{"ports: one JSON array", "stats: one object", "--from R"};
    // help without a command lists the commands and how to ask for one of them.
    QTest::newRow("help alone")
        << QStringList{"help"}
        << QStringList{"commands:\n    vantrel-cli config [--port P]\n", "    vantrel-cli ports [--json]\n",
                       "'vantrel-cli help COMMAND' or 'vantrel-cli COMMAND --help' shows a command's options"}
        << QStringList{"DESCRIPTION", "Prints the configuration block"};
    // --help without a command prints the full manual instead of a usage block.
    QTest::newRow("--help alone: the manual") << QStringList{"--help"}
                                              << QStringList{"\nDESCRIPTION\n", "\nEXIT STATUS\n", "ADC3"}
                                              << QStringList{"usage:"};
}

void TestCliText::helpOfOneCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);
    const CommandLine line = parseCommandLine(arguments);
    QCOMPARE(line.command, Command::Help);
    std::ostringstream out, err;
    TerminalDisplay display(err, false);
    // help writes to out and returns ExitSuccess; err feeds a display that is no terminal.
    QCOMPARE(runCommand(line, display, out), ExitSuccess);
    const QString help = QString::fromStdString(out.str());
    for (const QString& text : shown)
        QVERIFY2(help.contains(text), qPrintable(text + "\n--- not in ---\n" + help));
    for (const QString& text : notShown)
        QVERIFY2(!help.contains(text), qPrintable(text + "\n--- in ---\n" + help));
}

// A channel is named by its key, its caption or the name calibrate gave it.
void TestCliText::channelsByCalibratedName_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("channel"); // the RecordChannel index; -1: a refusal
    QTest::addColumn<QString>("refusal");
    QTest::newRow("compare --channel") << QStringList{"compare", "1", "2", "-o", "c.csv", "--channel", "altitude"}
                                       << int(RecordChannel::Adc16) << QString();
    // Names match in any case.
    QTest::newRow("stats --histogram in any case") << QStringList{"stats", "1", "--histogram", "ALTITUDE", "--bin", "5"}
                                                   << int(RecordChannel::Adc16) << QString();
    QTest::newRow("calibrate") << QStringList{"calibrate", "airspeed", "--gain", "2"} << int(RecordChannel::Adc0)
                               << QString();
    // adc2 resolves by its key.
    QTest::newRow("a key before a name") << QStringList{"calibrate", "adc2"} << int(RecordChannel::Adc2) << QString();
    // A name held by two channels is refused, naming both keys; CHANNEL is the name of calibrate's
    // positional argument.
    QTest::newRow("a name on two channels")
        << QStringList{"calibrate", "probe"} << -1
        << "CHANNEL: 'probe' is the calibrated name of adc1 and of adc3: name one by its key";
    QTest::newRow("no such name") << QStringList{"compare", "1", "2", "-o", "c.csv", "--channel", "height"} << -1
                                  << "--channel: unknown channel 'height'";
}

void TestCliText::channelsByCalibratedName()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, channel);
    QFETCH(QString, refusal);
    // The temporary folder becomes XDG_CONFIG_HOME, so saveCalibration writes there and parsing
    // looks names up from there; the guard puts the old value back when the slot ends, also on
    // failure.
    QTemporaryDir config;
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const auto restore = qScopeGuard([&before] { qputenv("XDG_CONFIG_HOME", before); });
    Calibration calibration;
    calibration[RecordChannel::Adc16].name = "altitude";
    calibration[RecordChannel::Adc0].name = "Airspeed";
    calibration[RecordChannel::Adc1].name = "probe";
    calibration[RecordChannel::Adc2].name = "adc16"; // a key wins over a name
    calibration[RecordChannel::Adc3].name = "probe";
    // Saved before parsing, since calibrated names are resolved while the line is parsed.
    saveCalibration(calibration);

    try {
        const CommandLine line = parseCommandLine(arguments);
        // A row meant as a refusal fails here if parsing accepted it.
        QVERIFY2(channel >= 0, "accepted");
        const AnalysisOptions& options = line.analysis;
        // The compare rows fill channel, the stats rows histogram and the calibrate rows
        // calibrated; the first present one is taken.
        const std::optional<AnyChannel> named = options.channel ? options.channel
            : options.histogram                               ? options.histogram
                                                              : std::optional<AnyChannel>(*options.calibrated);
        QCOMPARE(int(std::get<RecordChannel>(*named)), channel);
    } catch (const UsageError& error) {
        QVERIFY2(channel < 0 && QString(error.what()).startsWith(refusal), error.what());
    }
    // The channels write-config records, too.
    const ChannelFlags flags = parseChannelList("--record", "Altitude,gps,airspeed");
    QCOMPARE(channelListText(flags), QString("adc16,adc0,gps"));
}

// compare's --shift, and --offset as it always was.
void TestCliText::shiftAndItsOlderName()
{
    // Both spellings add to the same offsets as (flight id, seconds) pairs; the seconds may be
    // negative and fractional.
    const CommandLine line = parseCommandLine(
        {"compare", "4", "5", "6", "-o", "c.csv", "--channel", "adc16", "--shift", "5=6", "--offset", "6=-1.5"});
    QCOMPARE(line.analysis.offsets.size(), 2);
    QVERIFY(line.analysis.offsets.contains(std::pair<std::int64_t, double>(5, 6)));
    QVERIFY(line.analysis.offsets.contains(std::pair<std::int64_t, double>(6, -1.5)));
    try {
        // A value without '=' is refused with exactly this message.
        parseCommandLine({"compare", "4", "5", "-o", "c.csv", "--channel", "adc16", "--shift", "5"});
        QFAIL("accepted");
    } catch (const UsageError& error) {
        QCOMPARE(QString(error.what()), QString("--shift: '5' is not ID=SECONDS"));
    }
}

// The table of flights: its summaries, the take-off date and how the
// transfer ended in words, in 120 columns.
void TestCliText::flightsTableColumns()
{
    // TZ is set to UTC so the downloaded and take-off dates print the same on any machine; the
    // guard restores it.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "UTC");
    const auto restore = qScopeGuard([&zone] { qputenv("TZ", zone); });
    KeptFlight flown;
    flown.id = 7;
    flown.downloaded = QDateTime::fromString("2026-06-02T18:05:00Z", Qt::ISODate);
    flown.records = 150;
    flown.rateCode = 49; // 1 s
    flown.config.SerialNumber = 42;
    flown.config.FlightNumberLow = 7;
    flown.channels = {0x01, 0x40};
    flown.ending = TransferEnding::Silence;
    // Record 0 at 23:59:30 on 1 June; the take-off, record 40, is on 2 June.
    flown.clock = FlightClock{0, QDateTime::fromString("2026-06-01T23:59:30Z", Qt::ISODate)};
    // At 1 s a record, record 40 lies 40 s after record 0, past midnight, so the take-off column
    // shows the next day.
    flown.takeoffRecord = 40;
    flown.facts = FlightFacts{0, 12345.6, std::nullopt, std::nullopt, 25449.0, std::nullopt};
    flown.note = "ridge";
    KeptFlight unflown;
    unflown.id = 8;
    unflown.downloaded = flown.downloaded;
    unflown.records = 3;
    unflown.rateCode = 49;
    unflown.ending = TransferEnding::StoreFull;

    Calibration metres;
    metres[RecordChannel::Adc16].unit = "m";
    metres[RecordChannel::Adc16].gain = 0.1; // 12345.6 counts: 1234.56 m, shown as 1235 m
    // metres converts the adc16 maximum into metres for the max alt column.
    const QStringList lines = flightsTable({flown, unflown}, metres).split('\n', Qt::SkipEmptyParts);
    // A header and two rows.
    QCOMPARE(lines.size(), 3);
    // The ended-by column as wide as its longest words here.
    QCOMPARE(lines[0], QString("  id  downloaded        take-off    logger     duration  max alt  distance  "
                               "ended by             channels   note"));
    // 25449 m: 25.4 km.
    QCOMPARE(lines[1], QString("   7  2026-06-02 18:05  2026-06-02  042/00007   0:02:30   1235 m   25.4 km  "
                               "logger switched off  adc16,gps  ridge"));
    // With no clock and no facts, take-off, max alt and distance show "-"; 3 records at 1 s give
    // 0:00:03, and the row ends at the channels column because the note is empty.
    QCOMPARE(lines[2], QString("   8  2026-06-02 18:05  -           000/00000   0:00:03        -         -  "
                               "store full           none"));
    // Every line stays within 120 columns.
    for (const QString& line : lines)
        QVERIFY2(line.size() <= 120, qPrintable(line));
    // endingWords gives the texts of the ended-by column for the endings not shown in the rows.
    QCOMPARE(endingWords(TransferEnding::Budget), QString("logger's byte count reached"));
    QCOMPARE(endingWords(TransferEnding::Interrupted), QString("cut off"));
}

// One sentence, without SQLite's or Qt's words.
void TestCliText::checkNamesAFileThatIsNoLibrary()
{
    // A text file that is no SQLite database, to be named as the library.
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.txt");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("thermals at the ridge, all afternoon\n");
    file.close();
    CommandLine line = parseCommandLine({"check", "--library", text});
    std::ostringstream out, err;
    TerminalDisplay display(err, false);
    // This refusal comes back as ExitFailure with one sentence on out and nothing on err, not as
    // an exception.
    QCOMPARE(runCommand(line, display, out), ExitFailure);
    QCOMPARE(QString::fromStdString(out.str()), text + " is not a flight library: it is no SQLite database.\n");
    QCOMPARE(QString::fromStdString(err.str()), QString());

    // A folder is no library either, never "ok".
    CommandLine folder = parseCommandLine({"check", "--library", dir.path()});
    std::ostringstream folderOut;
    QString refusal;
    try {
        runCommand(folder, display, folderOut);
    } catch (const LibraryError& error) {
        refusal = error.what();
    }
    QCOMPARE(refusal, QString("flight library %1: not a file; left as it is").arg(dir.path()));
    // Nothing is printed before the exception.
    QCOMPARE(QString::fromStdString(folderOut.str()), QString());
}

// Runs the slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestCliText)
#include "tst_cli_text.moc"
