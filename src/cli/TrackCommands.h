// The commands of the flying world's files: a flight's take-off time, its
// one-page report, and what an IGC or KMZ export of a kept flight carries.
#pragma once

#include "CommandLine.h"
#include "FlightOutput.h"
#include "library/KeptFlight.h"

#include <ostream>

namespace vantrel::cli {

// What export adds to a kept flight's track: its take-off time, its
// identity with the pilot's details (those given on the line are kept in
// vantrel.conf first) and the colouring asked for.
TrackExtras exportExtras(const CommandLine& line, const KeptFlight& flight);

// Runs takeoff or report. Returns the exit status; errors of the library,
// the flight and the file are thrown.
int runTrackCommand(const CommandLine& line, std::ostream& results);

} // namespace vantrel::cli
