// Stores simulated flights into a library one after another and reports each
// as soon as it is stored: "stored ID". For the tests that kill it midway or
// run two of it at once.
// Usage: vantrel-store-loop LIBRARY FIRST_SEED COUNT
#include "SimDownload.h"
#include "library/FlightLibrary.h"

#include <QCoreApplication>

#include <cstdio>

using namespace vantrel;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: vantrel-store-loop LIBRARY FIRST_SEED COUNT\n");
        return 2;
    }
    const sim::ConfigBlock config = {0x01, 0x40, 49, 0, 0, 0, 0x80, 0, 3, 0, 1};
    const quint32 firstSeed = QByteArray(argv[2]).toUInt();
    const int count = QByteArray(argv[3]).toInt();
    try {
        FlightLibrary library(QString::fromLocal8Bit(argv[1]));
        for (int i = 0; i < count; ++i) {
            const auto download = test::downloadFromSim(test::simSetup(config, 300, firstSeed + quint32(i)));
            const StoreOutcome stored = library.store(download->kept(QDateTime::currentDateTimeUtc()));
            std::printf("%s %lld\n", stored.added ? "stored" : "already", static_cast<long long>(stored.id));
            std::fflush(stdout);
        }
    } catch (const LibraryError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
