// The flight library: a download kept and reopened gives the same flight and
// the same export; duplicates; listing, notes, deletion; files that are not
// a library of ours are refused and left alone; a full or read-only disk.
#include <initializer_list> // PermissionChecks.h leans on it

#include "FileSizeLimit.h"
#include "PermissionChecks.h"
#include "SimDownload.h"
#include "export/ExportFile.h"
#include "library/FlightLibrary.h"
#include "library/Replay.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

const sim::ConfigBlock Adc16Gps = {0x01, 0x40, 49, 0, 0, 0, 0x80, 0, 17, 0, 5};
const sim::ConfigBlock Adc16Only = {0x01, 0x00, 24, 0, 0, 0, 0x80, 0, 17, 0, 6};
const sim::ConfigBlock AllChannels = {0xFF, 0x77, 2, 0, 0, 0xFF, 0x7F, 5, 42, 1, 2};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray exported(const QString& path, const FlightData& flight, const ExportRange& range)
{
    writeExportFile(path, flight, range);
    return fileBytes(path);
}

// A library file of our making, with raw SQL run on it first.
void sqliteFile(const QString& path, const QStringList& statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        for (const QString& statement : statements)
            QVERIFY2(QSqlQuery(db).exec(statement), qPrintable(statement));
        db.close();
    }
    QSqlDatabase::removeDatabase("fixture");
}

} // namespace

class FlightLibraryTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path() const { return dir.filePath("flights.sqlite"); }

private slots:
    void init() { QFile::remove(path()); }

    void defaultPathFollowsXdgDataHome()
    {
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        QCOMPARE(FlightLibrary::defaultPath(), dir.filePath("data") + "/vantrel/flights.sqlite");
        FlightLibrary library;
        QVERIFY(QFileInfo::exists(dir.filePath("data/vantrel/flights.sqlite")));
    }

    void keptFlightReopensAsTheDownload_data()
    {
        QTest::addColumn<sim::DeviceSetup>("setup");
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("records");
        QTest::newRow("whole flight, budget spent") << simSetup(Adc16Gps, 60) << 0 << "budget" << 60;
        QTest::newRow("silence inside a record") << simSetup(Adc16Gps, 60, 7, sim::Fault::CutRecord) << 0
                                                 << "silence" << 31;
        QTest::newRow("a gap inside a record") << simSetup(AllChannels, 60, 8, sim::Fault::GapInRecord) << 0
                                               << "budget" << 60;
        QTest::newRow("garbage before the start byte")
            << simSetup(Adc16Gps, 60, 9, sim::Fault::GarbageBeforeStart) << 0 << "budget" << 60;
        QTest::newRow("budget in the middle of a record") << simSetup(Adc16Gps, 60, 10, sim::Fault::OddBudget) << 0
                                                          << "budget" << 60;
        QTest::newRow("budget of the whole memory, then silence")
            << simSetup(Adc16Gps, 60, 11, sim::Fault::StoreOverflow) << 0 << "silence" << 61;
        QTest::newRow("no GPS") << simSetup(Adc16Only, 60) << 0 << "budget" << 60;
        QTest::newRow("interrupted") << simSetup(Adc16Gps, 60) << 25 << "interrupted" << 25;
        sim::DeviceSetup full = simSetup(Adc16Only, RecordStore::Capacity, 12, sim::Fault::StoreOverflow);
        full.memoryUnits = 4;
        QTest::newRow("store full") << full << 0 << "store full" << RecordStore::Capacity;
    }
    void keptFlightReopensAsTheDownload()
    {
        QFETCH(sim::DeviceSetup, setup);
        QFETCH(int, stopAfter);
        QFETCH(QString, ending);
        QFETCH(int, records);
        const auto download = downloadFromSim(setup, stopAfter);
        QVERIFY(download->started);
        QCOMPARE(download->flight.LastRecordIndex + 1, records);

        std::int64_t id = 0;
        {
            FlightLibrary library(path());
            const StoreOutcome stored = library.store(download->kept());
            QVERIFY(stored.added);
            id = stored.id;
        }
        FlightLibrary library(path());
        const KeptFlight kept = library.get(id);
        QCOMPARE(endingName(kept.ending), ending);
        QCOMPARE(kept.records, records);
        QCOMPARE(kept.capture.bytes, download->capture.bytes);
        QCOMPARE(kept.capture.bytes.front(), char(DataStartByte));

        const auto reopened = std::make_unique<FlightData>();
        ExportRange range{3, 3};
        reopenFlight(kept, *reopened, range);
        QVERIFY(sameFlight(*reopened, download->flight));
        QCOMPARE(range.SelStartRecord, 0);
        QCOMPARE(range.SelEndRecord, records - 1);
        QCOMPARE(exported(dir.filePath("reopened.csv"), *reopened, range),
                 exported(dir.filePath("fresh.csv"), download->flight, download->range));
    }

    void listingShowsWhatWasKept()
    {
        FlightLibrary library(path());
        const auto older = downloadFromSim(simSetup(Adc16Gps, 50, 1));
        const auto newer = downloadFromSim(simSetup(Adc16Only, 40, 2));
        const QDateTime morning(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
        const std::int64_t olderId = library.store(older->kept(morning)).id;
        const std::int64_t newerId = library.store(newer->kept(morning.addSecs(3600))).id;

        const std::vector<KeptFlight> flights = library.list();
        QCOMPARE(flights.size(), std::size_t(2));
        QCOMPARE(flights[0].id, newerId);
        QCOMPARE(flights[1].id, olderId);
        const KeptFlight& first = flights[0];
        QCOMPARE(first.downloaded, morning.addSecs(3600));
        QCOMPARE(first.port, QString("/dev/ttyUSB0"));
        QCOMPARE(first.loggerSerial(), 17);
        QCOMPARE(first.flightNumber(), 6);
        QCOMPARE(first.records, 40);
        QCOMPARE(first.intervalSeconds(), 0.5);
        QCOMPARE(first.durationSeconds(), 20.0);
        QCOMPARE(first.channels, (ChannelFlags{0x01, 0x00}));
        QCOMPARE(first.eepromKBytes, 64);
        QCOMPARE(first.fingerprint, QString(QCryptographicHash::hash(newer->capture.bytes, QCryptographicHash::Sha256).toHex()));
        QVERIFY(first.capture.bytes.isEmpty()); // a listing leaves the bytes where they are
    }

    void duplicatesAreRefusedWithTheKeptFlight()
    {
        FlightLibrary library(path());
        const auto download = downloadFromSim(simSetup(Adc16Gps, 50, 1));
        const StoreOutcome first = library.store(download->kept());
        const StoreOutcome again = library.store(download->kept(QDateTime::currentDateTimeUtc()));
        QVERIFY(!again.added);
        QCOMPARE(again.id, first.id);
        // Another flight of the same logger is a flight of its own.
        const StoreOutcome other = library.store(downloadFromSim(simSetup(Adc16Gps, 50, 2))->kept());
        QVERIFY(other.added);
        QCOMPARE(library.list().size(), std::size_t(2));
    }

    void noteTakeoffAndDeletion()
    {
        std::int64_t id = 0;
        {
            FlightLibrary library(path());
            id = library.store(downloadFromSim(simSetup(Adc16Gps, 50))->kept()).id;
            library.setNote(id, "thermal at the ridge; 2nd try");
            library.setTakeoff(id, TakeoffTime{12, QDateTime(QDate(2024, 5, 1), QTime(9, 5, 30, 250), Qt::UTC)});
        }
        FlightLibrary library(path());
        QCOMPARE(library.get(id).note, QString("thermal at the ridge; 2nd try"));
        QCOMPARE(library.get(id).takeoff,
                 std::optional(TakeoffTime{12, QDateTime(QDate(2024, 5, 1), QTime(9, 5, 30, 250), Qt::UTC)}));
        QCOMPARE(library.list().front().takeoff->record, 12);
        library.setTakeoff(id, std::nullopt);
        QCOMPARE(library.get(id).takeoff, std::nullopt);

        library.remove(id);
        QVERIFY(library.list().empty());
        for (const auto& change : std::initializer_list<std::function<void()>>{
                 [&] { library.get(id); }, [&] { library.remove(id); }, [&] { library.setNote(id, "x"); }}) {
            try {
                change();
                QFAIL("a missing flight was not reported");
            } catch (const LibraryError& error) {
                QCOMPARE(QString(error.what()), "flight library " + path() + ": there is no flight " + QString::number(id));
            }
        }
    }

    void filesThatAreNotOurLibraryAreLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("random bytes") << "random" << "not a flight library (not an SQLite database); left as it is";
        QTest::newRow("a newer schema") << "newer"
                                        << "written by a newer Vantrel (schema version 9, this one reads up to 3); "
                                           "left as it is";
        QTest::newRow("another program's database") << "other" << "an SQLite database but not a flight library; "
                                                                   "left as it is";
        QTest::newRow("a damaged library") << "damaged" << "database disk image is malformed";
    }
    void filesThatAreNotOurLibraryAreLeftAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        if (kind == "random") {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (int i = 0; i < 4096; ++i)
                file.putChar(char(QRandomGenerator::global()->bounded(256)));
        } else if (kind == "newer") {
            sqliteFile(path(), {"CREATE TABLE flights (id INTEGER)", "PRAGMA user_version = 9"});
        } else if (kind == "other") {
            sqliteFile(path(), {"CREATE TABLE addresses (name TEXT)"});
        } else {
            { FlightLibrary library(path()); library.store(downloadFromSim(simSetup(Adc16Gps, 50))->kept()); }
            QFile file(path());
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(100); // past the magic: the schema page
            file.write(QByteArray(4000, '\xA5'));
        }
        const QByteArray before = fileBytes(path());
        try {
            FlightLibrary library(path());
            library.list();
            QFAIL("the file was taken as a library");
        } catch (const LibraryError& error) {
            QVERIFY2(QString(error.what()).startsWith("flight library " + path() + ": " + reason), error.what());
        }
        QCOMPARE(fileBytes(path()), before);
    }

    void aFirstVersionLibraryIsBroughtUpToDate()
    {
        const auto download = downloadFromSim(simSetup(Adc16Gps, 50));
        {
            FlightLibrary library(path());
            library.store(download->kept());
        }
        // Back to the first schema: no take-off columns.
        sqliteFile(path(), {"ALTER TABLE flights DROP COLUMN takeoff_record", "ALTER TABLE flights DROP COLUMN takeoff_ms",
                            "PRAGMA user_version = 1"});
        FlightLibrary library(path());
        const KeptFlight kept = library.get(library.list().front().id);
        QCOMPARE(kept.takeoff, std::nullopt);
        QCOMPARE(kept.capture.bytes, download->capture.bytes);
        const TakeoffTime takeoff{3, QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC)};
        library.setTakeoff(kept.id, takeoff);
        QCOMPARE(library.get(kept.id).takeoff, std::optional(takeoff));
    }

    void aReadOnlyLibraryListsButRefusesChanges()
    {
        {
            FlightLibrary library(path());
            library.store(downloadFromSim(simSetup(Adc16Gps, 50, 1))->kept());
        }
        QVERIFY(::chmod(qPrintable(path()), 0444) == 0);
        QVERIFY(::chmod(qPrintable(dir.path()), 0555) == 0);
        try {
            PermissionChecksEnforced enforced;
            FlightLibrary library(path());
            QCOMPARE(library.list().size(), std::size_t(1));
            try {
                library.store(downloadFromSim(simSetup(Adc16Gps, 50, 2))->kept());
                QFAIL("stored into a read-only library");
            } catch (const LibraryError& error) {
                QVERIFY2(QString(error.what()).startsWith("flight library " + path() + ": "), error.what());
                QVERIFY2(QString(error.what()).contains("readonly"), error.what());
            }
        } catch (const LibraryError& error) {
            QFAIL(error.what());
        }
        QVERIFY(::chmod(qPrintable(dir.path()), 0755) == 0);
        QVERIFY(::chmod(qPrintable(path()), 0644) == 0);
    }

    void aFullDiskStoresNothingHalfway()
    {
        FlightLibrary library(path());
        library.store(downloadFromSim(simSetup(Adc16Gps, 50, 1))->kept());
        sim::DeviceSetup bigFlight = simSetup(AllChannels, 20000, 2);
        bigFlight.memoryUnits = 16;
        const auto big = downloadFromSim(bigFlight);
        QVERIFY(big->capture.bytes.size() > 400'000);
        {
            const FileSizeLimit full(QFileInfo(path()).size() + 64 * 1024);
            try {
                library.store(big->kept());
                QFAIL("stored beyond a full disk");
            } catch (const LibraryError& error) {
                QVERIFY2(QString(error.what()).startsWith("flight library " + path() + ": "), error.what());
            }
        }
        FlightLibrary again(path());
        QCOMPARE(again.list().size(), std::size_t(1));
        QVERIFY(again.store(big->kept()).added); // room again: it goes in whole
    }
};

QTEST_GUILESS_MAIN(FlightLibraryTest)
#include "tst_flightlibrary.moc"
