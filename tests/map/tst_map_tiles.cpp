// The tile arithmetic against tiles worked out by hand, and the tile
// sources: a server on 127.0.0.1 (what it is sent, how often, how many at
// once, the disk cache with the server gone), a folder and an MBTiles file
// with its rows counted from the south.
#include "TileServer.h"
#include "common/Errors.h"
#include "map/MapPainter.h"
#include "map/MapSettings.h"
#include "map/TileMath.h"
#include "map/TileSource.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

Q_DECLARE_METATYPE(vantrel::TileKey)

namespace {

// A clock the test moves.
struct TestClock {
    QDateTime now = QDateTime::currentDateTimeUtc();
    UtcClock function()
    {
        return [this] { return now; };
    }
};

MapSettings fromTemplate(const QString& tileTemplate)
{
    MapSettings settings;
    settings.tiles = tileTemplate;
    return settings;
}

// Asks for the tiles and waits until each has arrived or is missing.
QList<QImage> fetched(TileSource& source, const QList<TileKey>& keys)
{
    for (const TileKey& key : keys)
        source.tile(key);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!source.busy(), 20000); }();
    QList<QImage> images;
    for (const TileKey& key : keys)
        images << source.tile(key);
    return images;
}

QList<TileKey> someTiles()
{
    QList<TileKey> keys;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            keys << TileKey{4, 8 + x, 5 + y};
    return keys;
}

} // namespace

class TestMapTiles : public QObject {
    Q_OBJECT

private slots:
    void tileUnderCoordinate_data();
    void tileUnderCoordinate();
    void fitZoom_data();
    void fitZoom();
    void viewCoversItsTiles();
    void serverAskedAsItsPolicyWants();
    void cacheWithinItsTime_data();
    void cacheWithinItsTime();
    void cacheServesWithTheServerStopped();
    void missingTileWhenOffline();
    void folderTemplate();
    void mbtilesRowsFromTheSouth();
    void mbtilesRefused();
    void settingsOfTheMapGroup();
};

void TestMapTiles::tileUnderCoordinate_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    // x = floor((lon + 180) / 360 * 2^z); y = floor((1 - asinh(tan(lat)) / pi) / 2 * 2^z)
    QTest::newRow("null island z0") << 0.0 << 0.0 << 0 << 0 << 0;
    // 0.5 * 2 = 1 in both directions
    QTest::newRow("null island z1") << 0.0 << 0.0 << 1 << 1 << 1;
    // x: 193.405 / 360 * 1024 = 550.1; y: asinh(tan 52.52°) = 1.0812, (1 - 0.34414) / 2 * 1024 = 335.8
    QTest::newRow("Berlin z10") << 52.52 << 13.405 << 10 << 550 << 335;
    // x: 105.994 / 360 * 32 = 9.42; y: asinh(tan 40.7128°) = 0.7792, (1 - 0.24803) / 2 * 32 = 12.03
    QTest::newRow("New York z5") << 40.7128 << -74.006 << 5 << 9 << 12;
    // x: 331.2093 / 360 * 4096 = 3768.4; y: asinh(tan -33.8688°) = -0.6288, (1 + 0.20015) / 2 * 4096 = 2457.9
    QTest::newRow("Sydney z12") << -33.8688 << 151.2093 << 12 << 3768 << 2457;
    // beyond the projection's limit: the last row
    QTest::newRow("north pole z3") << 90.0 << 179.99 << 3 << 7 << 0;
}

void TestMapTiles::tileUnderCoordinate()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(int, zoom);
    QFETCH(int, x);
    QFETCH(int, y);
    QCOMPARE(tileAt(latitude, longitude, zoom), (TileKey{zoom, x, y}));
}

void TestMapTiles::fitZoom_data()
{
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("zoom");
    // one tile of zoom 10 is 1/1024 of the world: 256 px at zoom 10, 512 at 11
    QTest::newRow("exactly a tile") << QRectF(0.5, 0.5, 1.0 / 1024, 1.0 / 1024) << QSizeF(256, 256) << 10;
    QTest::newRow("a pixel short") << QRectF(0.5, 0.5, 1.0 / 1024, 1.0 / 1024) << QSizeF(255, 256) << 9;
    QTest::newRow("twice the room") << QRectF(0.5, 0.5, 1.0 / 1024, 1.0 / 1024) << QSizeF(512, 600) << 11;
    QTest::newRow("height decides") << QRectF(0.5, 0.5, 1.0 / 4096, 1.0 / 1024) << QSizeF(2000, 256) << 10;
    QTest::newRow("a point") << QRectF(0.5, 0.5, 0, 0) << QSizeF(100, 100) << 17;
    QTest::newRow("the world") << QRectF(0, 0, 1, 1) << QSizeF(300, 300) << 0;
}

void TestMapTiles::fitZoom()
{
    QFETCH(QRectF, box);
    QFETCH(QSizeF, size);
    QFETCH(int, zoom);
    QCOMPARE(vantrel::fitZoom(box, size), zoom);
}

// A 512 x 256 view centred where four tiles of zoom 2 meet covers those
// four: 256 px either side, 128 px above and below, 256 px a tile; half a
// tile further east, three columns. At two device pixels a pixel it draws
// the tiles of zoom 3, 128 px each: four columns, two rows.
void TestMapTiles::viewCoversItsTiles()
{
    MapView view;
    view.centre = {0.5, 0.5};
    view.zoom = 2;
    view.size = {512, 256};
    QCOMPARE(view.tiles(), (QVector<TileKey>{{2, 1, 1}, {2, 2, 1}, {2, 1, 2}, {2, 2, 2}}));
    view.centre = {0.5 + 0.125 / 2, 0.5}; // half a tile east
    QCOMPARE(view.tiles(), (QVector<TileKey>{{2, 1, 1}, {2, 2, 1}, {2, 3, 1}, {2, 1, 2}, {2, 2, 2}, {2, 3, 2}}));
    view.centre = {0.5, 0.5};
    view.devicePixelRatio = 2;
    QCOMPARE(view.tileZoom(), 3);
    // 256 px either side is 2 tiles of 128 px; 128 px above and below is one
    QCOMPARE(view.tiles().size(), 4 * 2);
    QCOMPARE(view.toScreen({0.5, 0.5}), QPointF(256, 128));
    QCOMPARE(view.toWorld({256 + 256, 128}), QPointF(0.5 + 1.0 / 4, 0.5)); // 256 px of the 1024 of zoom 2
}

// Sixteen tiles asked for at once: each request names Vantrel and its
// version, asks no cache to be bypassed, reaches the server once, never
// more than two at a time over at most two connections; each tile is the
// one the server made for its key.
void TestMapTiles::serverAskedAsItsPolicyWants()
{
    TileServer server;
    QVERIFY(server.listen());
    QTemporaryDir cache;
    TileSource source(fromTemplate(server.tileTemplate()), nullptr, cache.path());
    const QList<TileKey> keys = someTiles();
    const QList<QImage> images = fetched(source, keys);
    QCOMPARE(server.requests().size(), keys.size());
    for (const TileRequest& request : server.requests()) {
        QCOMPARE(request.userAgent, QByteArray("Vantrel/" VANTREL_VERSION));
        QCOMPARE(request.cacheControl, QByteArray());
        QCOMPARE(request.pragma, QByteArray());
    }
    QCOMPARE(server.mostOpenAtOnce(), 2);
    QVERIFY(server.connections() <= 2);
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(images[i].pixelColor(128, 128), TileServer::tileColour(keys[i].z, keys[i].x, keys[i].y));
}

void TestMapTiles::cacheWithinItsTime_data()
{
    QTest::addColumn<QByteArray>("cacheControl");
    QTest::addColumn<int>("laterDays");
    QTest::addColumn<bool>("askedAgain");
    QTest::newRow("within max-age") << QByteArray("max-age=2592000") << 29 << false; // 30 days
    QTest::newRow("past max-age") << QByteArray("max-age=2592000") << 31 << true;
    QTest::newRow("a minute's max-age, kept 7 days") << QByteArray("max-age=60") << 6 << false;
    QTest::newRow("a minute's max-age, past 7 days") << QByteArray("max-age=60") << 8 << true;
}

// A second source over the same cache folder: within the tile's time it
// asks the server nothing; past it, it asks again, conditionally, and
// shows the tile the server confirms.
void TestMapTiles::cacheWithinItsTime()
{
    QFETCH(QByteArray, cacheControl);
    QFETCH(int, laterDays);
    QFETCH(bool, askedAgain);
    TileServer server(cacheControl);
    QVERIFY(server.listen());
    QTemporaryDir cache;
    TestClock clock;
    const TileKey key{5, 17, 11};
    {
        TileSource first(fromTemplate(server.tileTemplate()), nullptr, cache.path(), clock.function());
        QVERIFY(!fetched(first, {key}).front().isNull());
    }
    QCOMPARE(server.requests().size(), 1);
    clock.now = clock.now.addDays(laterDays);
    TileSource second(fromTemplate(server.tileTemplate()), nullptr, cache.path(), clock.function());
    const QImage image = fetched(second, {key}).front();
    QCOMPARE(image.pixelColor(0, 0), TileServer::tileColour(5, 17, 11));
    QCOMPARE(server.requests().size(), askedAgain ? 2 : 1);
    if (askedAgain)
        QVERIFY(server.requests().back().conditional);
}

// What the first run fetched, a second run shows with the server gone,
// at once; a tile never fetched is missing, and said so.
void TestMapTiles::cacheServesWithTheServerStopped()
{
    QTemporaryDir cache;
    QString tileTemplate;
    const QList<TileKey> keys = someTiles();
    {
        TileServer server;
        QVERIFY(server.listen());
        tileTemplate = server.tileTemplate();
        TileSource first(fromTemplate(tileTemplate), nullptr, cache.path());
        fetched(first, keys);
        server.stop();
    }
    TileSource second(fromTemplate(tileTemplate), nullptr, cache.path());
    for (const TileKey& key : keys)
        QCOMPARE(second.tile(key).pixelColor(9, 9), TileServer::tileColour(key.z, key.x, key.y));
    QVERIFY(!second.busy());
    QSignalSpy missing(&second, &TileSource::tileMissing);
    const TileKey never{4, 0, 0};
    QVERIFY(second.tile(never).isNull());
    QTRY_COMPARE_WITH_TIMEOUT(missing.size(), 1, 20000);
    QCOMPARE(missing.front().front().value<TileKey>(), never);
}

// Past its time and the server gone, a kept tile is shown rather than none.
void TestMapTiles::missingTileWhenOffline()
{
    QTemporaryDir cache;
    TestClock clock;
    QString tileTemplate;
    const TileKey key{6, 33, 21};
    {
        TileServer server("max-age=60");
        QVERIFY(server.listen());
        tileTemplate = server.tileTemplate();
        TileSource first(fromTemplate(tileTemplate), nullptr, cache.path(), clock.function());
        fetched(first, {key});
    }
    clock.now = clock.now.addDays(30);
    TileSource later(fromTemplate(tileTemplate), nullptr, cache.path(), clock.function());
    QVERIFY(later.tile(key).isNull()); // not fresh: asked of the server first
    QCOMPARE(fetched(later, {key}).front().pixelColor(1, 1), TileServer::tileColour(6, 33, 21));
}

void TestMapTiles::folderTemplate()
{
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath("7/64/42"));
    QFile tile(folder.filePath("7/64/42.png"));
    QVERIFY(tile.open(QIODevice::WriteOnly));
    tile.write(pngTile(Qt::darkCyan));
    tile.close();
    TileSource source(fromTemplate("file://" + folder.path() + "/{z}/{x}/{y}.png"));
    QCOMPARE(source.tile({7, 64, 42}).pixelColor(5, 5), QColor(Qt::darkCyan));
    QVERIFY(source.tile({7, 64, 43}).isNull());
    QVERIFY(!source.busy());
    QCOMPARE(source.attribution(), QString("local tiles"));
}

// Zoom 3, column 2, row 1 from the north is row 8 - 1 - 1 = 6 from the
// south. The file's attribution is shown; tiles it lacks come from the
// template behind it.
void TestMapTiles::mbtilesRowsFromTheSouth()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("area.mbtiles");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "writer");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec("CREATE TABLE metadata (name text, value text)"));
        QVERIFY(query.exec("CREATE TABLE tiles (zoom_level integer, tile_column integer, tile_row integer, "
                           "tile_data blob)"));
        QVERIFY(query.exec("INSERT INTO metadata VALUES ('attribution', 'Field map 2026'), ('format', 'png')"));
        QVERIFY(query.prepare("INSERT INTO tiles VALUES (3, 2, 6, ?)"));
        query.addBindValue(pngTile(Qt::magenta));
        QVERIFY(query.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase("writer");
    QTemporaryDir tiles;
    QVERIFY(QDir(tiles.path()).mkpath("3/2"));
    QFile behind(tiles.filePath("3/2/6.png"));
    QVERIFY(behind.open(QIODevice::WriteOnly));
    behind.write(pngTile(Qt::yellow));
    behind.close();

    MapSettings settings = fromTemplate("file://" + tiles.path() + "/{z}/{x}/{y}.png");
    settings.mbtiles = path;
    TileSource source(settings);
    QCOMPARE(source.tile({3, 2, 1}).pixelColor(0, 0), QColor(Qt::magenta));
    QCOMPARE(source.tile({3, 2, 6}).pixelColor(0, 0), QColor(Qt::yellow)); // from the folder
    QCOMPARE(source.attribution(), QString("Field map 2026 · local tiles"));

    settings.tiles = NoTiles;
    TileSource alone(settings);
    QVERIFY(alone.tile({3, 2, 6}).isNull());
    QCOMPARE(alone.attribution(), QString("Field map 2026"));
}

void TestMapTiles::mbtilesRefused()
{
    QTemporaryDir folder;
    MapSettings settings;
    settings.tiles = NoTiles;
    settings.mbtiles = folder.filePath("none.mbtiles");
    QVERIFY_THROWS_EXCEPTION(VantrelError, TileSource source(settings));
    QFile text(folder.filePath("text.mbtiles"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a database at all, not even close, just some text");
    text.close();
    settings.mbtiles = text.fileName();
    try {
        TileSource source(settings);
        QFAIL("a text file taken as MBTiles");
    } catch (const VantrelError& error) {
        QVERIFY2(QString(error.what()).startsWith("MBTiles file " + text.fileName() + ": not an MBTiles file"),
                 error.what());
    }
}

void TestMapTiles::settingsOfTheMapGroup()
{
    qunsetenv("VANTREL_TILES");
    QTemporaryDir folder;
    const QString path = folder.filePath("vantrel.conf");
    MapSettings defaults = loadMapSettings(path);
    QCOMPARE(defaults.tiles, QString("https://tile.openstreetmap.org/{z}/{x}/{y}.png"));
    QCOMPARE(defaults.cacheMegabytes, 500);
    QCOMPARE(templateAttribution(defaults.tiles), QString("© OpenStreetMap contributors"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[analysis]\nvario_window_seconds=4\n[map]\ntiles=none\nmbtiles=/srv/maps/field.mbtiles\n"
               "cache_megabytes=80\n");
    file.close();
    const MapSettings read = loadMapSettings(path);
    QCOMPARE(read.tiles, QString("none"));
    QVERIFY(!read.tilesFromTemplate());
    QCOMPARE(read.mbtiles, QString("/srv/maps/field.mbtiles"));
    QCOMPARE(read.cacheMegabytes, 80);
    qputenv("VANTREL_TILES", "file:///srv/tiles/{z}/{x}/{y}.png");
    QCOMPARE(loadMapSettings(path).tiles, QString("file:///srv/tiles/{z}/{x}/{y}.png"));
    qunsetenv("VANTREL_TILES");
}

QTEST_MAIN(TestMapTiles)
#include "tst_map_tiles.moc"
