// Works on a library in a loop, one program of several at once, and reports
// each flight as soon as it is stored ("stored ID"). For the tests that kill
// it midway or run several of it side by side.
// Usage: vantrel-store-loop MODE LIBRARY FIRST_SEED COUNT
//   store:  stores COUNT simulated flights, each with a library opened for it
//   hold:   holds the library open and follows it, as the Flights window does,
//           and stores flights through it and through library objects of
//           their own (as the main window does), noting each;
//           "holding" once it holds the library and has opened another, then
//           it waits for a line on its input
//   import: writes COUNT dump files, then imports each with a library opened for it
//   list:   opens, lists and closes the library COUNT times
//   note:   opens the library COUNT times and changes the newest flight's note
#include "SimDownload.h"
#include "library/DumpFile.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <map>

using namespace vantrel;

namespace {

const sim::ConfigBlock Config = {0x01, 0x40, 49, 0, 0, 0, 0x80, 0, 3, 0, 1};

KeptFlight simulatedFlight(quint32 seed)
{
    return test::downloadFromSim(test::simSetup(Config, 300, seed))->kept(QDateTime::currentDateTimeUtc());
}

void report(const StoreOutcome& stored)
{
    std::printf("%s %lld\n", stored.added ? "stored" : "already", static_cast<long long>(stored.id));
    std::fflush(stdout);
}

void store(const QString& path, quint32 firstSeed, int count)
{
    for (int i = 0; i < count; ++i) {
        const KeptFlight flight = simulatedFlight(firstSeed + quint32(i));
        report(FlightLibrary(path).store(flight));
    }
}

void hold(const QString& path, quint32 firstSeed, int count)
{
    FlightLibrary held(path);
    int changes = 0;
    QObject::connect(&held, &FlightLibrary::flightsChanged, [&] { ++changes; });
    held.followChanges(5);
    FlightLibrary(path).list();
    std::printf("holding\n");
    std::fflush(stdout);
    char go[8];
    if (!std::fgets(go, sizeof go, stdin))
        return;
    for (int i = 0; i < count; ++i) {
        const KeptFlight flight = simulatedFlight(firstSeed + quint32(i));
        const StoreOutcome stored = i % 2 ? held.store(flight) : FlightLibrary(path).store(flight);
        report(stored);
        FlightLibrary(path).get(stored.id);
        held.setNote(stored.id, QString("held %1").arg(i));
        held.list();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void import(const QString& path, quint32 firstSeed, int count)
{
    QTemporaryDir folder;
    QStringList dumps;
    for (int i = 0; i < count; ++i) {
        dumps << folder.filePath(QString("%1.vfd").arg(i));
        writeDumpFile(dumps.back(), simulatedFlight(firstSeed + quint32(i)));
    }
    for (const QString& dump : dumps) {
        FlightLibrary library(path);
        report(importDumpFile(library, dump));
    }
}

void list(const QString& path, int count)
{
    for (int i = 0; i < count; ++i)
        FlightLibrary(path).list();
}

void note(const QString& path, int count)
{
    for (int i = 0; i < count; ++i) {
        FlightLibrary library(path);
        const std::vector<KeptFlight> flights = library.list();
        if (!flights.empty())
            library.setNote(flights.front().id, QString("noted %1").arg(i));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: vantrel-store-loop store|hold|import|list|note LIBRARY FIRST_SEED COUNT\n");
        return 2;
    }
    const QByteArray mode = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);
    const quint32 firstSeed = QByteArray(argv[3]).toUInt();
    const int count = QByteArray(argv[4]).toInt();
    const std::map<QByteArray, std::function<void()>> modes = {
        {"store", [&] { store(path, firstSeed, count); }},
        {"hold", [&] { hold(path, firstSeed, count); }},
        {"import", [&] { import(path, firstSeed, count); }},
        {"list", [&] { list(path, count); }},
        {"note", [&] { note(path, count); }},
    };
    const auto run = modes.find(mode);
    if (run == modes.end()) {
        std::fprintf(stderr, "vantrel-store-loop: no mode %s\n", argv[1]);
        return 2;
    }
    try {
        run->second();
    } catch (const LibraryError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
