// stats, compare, calibration and calibrate: the figures of a kept flight,
// flights side by side, and the calibration the window and these share.
#pragma once

#include "CommandLine.h"

#include <ostream>

namespace vantrel::cli {

// Throws UsageError for what these commands' options leave out or get
// wrong together (a second flight to compare, --histogram without --bin).
void checkAnalysisLine(const CommandLine& line);

// Runs stats, compare, calibration or calibrate. Returns the exit status;
// errors of the library, the settings and the files are thrown.
int runAnalysisCommand(const CommandLine& line, std::ostream& results);

// The rows of a comparison at most; more would fill a disk, not a sheet.
inline constexpr std::int64_t MaxCompareRows = 10'000'000;

} // namespace vantrel::cli
