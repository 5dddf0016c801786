/*
 * Resolves the output options against one flight (its format and its record range) and writes
 * those records through the export layer. writeOutput first checks and fixes the range through
 * outputRange and checkRecordRange, then picks the format, adds the calibration and any KMZ
 * colouring, and writes the file.
 */
#include "FlightOutput.h"

#include "OutputFile.h"

namespace vantrel::cli {

ExportFormat outputFormat(const OutputOptions& options)
{
    // The first given wins: --format, then a format the file name maps to, then Csv, as for a file
    // name with none.
    return options.format.value_or(exportFormatOfFileName(options.file).value_or(ExportFormat::Csv));
}

void checkRecordRange(const OutputOptions& options, std::int32_t lastRecord, const QString& flightName)
{
    for (const auto& [option, record] : {std::pair{"--from", options.from}, std::pair{"--to", options.to}}) {
        // With last record 99, "--to 120" throws "--to 120 lies outside flight 3 (records 0 to
        // 99)".
        if (record && *record > lastRecord)
            throw VantrelError(QString("%1 %2 lies outside %3 (records 0 to %4)")
                                   .arg(option)
                                   .arg(*record)
                                   .arg(flightName)
                                   .arg(lastRecord)
                                   .toStdString());
    }
}

ExportRange outputRange(const OutputOptions& options, const FlightData& flight, const QString& flightName)
{
    checkRecordRange(options, flight.LastRecordIndex, flightName);
    ExportRange range;
    // A missing --from means record 0, and a missing --to means the last record, so no options
    // give the whole flight.
    range.SelStartRecord = options.from.value_or(0);
    range.SelEndRecord = options.to.value_or(flight.LastRecordIndex);
    return range;
}

std::int32_t writeOutput(const OutputOptions& options, const FlightData& flight, const QString& flightName,
                         TerminalDisplay& display, const TrackExtras& extras)
{
    const ExportRange range = outputRange(options, flight, flightName);
    const ExportFormat format = outputFormat(options);
    // CSV is written with an empty Calibration; the track formats load the user's calibration.
    TrackOptions track{format == ExportFormat::Csv ? Calibration{} : loadCalibration(), extras.takeoff,
                       extras.identity};
    // Only KMZ gets colour values, computed from the chosen channel with the same calibration as
    // the track.
    if (format == ExportFormat::Kmz)
        track.colouring = {colourValuesOf(extras.colourBy, flight, track.calibration, extras.windows), extras.bands,
                           extras.altitudeMode};
    QString note;
    writeNamingPath(options.file, [&] { note = writeFlightFile(options.file, format, flight, range, track); });
    // A non-empty note from the writer is reported but does not fail the command.
    if (!note.isEmpty())
        display.error(note);
    // The range is inclusive, so --from 10 --to 19 counts 10 records.
    return range.SelEndRecord - range.SelStartRecord + 1;
}

} // namespace vantrel::cli
