// vantrel-cli: the logger's configuration and flight download from a shell.
#include "Commands.h"
#include "TerminalText.h"
#include "common/Errors.h"
#include "export/AtomicFile.h"

#include <QGuiApplication>

#include <iostream>
#include <memory>
#include <unistd.h>

int main(int argc, char* argv[])
{
    using namespace vantrel::cli;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    CommandLine line;
    try {
        line = parseCommandLine(arguments);
    } catch (const UsageError& error) {
        std::cerr << "vantrel-cli: " << terminalText(QString::fromLocal8Bit(error.what())).toLocal8Bit().constData()
                  << "\nTry 'vantrel-cli --help' for more information.\n";
        return ExitUsage;
    }

    // QSerialPort wants an event dispatcher, even for its blocking waits. The
    // report lays out text, which takes a GUI application; offscreen, it needs
    // no display; so does a map. Qt sees no arguments: they are ours, parsed above.
    int applicationArgc = 1;
    std::unique_ptr<QCoreApplication> application;
    if (line.command == Command::Report || line.command == Command::Map) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Its start warns of desktop settings that a headless report does not
        // use (no XDG_RUNTIME_DIR over SSH); what goes wrong after it is said.
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                previous(type, context, text);
        });
        application = std::make_unique<QGuiApplication>(applicationArgc, argv);
        qInstallMessageHandler(previous);
    } else {
        application = std::make_unique<QCoreApplication>(applicationArgc, argv);
    }

    TerminalDisplay display(std::cerr, ::isatty(STDERR_FILENO) == 1);
    // A file written to standard output keeps it for the file's bytes alone:
    // what the command reports goes to standard error.
    std::ostream& results = vantrel::isStandardOutput(line.output.file) ? std::cerr : std::cout;
    try {
        const int status = runCommand(line, display, results);
        results.flush();
        return status;
    } catch (const std::exception& error) {
        display.error(QString::fromLocal8Bit(error.what()));
        // What is wrong with the port, and what to do, below its error.
        if (const auto* portError = dynamic_cast<const vantrel::PortError*>(&error);
            portError && !portError->explanation().empty())
            display.error(QString::fromStdString(portError->explanation()));
        return ExitFailure;
    }
}
