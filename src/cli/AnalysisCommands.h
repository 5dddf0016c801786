// stats, compare, calibration and calibrate: the figures of a kept flight,
// flights side by side, and the calibration the window and these share.
#pragma once

#include "CommandLine.h"

#include <ostream>

namespace vantrel::cli {

class TerminalDisplay;

// Throws UsageError for what these commands' options leave out or get
// wrong together (a second flight to compare, --histogram without --bin).
void checkAnalysisLine(const CommandLine& line);

// Runs stats, compare, calibration or calibrate. Returns the exit status;
// errors of the library, the settings and the files are thrown, and so is a
// histogram or comparison of a channel without values. The channels of
// stats without values are named on the display, with the reason.
int runAnalysisCommand(const CommandLine& line, TerminalDisplay& display, std::ostream& results);

// The rows of a comparison at most; more would fill a disk, not a sheet.
inline constexpr std::int64_t MaxCompareRows = 10'000'000;

} // namespace vantrel::cli
