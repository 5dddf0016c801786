#include "ClubFollower.h"

namespace vantrel {

namespace {

// Within 2 s of a change: a notification comes at once, a lost connection
// is tried again at this interval.
constexpr int ReconnectIntervalMs = 1000;

} // namespace

ClubFollower::ClubFollower(FlightLibrary& library, ClubServer server, QObject* parent)
    : QObject(parent), library_(library), server_(std::move(server))
{
}

ClubFollower::~ClubFollower() = default;

ClubFollower::Outcome ClubFollower::pushAndPull(const SyncProgress& progress)
{
    // The announcement of the first subscription is this push and pull.
    busy_ = true;
    struct Idle {
        bool& busy;
        ~Idle() { busy = false; }
    } idle{busy_};
    if (!club_) {
        club_ = std::make_unique<FlightLibrary>(server_);
        connect(club_.get(), &FlightLibrary::flightsChanged, this, &ClubFollower::pullChanges);
        connect(club_.get(), &FlightLibrary::serverLost, this, &ClubFollower::problem);
        club_->followChanges(ReconnectIntervalMs);
    }
    Outcome outcome;
    outcome.pushed = pushToClub(library_, *club_, progress);
    if (!outcome.pushed.cancelled)
        outcome.pulled = pullFromClub(library_, *club_, progress);
    return outcome;
}

void ClubFollower::pullChanges()
{
    if (busy_)
        return; // the push and pull under way takes it in
    busy_ = true;
    try {
        pullFromClub(library_, *club_);
        emit problem(QString());
    } catch (const LibraryError& error) {
        emit problem(QString::fromStdString(error.what()));
    }
    busy_ = false;
}

} // namespace vantrel
