// Writing the export file. A regular file is written beside its target and
// renamed over it only when complete, so a failed export leaves an earlier
// file as it was.
#pragma once

#include "data/FlightRecord.h"

#include <QString>

namespace vantrel {

// The save dialog's filter and its initial file name; a dialog that hands the
// pattern itself back has not chosen a file.
inline constexpr char ExportFilePattern[] = "*.csv";
inline bool isExportFilePattern(const QString& chosenName) { return chosenName == QLatin1String(ExportFilePattern); }

// Writes the two header lines and the record lines of range (inclusive; none
// when it ends before it starts) to path. Throws FileIoError for the file,
// IntegerOverflowError and RangeCheckError for the values and record indexes;
// the target is then unchanged and no temporary file is left.
void writeExportFile(const QString& path, const FlightData& flight, const ExportRange& range);

// The run-time's I/O error code for a system errno.
int ioErrorCode(int systemError);

} // namespace vantrel
