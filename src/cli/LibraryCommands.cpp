/*
 * Runs the library subcommands of the command line: runLibraryCommand picks the handler for the
 * parsed command and returns its exit status. Commands that only read open the library at
 * libraryPath through existingLibrary, and note and delete open it through libraryToChange. A
 * listing takes the kept flights from flightsWithFacts, sorts them with sortFlights when a key is
 * given, and prints them through flightsJson or flightsTable. Sorting and JSON both build each
 * flight's members with flightMembers, so a sort key names a JSON member and compares that
 * member's text. Library and file errors are thrown to the caller, except during import, which
 * reports each failed file and goes on.
 */
#include "LibraryCommands.h"

#include "ChannelNames.h"
#include "Commands.h"
#include "FlightOutput.h"
#include "JsonText.h"
#include "OutputFile.h"
#include "TerminalText.h"
#include "analysis/ShownChannel.h"
#include "common/ElapsedText.h"
#include "TrackCommands.h"
#include "config/ConfigCaptions.h"
#include "library/DumpFile.h"
#include "session/FlightSession.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace vantrel::cli {

namespace {

// Names come out in ChannelNames' order, not the flags' order, and a flag with no entry there is
// left out.
QStringList channelNames(ChannelFlags flags)
{
    QStringList names;
    for (const ChannelName& channel : ChannelNames)
        if (flags.has(channel.channel))
            names << channel.name;
    return names;
}

// Facts not figured yet (a library kept before summaries) are figured now,
// and kept when the library can be written; a commit per batch, so that a
// Ctrl-C keeps what was figured.
std::vector<KeptFlight> flightsWithFacts(FlightLibrary& library)
{
    constexpr int FlightsPerCommit = 100;
    try {
        // Each call figures up to one batch; the loop ends when a call reports none figured. A
        // LibraryError, as from a library that cannot be written, ends it early.
        while (library.figureMissingFacts(FlightsPerCommit) > 0) {
        }
    } catch (const LibraryError&) {
        // Read-only: figured below for this listing alone; real damage
        // shows in the listing.
    }
    // Flights still without facts have them figured from their full data, for the returned list
    // only; nothing is written back.
    std::vector<KeptFlight> flights = library.list();
    for (KeptFlight& flight : flights)
        if (!flight.facts)
            flight.facts = figureFacts(library.get(flight.id));
    return flights;
}

// JSON values by their kind: numbers by value, the rest as text.
int compareValues(const QString& a, const QString& b)
{
    // Numbers only when both texts parse: "9" against "10" gives -1, where text order would put
    // "10" first. A number against text falls to text order, and the text case may return any
    // negative or positive value, so callers test only the sign.
    bool aNumber = false, bNumber = false;
    const double x = a.toDouble(&aNumber), y = b.toDouble(&bNumber);
    if (aNumber && bNumber)
        return x < y ? -1 : x > y ? 1 : 0;
    return QString::compare(a, b);
}

// Linear search that takes the first member with that name; an unknown key gives an empty string,
// which is not "null", so every flight ties and keeps its order.
QString valueOf(const JsonMembers& members, const QString& key)
{
    for (const auto& [name, value] : members)
        if (key == QLatin1String(name))
            return value;
    return {};
}

int listFlights(const CommandLine& line, std::ostream& results)
{
    FlightLibrary library = existingLibrary(line);
    std::vector<KeptFlight> flights = flightsWithFacts(library);
    const Calibration calibration = loadCalibration();
    // Without --sort the flights stay in the order library.list() gives them.
    if (!line.sortKey.isEmpty())
        sortFlights(flights, calibration, line.sortKey, line.reverse);
    results << (line.json ? flightsJson(flights, calibration) : flightsTable(flights, calibration)).toStdString();
    return ExitSuccess;
}

int exportFlight(const CommandLine& line, TerminalDisplay& display, std::ostream& results)
{
    // The output path is checked before the flight is reopened, so a refused target, the library
    // itself included, fails before any work.
    checkCanWrite(line.output.file, libraryPath(line));
    const ReopenedFlight reopened = reopenKeptFlight(existingLibrary(line), line.flightId);
    // writeOutput returns the count of records written, which the message reports.
    const std::int32_t written = writeOutput(line.output, *reopened.flight, flightName(line.flightId), display,
                                             exportExtras(line, reopened.kept));
    results << QString("%1 records written to %2\n").arg(written).arg(terminalText(line.output.file)).toStdString();
    return ExitSuccess;
}

int dumpFlight(const CommandLine& line, std::ostream& results)
{
    // Same check as export, so a dump can never overwrite the library file.
    checkCanWrite(line.output.file, libraryPath(line));
    const FlightLibrary library = existingLibrary(line);
    writeDumpFile(line.output.file, library.get(line.flightId));
    results << QString("%1 written to %2\n")
                   .arg(flightName(line.flightId), terminalText(line.output.file))
                   .toStdString();
    return ExitSuccess;
}

// What is wrong with a file that is no library at all; empty for an SQLite
// database, whose problems SQLite's check names.
QString notALibraryReason(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gets no reason here, so checkLibrary reports what
    // FlightLibrary::check found instead.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The first 16 bytes are compared with SQLite's 16-byte header text, trailing NUL included; a
    // file shorter than that but not empty fails the comparison and is reported as no SQLite
    // database.
    const QByteArray start = file.read(16);
    if (start.isEmpty())
        return "it is empty";
    return start == QByteArray("SQLite format 3\0", 16) ? QString() : QString("it is no SQLite database");
}

// The library's integrity; when damaged, the copy to go back to.
int checkLibrary(const CommandLine& line, std::ostream& results)
{
    const QString path = libraryPath(line);
    // The check runs before the header test so that its newestWholeCopy can be named in the
    // not-a-library message too.
    const FlightLibrary::Check check = FlightLibrary::check(path);
    if (const QString reason = notALibraryReason(path); !reason.isEmpty()) {
        // For example "x is not a flight library: it is empty; the newest whole copy beside it is
        // y." The copy clause is left out when no copy was found.
        results << QString("%1 is not a flight library: %2%3.\n")
                       .arg(terminalText(path), reason,
                            check.newestWholeCopy.isEmpty()
                                ? QString()
                                : QString("; the newest whole copy beside it is %1")
                                      .arg(terminalText(check.newestWholeCopy)))
                       .toStdString();
        return ExitFailure;
    }
    if (check.problems.isEmpty()) {
        results << QString("flight library %1: ok\n").arg(terminalText(path)).toStdString();
        return ExitSuccess;
    }
    QString report = QString("flight library %1: damaged\n").arg(terminalText(path));
    for (const QString& problem : check.problems)
        report += "    " + terminalText(problem) + "\n";
    report += check.newestWholeCopy.isEmpty()
        ? QString("no whole copy of it lies beside it\n")
        : QString("the newest whole copy: %1\n").arg(terminalText(check.newestWholeCopy));
    results << report.toStdString();
    return ExitFailure;
}

// Every file is tried; a file that is refused does not stop the others.
int importDumps(const CommandLine& line, TerminalDisplay& display, std::ostream& results)
{
    // Opened with the constructor's default opening, unlike existingLibrary and libraryToChange.
    FlightLibrary library(libraryPath(line));
    int status = ExitSuccess;
    for (const QString& file : line.dumpFiles) {
        // Only LibraryError is caught per file; any other exception ends the loop and reaches the
        // caller.
        try {
            const StoreOutcome outcome = importDumpFile(library, file);
            results << QString("%1: %2\n").arg(terminalText(file), storedText(outcome)).toStdString();
        } catch (const LibraryError& error) {
            display.error(QString::fromStdString(error.what()));
            // One failed file is enough to make the whole import exit with failure, though the
            // later files are still tried.
            status = ExitFailure;
        }
    }
    return status;
}

} // namespace

FlightLibrary existingLibrary(const CommandLine& line)
{
    return FlightLibrary(libraryPath(line), FlightLibrary::Opening::ExistingOnly);
}

FlightLibrary libraryToChange(const CommandLine& line)
{
    return FlightLibrary(libraryPath(line), FlightLibrary::Opening::ExistingToChange);
}

QString flightName(std::int64_t id)
{
    return keptFlightName(id);
}

QString libraryPath(const CommandLine& line)
{
    return line.library.isEmpty() ? FlightLibrary::defaultPath() : line.library;
}

QString storedText(const StoreOutcome& outcome)
{
    return QString(outcome.added ? "stored as flight %1" : "already in the library as flight %1").arg(outcome.id);
}

// The order of these members is both the key order of the JSON objects and what flightKeys
// returns. A flight without facts gets a default summary, so its figures are empty optionals.
JsonMembers flightMembers(const KeptFlight& flight, const Calibration& calibration)
{
    QStringList channels;
    for (const QString& name : channelNames(flight.channels))
        channels << jsonString(name);
    const FlightSummary summary = flight.facts ? summaryOf(*flight.facts, calibration) : FlightSummary{};
    // Each figure gets the decimals its channel has under the given calibration.
    const auto figure = [&calibration](const std::optional<double>& value, const ShownChannel& channel) {
        return jsonNumber(value, channelDecimals(calibration, channel));
    };
    return {
        {"id", QString::number(flight.id)},
        {"downloaded", jsonString(flight.downloaded.toUTC().toString(Qt::ISODate))},
        {"logger_serial", QString::number(flight.loggerSerial())},
        {"flight_number", QString::number(flight.flightNumber())},
        {"records", QString::number(flight.records)},
        {"interval_s", secondsText(sampleIntervalMs(flight.rateCode))},
        {"duration_s", secondsText(flight.records * sampleIntervalMs(flight.rateCode))},
        {"ended_by", jsonString(endingName(flight.ending))},
        {"channels", "[" + channels.join(", ") + "]"},
        {"fingerprint", jsonString(flight.fingerprint)},
        {"note", jsonString(flight.note)},
        {"clock", flight.clock ? QString("{\"record\": %1, \"utc\": %2}")
                                     .arg(flight.clock->record)
                                     .arg(jsonString(utcIsoText(flight.clock->utc)))
                               : QString("null")},
        {"takeoff_record", flight.takeoffRecord ? QString::number(*flight.takeoffRecord) : QString("null")},
        {"max_altitude_m", figure(summary.maxAltitudeM, AltitudeChannel)},
        {"min_altitude_m", figure(summary.minAltitudeM, AltitudeChannel)},
        {"max_climb_ms", figure(summary.maxClimbMs, DerivedChannel::Vario)},
        {"max_sink_ms", figure(summary.maxSinkMs, DerivedChannel::Vario)},
        {"distance_m", figure(summary.distanceM, DerivedChannel::Distance)},
        {"max_ground_speed_kmh", figure(summary.maxGroundSpeedKmh, DerivedChannel::GroundSpeed)},
        {"owner", flight.owner.isEmpty() ? QString("null") : jsonString(flight.owner)},
    };
}

QStringList flightKeys()
{
    QStringList keys;
    // Every member is emitted whatever the values are, so an empty flight and a default
    // calibration yield the full key list.
    for (const auto& [key, value] : flightMembers(KeptFlight{}, Calibration{}))
        keys << QLatin1String(key);
    return keys;
}

// The sort value of each flight is computed once, the flights are moved into pairs, sorted, and
// moved back, so flightMembers is not rebuilt on every comparison.
void sortFlights(std::vector<KeptFlight>& flights, const Calibration& calibration, const QString& key, bool reverse)
{
    std::vector<std::pair<QString, KeptFlight>> keyed;
    keyed.reserve(flights.size());
    // The clock is an object in JSON; flights sort by when they started by it.
    const auto sortValue = [&](const KeptFlight& flight) {
        // For the clock key, flights compare by the UTC text of the clock time at record 0; that
        // text is not a number, so it compares as text.
        if (key == QLatin1String("clock"))
            return flight.clock ? utcIsoText(clockTimeOfRecord(*flight.clock, 0, flight.rateCode)) : QString("null");
        return valueOf(flightMembers(flight, calibration), key);
    };
    for (KeptFlight& flight : flights)
        keyed.emplace_back(sortValue(flight), std::move(flight));
    // A stable sort keeps the incoming order for equal values, in both directions.
    std::stable_sort(keyed.begin(), keyed.end(), [reverse](const auto& a, const auto& b) {
        const bool aNull = a.first == "null", bNull = b.first == "null";
        // True only when b is null and a is not, so nulls go last whether or not the order is
        // reversed, and two nulls count as equal.
        if (aNull || bNull)
            return bNull && !aNull; // last in either direction
        const int order = compareValues(a.first, b.first);
        // The direction flips the comparison itself rather than the finished list, so ties and
        // nulls are unaffected: values 3 and 10 give 3,10 ascending and 10,3 reversed.
        return reverse ? order > 0 : order < 0;
    });
    flights.clear();
    for (auto& [value, flight] : keyed)
        flights.push_back(std::move(flight));
}

QString flightsJson(const std::vector<KeptFlight>& flights, const Calibration& calibration)
{
    QList<JsonMembers> objects;
    for (const KeptFlight& flight : flights)
        objects.append(flightMembers(flight, calibration));
    return jsonArray(objects);
}

// A value outside the four cases gives an empty string.
QString endingWords(TransferEnding ending)
{
    switch (ending) {
    case TransferEnding::Silence:
        return "logger switched off";
    case TransferEnding::Budget:
        return "logger's byte count reached";
    case TransferEnding::StoreFull:
        return "store full";
    case TransferEnding::Interrupted:
        return "cut off";
    }
    return {};
}

QString flightsTable(const std::vector<KeptFlight>& flights, const Calibration& calibration)
{
    // As wide as the rows need, so the notes line up and a short one fits.
    qsizetype channelsWidth = QString("channels").size();
    // Both widths start at their heading's width and grow to the longest cell.
    qsizetype endingWidth = QString("ended by").size();
    for (const KeptFlight& flight : flights) {
        channelsWidth = std::max(channelsWidth, channelListText(flight.channels).size());
        endingWidth = std::max(endingWidth, endingWords(flight.ending).size());
    }
    // The owner in the club only where a listed flight has one, so a pilot
    // without a club keeps the table within 120 columns.
    qsizetype ownerWidth = 0;
    // ownerWidth stays 0 when no listed flight has an owner; ownerCell then yields nothing, so the
    // owner column and its gap disappear from the heading and every row.
    for (const KeptFlight& flight : flights)
        if (!flight.owner.isEmpty())
            ownerWidth = std::max({ownerWidth, QString("owner").size(), terminalText(flight.owner).size()});
    const auto ownerCell = [ownerWidth](const QString& text) {
        return ownerWidth == 0 ? QString() : text.leftJustified(ownerWidth) + "  ";
    };
    // A negative field width makes QString::arg left-justify and a positive one right-justify: the
    // id is right-aligned in 4 columns, the download time left-aligned in 16.
    const int channelsColumn = -static_cast<int>(channelsWidth);
    const int endingColumn = -static_cast<int>(endingWidth);
    // The owner cell carries its own two trailing spaces, so the note follows it directly and
    // nothing stands between channels and note when there is no owner column.
    QString table = QString("%1  %2  %3  %4  %5  %6  %7  %8  %9  %10note\n")
                        .arg("id", 4)
                        .arg("downloaded", -16)
                        .arg("take-off", -10)
                        .arg("logger", -9)
                        .arg("duration", 8)
                        .arg("max alt", 7)
                        .arg("distance", 8)
                        .arg("ended by", endingColumn)
                        .arg("channels", channelsColumn)
                        .arg(ownerCell("owner"));
    for (const KeptFlight& flight : flights) {
        const FlightSummary summary = flight.facts ? summaryOf(*flight.facts, calibration) : FlightSummary{};
        // The take-off date is the clock time of the take-off record, or of record 0 when none is
        // known, in local time; a flight without a clock shows "-".
        const QString takeoffDate = flight.clock
            ? clockTimeOfRecord(*flight.clock, flight.takeoffRecord.value_or(0), flight.rateCode)
                  .toLocalTime()
                  .toString("yyyy-MM-dd")
            : QString("-");
        // Rounded to whole metres: 1234.6 gives "1235 m".
        const QString maxAltitude =
            summary.maxAltitudeM ? QString::number(std::lround(*summary.maxAltitudeM)) + " m" : QString("-");
        // Kilometres with one decimal: 15432 m gives "15.4 km".
        const QString distance =
            summary.distanceM ? QString::number(*summary.distanceM / 1000, 'f', 1) + " km" : QString("-");
        QString row = QString("%1  %2  %3  %4  %5  %6  %7  %8  %9  %10%11")
                     .arg(flight.id, 4)
                     .arg(flight.downloaded.toLocalTime().toString("yyyy-MM-dd HH:mm"), -16)
                     .arg(takeoffDate, -10)
                     .arg(threeDigits(flight.loggerSerial()) + "/"
                              + QString::number(flight.flightNumber()).rightJustified(5, '0'),
                          -9)
                     .arg(elapsedText(flight.durationSeconds(), ElapsedDigits::Seconds), 8)
                     .arg(maxAltitude, 7)
                     .arg(distance, 8)
                     .arg(endingWords(flight.ending), endingColumn)
                     .arg(channelListText(flight.channels), channelsColumn)
                     .arg(ownerCell(flight.owner.isEmpty() ? QString("-") : terminalText(flight.owner)))
                     .arg(terminalText(flight.note));
        // Drops the padding left by an empty note, and with it the trailing gap of the owner cell.
        while (row.endsWith(' ')) // an empty note
            row.chop(1);
        table += row + "\n";
    }
    return table;
}

int runLibraryCommand(const CommandLine& line, TerminalDisplay& display, std::ostream& results)
{
    switch (line.command) {
    case Command::Flights:
        return listFlights(line, results);
    case Command::Export:
        return exportFlight(line, display, results);
    case Command::Dump:
        return dumpFlight(line, results);
    case Command::Import:
        return importDumps(line, display, results);
    case Command::Check:
        return checkLibrary(line, results);
    case Command::Note: {
        // Dereferences line.note, so a Note command needs a note in the command line.
        libraryToChange(line).setNote(line.flightId, *line.note);
        results << QString("%1: note changed\n").arg(flightName(line.flightId)).toStdString();
        return ExitSuccess;
    }
    case Command::Takeoff:
    case Command::Report:
    case Command::Map:
        return runTrackCommand(line, display, results);
    case Command::Delete: {
        libraryToChange(line).remove(line.flightId);
        results << QString("%1 deleted\n").arg(flightName(line.flightId)).toStdString();
        return ExitSuccess;
    }
    // Commands not handled here give the usage status.
    default:
        return ExitUsage;
    }
}

} // namespace vantrel::cli
