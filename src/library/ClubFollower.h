// Keeps a pilot's library in step with the club while a window shows it:
// a push and a pull when asked, and from then on a pull whenever the server
// announces a change (its notifications), surviving the server going away
// and coming back.
#pragma once

#include "ClubSync.h"

#include <QObject>

#include <memory>

namespace vantrel {

class ClubFollower : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        PushOutcome pushed;
        PullOutcome pulled;
    };

    ClubFollower(FlightLibrary& library, ClubServer server, QObject* parent = nullptr);
    ~ClubFollower() override;

    // Connects unless connected, pushes, then pulls (unless cancelled), and
    // follows the server from then on. LibraryError naming what failed.
    Outcome pushAndPull(const SyncProgress& progress);

signals:
    // What went wrong in a pull that followed the server; empty once one works again.
    void problem(const QString& text);

private:
    void pullChanges();

    FlightLibrary& library_;
    const ClubServer server_;
    std::unique_ptr<FlightLibrary> club_;
    bool busy_ = false;
};

} // namespace vantrel
