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

// Records --from to --to (default: all) of the flight; throws as
// checkRecordRange() does.
ExportRange outputRange(const OutputOptions& options, const FlightData& flight, const QString& flightName);

// What a kept flight's track files carry beyond its records: the take-off
// time gives the points their clock times (and is needed for IGC), the
// identity heads an IGC file, and a KMZ track is coloured as chosen.
struct TrackExtras {
    std::optional<FlightClock> takeoff;
    FlightIdentity identity;
    TrackColour colourBy = TrackColour::Altitude;
    int bands = DefaultColourBands;
    DerivedWindows windows; // of a colouring by a derived channel
    KmlAltitudeMode altitudeMode = KmlAltitudeMode::Absolute;
};

// Writes the outputRange() of the flight to the output file in its format
// and returns how many records it spans; tracks take the user's calibration,
// and why a track has no altitudes goes to the display. Throws what
// outputRange() throws, NoGpsError for a track without positions,
// MissingTakeoffError for IGC without a take-off time, TrackColourError for
// a colouring the flight cannot have, OutputFileError for the file.
std::int32_t writeOutput(const OutputOptions& options, const FlightData& flight, const QString& flightName,
                         TerminalDisplay& display, const TrackExtras& extras = {});

} // namespace vantrel::cli
