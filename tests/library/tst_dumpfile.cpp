// Dump files: a kept flight written to a file and imported elsewhere is the
// same flight, with its note, clock and take-off; a dump of version 1 still
// imports; anything but a well-formed dump is refused and changes nothing,
// however large its lines; the library's own file is never read as a dump.
#include "SimDownload.h"
#include "export/ExportFile.h"
#include "library/DumpFile.h"
#include "library/Replay.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

const sim::ConfigBlock AllChannels = {0xFF, 0x77, 2, 0, 0, 0xFF, 0x7F, 5, 42, 1, 2};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// A download with a gap inside a record, so the dump carries a silence.
const SimDownload& gapDownload()
{
    static const auto download = downloadFromSim(simSetup(AllChannels, 40, 3, sim::Fault::GapInRecord));
    return *download;
}

} // namespace

class DumpFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        // UTC times in the hour a local clock skips: 2026-03-29 02:00 to 03:00.
        qputenv("TZ", "Europe/Berlin");
    }

    void aDumpImportsAsTheSameFlight()
    {
        KeptFlight kept = gapDownload().kept();
        kept.note = "line one\nline two; 100%";
        kept.port = "/dev/serial/by-id/usb adapter";
        kept.clock = FlightClock{12, QDateTime(QDate(2026, 3, 29), QTime(2, 30, 0, 500), Qt::UTC)};
        kept.takeoffRecord = 20;
        QCOMPARE(kept.capture.silences.size(), std::size_t(1)); // the gap; the budget ends it
        const QString dump = dir.filePath("flight.vfd");
        writeDumpFile(dump, kept);
        QVERIFY(fileBytes(dump).startsWith("vantrel flight dump 3\ndownloaded: 2024-05-01T09:30:00.000Z\n"));
        QVERIFY(fileBytes(dump).contains(
            "\nnote: line%20one%0Aline%20two%3B%20100%25\nclock: 12 2026-03-29T02:30:00.500Z\ntakeoff-record: 20\n"));
        // The header checks the bytes alone, under a name of its own; the
        // flight's fingerprint (silences too) is computed on import.
        const QByteArray bytesDigest = QCryptographicHash::hash(kept.capture.bytes, QCryptographicHash::Sha256).toHex();
        QVERIFY(fileBytes(dump).contains("\nbytes-sha256: " + bytesDigest + "\n"));
        QVERIFY(!fileBytes(dump).contains("fingerprint"));

        FlightLibrary library(dir.filePath("other.sqlite"));
        const StoreOutcome imported = importDumpFile(library, dump);
        QVERIFY(imported.added);
        const KeptFlight back = library.get(imported.id);
        QCOMPARE(back.note, kept.note);
        QCOMPARE(back.times(), kept.times());
        QCOMPARE(back.port, kept.port);
        QCOMPARE(back.downloaded, kept.downloaded);
        QCOMPARE(back.fingerprint, kept.fingerprint);
        QCOMPARE(endingName(back.ending), endingName(kept.ending));
        QCOMPARE(back.config.bytes(), kept.config.bytes());
        QCOMPARE(back.eepromKBytes, kept.eepromKBytes);
        QCOMPARE(back.channels, kept.channels);
        QCOMPARE(back.rateCode, kept.rateCode);

        const auto reopened = std::make_unique<FlightData>();
        ExportRange range;
        reopenFlight(back, *reopened, range);
        QVERIFY(sameFlight(*reopened, gapDownload().flight));
        writeExportFile(dir.filePath("a.csv"), *reopened, range);
        writeExportFile(dir.filePath("b.csv"), gapDownload().flight, gapDownload().range);
        QCOMPARE(fileBytes(dir.filePath("a.csv")), fileBytes(dir.filePath("b.csv")));

        const StoreOutcome again = importDumpFile(library, dump);
        QVERIFY(!again.added);
        QCOMPARE(again.id, imported.id);
    }

    // A dump written before dumps carried the clock and the take-off,
    // downloaded at 02:30 UTC on the day Europe/Berlin skips 02:00 to 03:00.
    void aVersion1DumpStillImports()
    {
        const QString dump = QFINDTESTDATA("flight-version1.vfd");
        QVERIFY(!dump.isEmpty());
        FlightLibrary library(dir.filePath("version1.sqlite"));
        const KeptFlight back = library.get(importDumpFile(library, dump).id);
        QCOMPARE(back.downloaded, QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC));
        QCOMPARE(back.note, QString("kept before clocks"));
        QCOMPARE(back.port, QString("/dev/ttyUSB0"));
        QCOMPARE(back.records, 12);
        QCOMPARE(back.times(), FlightTimes{});
        // Its fingerprint line: SHA-256 of the 48 bytes after the header.
        const QByteArray file = fileBytes(dump);
        QCOMPARE(QCryptographicHash::hash(file.right(48), QCryptographicHash::Sha256).toHex(),
                 QByteArray("c19d9c7b0be564647532d649fd1bb277fc01fe0b50d1ee946610bea9edaa1c21"));
        QCOMPARE(back.capture.bytes, file.right(48));
    }

    // Version 2 called the bytes' SHA-256 "fingerprint"; such a dump still
    // imports, and a damaged one is refused in its own words.
    void aVersion2DumpStillImports()
    {
        KeptFlight kept = gapDownload().kept();
        kept.note = "kept as version 2";
        QByteArray version2 = dumpContents(kept);
        QVERIFY(version2.startsWith("vantrel flight dump 3\n"));
        version2.replace("vantrel flight dump 3\n", "vantrel flight dump 2\n").replace("\nbytes-sha256: ", "\nfingerprint: ");
        const QString dump = dir.filePath("version2.vfd");
        writeFile(dump, version2);
        FlightLibrary library(dir.filePath("version2.sqlite"));
        const KeptFlight back = library.get(importDumpFile(library, dump).id);
        QCOMPARE(back.note, kept.note);
        QCOMPARE(back.fingerprint, kept.fingerprint);

        version2[version2.size() - 5] = char(version2[version2.size() - 5] ^ 0x10);
        writeFile(dump, version2);
        try {
            importDumpFile(library, dump);
            QFAIL("the file was imported");
        } catch (const LibraryError& error) {
            QCOMPARE(QString(error.what()), dump + " is not a flight dump: fingerprint does not match the bytes (damaged)");
        }
    }

    void anythingElseIsRefused_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("reason");
        const KeptFlight kept = gapDownload().kept();
        const QByteArray good = dumpContents(kept);
        QTest::newRow("empty") << QByteArray() << "it does not begin with \"vantrel flight dump\"";
        QByteArray random(3000, '\0');
        for (char& byte : random)
            byte = char(QRandomGenerator::global()->bounded(256));
        QTest::newRow("random bytes") << random << "it does not begin with \"vantrel flight dump\"";
        QByteArray newer = good;
        newer.replace("dump 3\n", "dump 4\n");
        QTest::newRow("a newer version") << newer << "it is of version 4; this Vantrel reads versions 1 to 3";
        // 40 records: 0 to 39.
        const auto withClock = [&](const QByteArray& clock, const QByteArray& takeoff) {
            return QByteArray(good).replace("clock: \ntakeoff-record: \n", "clock: " + clock + "\ntakeoff-record: " + takeoff + "\n");
        };
        QTest::newRow("a clock past the flight") << withClock("40 2026-03-29T02:30:00.000Z", "")
                                                 << "the clock's record is not a number from 0 to 39";
        QTest::newRow("a clock without a time") << withClock("4", "")
                                                << "clock is not a record and a UTC time like 12 2024-05-01T09:30:00.000Z";
        QTest::newRow("a clock in local time") << withClock("4 2026-03-29T02:30:00.000", "")
                                               << "clock is not a record and a UTC time like 12 2024-05-01T09:30:00.000Z";
        QTest::newRow("a take-off past the flight") << withClock("", "40")
                                                    << "takeoff-record is not a number from 0 to 39";
        QTest::newRow("cut in the header") << good.left(good.indexOf("config: ") + 5)
                                          << "the header has no line \"config\" where it belongs (truncated or damaged)";
        QTest::newRow("cut in the bytes") << good.chopped(7)
                                         << QString("%1 bytes follow the header, not %2 (truncated or damaged)")
                                                .arg(kept.capture.bytes.size() - 7)
                                                .arg(kept.capture.bytes.size());
        QByteArray flipped = good;
        flipped[flipped.size() - 5] = char(flipped[flipped.size() - 5] ^ 0x10);
        QTest::newRow("a byte changed") << flipped << "bytes-sha256 does not match the bytes (damaged)";
        QTest::newRow("a byte more than the header says")
            << good + "x" << QString("more than %1 bytes follow the header (damaged)").arg(kept.capture.bytes.size());
        // Lines far beyond what a download gives, refused as they are read.
        const qsizetype silencesAt = good.indexOf("silences: ") + 10;
        const qsizetype silencesEnd = good.indexOf('\n', silencesAt);
        QTest::newRow("a silences line of 30 MB")
            << QByteArray(good).replace(silencesAt, silencesEnd - silencesAt, QByteArray("0 ").repeated(15 << 20).chopped(1))
            << "more silences than a download can have";
        QTest::newRow("a silence of 13 digits")
            << QByteArray(good).replace(silencesAt, silencesEnd - silencesAt, "0000000000001")
            << QString("a silence is not a number from 0 to %1").arg(MaxKeptBytes);
        QTest::newRow("a silence past the bytes")
            << QByteArray(good).replace(silencesAt, silencesEnd - silencesAt, QByteArray::number(kept.capture.bytes.size() + 1))
            << QString("a silence is not a number from 0 to %1").arg(kept.capture.bytes.size());
        const qsizetype noteAt = good.indexOf("note: ") + 6;
        QTest::newRow("a note of more than 4 MB")
            << QByteArray(good).replace(noteAt, good.indexOf('\n', noteAt) - noteAt, QByteArray(4 * 1024 * 1024 + 1, 'n'))
            << "note is longer than it can be (more than 4194304 bytes)";
        KeptFlight longer = kept;
        longer.capture.bytes.append('\x42');
        QTest::newRow("a byte more than the download took")
            << dumpContents(longer)
            << QString("the kept bytes decode to %1 records ended by budget (%2 of %3 bytes taken), "
                       "not to the kept %1 records ended by budget")
                   .arg(kept.records)
                   .arg(kept.capture.bytes.size())
                   .arg(longer.capture.bytes.size());
        QByteArray badNumber = good;
        badNumber.replace("records: ", "records: +");
        QTest::newRow("a number with a sign") << badNumber << "records is not a number from 0 to 65536";
    }
    void anythingElseIsRefused()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, reason);
        const QString dump = dir.filePath("suspect.vfd");
        writeFile(dump, contents);
        FlightLibrary library(dir.filePath("refusing.sqlite"));
        try {
            importDumpFile(library, dump);
            QFAIL("the file was imported");
        } catch (const LibraryError& error) {
            QCOMPARE(QString(error.what()), dump + " is not a flight dump: " + reason);
        }
        QVERIFY(library.list().empty());
    }

    void theLibrarysOwnFileIsNotRead()
    {
        FlightLibrary library(dir.filePath("itself.sqlite"));
        library.store(gapDownload().kept());
        for (const QString& file : {library.path(), library.path() + "-wal"}) {
            try {
                importDumpFile(library, file);
                QFAIL("the library's file was read as a dump");
            } catch (const LibraryError& error) {
                QCOMPARE(QString(error.what()), file + " is not a flight dump: it is a file of the flight library");
            }
        }
        QCOMPARE(library.list().size(), std::size_t(1));
    }

    void anOversizedFileIsNotRead()
    {
        const QString dump = dir.filePath("huge.vfd");
        QFile file(dump);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(dumpContents(gapDownload().kept()));
        QVERIFY(file.resize(MaxDumpFileBytes + 1)); // sparse: no disk spent
        file.close();
        FlightLibrary library(dir.filePath("refusing.sqlite"));
        QVERIFY_THROWS_EXCEPTION(LibraryError, importDumpFile(library, dump));
        try {
            importDumpFile(library, dump);
        } catch (const LibraryError& error) {
            QVERIFY2(QString(error.what()).startsWith(dump + " is not a flight dump: larger than one can be"),
                     error.what());
        }
    }
};

QTEST_GUILESS_MAIN(DumpFileTest)
#include "tst_dumpfile.moc"
