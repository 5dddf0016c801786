// Writing a flight, freshly downloaded or reopened from the library, to the
// file the command line names, with the records it asks for.
#pragma once

#include "CommandLine.h"
#include "TerminalDisplay.h"
#include "data/FlightRecord.h"
#include "export/TrackFile.h"

namespace vantrel::cli {

// The format the options ask for: --format, else the file's extension, else
// the semicolon export.
ExportFormat outputFormat(const OutputOptions& options);

// Throws VantrelError when --from or --to lies beyond the flight's last
// record (`flightName`: "the download", "flight 3").
void checkRecordRange(const OutputOptions& options, std::int32_t lastRecord, const QString& flightName);

// Writes records --from to --to (default: all) of the flight to the output
// file in its format and returns how many were written; GPS tracks take the
// user's calibration, and why a track has no altitudes goes to the display.
// Throws VantrelError when the range lies outside the flight (`flightName`:
// "the download", "flight 3"), NoGpsError for a track without positions,
// OutputFileError for the file. A take-off time gives the track's points
// their clock times.
std::int32_t writeOutput(const OutputOptions& options, const FlightData& flight, const QString& flightName,
                         TerminalDisplay& display, const std::optional<TakeoffTime>& takeoff = std::nullopt);

} // namespace vantrel::cli
