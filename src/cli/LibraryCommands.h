// The commands on the flight library: the list of flights, a flight's export
// and dump file, importing dump files, a flight's note and its deletion, and
// the library's integrity check.
#pragma once

#include "CommandLine.h"
#include "JsonText.h"
#include "TerminalDisplay.h"
#include "library/FlightLibrary.h"

#include <ostream>
#include <vector>

namespace vantrel::cli {

// "flight 3": the library's name for a flight.
QString flightName(std::int64_t id);

// --library, else the window's library.
QString libraryPath(const CommandLine& line);
// The library of a command that only reads: one that does not exist is
// refused, never created.
FlightLibrary existingLibrary(const CommandLine& line);
// The library of a command that changes a kept flight: refused as above.
FlightLibrary libraryToChange(const CommandLine& line);

// Runs flights, export, dump, import, note, delete, check, takeoff or report.
// Returns the exit status; errors of the library and the files are thrown.
int runLibraryCommand(const CommandLine& line, TerminalDisplay& display, std::ostream& results);

// "stored as flight 3" or "already in the library as flight 3".
QString storedText(const StoreOutcome& outcome);

// A flight's object in flights --json; its summary under the calibration.
JsonMembers flightMembers(const KeptFlight& flight, const Calibration& calibration);
// The keys of that object, in their order: what flights --sort takes.
QStringList flightKeys();
// By the key's value: numbers by value, text as text, ascending (reverse:
// descending); flights without a value (null) last in either direction, and
// equal ones as they were.
void sortFlights(std::vector<KeptFlight>& flights, const Calibration& calibration, const QString& key, bool reverse);
// The listing of flights --json: one array, an object per line.
QString flightsJson(const std::vector<KeptFlight>& flights, const Calibration& calibration);
// How a transfer ended, in a pilot's words: "logger switched off".
QString endingWords(TransferEnding ending);
// The listing as a table with a heading, 120 columns wide for the usual
// channels and a short note; download times and take-off dates in local
// time, the summaries under the calibration.
QString flightsTable(const std::vector<KeptFlight>& flights, const Calibration& calibration);

} // namespace vantrel::cli
