// Sharing flights between a pilot's library and the club's, by fingerprint:
// push sends this library's own flights the club lacks, pull keeps the
// club's flights this library lacks with their owner. Each flight moves in
// a transaction of its own on both sides, so a lost server leaves nothing
// half-stored and the next push or pull completes the work.
#pragma once

#include "FlightLibrary.h"

#include <functional>

namespace vantrel {

// Told before each flight moves (done of total); false cancels before it.
using SyncProgress = std::function<bool(int done, int total)>;

struct PushOutcome {
    int pushed = 0;
    int thereAlready = 0; // as this pilot's own
    int updated = 0; // of those, whose note or times changed here since
    QStringList othersFlights; // "flight 3: already in the club as bob's flight"
    bool cancelled = false;
};

struct PullOutcome {
    int pulled = 0;
    int updated = 0; // kept before, whose owner changed their note or times since
    QStringList refused; // club flights that are not what they claim, with the reason
    bool cancelled = false;
};

// "2 pushed, 5 there already" and "3 pulled", with ", 1 with a new note
// or times" where some were updated.
QString pushedText(const PushOutcome& outcome);
QString pulledText(const PullOutcome& outcome);

struct ClubStatus {
    QString server;
    QString user;
    int hereNotThere = 0;
    int thereNotHere = 0;
};

// LibraryError naming the library or the server that failed; what moved
// before it stays moved.
PushOutcome pushToClub(FlightLibrary& library, FlightLibrary& club, const SyncProgress& progress = {});
PullOutcome pullFromClub(FlightLibrary& library, FlightLibrary& club, const SyncProgress& progress = {});
ClubStatus clubStatus(const FlightLibrary& library, const FlightLibrary& club);

} // namespace vantrel
