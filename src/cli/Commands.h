// The three commands against the logger, each from opening the port to its
// result.
#pragma once

#include "CommandLine.h"
#include "TerminalDisplay.h"

#include <ostream>

namespace vantrel::cli {

enum ExitStatus { ExitSuccess = 0, ExitFailure = 1, ExitUsage = 2, ExitInterrupted = 130 };

// Runs the command: progress and errors go to the display, the results (the
// help, the block, the file written) to `results`. Returns the exit status;
// errors of the settings file, the port, the data and the export are thrown.
int runCommand(const CommandLine& line, TerminalDisplay& display, std::ostream& results);

} // namespace vantrel::cli
