// The command line of vantrel-cli: the command, its options and their values,
// all checked before anything touches the port.
#pragma once

#include "AnalysisOptions.h"
#include "TrackArguments.h"
#include "UsageError.h"
#include "config/LoggerConfig.h"
#include "export/TrackFile.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vantrel::cli {

enum class Command {
    Help, Version, Config, WriteConfig, Download, Flights, Export, Dump, Import, Note, Delete, Check, Ports,
    Stats, Phases, Compare, Calibration, Calibrate, Takeoff, Report, Map,
    ClubSetup, ClubAddPilot, ClubPush, ClubPull, ClubStatus,
};

// What write-config changes; everything left empty stays as the logger holds it.
struct WriteOptions {
    std::optional<ChannelFlags> record;    // channels only, never the link bit
    std::optional<ChannelFlags> telemetry; // channels only, never the 4800 bit
    std::optional<int> intervalItem;       // a SampleRate item
    std::optional<std::uint8_t> serialNumber;
    std::optional<std::uint8_t> adc3Offset;
    std::optional<bool> telemetry4800;
    std::optional<bool> telemetryLink;
};

// The file that download, export, dump and report write, and the records
// that download, export and report take of the flight.
struct OutputOptions {
    QString file;
    std::optional<ExportFormat> format; // --format
    std::optional<std::int32_t> from; // record indexes, inclusive
    std::optional<std::int32_t> to;
};

struct CommandLine {
    Command command = Command::Help;
    QString helpCommand; // help COMMAND, COMMAND --help; empty: the whole manual
    bool helpList = false; // help alone: the commands
    std::optional<QString> port;
    WriteOptions write;
    OutputOptions output;
    QString library; // empty: the window's library
    QString server; // club: a connection URI; empty: vantrel.conf's
    QString pilot; // club add-pilot
    bool noLibrary = false; // download: keep the flight out of the library
    bool json = false;
    QString sortKey; // flights: a key of its JSON; empty: newest first
    bool reverse = false; // flights: by the key, descending
    std::int64_t flightId = 0; // export, dump, note, delete, stats, phases, takeoff, report; 0: none given
    QStringList dumpFiles; // import
    std::optional<QString> note;
    AnalysisOptions analysis; // stats, compare, calibration, calibrate
    TrackArguments track; // export, takeoff, report, map
};

// The arguments after the program name. Throws UsageError.
CommandLine parseCommandLine(const QStringList& arguments);

// The manual page that --help prints; help COMMAND prints a part of it.
QString helpText(const QString& settingsPath, const QString& libraryPath);

} // namespace vantrel::cli
