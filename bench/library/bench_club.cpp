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

#include <sys/resource.h>

using namespace vantrel;

namespace {

// 16-bit ADC and GPS: 8 bytes a record.
const sim::ConfigBlock FullStoreBlock = {0x01, 0x40, 49, 0, 0, 0, 0x80, 0, 1, 0, 1};

double processorMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// "1234 ms (processor 987 ms)": wall time, and this process's processor time
// (every thread's), which others' load on the machine hardly changes.
QString timed(const std::function<void()>& measured)
{
    const double processorBefore = processorMs();
    QElapsedTimer timer;
    timer.start();
    measured();
    return QString("%1 ms (processor %2 ms)")
        .arg(static_cast<double>(timer.nsecsElapsed()) / 1e6, 0, 'f', 1)
        .arg(processorMs() - processorBefore, 0, 'f', 1);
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
    const QString push = timed([&] { pushed = pushToClub(alice, aliceClub); });
    std::printf("push of %d full flights: %s, %d pushed\n", count, qPrintable(push), pushed.pushed);

    FlightLibrary bob(folder.filePath("bob.sqlite"));
    FlightLibrary bobClub(parseClubServer(cluster.uri("bob")));
    PullOutcome pulled;
    const QString pull = timed([&] { pulled = pullFromClub(bob, bobClub); });
    std::printf("pull of the same into an empty library: %s, %d pulled\n", qPrintable(pull), pulled.pulled);

    const QString status = timed([&] {
        FlightLibrary club(parseClubServer(cluster.uri("bob")));
        clubStatus(bob, club);
    });
    std::printf("status, connection included: %s\n", qPrintable(status));
    const QString nothingNew = timed([&] {
        FlightLibrary club(parseClubServer(cluster.uri("bob")));
        pullFromClub(bob, club);
    });
    std::printf("pull with nothing new, connection included: %s\n", qPrintable(nothingNew));
    return 0;
}
