// How fast the club's library moves flights, on a throwaway PostgreSQL
// cluster on this machine: a push of N full flights (65536 records each,
// each in its own transaction), a pull of the same into an empty library
// (each checked as a dump file is, and kept), then status and a pull with
// nothing new. Preparing the flights is not measured.
// Usage: vantrel-bench-club [N] (default 1000)
#include "SimDownload.h"
#include "TestCluster.h"
#include "library/ClubAdmin.h"
#include "library/ClubSync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace vantrel;

namespace {

// 16-bit ADC and GPS: 8 bytes a record.
const sim::ConfigBlock FullStoreBlock = {0x01, 0x40, 49, 0, 0, 0, 0x80, 0, 1, 0, 1};

double elapsedMs(const std::function<void()>& measured)
{
    QElapsedTimer timer;
    timer.start();
    measured();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int count = argc > 1 ? QString(argv[1]).toInt() : 1000;
    test::TestCluster cluster;
    if (!cluster.error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(cluster.error()));
        return 1;
    }
    setUpClub(parseClubServer(cluster.uri(test::TestCluster::Admin)));
    addPilot(parseClubServer(cluster.uri(test::TestCluster::Admin)), "alice", "alice-pw");
    addPilot(parseClubServer(cluster.uri(test::TestCluster::Admin)), "bob", "bob-pw");
    cluster.rememberPassword("alice", "alice-pw");
    cluster.rememberPassword("bob", "bob-pw");

    QTemporaryDir folder;
    FlightLibrary alice(folder.filePath("alice.sqlite"));
    for (int seed = 1; seed <= count; ++seed) {
        const auto download = test::largeDownloadFromSim(FullStoreBlock, 65536, quint32(seed));
        if (!download) {
            std::fprintf(stderr, "the simulated logger gave no full flight\n");
            return 1;
        }
        alice.store(download->kept());
    }
    FlightLibrary aliceClub(parseClubServer(cluster.uri("alice")));
    PushOutcome pushed;
    const double pushMs = elapsedMs([&] { pushed = pushToClub(alice, aliceClub); });
    std::printf("push of %d full flights: %.0f ms (%d pushed)\n", count, pushMs, pushed.pushed);

    FlightLibrary bob(folder.filePath("bob.sqlite"));
    FlightLibrary bobClub(parseClubServer(cluster.uri("bob")));
    PullOutcome pulled;
    const double pullMs = elapsedMs([&] { pulled = pullFromClub(bob, bobClub); });
    std::printf("pull of the same into an empty library: %.0f ms (%d pulled)\n", pullMs, pulled.pulled);

    const double statusMs = elapsedMs([&] {
        FlightLibrary club(parseClubServer(cluster.uri("bob")));
        clubStatus(bob, club);
    });
    std::printf("status, connection included: %.1f ms\n", statusMs);
    const double nothingNewMs = elapsedMs([&] {
        FlightLibrary club(parseClubServer(cluster.uri("bob")));
        pullFromClub(bob, club);
    });
    std::printf("pull with nothing new, connection included: %.1f ms\n", nothingNewMs);
    return 0;
}
