// The club commands: setting up the club's server, adding a pilot, pushing
// and pulling flights, and how this library stands against the club's.
#pragma once

#include "CommandLine.h"
#include "TerminalDisplay.h"

#include <istream>
#include <ostream>

namespace vantrel::cli {

// Runs club setup, add-pilot, push, pull or status. The server is connected
// to before the library is opened, so a server that fails leaves the
// library as it was. Returns the exit status; errors are thrown.
int runClubCommand(const CommandLine& line, TerminalDisplay& display, std::ostream& results, std::istream& input);

// The password from the terminal, without echo, or the first line of
// `input` when it is not a terminal. Throws UsageError when none comes.
QString readPassword(const QString& pilot, TerminalDisplay& display, std::istream& input, bool terminal);

} // namespace vantrel::cli
