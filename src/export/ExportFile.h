// Writing the export file, atomically (AtomicFile): a failed export leaves an
// earlier file as it was.
#pragma once

#include "AtomicFile.h"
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

} // namespace vantrel
