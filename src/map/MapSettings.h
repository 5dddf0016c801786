// Where the map's tiles come from: vantrel.conf, group [map], or the
// options of the command line.
#pragma once

#include "data/Calibration.h"

#include <QString>

namespace vantrel {

inline constexpr char DefaultTileTemplate[] = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
inline constexpr char DefaultTileAttribution[] = "© OpenStreetMap contributors";
inline constexpr char NoTiles[] = "none";
inline constexpr qint64 DefaultTileCacheMegabytes = 500;

struct MapSettings {
    // A URL template with {z}, {x} and {y} (http, https or file://), or
    // "none".
    QString tiles = DefaultTileTemplate;
    // An MBTiles file asked first; empty: none.
    QString mbtiles;
    qint64 cacheMegabytes = DefaultTileCacheMegabytes;

    bool tilesFromTemplate() const { return tiles != NoTiles; }
    bool showsMap() const { return tilesFromTemplate() || !mbtiles.isEmpty(); }
};

// The attribution of a tile template: OpenStreetMap's for its servers, else
// the template's host (or "local tiles" for a folder).
QString templateAttribution(const QString& tileTemplate);

// Keys tiles, mbtiles and cache_megabytes; a missing or unusable entry keeps
// its default. The environment's VANTREL_TILES, when set, takes the place of
// tiles (the tests set it to none, so nothing reaches a public server).
MapSettings loadMapSettings(const QString& path = ownSettingsFilePath());

// Folder of the tile cache: $XDG_CACHE_HOME/vantrel/tiles.
QString tileCacheFolder();

} // namespace vantrel
