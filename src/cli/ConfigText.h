// A configuration block as the command line prints it, and the block that
// write-config sends.
#pragma once

#include "CommandLine.h"
#include "config/Handshake.h"

#include <QString>

namespace vantrel::cli {

// One "name: value" line per field, ending with a line end.
QString configurationReport(const LoggerConfig& block, int eepromKBytes);

// The block as read with the options' changes, as the window's write builds
// it: the interval becomes the code of its item (1 s when GPS is recorded
// and no interval was given), the data count 0.
LoggerConfig blockToWrite(const LoggerConfig& read, const WriteOptions& options);

} // namespace vantrel::cli
