/*
 * Carries out the club subcommands that runClubCommand picks by line.command. Each one first
 * resolves the club server, from --server or else the configured server= value. The push, pull and
 * status paths build the club's FlightLibrary before the local one, let the library functions do
 * the work, and write a one-line summary to `results`. Push and pull report progress through a
 * callback that drives the terminal's progress line. add-pilot reads the password with echo hidden
 * by a scoped termios guard when standard input is a terminal.
 */
#include "ClubCommands.h"

#include "Commands.h"
#include "JsonText.h"
#include "LibraryCommands.h"
#include "TerminalText.h"
#include "data/Calibration.h"
#include "library/ClubAdmin.h"
#include "library/ClubSync.h"

#include <QFileInfo>

#include <string>

#include <termios.h>
#include <unistd.h>

namespace vantrel::cli {

namespace {

ClubServer clubServer(const CommandLine& line)
{
    // A --server on the command line wins over the configured one. Only when both are empty is it
    // an error, and the message names the settings file to edit.
    const QString uri = line.server.isEmpty() ? configuredClubServer(ownSettingsFilePath()) : line.server;
    if (uri.isEmpty())
        throw LibraryError(QString("no club server: give --server URI, or server= in the [club] group of %1")
                               .arg(ownSettingsFilePath()));
    return parseClubServer(uri);
}

// "pushing 3 of 10" on a terminal.
SyncProgress syncProgress(TerminalDisplay& display, const char* doing)
{
    // The callback keeps a reference to `display`, so it must not outlive it; `doing` is a string
    // literal. With done 2 of total 10 it shows "pushing 3 of 10". When done equals total it
    // finishes the line, and a total of 0 shows nothing. It always returns true.
    return [&display, doing](int done, int total) {
        if (done < total)
            display.progress(QString("%1 %2 of %3").arg(doing).arg(done + 1).arg(total));
        else if (total > 0)
            display.finish();
        return true;
    };
}

int setup(const CommandLine& line, std::ostream& results)
{
    const ClubServer server = clubServer(line);
    // setUpClub returns what it created. An empty list means the server was already set up, and
    // that is reported as no change.
    const QStringList created = setUpClub(server);
    if (created.isEmpty())
        results << QString("club server %1: set up already; nothing changed\n").arg(terminalText(server.uri)).toStdString();
    for (const QString& what : created)
        results << QString("created %1\n").arg(what).toStdString();
    return ExitSuccess;
}

int push(const CommandLine& line, TerminalDisplay& display, std::ostream& results)
{
    FlightLibrary club(clubServer(line));
    FlightLibrary library = libraryToChange(line);
    const PushOutcome outcome = pushToClub(library, club, syncProgress(display, "pushing"));
    // Other pilots' flights are listed one per line, escaped for the terminal, before the summary
    // line.
    for (const QString& other : outcome.othersFlights)
        results << terminalText(other).toStdString() << "\n";
    results << (pushedText(outcome) + "\n").toStdString();
    return ExitSuccess;
}

int pull(const CommandLine& line, TerminalDisplay& display, std::ostream& results)
{
    FlightLibrary club(clubServer(line));
    FlightLibrary library(libraryPath(line));
    const PullOutcome outcome = pullFromClub(library, club, syncProgress(display, "pulling"));
    for (const QString& refused : outcome.refused)
        display.error(refused);
    results << (pulledText(outcome) + "\n").toStdString();
    // Refused flights go one by one to the display's error output. The summary is printed all the
    // same, but any refusal makes the exit status ExitFailure.
    return outcome.refused.isEmpty() ? ExitSuccess : ExitFailure;
}

int status(const CommandLine& line, std::ostream& results)
{
    FlightLibrary club(clubServer(line));
    const ClubStatus status = clubStatus(existingLibrary(line), club);
    if (line.json) {
        results << QString("{\"server\": %1, \"user\": %2, \"here_not_there\": %3, \"there_not_here\": %4}\n")
                       .arg(jsonString(status.server), jsonString(status.user))
                       .arg(status.hereNotThere)
                       .arg(status.thereNotHere)
                       .toStdString();
    } else {
        results << QString("server: %1\nuser: %2\nhere and not there: %3\nthere and not here: %4\n")
                       .arg(terminalText(status.server), terminalText(status.user))
                       .arg(status.hereNotThere)
                       .arg(status.thereNotHere)
                       .toStdString();
    }
    return ExitSuccess;
}

// Echo off while the password is typed, on again whatever happens.
class HiddenInput {
public:
    // saved_ is declared before hidden_, so it is value-initialised first and then filled by
    // tcgetattr. hidden_ is true only when that call succeeded; when it fails, nothing is changed
    // or later restored.
    HiddenInput() : hidden_(::tcgetattr(STDIN_FILENO, &saved_) == 0)
    {
        if (!hidden_)
            return;
        termios quiet = saved_;
        // Only ECHO is cleared, so the terminal still delivers a whole line to getline. TCSAFLUSH
        // also drops any input typed before the prompt.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // Restores the saved settings when the guard leaves scope, whether by normal exit or by stack
    // unwinding.
    ~HiddenInput()
    {
        if (hidden_)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    termios saved_{};
    bool hidden_;
};

} // namespace

QString readPassword(const QString& pilot, TerminalDisplay& display, std::istream& input, bool terminal)
{
    std::string typed;
    if (terminal) {
        display.status(QString("password for %1: ").arg(pilot));
        // The guard lives to the end of this block, so echo returns only after the line has been
        // read and finish has closed the unechoed prompt line.
        const HiddenInput hidden;
        std::getline(input, typed);
        display.finish();
    } else {
        std::getline(input, typed);
    }
    // One trailing carriage return is dropped, so a line ending in CRLF yields the same password
    // as one ending in LF.
    if (!typed.empty() && typed.back() == '\r')
        typed.pop_back();
    // An empty line and end of input both leave `typed` empty, and both are refused.
    if (typed.empty())
        throw UsageError(QString("add-pilot needs %1's password: typed on the terminal, or one line of standard input")
                             .arg(pilot)
                             .toStdString());
    return QString::fromLocal8Bit(typed);
}

int runClubCommand(const CommandLine& line, TerminalDisplay& display, std::ostream& results, std::istream& input)
{
    switch (line.command) {
    case Command::ClubSetup:
        return setup(line, results);
    case Command::ClubAddPilot: {
        const ClubServer server = clubServer(line);
        // The server is resolved before the password is asked for, so a missing server fails
        // without a prompt. isatty on standard input chooses between the hidden prompt and reading
        // a single line.
        addPilot(server, line.pilot, readPassword(line.pilot, display, input, ::isatty(STDIN_FILENO) == 1));
        results << QString("pilot %1 added to the club on %2\n").arg(line.pilot, terminalText(server.uri)).toStdString();
        return ExitSuccess;
    }
    case Command::ClubPush:
        return push(line, display, results);
    case Command::ClubPull:
        return pull(line, display, results);
    case Command::ClubStatus:
        return status(line, results);
    default:
        return ExitUsage;
    }
}

} // namespace vantrel::cli
