#include "ClubSync.h"

#include "DumpFile.h"

namespace vantrel {

namespace {

bool goOn(const SyncProgress& progress, int done, int total)
{
    return !progress || progress(done, total);
}

} // namespace

PushOutcome pushToClub(FlightLibrary& library, FlightLibrary& club, const SyncProgress& progress)
{
    const std::map<QString, FlightLibrary::Listed> there = club.fingerprints();
    std::vector<std::int64_t> toPush;
    PushOutcome outcome;
    for (const KeptFlight& flight : library.list()) {
        if (!flight.own)
            continue;
        const auto found = there.find(flight.fingerprint);
        if (found == there.end()) {
            toPush.push_back(flight.id);
        } else if (found->second.owner != club.user()) {
            outcome.othersFlights << QString("%1: already in the club as %2's flight")
                                         .arg(keptFlightName(flight.id), found->second.owner);
        } else {
            ++outcome.thereAlready;
            // Pushed, but the server went before it was marked here.
            if (flight.owner.isEmpty())
                library.setOwner(flight.id, club.user());
        }
    }
    const int total = static_cast<int>(toPush.size());
    for (int done = 0; done < total; ++done) {
        if (!goOn(progress, done, total)) {
            outcome.cancelled = true;
            return outcome;
        }
        const std::int64_t localId = toPush[static_cast<std::size_t>(done)];
        KeptFlight flight = library.get(localId);
        flight.owner.clear();
        const StoreOutcome stored = club.store(flight);
        // Another pilot may have pushed it since the club was asked.
        const QString owner = stored.added ? club.user() : club.listed(stored.id).value_or(KeptFlight{}).owner;
        if (owner == club.user()) {
            library.setOwner(localId, owner);
            ++(stored.added ? outcome.pushed : outcome.thereAlready);
        } else {
            outcome.othersFlights << QString("%1: already in the club as %2's flight")
                                         .arg(keptFlightName(localId), owner);
        }
    }
    goOn(progress, total, total);
    return outcome;
}

PullOutcome pullFromClub(FlightLibrary& library, FlightLibrary& club, const SyncProgress& progress)
{
    const std::map<QString, FlightLibrary::Listed> here = library.fingerprints();
    std::vector<std::pair<std::int64_t, QString>> toPull; // club id, fingerprint
    for (const auto& [fingerprint, listed] : club.fingerprints())
        if (!here.contains(fingerprint))
            toPull.emplace_back(listed.id, fingerprint);
    PullOutcome outcome;
    const int total = static_cast<int>(toPull.size());
    for (int done = 0; done < total; ++done) {
        if (!goOn(progress, done, total)) {
            outcome.cancelled = true;
            return outcome;
        }
        const auto& [id, fingerprint] = toPull[static_cast<std::size_t>(done)];
        const KeptFlight offered = club.get(id);
        // Another pilot's flight is checked as his dump file would be: it
        // must decode to exactly what it says, and be what it is called.
        KeptFlight flight;
        try {
            flight = parseDump(dumpContents(offered));
        } catch (const LibraryError& error) {
            outcome.refused << QString("the club's flight %1 of %2: %3").arg(id).arg(offered.owner, error.what());
            continue;
        }
        if (flight.fingerprint != fingerprint) {
            outcome.refused << QString("the club's flight %1 of %2: its bytes are not those of its fingerprint")
                                   .arg(id)
                                   .arg(offered.owner);
            continue;
        }
        flight.owner = offered.owner;
        flight.own = offered.owner == club.user();
        library.store(flight);
        ++outcome.pulled;
    }
    goOn(progress, total, total);
    return outcome;
}

ClubStatus clubStatus(const FlightLibrary& library, const FlightLibrary& club)
{
    const std::map<QString, FlightLibrary::Listed> here = library.fingerprints();
    const std::map<QString, FlightLibrary::Listed> there = club.fingerprints();
    ClubStatus status{club.path(), club.user(), 0, 0};
    for (const auto& [fingerprint, listed] : here)
        status.hereNotThere += there.contains(fingerprint) ? 0 : 1;
    for (const auto& [fingerprint, listed] : there)
        status.thereNotHere += here.contains(fingerprint) ? 0 : 1;
    return status;
}

} // namespace vantrel
