// The slippy-map arithmetic: Web Mercator positions as fractions of the
// world (0..1 from the west and from the north), the tile under a position
// at a zoom, and the zoom that fits a box into a picture.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <compare>
#include <cstddef>
#include <functional>

namespace vantrel {

inline constexpr int TileSize = 256; // pixels of a tile
inline constexpr int MaxTileZoom = 19;
// The northern and southern limit of the projection.
inline constexpr double MaxMercatorLatitude = 85.0511287798;

struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0; // counted from the north, as the URL templates count
    auto operator<=>(const TileKey&) const = default;
};

// The fraction of the world east of 180° W (x) and south of the northern
// limit (y); latitudes beyond the limits are clamped to them.
QPointF worldPoint(double latitude, double longitude);
// Latitude (y) and longitude (x) of a world point.
QPointF geoPoint(const QPointF& world);

// Pixels across the whole world at a zoom: 256 x 2^zoom.
double worldPixels(double zoom);

// The tile holding the position at the zoom.
TileKey tileAt(double latitude, double longitude, int zoom);

// The highest whole zoom up to `maxZoom` at which the box (world fractions)
// fits into `size` pixels; a single point gets `maxZoom`.
int fitZoom(const QRectF& worldBox, const QSizeF& size, int maxZoom = 17);

} // namespace vantrel

template <>
struct std::hash<vantrel::TileKey> {
    std::size_t operator()(const vantrel::TileKey& key) const noexcept
    {
        return (static_cast<std::size_t>(key.z) << 58) ^ (static_cast<std::size_t>(key.x) << 29)
               ^ static_cast<std::size_t>(key.y);
    }
};
