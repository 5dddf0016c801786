// The library shared between programs: one killed at any moment while it
// stores leaves every flight it reported; two storing at once both succeed;
// a program holding it open beside others that change it leaves it whole.
#include "library/FlightLibrary.h"
#include "library/Replay.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <csignal>

using namespace vantrel;

namespace {

// Ids of the flights a run of the store loop reported stored.
QList<std::int64_t> reportedIds(const QByteArray& output)
{
    QList<std::int64_t> ids;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("stored "))
            ids.append(line.mid(7).toLongLong());
    return ids;
}

void startLoop(QProcess& process, const QString& mode, const QString& library, int firstSeed, int count)
{
    process.start(STORE_LOOP, {mode, library, QString::number(firstSeed), QString::number(count)});
    QVERIFY(process.waitForStarted());
}

// Every flight decodes from its kept bytes as it was stored.
void verifyEveryFlightReopens(FlightLibrary& library)
{
    const auto flight = std::make_unique<FlightData>();
    for (const KeptFlight& listed : library.list()) {
        ExportRange range;
        reopenFlight(library.get(listed.id), *flight, range);
        QCOMPARE(flight->LastRecordIndex + 1, listed.records);
    }
}

// SQLite's own verdict on the file, read with a connection of its own.
QStringList integrityCheck(const QString& path)
{
    QStringList verdict;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "integrity");
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (!db.open() || !query.exec("PRAGMA integrity_check"))
            return {query.lastError().text()};
        while (query.next())
            verdict << query.value(0).toString();
        if (query.lastError().isValid())
            verdict << query.lastError().text();
    }
    QSqlDatabase::removeDatabase("integrity");
    return verdict;
}

} // namespace

class LibraryProcessesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void aKilledWriterLosesNoReportedFlight()
    {
        const QString path = dir.filePath("killed.sqlite");
        // The kill points come from a seeded generator; a failing run is
        // replayed with VANTREL_TEST_SEED set to the seed it printed.
        const QString givenSeed = qEnvironmentVariable("VANTREL_TEST_SEED");
        bool seedValid = givenSeed.isEmpty();
        const quint32 seed = givenSeed.isEmpty() ? QRandomGenerator::system()->generate() : givenSeed.toUInt(&seedValid);
        QVERIFY2(seedValid, qPrintable("VANTREL_TEST_SEED=" + givenSeed + " is not a number"));
        qInfo("kill points from seed %u (VANTREL_TEST_SEED=%u replays them)", seed, seed);
        QRandomGenerator killPoints(seed);
        QList<std::int64_t> reported;
        constexpr int Trials = 30;
        for (int trial = 0; trial < Trials; ++trial) {
            QProcess loop;
            startLoop(loop, "store", path, trial * 1000, 1000);
            // Kill it after a few stores, at a random moment within the next.
            const int wanted = killPoints.bounded(4);
            QByteArray output;
            while (reportedIds(output).size() < wanted && loop.waitForReadyRead(10000))
                output += loop.readAllStandardOutput();
            QThread::usleep(killPoints.bounded(30000u));
            ::kill(pid_t(loop.processId()), SIGKILL);
            QVERIFY(loop.waitForFinished());
            output += loop.readAllStandardOutput();
            QCOMPARE(loop.exitStatus(), QProcess::CrashExit);
            reported += reportedIds(output);
        }
        FlightLibrary library(path);
        QSet<std::int64_t> kept;
        for (const KeptFlight& flight : library.list())
            kept.insert(flight.id);
        for (std::int64_t id : reported)
            QVERIFY2(kept.contains(id), qPrintable(QString("flight %1 was reported stored (seed %2)").arg(id).arg(seed)));
        verifyEveryFlightReopens(library);
        library.setNote(library.list().front().id, "after the kills"); // and it still takes changes
        QCOMPARE(library.list().front().note, QString("after the kills"));
    }

    void twoProgramsStoreAtOnce()
    {
        const QString path = dir.filePath("shared.sqlite");
        constexpr int Each = 25;
        QProcess first;
        QProcess second;
        startLoop(first, "store", path, 1, Each);
        startLoop(second, "store", path, 5001, Each);
        QVERIFY(first.waitForFinished(60000));
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(first.readAllStandardError(), QByteArray());
        QCOMPARE(second.readAllStandardError(), QByteArray());
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        const QList<std::int64_t> ids = reportedIds(first.readAllStandardOutput())
            + reportedIds(second.readAllStandardOutput());
        QCOMPARE(QSet<std::int64_t>(ids.begin(), ids.end()).size(), 2 * Each);
        FlightLibrary library(path);
        QCOMPARE(library.list().size(), std::size_t(2 * Each));
        verifyEveryFlightReopens(library);
    }

    // As the Flights window beside the main window and vantrel-cli: one
    // program holds the library and opens more library objects on it while
    // others open, change and close it. A program that drops its own locks
    // lets another take itself for the last user and remove the journal
    // under it, which SQLite then reports as a malformed database.
    void programsSideBySideLeaveItWhole()
    {
        const QString path = dir.filePath("side-by-side.sqlite");
        constexpr int Flights = 12;
        struct Loop {
            QString mode;
            int firstSeed;
            int count;
        };
        const Loop loops[] = {{"hold", 1, Flights}, {"store", 1001, Flights}, {"import", 2001, Flights},
                              {"list", 0, 10 * Flights}, {"note", 0, 10 * Flights}};
        std::vector<std::unique_ptr<QProcess>> processes;
        for (const Loop& loop : loops) {
            processes.push_back(std::make_unique<QProcess>());
            startLoop(*processes.back(), loop.mode, path, loop.firstSeed, loop.count);
            if (loop.mode != "hold")
                continue;
            // The window holds the library and has opened a flight; a
            // listing on the command line comes and goes; then all at once.
            QVERIFY(processes.back()->waitForReadyRead(10000));
            QProcess listing;
            startLoop(listing, "list", path, 0, 1);
            QVERIFY(listing.waitForFinished(10000));
            QCOMPARE(listing.exitCode(), 0);
            processes.back()->write("go\n");
        }
        for (const auto& process : processes)
            QVERIFY(process->waitForFinished(60000));
        QSet<std::int64_t> reported;
        for (std::size_t i = 0; i < processes.size(); ++i) {
            QProcess& process = *processes[i];
            QCOMPARE(loops[i].mode + ": " + process.readAllStandardError(), loops[i].mode + ": ");
            QCOMPARE(process.exitCode(), 0);
            for (std::int64_t id : reportedIds(process.readAllStandardOutput()))
                reported.insert(id);
        }
        QCOMPARE(reported.size(), 3 * Flights);

        QCOMPARE(integrityCheck(path), QStringList{"ok"});
        FlightLibrary library(path);
        QSet<std::int64_t> kept;
        for (const KeptFlight& flight : library.list())
            kept.insert(flight.id);
        QCOMPARE(kept, reported);
        verifyEveryFlightReopens(library);
    }
};

QTEST_GUILESS_MAIN(LibraryProcessesTest)
#include "tst_library_processes.moc"
