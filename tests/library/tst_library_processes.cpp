// The library shared between programs: one killed at any moment while it
// stores leaves every flight it reported; two storing at once both succeed.
#include "library/FlightLibrary.h"
#include "library/Replay.h"

#include <QProcess>
#include <QRandomGenerator>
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

void startLoop(QProcess& process, const QString& library, int firstSeed, int count)
{
    process.start(STORE_LOOP, {library, QString::number(firstSeed), QString::number(count)});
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

} // namespace

class LibraryProcessesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void aKilledWriterLosesNoReportedFlight()
    {
        const QString path = dir.filePath("killed.sqlite");
        QList<std::int64_t> reported;
        constexpr int Trials = 30;
        for (int trial = 0; trial < Trials; ++trial) {
            QProcess loop;
            startLoop(loop, path, trial * 1000, 1000);
            // Kill it after a few stores, at a random moment within the next.
            const int wanted = QRandomGenerator::global()->bounded(4);
            QByteArray output;
            while (reportedIds(output).size() < wanted && loop.waitForReadyRead(10000))
                output += loop.readAllStandardOutput();
            QThread::usleep(QRandomGenerator::global()->bounded(30000u));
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
            QVERIFY2(kept.contains(id), qPrintable(QString("flight %1 was reported stored").arg(id)));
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
        startLoop(first, path, 1, Each);
        startLoop(second, path, 5001, Each);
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
};

QTEST_GUILESS_MAIN(LibraryProcessesTest)
#include "tst_library_processes.moc"
