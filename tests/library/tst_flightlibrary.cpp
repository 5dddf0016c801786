// The flight library: a download kept and reopened gives the same flight and
// the same export; duplicates (bytes and silences); listing, notes, deletion;
// files that are not a library of ours are refused and left alone; a damaged
// one is reported as damaged; a full or read-only disk; the copies beside it.
#include <initializer_list> // PermissionChecks.h leans on it

#include "FileSizeLimit.h"
#include "PermissionChecks.h"
#include "SimDownload.h"
#include "export/ExportFile.h"
#include "library/FlightLibrary.h"
#include "library/LibraryCopies.h"
#include "library/Replay.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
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

// The first column of the first row SQLite answers.
QVariant sqliteValue(const QString& path, const QString& statement)
{
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open() && query.exec(statement) && query.next())
            value = query.value(0);
    }
    QSqlDatabase::removeDatabase("fixture");
    return value;
}

void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

void expectError(const std::function<void()>& action, const QString& start)
{
    try {
        action();
        QFAIL(qPrintable("no error; expected " + start));
    } catch (const LibraryError& error) {
        QVERIFY2(QString(error.what()).startsWith(start), error.what());
    }
}

} // namespace

class FlightLibraryTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path() const { return dir.filePath("flights.sqlite"); }
    // Opens and closes the library for storing with its clock at `nowUtc`.
    void openAt(const QDateTime& nowUtc) const
    {
        FlightLibrary library(path(), FlightLibrary::Opening::CreateIfMissing, [nowUtc] { return nowUtc; });
    }

private slots:
    void init()
    {
        for (const QString& file : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(file));
    }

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
        QCOMPARE(first.fingerprint, fingerprintOf(newer->capture));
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
        // So are the same bytes read with other silences: the silences
        // inside a record change the decoded flight.
        const KeptFlight paused = downloadFromSim(simSetup(AllChannels, 60, 8, sim::Fault::GapInRecord))->kept();
        QVERIFY(!paused.capture.silences.empty());
        LineCapture steadyCapture = paused.capture;
        steadyCapture.silences.clear();
        const KeptFlight steady = keepDownload({steadyCapture, paused.ending}, paused.config, paused.eepromKBytes,
                                               *std::make_unique<FlightData>(), paused.port, paused.downloaded);
        QVERIFY(library.store(paused).added);
        QVERIFY(library.store(steady).added);
        QCOMPARE(library.list().size(), std::size_t(4));
    }

    void noteClockTakeoffAndDeletion()
    {
        std::int64_t id = 0;
        const FlightClock clock{12, QDateTime(QDate(2024, 5, 1), QTime(9, 5, 30, 250), Qt::UTC)};
        {
            FlightLibrary library(path());
            id = library.store(downloadFromSim(simSetup(Adc16Gps, 50))->kept()).id;
            library.setNote(id, "thermal at the ridge; 2nd try");
            library.setClock(id, clock);
            library.setTakeoffRecord(id, 30);
        }
        FlightLibrary library(path());
        QCOMPARE(library.get(id).note, QString("thermal at the ridge; 2nd try"));
        // Two facts: the clock's record is not the take-off.
        QCOMPARE(library.get(id).times(), (FlightTimes{clock, 30}));
        QCOMPARE(library.list().front().times(), (FlightTimes{clock, 30}));
        QCOMPARE(library.listed(id)->times(), (FlightTimes{clock, 30}));
        library.setTakeoffRecord(id, std::nullopt);
        QCOMPARE(library.get(id).times(), (FlightTimes{clock, std::nullopt}));
        library.setTakeoffRecord(id, 0);
        library.setClock(id, std::nullopt);
        QCOMPARE(library.get(id).times(), (FlightTimes{std::nullopt, 0}));

        library.remove(id);
        QVERIFY(library.list().empty());
        QCOMPARE(library.listed(id), std::nullopt);
        for (const auto& change : std::initializer_list<std::function<void()>>{
                 [&] { library.get(id); }, [&] { library.remove(id); }, [&] { library.setNote(id, "x"); },
                 [&] { library.setClock(id, std::nullopt); }, [&] { library.setTakeoffRecord(id, 1); }}) {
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
                                        << "written by a newer Vantrel (schema version 9, this one reads up to 7); "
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

    void anOlderLibraryIsCopiedThenBroughtUpToDate()
    {
        const auto download = downloadFromSim(simSetup(AllChannels, 60, 8, sim::Fault::GapInRecord));
        QVERIFY(!download->capture.silences.empty());
        {
            FlightLibrary library(path());
            library.store(download->kept());
        }
        // Back to the first schema: no take-off columns, no summary, a fingerprint of the bytes alone.
        const QString bytesOnly = QCryptographicHash::hash(download->capture.bytes, QCryptographicHash::Sha256).toHex();
        QStringList firstSchema{"ALTER TABLE flights DROP COLUMN clock_record",
                                "ALTER TABLE flights DROP COLUMN clock_ms",
                                "ALTER TABLE flights DROP COLUMN takeoff_record"};
        for (const char* column : {"facts_figured", "adc16_min", "adc16_max", "adc16_vario_min", "adc16_vario_max",
                                   "distance_m", "max_ground_speed_kmh", "owner", "own"})
            firstSchema << QString("ALTER TABLE flights DROP COLUMN %1").arg(column);
        sqliteFile(path(), firstSchema + QStringList{"UPDATE flights SET fingerprint = '" + bytesOnly + "'",
                                                     "PRAGMA user_version = 1"});
        FlightLibrary library(path(), FlightLibrary::Opening::ExistingOnly);
        QCOMPARE(library.list().front().facts, std::nullopt); // figured later, not while opening
        QCOMPARE(library.figureMissingFacts(10), 1);
        QCOMPARE(library.figureMissingFacts(10), 0);
        const KeptFlight kept = library.get(library.list().front().id);
        QVERIFY(kept.facts && kept.facts->altitudeRawMax && kept.facts->distanceM);
        QCOMPARE(kept.facts, std::optional(figureFacts(download->kept())));
        QCOMPARE(kept.times(), FlightTimes{});
        QCOMPARE(kept.capture.bytes, download->capture.bytes);
        QCOMPARE(kept.fingerprint, fingerprintOf(download->capture));
        QVERIFY(!library.store(download->kept()).added); // still known as itself
        const FlightClock clock{3, QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC)};
        library.setClock(kept.id, clock);
        QCOMPARE(library.get(kept.id).clock, std::optional(clock));

        // The copy made before is the library as it was.
        const QStringList copies = libraryCopies(path());
        QCOMPARE(copies.size(), 1);
        QCOMPARE(sqliteValue(copies[0], "PRAGMA user_version").toInt(), 1);
        QCOMPARE(sqliteValue(copies[0], "SELECT fingerprint FROM flights").toString(), bytesOnly);
    }

    // A library of schema 5 kept one "take-off time": the clock of a record.
    // It stays the clock; the record becomes the take-off the pilot set only
    // when the pilot chose it (not record 0, where a time given without a
    // record lands).
    void aKeptTakeoffTimeStaysTheClock_data()
    {
        QTest::addColumn<QVariant>("keptRecord");    // null: no take-off time kept
        QTest::addColumn<QVariant>("takeoffRecord"); // null: detected
        QTest::newRow("none") << QVariant() << QVariant();
        QTest::newRow("record 0") << QVariant(0) << QVariant();
        QTest::newRow("record 40") << QVariant(40) << QVariant(40);
    }
    void aKeptTakeoffTimeStaysTheClock()
    {
        QFETCH(QVariant, keptRecord);
        QFETCH(QVariant, takeoffRecord);
        {
            FlightLibrary library(path());
            library.store(downloadFromSim(simSetup(Adc16Gps, 50))->kept());
        }
        // 2026-03-29T02:30:00Z: 1774751400000 ms since 1970.
        const QString kept = keptRecord.isNull() ? "NULL" : keptRecord.toString();
        sqliteFile(path(), {"ALTER TABLE flights DROP COLUMN owner", "ALTER TABLE flights DROP COLUMN own",
                            "ALTER TABLE flights DROP COLUMN takeoff_record",
                            "ALTER TABLE flights RENAME COLUMN clock_record TO takeoff_record",
                            "ALTER TABLE flights RENAME COLUMN clock_ms TO takeoff_ms",
                            QString("UPDATE flights SET takeoff_record = %1, takeoff_ms = %2")
                                .arg(kept, keptRecord.isNull() ? "NULL" : "1774751400000"),
                            "PRAGMA user_version = 5"});
        FlightLibrary library(path(), FlightLibrary::Opening::ExistingOnly);
        const KeptFlight flight = library.list().front();
        QCOMPARE(flight.takeoffRecord,
                 takeoffRecord.isNull() ? std::nullopt : std::optional<std::int32_t>(takeoffRecord.toInt()));
        if (keptRecord.isNull())
            QCOMPARE(flight.clock, std::nullopt);
        else
            QCOMPARE(flight.clock, std::optional(FlightClock{keptRecord.toInt(),
                                                             QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC)}));
        QCOMPARE(libraryCopies(path()).size(), 1); // the copy before the change
        QCOMPARE(sqliteValue(libraryCopies(path()).front(), "PRAGMA user_version").toInt(), 5);
    }

    // A flight whose bytes are lost is reported as damaged, and can be deleted.
    void aFlightThatLostItsBytesCanBeDeleted()
    {
        std::int64_t id = 0;
        {
            FlightLibrary library(path());
            id = library.store(downloadFromSim(simSetup(Adc16Gps, 50))->kept()).id;
        }
        sqliteFile(path(), {"DELETE FROM flight_bytes"});
        FlightLibrary library(path());
        expectError([&] { library.get(id); },
                    QString("flight library %1: flight %2 has lost its kept bytes (damaged)").arg(path()).arg(id));
        library.remove(id);
        QVERIFY(library.list().empty());
    }

    void aCopyIsMadeDailyAndTheLastThreeKept()
    {
        {
            FlightLibrary library(path());
            library.store(downloadFromSim(simSetup(Adc16Gps, 50))->kept());
        }
        QCOMPARE(libraryCopies(path()), QStringList()); // a new library has nothing to keep yet
        { FlightLibrary reading(path(), FlightLibrary::Opening::ExistingOnly); }
        QCOMPARE(libraryCopies(path()), QStringList()); // reading makes none
        const QDateTime noon(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        openAt(noon);
        const QStringList first = libraryCopies(path());
        QCOMPARE(first, QStringList{path() + ".backup-20260301-120000"});
        openAt(noon.addSecs(3600));
        QCOMPARE(libraryCopies(path()), first); // once a day

        const QString oldest = path() + ".backup-20250101-000000";
        QVERIFY(QFile::rename(first[0], oldest));
        for (const char* day : {"20250102", "20250103"})
            QVERIFY(QFile::copy(oldest, path() + ".backup-" + day + "-000000"));
        openAt(noon); // the day's copy is made beside the program's work
        const QStringList copies = libraryCopies(path());
        QCOMPARE(copies, (QStringList{path() + ".backup-20260301-120000", path() + ".backup-20250103-000000",
                                      path() + ".backup-20250102-000000"}));
        QCOMPARE(integrityProblems(copies[0]), QStringList());
        QCOMPARE(sqliteValue(copies[0], "SELECT count(*) FROM flights").toInt(), 1);
        QCOMPARE(QDir(dir.path()).entryList({"*partial*"}), QStringList());
        QCOMPARE(FlightLibrary::check(path()).problems, QStringList());
    }

    // A copy is due when the newest is a day old by the clock, not when the date changes.
    void theDaysCopyFollowsTheClock_data()
    {
        QTest::addColumn<QDateTime>("newest");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("copied");

        const QDateTime lateEvening(QDate(2026, 3, 1), QTime(23, 59), Qt::UTC);
        const QDateTime noon(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        QTest::newRow("an hour later") << noon << QDateTime(QDate(2026, 3, 1), QTime(13, 0), Qt::UTC) << false;
        QTest::newRow("past midnight, two minutes later")
            << lateEvening << QDateTime(QDate(2026, 3, 2), QTime(0, 1), Qt::UTC) << false;
        // 24 h = 86400 s; one second short of it.
        QTest::newRow("a second short of a day")
            << noon << QDateTime(QDate(2026, 3, 2), QTime(11, 59, 59), Qt::UTC) << false;
        QTest::newRow("a day later") << noon << QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC) << true;
        QTest::newRow("past midnight, a day later")
            << lateEvening << QDateTime(QDate(2026, 3, 2), QTime(23, 59), Qt::UTC) << true;
    }
    void theDaysCopyFollowsTheClock()
    {
        QFETCH(QDateTime, newest);
        QFETCH(QDateTime, now);
        QFETCH(bool, copied);
        {
            FlightLibrary library(path());
            library.store(downloadFromSim(simSetup(Adc16Gps, 50))->kept());
        }
        openAt(newest);
        const QString newestCopy = path() + ".backup-" + newest.toString("yyyyMMdd-HHmmss");
        QCOMPARE(libraryCopies(path()), QStringList{newestCopy});
        openAt(now);
        const QStringList expected = copied ? QStringList{path() + ".backup-" + now.toString("yyyyMMdd-HHmmss"),
                                                          newestCopy}
                                            : QStringList{newestCopy};
        QCOMPARE(libraryCopies(path()), expected);
    }

    // A copy's name gives its time in UTC, read as UTC also in the hour
    // Europe/Berlin skips (02:00 to 03:00 on 2026-03-29).
    void copiesAreDatedInUtc()
    {
        { FlightLibrary library(path()); }
        const QString copy = path() + ".backup-20260329-023000";
        QVERIFY(QFile::copy(path(), copy));
        qputenv("TZ", "Europe/Berlin");
        const std::optional<QDateTime> newest = newestCopyTime(path());
        qunsetenv("TZ");
        QCOMPARE(newest, std::optional(QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC)));
        QCOMPARE(libraryCopies(path()), QStringList{copy});
    }

    void aMissingLibraryIsCreatedOnlyForStoring()
    {
        const QString missing = dir.filePath("no/such/folder/flights.sqlite");
        const QString refusal = "flight library " + missing + ": does not exist (a download or an import creates it)";
        expectError([&] { FlightLibrary library(missing, FlightLibrary::Opening::ExistingOnly); }, refusal);
        expectError([&] { FlightLibrary library(missing, FlightLibrary::Opening::ExistingToChange); }, refusal);
        expectError([&] { FlightLibrary::check(missing); }, refusal);
        QVERIFY(!QFileInfo::exists(dir.filePath("no")));
        FlightLibrary created(missing);
        QVERIFY(created.list().empty());
        QVERIFY(QFileInfo::exists(missing));
        QVERIFY(QDir(dir.filePath("no")).removeRecursively());
    }

    // A damaged page in the middle of the flights: the listing and the
    // flights on it say so; other flights and missing ones read as ever.
    void aDamagedLibraryIsReportedAsDamaged()
    {
        {
            FlightLibrary library(path());
            library.store(downloadFromSim(simSetup(Adc16Gps, 50))->kept());
        }
        sqliteFile(path(), {"WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                            "INSERT INTO flights (id, downloaded_ms, port, config_block, memory_kbytes, logger_serial, "
                            "flight_number, records, rate_code, channels, ended_by, fingerprint, note) "
                            "SELECT i, downloaded_ms + i, port, config_block, memory_kbytes, logger_serial, flight_number, "
                            "records, rate_code, channels, ended_by, fingerprint || i, printf('flight %04d', i) "
                            "FROM flights, n WHERE id = 1",
                            "INSERT INTO flight_bytes SELECT f.id, b.bytes, b.silences FROM flights f, flight_bytes b "
                            "WHERE b.flight_id = 1 AND f.id > 1"});
        { FlightLibrary library(path()); } // the day's copy, whole
        const QString wholeCopy = path() + ".backup-20250101-000000";
        QVERIFY(QFile::rename(libraryCopies(path()).front(), wholeCopy));
        writeFile(path() + ".backup-20250102-000000", QByteArray(8192, 'x')); // a newer one, no library

        const int pageSize = sqliteValue(path(), "PRAGMA page_size").toInt();
        QByteArray file = fileBytes(path());
        const qsizetype page = file.indexOf("flight 0200") / pageSize;
        QVERIFY(page > 1);
        QList<std::int64_t> damagedIds;
        static const QRegularExpression note("flight (\\d{4})");
        for (const auto& match : note.globalMatch(QString::fromLatin1(file.mid(page * pageSize, pageSize))))
            damagedIds << match.captured(1).toLongLong();
        QVERIFY(damagedIds.contains(200) && !damagedIds.contains(400));
        file.replace(page * pageSize, pageSize, QByteArray(pageSize, '\xA5'));
        writeFile(path(), file);

        FlightLibrary library(path(), FlightLibrary::Opening::ExistingOnly);
        const QString damaged = "flight library " + path() + ": database disk image is malformed";
        expectError([&] { library.list(); }, damaged);
        expectError([&] { library.get(damagedIds.front()); }, damaged);
        expectError([&] { library.contains(damagedIds.back()); }, damaged);
        expectError([&] { library.get(401); }, "flight library " + path() + ": there is no flight 401");
        QCOMPARE(library.get(400).capture.bytes.isEmpty(), false);

        const FlightLibrary::Check check = FlightLibrary::check(path());
        QVERIFY(!check.problems.isEmpty());
        QCOMPARE(check.newestWholeCopy, wholeCopy);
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
            QCOMPARE(FlightLibrary(path(), FlightLibrary::Opening::ExistingOnly).list().size(), std::size_t(1));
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
