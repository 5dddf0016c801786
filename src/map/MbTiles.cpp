/*
 * Reads map tiles and the attribution from an MBTiles file, which is an SQLite database, through
 * Qt SQL. The constructor opens the file read-only under a connection name unique to this object,
 * checks that the tiles table can be queried, and reads the attribution from the metadata. tile()
 * then looks tiles up on that connection by name, and the destructor removes the connection.
 */
#include "MbTiles.h"

#include "common/Errors.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace vantrel {

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw VantrelError(QString("MBTiles file %1: %2").arg(path, reason).toStdString());
}

} // namespace

// A random UUID in the connection name lets several MbTiles objects sit side by side in Qt's
// registry of named connections.
MbTiles::MbTiles(const QString& path) : connection_("mbtiles-" + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (!QFileInfo(path).isFile())
        fail(path, "no such file");
    const QString failure = open(path);
    if (!failure.isEmpty()) {
        // A throwing constructor runs no destructor, so the connection is removed here.
        QSqlDatabase::removeDatabase(connection_);
        fail(path, failure);
    }
}

QString MbTiles::open(const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection_);
    db.setDatabaseName(path);
    db.setConnectOptions("QSQLITE_OPEN_READONLY");
    if (!db.open())
        return db.lastError().text();
    QSqlQuery check(db);
    if (!check.exec("SELECT zoom_level, tile_column, tile_row, tile_data FROM tiles LIMIT 1")) {
        const QString reason = "not an MBTiles file (" + check.lastError().text() + ")";
        // The query is released before the database closes so that it no longer holds the
        // connection.
        check = QSqlQuery();
        db.close();
        return reason;
    }
    QSqlQuery metadata(db);
    if (metadata.exec("SELECT value FROM metadata WHERE name = 'attribution'") && metadata.next())
        attribution_ = metadata.value(0).toString();
    return {};
}

MbTiles::~MbTiles()
{
    // Passing false looks the connection up without opening it again.
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
}

QByteArray MbTiles::tile(const TileKey& key) const
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare("SELECT tile_data FROM tiles WHERE zoom_level = ? AND tile_column = ? AND tile_row = ?");
    query.addBindValue(key.z);
    query.addBindValue(key.x);
    // For example, at z=2 with y=0 counted from the north, the row is 4-1-0=3.
    query.addBindValue((1 << key.z) - 1 - key.y); // rows count from the south
    if (!query.exec() || !query.next())
        return {};
    return query.value(0).toByteArray();
}

} // namespace vantrel
