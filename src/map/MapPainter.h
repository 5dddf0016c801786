// Drawing a map into a QPainter: the tiles of a view, a track over them,
// markers at records, and the attribution in a corner. The window, the
// report and the command line draw with these.
#pragma once

#include "TileMath.h"

#include <QColor>
#include <QImage>
#include <QPolygonF>
#include <QSize>
#include <QString>
#include <QVector>

#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

namespace vantrel {

class TileSource;
struct FlightTrack;
struct FlightPhase;

// The track's fixes as world fractions, in order.
QPolygonF worldPoints(const FlightTrack& track);

// What a map shows: its centre (world fractions), its zoom, its size in
// logical pixels, and the device pixels per logical pixel.
struct MapView {
    QPointF centre{0.5, 0.5};
    int zoom = 0;
    QSize size;
    qreal devicePixelRatio = 1;

    QPointF toScreen(const QPointF& world) const;
    QPointF toWorld(const QPointF& screen) const;
    // The zoom of the tiles drawn: one device pixel to one tile pixel, so
    // tiles are sharp on a screen of two device pixels per pixel too.
    int tileZoom() const;
    // The tiles that cover the view, from the north-west.
    QVector<TileKey> tiles() const;
};

// The view of the box (world fractions) at the zoom that fits it inside
// `size` with a margin, centred.
MapView fittedView(const QRectF& worldBox, const QSize& size, qreal devicePixelRatio = 1);

// The box around the points; empty for none.
QRectF worldBox(const QPolygonF& worldPoints);

// The index of the point (world fractions) nearest to a pixel of the view,
// within `maxPixels`; nullopt when none is that near.
std::optional<qsizetype> nearestPoint(const MapView& view, const QPolygonF& worldPoints, const QPointF& pixel,
                                      double maxPixels);

// Draws the tiles at hand and an empty square for each tile that is not.
// Returns the number of empty squares.
int drawTiles(QPainter& painter, const MapView& view, TileSource& source);

// The line through the points (world fractions); points within a pixel of
// the last one drawn are passed over, so a long track costs what its
// pixels cost.
void drawTrackLine(QPainter& painter, const MapView& view, const QPolygonF& worldPoints, const QColor& colour,
                   qreal width = 2);

enum class MarkerShape { Circle, Square, Cross, Triangle };
// Start and end often meet, so the end's label goes below left; climbs
// below right keep clear of both.
enum class LabelPlace { AboveRight, BelowLeft, BelowRight };

struct MapMarker {
    QPointF world;
    QColor colour;
    QString label;
    MarkerShape shape = MarkerShape::Circle;
    LabelPlace labelPlace = LabelPlace::AboveRight;
};

void drawMarker(QPainter& painter, const MapView& view, const MapMarker& marker);

// A record to mark on a track, with its label.
struct RecordMark {
    std::int32_t record = 0;
    QString label;
};

// The climbs among the phases, each at the record in its middle, labelled
// with its mean climb ("+1.6 m/s").
std::vector<RecordMark> climbMarks(const std::vector<FlightPhase>& phases);

// The attribution at the bottom right of `area`, on a light band.
void drawAttribution(QPainter& painter, const QRectF& area, const QString& text);

// A picture of the track over the map: fitted to `size`, start and end
// marked, the attribution in its corner unless the page shows it. Waits up
// to `waitMs` for tiles a server still has to send (running the event
// loop), then draws without them; `missingTiles` gets the squares left
// empty.
QImage trackMapPicture(const QPolygonF& worldPoints, const QSize& size, TileSource& source, int waitMs,
                       int* missingTiles = nullptr, bool withAttribution = true);

inline const QColor MapTrackColour(200, 0, 0);
inline const QColor MapStartColour(0, 150, 0);
inline const QColor MapEndColour(Qt::black);
inline const QColor MapClimbColour(140, 0, 160);

} // namespace vantrel
