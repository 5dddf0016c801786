/*
 * Runs the take-off, report and map commands on a flight kept in the library, and builds the
 * extras an export carries. runTrackCommand dispatches on the command; take-off changes the
 * library, while report and map reopen the kept flight, cut it to the output range, and write
 * their file through writeNamingPath. The tiles come from vantrel.conf unless the line overrides
 * them, and export stores pilot details given on the line back into the configuration.
 */
#include "TrackCommands.h"

#include "Commands.h"
#include "LibraryCommands.h"
#include "OutputFile.h"
#include "TerminalText.h"
#include "export/AtomicFile.h"
#include "export/FlightReport.h"
#include "library/FlightLibrary.h"
#include "map/MapPainter.h"
#include "map/TileSource.h"
#include "session/FlightSession.h"

#include <QBuffer>

namespace vantrel::cli {

namespace {

void checkRecord(const QString& option, std::int32_t record, const KeptFlight& kept)
{
    // Records count from 0, so with 500 records, 500 is already outside and the message says
    // "records 0 to 499".
    if (record >= kept.records)
        throw VantrelError(QString("%1 %2 lies outside %3 (records 0 to %4)")
                               .arg(option)
                               .arg(record)
                               .arg(flightName(kept.id))
                               .arg(kept.records - 1)
                               .toStdString());
}

// The clock (TIME --record R), the take-off record (--takeoff-record R) or
// back to the detected take-off (--detected): each checked before any is set.
int setTakeoff(const CommandLine& line, std::ostream& results)
{
    FlightLibrary library = libraryToChange(line);
    const std::optional<KeptFlight> kept = library.listed(line.flightId);
    if (!kept)
        throw LibraryError(QString("flight library %1: there is no flight %2").arg(library.path()).arg(line.flightId));
    const TrackArguments& track = line.track;
    // Without --record the clock's time is taken to be that of record 0.
    const std::int32_t clockRecord = track.clockRecord.value_or(0);
    // Both records are checked before either setting is made, so a bad take-off record leaves the
    // clock unchanged too.
    if (track.clockUtc.isValid())
        checkRecord("--record", clockRecord, *kept);
    if (track.takeoffRecord)
        checkRecord("--takeoff-record", *track.takeoffRecord, *kept);
    const QString flight = flightName(line.flightId);
    if (track.clockUtc.isValid()) {
        library.setClock(line.flightId, FlightClock{clockRecord, track.clockUtc});
        results << QString("%1: record %2 at %3\n").arg(flight).arg(clockRecord).arg(utcIsoText(track.clockUtc)).toStdString();
    }
    if (track.takeoffRecord || track.takeoffDetected) {
        // With --detected the optional is empty, which sets the take-off back to the detected one.
        library.setTakeoffRecord(line.flightId, track.takeoffRecord);
        results << (track.takeoffRecord ? QString("%1: take-off at record %2\n").arg(flight).arg(*track.takeoffRecord)
                                        : QString("%1: take-off detected\n").arg(flight))
                       .toStdString();
    }
    return ExitSuccess;
}

// The tiles of vantrel.conf, or those the line names.
MapSettings mapSettings(const TrackArguments& track)
{
    MapSettings settings = loadMapSettings();
    // Tiles and mbtiles exclude each other; since mbtiles is applied last, it wins when both are
    // given.
    if (track.tiles) {
        settings.tiles = *track.tiles;
        settings.mbtiles.clear();
    }
    if (track.mbtiles) {
        settings.mbtiles = *track.mbtiles;
        settings.tiles = NoTiles;
    }
    return settings;
}

int writeReport(const CommandLine& line, std::ostream& results)
{
    // The output path is checked against the library before the flight is reopened or anything is
    // written.
    checkCanWrite(line.output.file, libraryPath(line));
    const ReopenedFlight reopened = reopenKeptFlight(existingLibrary(line), line.flightId);
    const KeptFlight& kept = reopened.kept;
    const ExportRange range = outputRange(line.output, *reopened.flight, flightName(line.flightId));
    FlightReport report = flightReport(*reopened.flight, range, loadCalibration(), line.analysis.windows(),
                                       identityOf(kept, loadPilotDetails()), kept.clock, kept.takeoffRecord);
    TileSource tiles(mapSettings(line.track));
    addTrackMap(report, tiles);
    writeNamingPath(line.output.file, [&] { writeFlightReportPdf(line.output.file, report); });
    // The path goes through terminalText because it came from the command line and may hold
    // control characters.
    results << QString("report of %1 written to %2\n").arg(flightName(line.flightId), terminalText(line.output.file)).toStdString();
    return ExitSuccess;
}

int writeMap(const CommandLine& line, TerminalDisplay& display, std::ostream& results)
{
    // Long enough for a screenful of tiles two at a time from a slow server.
    constexpr int TileWaitMs = 60000;
    checkCanWrite(line.output.file, libraryPath(line));
    const ReopenedFlight reopened = reopenKeptFlight(existingLibrary(line), line.flightId);
    const ExportRange range = outputRange(line.output, *reopened.flight, flightName(line.flightId));
    const FlightTrack track = trackToWrite(*reopened.flight, range, TrackOptions{});
    TileSource tiles(mapSettings(line.track));
    // trackMapPicture counts the tiles it could not fetch into missing.
    int missing = 0;
    const QImage picture = trackMapPicture(worldPoints(track), line.track.mapSize, tiles, TileWaitMs, &missing);
    // The PNG is encoded into memory first, so the file is written in one AtomicFile commit.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    writeNamingPath(line.output.file, [&] {
        AtomicFile file(line.output.file);
        file.write(std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
        file.commit();
    });
    // Missing tiles are reported on the display, but the map is still written and the exit status
    // is success.
    if (missing > 0)
        display.error(QString("map incomplete: %1 tiles could not be had").arg(missing));
    results << QString("map of %1 written to %2\n").arg(flightName(line.flightId), terminalText(line.output.file)).toStdString();
    return ExitSuccess;
}

} // namespace

TrackExtras exportExtras(const CommandLine& line, const KeptFlight& flight)
{
    const TrackArguments& track = line.track;
    PilotDetails pilot = loadPilotDetails();
    // The details are saved only when the line gives one of them, and each one not given keeps its
    // configured value.
    if (track.pilot || track.gliderType || track.gliderId) {
        pilot.pilot = track.pilot.value_or(pilot.pilot);
        pilot.gliderType = track.gliderType.value_or(pilot.gliderType);
        pilot.gliderId = track.gliderId.value_or(pilot.gliderId);
        savePilotDetails(pilot);
    }
    // Defaults when not given: colour by altitude in DefaultColourBands bands, with absolute
    // altitudes.
    return {flight.clock, identityOf(flight, pilot), track.colourBy.value_or(TrackColour::Altitude),
            track.bands.value_or(DefaultColourBands), line.analysis.windows(),
            track.altitudeMode.value_or(KmlAltitudeMode::Absolute)};
}

int runTrackCommand(const CommandLine& line, TerminalDisplay& display, std::ostream& results)
{
    switch (line.command) {
    case Command::Takeoff:
        return setTakeoff(line, results);
    case Command::Map:
        return writeMap(line, display, results);
    // Every command other than takeoff and map is handled as a report.
    default:
        return writeReport(line, results);
    }
}

} // namespace vantrel::cli
