// Writing a flight, freshly downloaded or reopened from the library, to the
// file the command line names, with the records it asks for.
#pragma once

#include "CommandLine.h"
#include "data/FlightRecord.h"

namespace vantrel::cli {

// Writes records --from to --to (default: all) of the flight to the output
// file and returns how many were written. Throws VantrelError when the range
// lies outside the flight (`flightName`: "the download", "flight 3"),
// OutputFileError for the file.
std::int32_t writeFlightFile(const OutputOptions& options, const FlightData& flight, const QString& flightName);

} // namespace vantrel::cli
