// How fast the flight library keeps and gives back flights: storing a full
// store of 65536 records (fingerprint and one transaction), listing a library
// of 10 000 flights, its first opening in a day (and the day's copy, made
// beside), reopening a full flight (reading its bytes and decoding them
// again with the degree carry), and the Flights window showing those 10 000
// flights, the same again with every flight selected. Then the summaries: bringing the 10 000 flights of a library
// without them up to date (the copy first), the Flights window opening on
// them before any is figured, and figuring all of them (what the window has
// done in the background). The best of a few rounds counts, where there are
// rounds. The window runs on the platform Qt is given (QT_QPA_PLATFORM;
// offscreen when there is no display).
// Usage: vantrel-bench-library [folder] (default: a temporary folder)
#include "SimDownload.h"
#include "data/CalibrationStore.h"
#include "library/FlightLibrary.h"
#include "library/LibraryCopies.h"
#include "library/Replay.h"
#include "viewer/FlightsWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>

using namespace vantrel;

namespace {

constexpr int Rounds = 5;
constexpr int ListedFlights = 10000;
// 16-bit ADC and GPS: 8 bytes a record, 16 x 32 kByte hold a full store.
const sim::ConfigBlock FullStoreBlock = {0x01, 0x40, 49, 0, 0, 0, 0x80, 0, 1, 0, 1};

double bestMs(const std::function<void()>& prepare, const std::function<void()>& measured)
{
    double best = std::numeric_limits<double>::max();
    for (int round = 0; round < Rounds; ++round) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        measured();
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// A library of `count` flights of an hour each (3600 records, bytes kept),
// copied from one stored flight in a single transaction.
void fillLibrary(const QString& path, int count)
{
    const auto hour = test::downloadFromSim(test::simSetup(FullStoreBlock, 3600, 3));
    {
        FlightLibrary library(path);
        library.store(hour->kept());
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery query(db);
        query.exec("BEGIN");
        query.exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO flights (downloaded_ms, port, config_block, memory_kbytes, logger_serial, "
                           "flight_number, records, rate_code, channels, ended_by, fingerprint, note) "
                           "SELECT downloaded_ms + i * 86400000, port, config_block, memory_kbytes, logger_serial, "
                           "i, records, rate_code, channels, ended_by, fingerprint || i, 'copy ' || i "
                           "FROM flights, n WHERE id = 1")
                       .arg(count - 1));
        query.exec("INSERT INTO flight_bytes (flight_id, bytes, silences) SELECT f.id, b.bytes, b.silences "
                   "FROM flights f, flight_bytes b WHERE b.flight_id = 1 AND f.id > 1");
        query.exec("COMMIT");
        db.close();
    }
    QSqlDatabase::removeDatabase("fill");
}

// Runs SQL on the library file through a connection of its own.
void runSql(const QString& path, const QStringList& statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "sql");
        db.setDatabaseName(path);
        db.open();
        for (const QString& statement : statements)
            QSqlQuery(db).exec(statement);
        db.close();
    }
    QSqlDatabase::removeDatabase("sql");
}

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
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();

    sim::DeviceSetup full = test::simSetup(FullStoreBlock, RecordStore::Capacity, 1, sim::Fault::StoreOverflow);
    full.memoryUnits = 16;
    const auto download = test::downloadFromSim(full);
    if (download->flight.LastRecordIndex != RecordStore::Capacity - 1) {
        std::fprintf(stderr, "bench: the simulated download did not fill the store\n");
        return 1;
    }

    const QString storePath = folder + "/store.sqlite";
    std::unique_ptr<FlightLibrary> storeLibrary;
    const double storeMs = bestMs(
        [&] {
            storeLibrary.reset();
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::remove(storePath + suffix);
            storeLibrary = std::make_unique<FlightLibrary>(storePath);
        },
        [&] {
            storeLibrary->store(keepDownload(download->capture, download->config, download->eepromKBytes,
                                             download->flight, "/dev/ttyUSB0", QDateTime::currentDateTimeUtc()));
        });

    const auto reopened = std::make_unique<FlightData>();
    const std::int64_t fullId = storeLibrary->list().front().id;
    const double reopenMs = bestMs([] {}, [&] {
        ExportRange range;
        reopenFlight(storeLibrary->get(fullId), *reopened, range);
    });
    storeLibrary.reset();

    const QString listPath = folder + "/list.sqlite";
    fillLibrary(listPath, ListedFlights);
    CalibrationStore calibration(folder + "/vantrel.conf");

    // As a library kept before summaries: without their columns.
    QStringList olderSchema;
    for (const char* column : {"facts_figured", "adc16_min", "adc16_max", "adc16_vario_min", "adc16_vario_max",
                               "distance_m", "max_ground_speed_kmh"})
        olderSchema << QString("ALTER TABLE flights DROP COLUMN %1").arg(column);
    runSql(listPath, olderSchema << "PRAGMA user_version = 4");
    const double migrateMs = elapsedMs([&] { FlightLibrary{listPath}; });
    double unfiguredWindowMs = 0;
    {
        FlightLibrary program(listPath);
        unfiguredWindowMs = elapsedMs([&] {
            FlightsWindow window(&program, {}, calibration, {});
            window.refresh();
        });
    }
    runSql(listPath, {"UPDATE flights SET facts_figured = NULL"});
    int figured = 0;
    const double figureMs = elapsedMs([&] {
        FlightLibrary program(listPath);
        while (const int batch = program.figureMissingFacts(100))
            figured += batch;
    });
    // The first opening of a day starts the day's copy and goes on; the
    // copy is done when the library is closed.
    std::unique_ptr<FlightLibrary> opened;
    const auto withoutCopies = [&] {
        opened.reset();
        for (const QString& copy : libraryCopies(listPath))
            QFile::remove(copy);
    };
    const double openMs = bestMs(withoutCopies, [&] { opened = std::make_unique<FlightLibrary>(listPath); });
    const double copyMs = bestMs(withoutCopies, [&] { FlightLibrary{listPath}; });
    FlightLibrary listLibrary(listPath);
    std::size_t listed = 0;
    const double listMs = bestMs([] {}, [&] { listed = listLibrary.list().size(); });
    FlightsWindow window(&listLibrary, {}, calibration, {});
    const double windowMs = bestMs([] {}, [&] { window.refresh(); });
    // As after Ctrl+A: each listing again (another program's change, a
    // batch of summaries figured) keeps every flight selected.
    window.table->selectAll();
    const double selectedWindowMs = bestMs([] {}, [&] { window.refresh(); });
    const auto selectedRows = window.selectedFlights().size();

    std::printf("store a full flight (65536 records, %lld bytes): %.1f ms\n",
                static_cast<long long>(download->capture.bytes.size()), storeMs);
    std::printf("list %zu flights with their summaries: %.1f ms\n", listed, listMs);
    std::printf("open them first in a day: %.1f ms; the day's copy (%.0f MB) beside: %.1f ms\n", openMs,
                static_cast<double>(QFileInfo(libraryCopies(listPath).value(0)).size()) / 1e6, copyMs);
    std::printf("the Flights window lists them: %.1f ms\n", windowMs);
    std::printf("the Flights window lists them again with all %lld selected: %.1f ms\n",
                static_cast<long long>(selectedRows), selectedWindowMs);
    std::printf("reopen a full flight (read and decode, degree carry): %.1f ms\n", reopenMs);
    std::printf("bring %d flights without summaries up to date (the copy first): %.1f ms\n", ListedFlights, migrateMs);
    std::printf("the Flights window opens on them, none figured yet: %.1f ms\n", unfiguredWindowMs);
    std::printf("figure %d summaries (an hour of records each): %.0f ms, %.2f ms each\n", figured, figureMs,
                figureMs / std::max(figured, 1));
    return 0;
}
