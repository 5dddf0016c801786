#include "Commands.h"

#include "AnalysisCommands.h"
#include "ClubCommands.h"
#include "CommandHelp.h"
#include "ConfigText.h"
#include "FlightOutput.h"
#include "LibraryCommands.h"
#include "OutputFile.h"
#include "PortList.h"
#include "TerminalText.h"
#include "serial/ComPort.h"
#include "session/FlightSession.h"

#include <QFileInfo>

#include <csignal>
#include <iostream>

namespace vantrel::cli {

namespace {

volatile std::sig_atomic_t interruptRequested = 0;

void onInterrupt(int)
{
    interruptRequested = 1;
}

bool interruptCaught()
{
    return interruptRequested != 0;
}

// While it lives, Ctrl-C ends the transfer instead of the program.
class InterruptCatcher {
public:
    InterruptCatcher()
    {
        interruptRequested = 0;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &previous_);
    }
    ~InterruptCatcher() { sigaction(SIGINT, &previous_, nullptr); }
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

private:
    struct sigaction previous_ {};
};

// Shows the download's progress line while it lives.
class ProgressShown {
public:
    ProgressShown(TerminalContext& context, DownloadProgress& progress) : context_(context)
    {
        context_.setProgress(&progress);
    }
    ~ProgressShown() { context_.setProgress(nullptr); }
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;

private:
    TerminalContext& context_;
};

// The settings file's error names the file and what is wrong with it.
void loadSettingsNamingThem(PortSettings& settings)
{
    const QString path = settingsFilePath();
    try {
        loadSettings(settings, path);
    } catch (const SettingsError& error) {
        const QString reason = QFileInfo(path).isReadable()
            ? "a value in [ComPort1] is none that the Setup dialog offers"
            : "it cannot be read";
        throw SettingsError(QString("%1 from %2: %3").arg(QString::fromStdString(error.what()), path, reason).toStdString());
    }
}

// The port with the line settings of the settings file, and what the
// handshakes learn over it.
class LoggerSession {
public:
    LoggerSession(const CommandLine& commandLine, TerminalContext& context)
        : line(port, ring, context), context_(context)
    {
        PortSettings settings;
        loadSettingsNamingThem(settings);
        if (commandLine.port)
            settings.Port = *commandLine.port;
        port.setSettings(settings);
    }

    // Opens the port when it is closed and reads the block; false when no
    // logger answered.
    bool handshake()
    {
        if (!port.isOpen()) {
            context_.showStatus(StatusPanel::Message, StartInitText);
            port.open();
            context_.showStatus(StatusPanel::Connection, ConnectedText);
        }
        if (readConfiguration(line, held.config, flags) == HandshakeOutcome::NoLogger)
            return false;
        context_.showStatus(StatusPanel::Message, configurationReceivedText(held.config));
        letAcknowledgementArrive();
        return true;
    }

    ComPort port;
    ReceiveRing ring;
    LoggerLine line;
    FlightSession held; // the configuration the handshakes read, and what a download brings
    ProgressFlags flags;

private:
    // Clearing or closing the port discards what it has not delivered yet,
    // and the write clears it first thing. In the window the user's next
    // click leaves the acknowledgement time to arrive; here the next step
    // follows at once, so it waits for the line to drain and a moment more.
    void letAcknowledgementArrive()
    {
        const qint64 start = context_.nowMs();
        while (port.outputCount() > 0 && context_.nowMs() - start < HandshakeWaitBoundMs)
            context_.sleepMs(1);
        context_.sleepMs(AcknowledgementSettleMs);
    }

    static constexpr int AcknowledgementSettleMs = 200;

    TerminalContext& context_;
};

int noLogger(TerminalDisplay& display)
{
    display.error(NoLoggerText);
    return ExitFailure;
}

int readConfig(LoggerSession& session, TerminalDisplay& display, std::ostream& results)
{
    if (!session.handshake())
        return noLogger(display);
    display.finish();
    results << configurationReport(session.held.config.block, session.held.config.EepromKBytes).toStdString();
    return ExitSuccess;
}

int writeConfig(const WriteOptions& options, LoggerSession& session, TerminalDisplay& display,
                std::ostream& results)
{
    if (!session.handshake())
        return noLogger(display);
    sendConfiguration(session.line, blockToWrite(session.held.config.block, options));
    session.port.clear(true, false);
    // The read-back: no drain and no prompt, the logger answers at once.
    session.flags.AfterWrite = true;
    return readConfig(session, display, results);
}

int download(const CommandLine& line, LoggerSession& session, TerminalContext& context, TerminalDisplay& display,
             std::ostream& results)
{
    const OutputOptions& options = line.output;
    // What the flight goes into must be usable before the flight comes.
    checkCanWrite(options.file, libraryPath(line));
    std::optional<FlightLibrary> library;
    if (!line.noLibrary)
        library.emplace(libraryPath(line));
    if (!session.handshake())
        return noLogger(display);

    FlightSession& held = session.held;
    ReceivedDownload received;
    bool interrupted = false;
    {
        DownloadProgress progress(display, context, interruptCaught);
        const ProgressShown shown(context, progress);
        const InterruptCatcher catcher;
        received = held.download(session.line, progress);
        interrupted = interruptCaught();
    }
    session.port.close();
    display.finish();
    if (!received.started) {
        display.error(NoDataText);
        return ExitFailure;
    }

    const FinishedDownload finished = held.finishDownload(received, session.port.settings().Port,
                                                          [&] { return library ? &*library : nullptr; });
    if (finished.stored)
        results << storedText(*finished.stored).toStdString() << '\n';
    if (!finished.libraryFailure.isNull())
        display.error(
            QString("%1 - the flight is not in the library (--no-library skips it)").arg(finished.libraryFailure));
    if (finished.carryFailure)
        display.error(QString("%1 in the GPS degree carry: the records from there on carry no whole degrees")
                          .arg(QString::fromStdString(finished.carryFailure->what())));
    if (held.flight.LastRecordIndex < 0)
        std::rethrow_exception(received.portFailure); // cut off before its first record
    const std::int32_t written = writeOutput(options, held.flight, "the download", display);
    if (held.flight.LastRecordIndex < 5)
        display.error(NoDataText);
    if (interrupted) {
        display.error(QString("interrupted: %1 records kept in %2").arg(written).arg(options.file));
        return ExitInterrupted;
    }
    results << QString("%1 records written to %2\n").arg(written).arg(terminalText(options.file)).toStdString();
    // A port error leaves the records that came before it, kept and written.
    if (received.portFailure)
        std::rethrow_exception(received.portFailure);
    return finished.libraryFailure.isNull() && !finished.carryFailure ? ExitSuccess : ExitFailure;
}

} // namespace

int runCommand(const CommandLine& line, TerminalDisplay& display, std::ostream& results)
{
    switch (line.command) {
    case Command::Help:
    {
        const QString manual = helpText(settingsFilePath(), FlightLibrary::defaultPath());
        const QString help = line.helpList              ? commandList(manual)
            : line.helpCommand.isEmpty()                ? manual
                                                        : commandHelp(manual, line.helpCommand);
        results << help.toStdString();
        return ExitSuccess;
    }
    case Command::Version:
        results << "vantrel-cli " VANTREL_VERSION "\n";
        return ExitSuccess;
    case Command::Ports: {
        const QList<SerialDevice> devices = serialDevices();
        results << (line.json ? portsJson(devices) : portsText(devices)).toStdString();
        return ExitSuccess;
    }
    case Command::Config:
    case Command::WriteConfig:
    case Command::Download:
        break;
    case Command::ClubSetup:
    case Command::ClubAddPilot:
    case Command::ClubPush:
    case Command::ClubPull:
    case Command::ClubStatus:
        return runClubCommand(line, display, results, std::cin);
    case Command::Stats:
    case Command::Phases:
    case Command::Compare:
    case Command::Calibration:
    case Command::Calibrate:
        return runAnalysisCommand(line, display, results);
    default:
        return runLibraryCommand(line, display, results);
    }
    TerminalContext context(display);
    LoggerSession session(line, context);
    if (line.command == Command::WriteConfig)
        return writeConfig(line.write, session, display, results);
    if (line.command == Command::Download)
        return download(line, session, context, display, results);
    return readConfig(session, display, results);
}

} // namespace vantrel::cli
