/*
 * Turns between latitude and longitude, Web Mercator world fractions, pixel sizes, tile indices
 * and zoom levels. Each function is a pure function of its arguments.
 */
#include "TileMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel {

QPointF worldPoint(double latitude, double longitude)
{
    // Clamping keeps tan finite, so the poles map to y of 0 or 1.
    const double lat = std::clamp(latitude, -MaxMercatorLatitude, MaxMercatorLatitude) * std::numbers::pi / 180;
    const double x = (longitude + 180) / 360;
    // For example, latitude 0 gives y=(1-0)/2=0.5, the middle of the world.
    const double y = (1 - std::asinh(std::tan(lat)) / std::numbers::pi) / 2;
    return {x, y};
}

QPointF geoPoint(const QPointF& world)
{
    const double longitude = world.x() * 360 - 180;
    const double latitude = std::atan(std::sinh(std::numbers::pi * (1 - 2 * world.y()))) * 180 / std::numbers::pi;
    return {longitude, latitude};
}

double worldPixels(double zoom)
{
    return TileSize * std::exp2(zoom);
}

TileKey tileAt(double latitude, double longitude, int zoom)
{
    const QPointF world = worldPoint(latitude, longitude);
    const int tiles = 1 << zoom;
    const auto index = [tiles](double fraction) {
        // The clamp puts x=1.0 (longitude 180) into the last tile; at zoom 1, floor(1.0*2)=2
        // becomes 1.
        return std::clamp(static_cast<int>(std::floor(fraction * tiles)), 0, tiles - 1);
    };
    return {zoom, index(world.x()), index(world.y())};
}

int fitZoom(const QRectF& worldBox, const QSizeF& size, int maxZoom)
{
    // The loop tries zooms from highest to lowest, so a zero-size box fits at once and gets
    // maxZoom. If no zoom down to 1 fits, the result is 0. Example: a box 0.5 wide in 300 pixels
    // fails at zoom 2 (0.5*1024=512) and fits at zoom 1 (0.5*512=256).
    for (int zoom = maxZoom; zoom > 0; --zoom) {
        const double pixels = worldPixels(zoom);
        if (worldBox.width() * pixels <= size.width() && worldBox.height() * pixels <= size.height())
            return zoom;
    }
    return 0;
}

} // namespace vantrel
