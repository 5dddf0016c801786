// Dump files: one kept flight in a file of its own, for sharing it or
// sending it with a report. A short text header names the format, its
// version and the kept facts; the kept bytes follow unchanged.
#pragma once

#include "FlightLibrary.h"

namespace vantrel {

inline constexpr char DumpMagic[] = "vantrel flight dump";
inline constexpr int DumpFormatVersion = 1;
// The most a download can take: start byte, header, GPS reference and a full
// store of 23-byte records; as many reads can come back empty.
inline constexpr qsizetype MaxKeptBytes = 1 + 11 + 12 + qsizetype(65536) * 23;
// Header lines included, far below what a dump of the largest flight needs.
inline constexpr qsizetype MaxDumpFileBytes = 32 * 1024 * 1024;

QByteArray dumpContents(const KeptFlight& flight);
// Accepts only a well-formed dump whose bytes decode to exactly the flight
// it describes; LibraryError says what is wrong. The id is 0.
KeptFlight parseDump(const QByteArray& contents);

// Written as AtomicFile writes: beside a file and renamed over it when
// complete, directly into a device, a pipe or standard output.
void writeDumpFile(const QString& path, const KeptFlight& flight);
// LibraryError naming the path and the reason.
KeptFlight readDumpFile(const QString& path);
StoreOutcome importDumpFile(FlightLibrary& library, const QString& path);

} // namespace vantrel
