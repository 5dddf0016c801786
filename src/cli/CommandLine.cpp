#include "CommandLine.h"

#include "ChannelNames.h"
#include "data/FlightRecord.h"

#include <functional>

namespace vantrel::cli {

namespace {

[[noreturn]] void usage(const QString& message)
{
    throw UsageError(message.toStdString());
}

// A decimal number from 0 to `largest`, digits only.
int parseNumber(const QString& option, const QString& text, int largest)
{
    bool digitsOnly = !text.isEmpty();
    for (const QChar c : text)
        digitsOnly = digitsOnly && c >= '0' && c <= '9';
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!digitsOnly || !ok || number > largest)
        usage(QString("%1: '%2' is not a number from 0 to %3").arg(option, text).arg(largest));
    return number;
}

bool parseOnOff(const QString& option, const QString& text)
{
    if (text.compare("on", Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare("off", Qt::CaseInsensitive) == 0)
        return false;
    usage(QString("%1: '%2' is neither on nor off").arg(option, text));
}

Command commandNamed(const QString& name)
{
    if (name == "config")
        return Command::Config;
    if (name == "write-config")
        return Command::WriteConfig;
    if (name == "download")
        return Command::Download;
    if (name == "help")
        return Command::Help;
    if (name.startsWith('-'))
        usage(QString("'%1' before a command (commands: config, write-config, download)").arg(name));
    usage(QString("unknown command '%1' (commands: config, write-config, download)").arg(name));
}

// Takes the options of write-config; false when `option` is none of them.
bool takeWriteOption(WriteOptions& write, const QString& option, const std::function<QString()>& value)
{
    if (option == "--record")
        write.record = parseChannelList(option, value());
    else if (option == "--telemetry")
        write.telemetry = parseChannelList(option, value());
    else if (option == "--interval")
        write.intervalItem = parseInterval(value());
    else if (option == "--serial")
        write.serialNumber = static_cast<std::uint8_t>(parseNumber(option, value(), 255));
    else if (option == "--offset")
        write.adc3Offset = static_cast<std::uint8_t>(parseNumber(option, value(), 255));
    else if (option == "--telemetry-link")
        write.telemetryLink = parseOnOff(option, value());
    else
        return false;
    return true;
}

bool takeDownloadOption(DownloadOptions& download, const QString& option, const std::function<QString()>& value)
{
    if (option == "-o" || option == "--output") {
        download.output = value();
        if (download.output.isEmpty())
            usage(QString("%1: the file name is empty").arg(option));
    } else if (option == "--from") {
        download.from = parseNumber(option, value(), RecordStore::Capacity - 1);
    } else if (option == "--to") {
        download.to = parseNumber(option, value(), RecordStore::Capacity - 1);
    } else {
        return false;
    }
    return true;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine line;
    if (arguments.contains("--help") || arguments.contains("-h"))
        return line;
    if (arguments.isEmpty())
        usage("no command given");
    line.command = commandNamed(arguments.first());
    const QString commandName = arguments.first();

    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.startsWith('-') || argument == "-")
            usage(QString("unexpected argument '%1'").arg(argument));

        // "--name value" or "--name=value".
        const qsizetype equals = argument.startsWith("--") ? argument.indexOf('=') : -1;
        const QString option = equals < 0 ? argument : argument.left(equals);
        const std::optional<QString> inlineValue =
            equals < 0 ? std::nullopt : std::optional<QString>(argument.mid(equals + 1));
        const auto value = [&]() -> QString {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= arguments.size())
                usage(QString("%1 needs a value").arg(option));
            return arguments[++i];
        };
        const auto flag = [&](bool on) {
            if (inlineValue)
                usage(QString("%1 takes no value").arg(option));
            return on;
        };

        if (option == "--port") {
            line.port = value();
            if (line.port->isEmpty())
                usage("--port: the port name is empty");
            continue;
        }
        bool taken = false;
        if (line.command == Command::WriteConfig) {
            taken = takeWriteOption(line.write, option, value);
            if (option == "--4800" || option == "--no-4800") {
                line.write.telemetry4800 = flag(option == "--4800");
                taken = true;
            }
        } else if (line.command == Command::Download) {
            taken = takeDownloadOption(line.download, option, value);
        }
        if (!taken)
            usage(QString("unknown option '%1' for %2").arg(option, commandName));
    }

    if (line.command == Command::Download) {
        const DownloadOptions& download = line.download;
        if (download.output.isEmpty())
            usage("download needs the output file: -o FILE.csv");
        if (download.from && download.to && *download.from > *download.to)
            usage(QString("--from %1 lies after --to %2").arg(*download.from).arg(*download.to));
    }
    return line;
}

QString helpText(const QString& settingsPath)
{
    return QString(R"(NAME
    vantrel-cli - read, write and download the flight data logger without a window

SYNOPSIS
    vantrel-cli config [--port P]
    vantrel-cli write-config [--port P] [--record CH,...] [--telemetry CH,...]
                [--interval I] [--serial N] [--offset N] [--4800 | --no-4800]
                [--telemetry-link on|off]
    vantrel-cli download [--port P] -o FILE.csv [--from R] [--to R]
    vantrel-cli --help

DESCRIPTION
    vantrel-cli does what the Vantrel window does, from a shell or over SSH.
    Every command opens the serial port and then waits up to about 8 seconds
    for the logger: switch the logger on when "switch on the logger now"
    appears (one "<" is added for every 200 ms of waiting). The logger then
    sends its configuration block, which every command reads first.

    On a terminal the status texts are shown on standard error as they come,
    and a download shows one line with the records and bytes received and the
    estimated time left. When standard error is not a terminal only errors
    and the results are written.

COMMANDS
    config
        Prints the configuration block: the recorded channels, the telemetry
        link and its channels, 4800 BPS, the sample interval, serial number,
        ADC3 offset, data count, flight number, memory size and the estimate
        of the longest recording.

    write-config
        Reads the block, replaces what the options give (everything else is
        written back as it was read; the data count is always written as 0
        and the flight number is never sent), writes it to the logger, reads
        it back at once and prints the block read back. When the written
        block records GPS and no --interval is given, the interval becomes
        1 s, as in the window's editor.

    download
        Reads the block, downloads the recorded flight, fills in the GPS
        degree carries and writes the export file, the same file the window
        saves. The transfer ends when the logger is switched off, when the
        logger's byte count is reached or after 65536 records. Ctrl-C ends
        the transfer early and keeps the records received so far.

OPTIONS
    --port P
        The serial port: a device path (/dev/ttyUSB0), a name in /dev
        (ttyUSB0) or COMn (/dev/ttyS(n-1)). Default: the port of the settings
        file, else COM2. Baud rate, data bits, stop bits, parity and flow
        control always come from the settings file (38400 8N1, no flow
        control, when it has none).

    --record CH,...
        The channels to record into the logger's memory; "none" (or "") for
        none. Channels: %1.
        The window's captions ("16-Bit-ADC", "ADC 0", "RC 1", "extra 2", ...)
        are taken too, in any case.

    --telemetry CH,...
        The channels to send over the telemetry link, named as for --record.

    --interval I
        The sample interval: %2 (or the window's captions "0,06 s", ...).

    --serial N, --offset N
        The logger's serial number and the ADC3 offset, 0 to 255.

    --4800, --no-4800
        Switches "4800 BPS" of the telemetry link on or off.

    --telemetry-link on|off
        Switches the telemetry link ("Telemetrie") on or off.

    -o FILE, --output FILE
        The export file; an existing file is replaced, and only once the new
        one is complete.

    --from R, --to R
        The first and the last record (counted from 0) to export. Default: the
        whole download. A range outside the download is an error.

    -h, --help
        Prints this page.

FILES
    %3
        The serial port settings, section [ComPort1], shared with the window.
        A missing file leaves the defaults.

EXIT STATUS
    0    success (a download of fewer than 6 records still writes its file,
         with the warning "no data received !!!")
    1    failure: the port, no logger, no data, a file error
    2    usage error
    130  the download was interrupted with Ctrl-C; the records received
         were written

EXAMPLES
    vantrel-cli config --port /dev/ttyUSB0
    vantrel-cli write-config --record adc16,gps --telemetry adc16 --telemetry-link on
    vantrel-cli write-config --interval 0.5s --serial 42
    vantrel-cli download -o flight.csv
    vantrel-cli download -o climb.csv --from 120 --to 900
)")
        .arg(channelNamesText(), intervalNamesText(), settingsPath);
}

} // namespace vantrel::cli
