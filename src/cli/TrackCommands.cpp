#include "TrackCommands.h"

#include "Commands.h"
#include "LibraryCommands.h"
#include "OutputFile.h"
#include "TerminalText.h"
#include "export/FlightReport.h"
#include "library/FlightLibrary.h"
#include "library/Replay.h"

namespace vantrel::cli {

namespace {

QString isoText(const QDateTime& utc)
{
    return utc.toString(utc.time().msec() == 0 ? Qt::ISODate : Qt::ISODateWithMs);
}

int setTakeoff(const CommandLine& line, std::ostream& results)
{
    FlightLibrary library(libraryPath(line));
    const KeptFlight kept = library.get(line.flightId);
    const TrackArguments& track = line.track;
    if (track.takeoffRecord >= kept.records)
        throw VantrelError(QString("--record %1 lies outside %2 (records 0 to %3)")
                               .arg(track.takeoffRecord)
                               .arg(flightName(line.flightId))
                               .arg(kept.records - 1)
                               .toStdString());
    library.setTakeoff(line.flightId, FlightClock{track.takeoffRecord, track.takeoffUtc});
    results << QString("%1: record %2 at %3\n")
                   .arg(flightName(line.flightId))
                   .arg(track.takeoffRecord)
                   .arg(isoText(track.takeoffUtc))
                   .toStdString();
    return ExitSuccess;
}

int writeReport(const CommandLine& line, std::ostream& results)
{
    checkCanWrite(line.output.file, libraryPath(line));
    const FlightLibrary library = existingLibrary(line);
    const KeptFlight kept = library.get(line.flightId);
    FlightData flight;
    ExportRange whole;
    reopenFlight(kept, flight, whole);
    const ExportRange range = outputRange(line.output, flight, flightName(line.flightId));
    const FlightReport report =
        flightReport(flight, range, loadCalibration(), line.analysis.windows(), identityOf(kept, loadPilotDetails()), kept.takeoff);
    writeNamingPath(line.output.file, [&] { writeFlightReportPdf(line.output.file, report); });
    results << QString("report of %1 written to %2\n").arg(flightName(line.flightId), terminalText(line.output.file)).toStdString();
    return ExitSuccess;
}

} // namespace

TrackExtras exportExtras(const CommandLine& line, const KeptFlight& flight)
{
    const TrackArguments& track = line.track;
    PilotDetails pilot = loadPilotDetails();
    if (track.pilot || track.gliderType || track.gliderId) {
        pilot.pilot = track.pilot.value_or(pilot.pilot);
        pilot.gliderType = track.gliderType.value_or(pilot.gliderType);
        pilot.gliderId = track.gliderId.value_or(pilot.gliderId);
        savePilotDetails(pilot);
    }
    return {flight.takeoff, identityOf(flight, pilot), track.colourBy.value_or(TrackColour::Altitude),
            track.bands.value_or(DefaultColourBands), line.analysis.windows()};
}

int runTrackCommand(const CommandLine& line, std::ostream& results)
{
    return line.command == Command::Takeoff ? setTakeoff(line, results) : writeReport(line, results);
}

} // namespace vantrel::cli
