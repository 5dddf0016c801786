#include "ClubSync.h"

#include "DumpFile.h"
#include "Replay.h"

#include <QThread>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <future>
#include <memory>

namespace vantrel {

namespace {

// Another pilot's flight is checked as his dump file would be: within the
// same limits, its bytes those of its fingerprint, and decoding to exactly
// the records it claims. Its facts are figured from that one decoding.
// LibraryError says what is wrong.
KeptFlight checkedFlight(KeptFlight offered)
{
    if (offered.capture.bytes.size() > MaxKeptBytes)
        throw LibraryError(QString("more than the %1 bytes a download takes").arg(MaxKeptBytes));
    if (QUrl::toPercentEncoding(offered.port).size() > MaxPortValue
        || QUrl::toPercentEncoding(offered.note).size() > MaxNoteValue)
        throw LibraryError("its port or note is longer than a dump file takes");
    if (fingerprintOf(offered.capture) != offered.fingerprint)
        throw LibraryError("its bytes are not those of its fingerprint");
    for (const std::optional<std::int32_t> record :
         {offered.takeoffRecord, offered.clock ? std::optional(offered.clock->record) : std::nullopt})
        if (record && (*record < 0 || *record >= offered.records))
            throw LibraryError(QString("its take-off or clock record %1 is not one of its records").arg(*record));
    const auto decoded = std::make_unique<FlightData>();
    ExportRange range;
    decodeKeptBytes(offered, *decoded, range);
    offered.rateCode = decoded->header.RateCode;
    offered.channels = {decoded->header.RecFlagsA, decoded->header.RecFlagsB};
    offered.facts = figureDecodedFacts(*decoded);
    return offered;
}

bool sameWords(const KeptFlight& one, const KeptFlight& other)
{
    return one.note == other.note && one.clock == other.clock && one.takeoffRecord == other.takeoffRecord;
}

// Every flight of a library by its fingerprint, without its bytes.
std::map<QString, KeptFlight> byFingerprint(const FlightLibrary& library)
{
    std::map<QString, KeptFlight> flights;
    for (KeptFlight& flight : library.list())
        flights.emplace(flight.fingerprint, std::move(flight));
    return flights;
}

bool goOn(const SyncProgress& progress, int done, int total)
{
    return !progress || progress(done, total);
}

} // namespace

PushOutcome pushToClub(FlightLibrary& library, FlightLibrary& club, const SyncProgress& progress)
{
    const std::map<QString, KeptFlight> there = byFingerprint(club);
    std::vector<std::int64_t> toPush;
    PushOutcome outcome;
    for (const KeptFlight& flight : library.list()) {
        if (!flight.own)
            continue;
        const auto found = there.find(flight.fingerprint);
        if (found == there.end()) {
            toPush.push_back(flight.id);
        } else if (found->second.owner != club.user()) {
            // Another pilot's since he pushed it first: his here too.
            library.setOwner(flight.id, found->second.owner, false);
            outcome.othersFlights << QString("%1: already in the club as %2's flight")
                                         .arg(keptFlightName(flight.id), found->second.owner);
        } else {
            ++outcome.thereAlready;
            // Pushed, but the server went before it was marked here.
            if (flight.owner.isEmpty())
                library.setOwner(flight.id, club.user(), true);
            if (!sameWords(flight, found->second)) {
                club.takeOwnersWords(found->second.id, flight);
                ++outcome.updated;
            }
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
        library.setOwner(localId, owner, owner == club.user());
        if (owner == club.user()) {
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
    const std::map<QString, KeptFlight> here = byFingerprint(library);
    std::vector<std::pair<std::int64_t, QString>> toPull; // club id, fingerprint
    PullOutcome outcome;
    for (const auto& [fingerprint, there] : byFingerprint(club)) {
        const auto kept = here.find(fingerprint);
        if (kept == here.end()) {
            toPull.emplace_back(there.id, fingerprint);
        } else if (!kept->second.own && !sameWords(kept->second, there)) {
            library.takeOwnersWords(kept->second.id, there);
            ++outcome.updated;
        }
    }
    const int total = static_cast<int>(toPull.size());
    // Checking a flight decodes it: that runs in threads of their own while
    // the next ones come from the server; both connections stay in this one.
    struct Pending {
        std::int64_t id;
        QString owner;
        std::future<KeptFlight> checked;
    };
    std::deque<Pending> pending;
    const std::size_t checking = static_cast<std::size_t>(std::max(1, QThread::idealThreadCount()));
    int done = 0;
    // False when cancelled before it.
    const auto keepFirst = [&] {
        if (!goOn(progress, done, total)) {
            outcome.cancelled = true;
            return false; // the checks under way end with their futures
        }
        Pending first = std::move(pending.front());
        pending.pop_front();
        ++done;
        KeptFlight flight;
        try {
            flight = first.checked.get();
        } catch (const VantrelError& error) {
            outcome.refused << QString("the club's flight %1 of %2: %3").arg(first.id).arg(first.owner, error.what());
            return true;
        }
        // A library that cannot take it ends the pull.
        flight.owner = first.owner;
        flight.own = first.owner == club.user();
        library.store(flight);
        ++outcome.pulled;
        return true;
    };
    for (const auto& [id, fingerprint] : toPull) {
        KeptFlight offered = club.get(id);
        const QString owner = offered.owner;
        if (offered.fingerprint != fingerprint)
            offered.fingerprint.clear(); // changed while it was pulled: refused as not its own bytes
        pending.push_back({id, owner, std::async(std::launch::async, checkedFlight, std::move(offered))});
        if (pending.size() >= checking && !keepFirst())
            return outcome;
    }
    while (!pending.empty())
        if (!keepFirst())
            return outcome;
    goOn(progress, total, total);
    return outcome;
}

namespace {

QString updatedText(int updated)
{
    return updated == 0 ? QString() : QString(", %1 with a new note or times").arg(updated);
}

} // namespace

QString pushedText(const PushOutcome& outcome)
{
    return QString("%1 pushed, %2 there already").arg(outcome.pushed).arg(outcome.thereAlready)
        + updatedText(outcome.updated);
}

QString pulledText(const PullOutcome& outcome)
{
    return QString("%1 pulled").arg(outcome.pulled) + updatedText(outcome.updated);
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
