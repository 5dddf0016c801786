// The commands of the flying world's files: a flight's take-off time, its
// one-page report, its track over a map, and what an IGC or KMZ export of a
// kept flight carries.
#pragma once

#include "CommandLine.h"
#include "FlightOutput.h"
#include "TerminalDisplay.h"
#include "library/KeptFlight.h"

#include <ostream>

namespace vantrel::cli {

// What export adds to a kept flight's track: its take-off time, its
// identity with the pilot's details (those given on the line are kept in
// vantrel.conf first) and the colouring asked for.
TrackExtras exportExtras(const CommandLine& line, const KeptFlight& flight);

// Runs takeoff, report or map. Returns the exit status; errors of the
// library, the flight and the file are thrown; a map that lacks tiles is
// said on the display.
int runTrackCommand(const CommandLine& line, TerminalDisplay& display, std::ostream& results);

} // namespace vantrel::cli
