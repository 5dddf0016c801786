/*
 * Reads the map group of an ini file, names the attribution for a tile address and gives the
 * folder for cached tiles.
 */
#include "MapSettings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace vantrel {

QString templateAttribution(const QString& tileTemplate)
{
    // Braces are removed so that placeholders such as {z} do not break URL parsing.
    const QUrl url(QString(tileTemplate).replace('{', "").replace('}', ""));
    if (url.host().endsWith("openstreetmap.org"))
        return DefaultTileAttribution;
    if (url.isLocalFile())
        return "local tiles";
    return "tiles: " + url.host();
}

MapSettings loadMapSettings(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup("map");
    MapSettings map;
    // When the VANTREL_TILES variable is set, it overrides the file; an empty value keeps the
    // default.
    const QString tiles = qEnvironmentVariableIsSet("VANTREL_TILES")
                              ? qEnvironmentVariable("VANTREL_TILES").trimmed()
                              : settings.value("tiles").toString().trimmed();
    if (!tiles.isEmpty())
        map.tiles = tiles;
    map.mbtiles = settings.value("mbtiles").toString().trimmed();
    bool ok = false;
    const qint64 megabytes = settings.value("cache_megabytes").toLongLong(&ok);
    // A value that is not a number, or is zero or less, keeps the default.
    if (ok && megabytes > 0)
        map.cacheMegabytes = megabytes;
    return map;
}

QString tileCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/vantrel/tiles";
}

} // namespace vantrel
