// vantrel-cli map: the real program on a library that holds a simulated
// flight, its tiles from a server on 127.0.0.1 that the test starts and
// stops, from its cache with the server gone, or from an MBTiles file; and
// what its command line takes and refuses.
#include "SimDownload.h"
#include "TileServer.h"
#include "cli/CommandLine.h"
#include "library/FlightLibrary.h"

#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

const QColor EmptyTile(236, 236, 236);

} // namespace

class TestCliMap : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        download_ = downloadFromSim(simSetup({0x41, 0x40, 49, 0, 0, 0, 0x80, 0, 17, 0, 3}, 120, 11));
        QVERIFY(download_->started);
    }
    void init()
    {
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
        FlightLibrary library(libraryPath());
        QCOMPARE(library.store(download_->kept()).id, 1);
    }

    void fromTheServerThenFromItsCache();
    void offlineWithoutCache();
    void fromMbtiles();
    void reportOverTheMap();
    void parses();
    void refuses_data();
    void refuses();

private:
    QString libraryPath() const { return home_->filePath("flights.sqlite"); }
    QString filePath(const QString& name) const { return home_->filePath(name); }

    Run run(QStringList arguments) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("VANTREL_TILES");
        environment.insert("XDG_CONFIG_HOME", home_->filePath("config"));
        environment.insert("XDG_CACHE_HOME", home_->filePath("cache"));
        process.setProcessEnvironment(environment);
        process.start(qEnvironmentVariable("VANTREL_BIN") + "/src/cli/vantrel-cli",
                      arguments << "--library" << libraryPath());
        Run result;
        // The test's server answers while the program runs.
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)
            || process.exitStatus() != QProcess::NormalExit)
            return result;
        result.exitCode = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<SimDownload> download_;
};

// The first run asks the server for each tile once, as Vantrel, two at a
// time at most, all of one zoom, and keeps them under
// $XDG_CACHE_HOME/vantrel/tiles; with the server stopped, a second run
// draws the same picture from the cache and says nothing of missing tiles.
void TestCliMap::fromTheServerThenFromItsCache()
{
    TileServer server;
    QVERIFY(server.listen());
    const QString first = filePath("first.png");
    Run result = run({"map", "1", "-o", first, "--tiles", server.tileTemplate()});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QString("map of flight 1 written to %1\n").arg(first));
    const QImage picture(first);
    QCOMPARE(picture.size(), QSize(1200, 800));
    QVERIFY(!server.requests().isEmpty());
    QSet<QString> paths, zooms;
    for (const TileRequest& request : server.requests()) {
        QCOMPARE(request.userAgent, QByteArray("Vantrel/" VANTREL_VERSION));
        QVERIFY(request.cacheControl.isEmpty() && request.pragma.isEmpty());
        paths << request.path;
        zooms << request.path.section('/', 1, 1);
    }
    QCOMPARE(paths.size(), server.requests().size());
    QCOMPARE(zooms.size(), 1);
    QVERIFY(server.mostOpenAtOnce() <= 2);
    // 1200 x 800 pixels take 5 to 6 columns and 4 to 5 rows of 256 px tiles.
    QVERIFY2(server.requests().size() >= 20 && server.requests().size() <= 30,
             qPrintable(QString::number(server.requests().size())));
    // The top left corner shows a tile the server made.
    const QStringList corner = server.requests().front().path.split('/');
    QCOMPARE(picture.pixelColor(0, 0),
             TileServer::tileColour(corner[1].toInt(), corner[2].toInt(), corner[3].section('.', 0, 0).toInt()));
    int kept = 0;
    for (QDirIterator it(filePath("cache/vantrel/tiles"), QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++kept;
    QVERIFY(kept >= paths.size());

    const int asked = static_cast<int>(server.requests().size());
    const QString tileTemplate = server.tileTemplate();
    server.stop();
    const QString second = filePath("second.png");
    result = run({"map", "1", "-o", second, "--tiles", tileTemplate, "--size", "1200x800"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(server.requests().size(), asked);
    QCOMPARE(QImage(second), picture);
}

// No server and nothing kept: the picture has empty squares and the track,
// and the command says the map is incomplete.
void TestCliMap::offlineWithoutCache()
{
    TileServer server;
    QVERIFY(server.listen());
    const QString tileTemplate = server.tileTemplate();
    server.stop();
    const QString file = filePath("offline.png");
    const Run result = run({"map", "1", "-o", file, "--tiles", tileTemplate, "--size", "640x480"});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.err.startsWith("map incomplete: ") && result.err.endsWith(" tiles could not be had\n"),
             qPrintable(result.err));
    const QImage picture(file);
    QCOMPARE(picture.size(), QSize(640, 480));
    QCOMPARE(picture.pixelColor(100, 100).rgb() == EmptyTile.rgb() || picture.pixelColor(101, 101).rgb() == EmptyTile.rgb(),
             true);
    bool trackDrawn = false;
    for (int y = 0; y < picture.height() && !trackDrawn; ++y)
        for (int x = 0; x < picture.width() && !trackDrawn; ++x)
            trackDrawn = picture.pixelColor(x, y) == QColor(200, 0, 0);
    QVERIFY(trackDrawn);
}

// An MBTiles file that holds the tiles the server sent in a first run,
// each under its row counted from the south: the picture is the server's,
// but for its attribution in the lower right corner.
void TestCliMap::fromMbtiles()
{
    TileServer server;
    QVERIFY(server.listen());
    const QString fromServer = filePath("server.png");
    QCOMPARE(run({"map", "1", "-o", fromServer, "--tiles", server.tileTemplate()}).exitCode, 0);
    server.stop();

    const QString path = filePath("field.mbtiles");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "writer");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec("CREATE TABLE metadata (name text, value text)"));
        QVERIFY(query.exec("CREATE TABLE tiles (zoom_level integer, tile_column integer, tile_row integer, "
                           "tile_data blob)"));
        QVERIFY(query.exec("INSERT INTO metadata VALUES ('attribution', 'Field map')"));
        for (const TileRequest& request : server.requests()) {
            const QStringList key = request.path.split('/');
            const int z = key[1].toInt(), x = key[2].toInt(), y = key[3].section('.', 0, 0).toInt();
            QVERIFY(query.prepare("INSERT INTO tiles VALUES (?, ?, ?, ?)"));
            query.addBindValue(z);
            query.addBindValue(x);
            query.addBindValue((1 << z) - 1 - y);
            query.addBindValue(pngTile(TileServer::tileColour(z, x, y)));
            QVERIFY(query.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("writer");
    const QString fromFile = filePath("mbtiles.png");
    const Run result = run({"map", "1", "-o", fromFile, "--mbtiles", path});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    const QImage picture(fromFile), reference(fromServer);
    QCOMPARE(picture.pixelColor(0, 0), reference.pixelColor(0, 0));
    QCOMPARE(picture.pixelColor(1199, 0), reference.pixelColor(1199, 0));
    QCOMPARE(picture.pixelColor(0, 799), reference.pixelColor(0, 799));
    // Only the attribution in the lower right corner differs.
    QVERIFY(picture.copy(0, 0, 1200, 700) == reference.copy(0, 0, 1200, 700));
    QVERIFY(picture.copy(900, 780, 300, 20) != reference.copy(900, 780, 300, 20));
}

// The report's GPS panel over the map, its attribution on the page as
// text; with the server gone and nothing kept, the report is written all
// the same, the attribution still on it.
void TestCliMap::reportOverTheMap()
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        QSKIP("pdftotext is not installed");
    const auto pageText = [&](const QString& pdf) {
        QProcess process;
        process.start(pdftotext, {pdf, "-"});
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    TileServer server;
    QVERIFY(server.listen());
    const QString tileTemplate = server.tileTemplate();
    const QString online = filePath("online.pdf");
    Run result = run({"report", "1", "-o", online, "--tiles", tileTemplate});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(!server.requests().isEmpty());
    for (const TileRequest& request : server.requests())
        QCOMPARE(request.userAgent, QByteArray("Vantrel/" VANTREL_VERSION));
    QVERIFY(pageText(online).contains("tiles: 127.0.0.1"));

    server.stop();
    QVERIFY(QDir(filePath("cache")).removeRecursively());
    const QString offline = filePath("offline.pdf");
    result = run({"report", "1", "-o", offline, "--tiles", tileTemplate});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(pageText(offline).contains("tiles: 127.0.0.1"));
}

void TestCliMap::parses()
{
    using cli::parseCommandLine;
    cli::CommandLine line = parseCommandLine({"map", "4", "-o", "m.png"});
    QCOMPARE(line.command, cli::Command::Map);
    QCOMPARE(line.flightId, 4);
    QCOMPARE(line.track.mapSize, QSize(1200, 800));
    QCOMPARE(line.track.tiles, std::nullopt);
    line = parseCommandLine({"map", "4", "-o", "m.png", "--size", "640X480", "--from", "10", "--to", "20",
                             "--mbtiles", "f.mbtiles"});
    QCOMPARE(line.track.mapSize, QSize(640, 480));
    QCOMPARE(line.output.from, std::optional(10));
    QCOMPARE(line.track.mbtiles, std::optional<QString>("f.mbtiles"));
    line = parseCommandLine({"report", "4", "-o", "r.pdf", "--tiles", "none"});
    QCOMPARE(line.track.tiles, std::optional<QString>("none"));
}

void TestCliMap::refuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString size = "--size: '%1' is not WIDTHxHEIGHT in pixels, each from 64 to 8000";
    QTest::newRow("no file") << QStringList{"map", "1"} << "map needs the output file: -o FILE.png";
    QTest::newRow("no flight") << QStringList{"map", "-o", "m.png"}
                               << "map needs the flight's id (vantrel-cli flights lists them)";
    QTest::newRow("size without x") << QStringList{"map", "1", "-o", "m.png", "--size", "1200"} << size.arg("1200");
    QTest::newRow("size too small") << QStringList{"map", "1", "-o", "m.png", "--size", "63x100"} << size.arg("63x100");
    QTest::newRow("size too large") << QStringList{"map", "1", "-o", "m.png", "--size", "800x8001"}
                                    << size.arg("800x8001");
    QTest::newRow("empty tiles") << QStringList{"map", "1", "-o", "m.png", "--tiles="} << "--tiles: the tile source is empty";
    QTest::newRow("tiles and mbtiles") << QStringList{"map", "1", "-o", "m.png", "--tiles", "none", "--mbtiles", "f"}
                                       << "--tiles excludes --mbtiles";
}

void TestCliMap::refuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    try {
        cli::parseCommandLine(arguments);
        QFAIL("no usage error");
    } catch (const cli::UsageError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

QTEST_GUILESS_MAIN(TestCliMap)
#include "tst_cli_map.moc"
