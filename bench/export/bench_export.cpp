// How fast a full store of 65536 records becomes export text and a file.
// Usage: vantrel-bench-export [folder for the file] (default: a temporary folder)
#include "export/ExportFile.h"
#include "export/ExportText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace vantrel;

namespace {

constexpr int Rounds = 5;

// Every byte of every record comes from a generator seeded with 1, so each run times the same
// flight; the two degree-carry bytes are then held to 99, 100 or 101, since the upper bound of
// bounded is excluded.
std::unique_ptr<FlightData> fullStore()
{
    auto flight = std::make_unique<FlightData>();
    QRandomGenerator random(1);
    for (FlightRecord& record : flight->store.records) {
        for (auto& byte : record.bytes)
            byte = static_cast<std::uint8_t>(random.bounded(256));
        record[RecordByte::LatDegreeCarry] = static_cast<std::uint8_t>(random.bounded(99, 102));
        record[RecordByte::LonDegreeCarry] = static_cast<std::uint8_t>(random.bounded(99, 102));
    }
    // The last index at the store's end makes the whole store the flight.
    flight->LastRecordIndex = RecordStore::Capacity - 1;
    flight->gps = GpsReference{'N', 48, 'W', 11, 123456};
    return flight;
}

// Records per second always counts the full store; MB/s is in millions of bytes, so 50 ms gives
// 65536 / 0.05 = 1310720 records/s.
void report(const char* what, qint64 nanoseconds, std::size_t bytes)
{
    const double seconds = static_cast<double>(nanoseconds) / 1e9;
    std::printf("%-28s %8.2f ms  %12.0f records/s  %7.1f MB/s\n", what, seconds * 1e3,
                RecordStore::Capacity / seconds, static_cast<double>(bytes) / seconds / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    // The temporary folder is removed on exit, a given folder is not.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const QString path = folder + "/bench-export.csv";
    const auto flight = fullStore();
    const ExportRange whole{0, RecordStore::Capacity - 1};

    std::printf("%d records, best of %d rounds\n", RecordStore::Capacity, Rounds);
    // -1 means no round yet, so the first round always becomes the best.
    qint64 bestText = -1;
    std::size_t textSize = 0;
    std::string text; // kept across rounds, so only the first pays for its pages
    for (int round = 0; round < Rounds; ++round) {
        text.clear();
        QElapsedTimer timer;
        timer.start();
        // Every record of the store is written, not only those up to the last index.
        for (const FlightRecord& record : flight->store.records)
            appendRecordLine(text, record, flight->gps);
        const qint64 elapsed = timer.nsecsElapsed();
        textSize = text.size();
        if (bestText < 0 || elapsed < bestText)
            bestText = elapsed;
    }
    report("record lines in memory", bestText, textSize);

    qint64 bestFile = -1;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        writeExportFile(path, *flight, whole);
        const qint64 elapsed = timer.nsecsElapsed();
        if (bestFile < 0 || elapsed < bestFile)
            bestFile = elapsed;
    }
    // The size is taken from the last round's file before it is removed, even from a folder given.
    report("writeExportFile (synced)", bestFile, static_cast<std::size_t>(QFileInfo(path).size()));
    QFile::remove(path);
    return 0;
}
