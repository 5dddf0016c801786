// Dump files: one kept flight in a file of its own, for sharing it or
// sending it with a report. A short text header names the format, its
// version and the kept facts with what the pilot added (note, clock,
// take-off record); the kept bytes follow unchanged. Dumps of version 1,
// without the clock and the take-off record, still import.
#pragma once

#include "FlightLibrary.h"

class QIODevice;

namespace vantrel {

inline constexpr char DumpMagic[] = "vantrel flight dump";
inline constexpr int DumpFormatVersion = 3;
// The most a download can take: start byte, header, GPS reference and a full
// store of 23-byte records; as many reads can come back empty.
inline constexpr qsizetype MaxKeptBytes = 1 + 11 + 12 + qsizetype(65536) * 23;
// The port and the note as the header carries them, percent-encoded.
inline constexpr qsizetype MaxPortValue = 3 * 4096;
inline constexpr qsizetype MaxNoteValue = 4 * 1024 * 1024;
// Header lines included, above what a dump of the largest flight needs.
inline constexpr qsizetype MaxDumpFileBytes = 32 * 1024 * 1024;

// The header's bytes-sha256 is the SHA-256 of the bytes alone; the flight's
// fingerprint (silences too) is computed anew on reading.
QByteArray dumpContents(const KeptFlight& flight);
// Accepts only a well-formed dump whose bytes decode to exactly the flight
// it describes; LibraryError says what is wrong. The id is 0. Reads as the
// input comes and refuses at the first limit passed, before keeping more.
KeptFlight parseDump(QIODevice& in);
KeptFlight parseDump(const QByteArray& contents);

// Written as AtomicFile writes: beside a file and renamed over it when
// complete, directly into a device, a pipe or standard output.
void writeDumpFile(const QString& path, const KeptFlight& flight);
// LibraryError naming the path and the reason.
KeptFlight readDumpFile(const QString& path);
StoreOutcome importDumpFile(FlightLibrary& library, const QString& path);

} // namespace vantrel
