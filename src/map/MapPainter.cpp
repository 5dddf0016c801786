/*
 * Converts between world fractions and the pixels of a MapView, and draws track maps: tiles, the
 * track line, markers and an attribution. MapView picks the tiles that cover it, fittedView and
 * worldBox frame a track, and each draw function saves and restores the painter's state around its
 * work. trackMapPicture ties these together: it asks for every tile in view, runs the event loop
 * until the source is idle or the wait runs out, then draws tiles, line and markers into a fresh
 * image.
 */
#include "MapPainter.h"

#include "TileSource.h"
#include "analysis/FlightTrack.h"
#include "analysis/Phases.h"

#include <QEventLoop>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// Space left free on each side of a fitted view, in pixels.
constexpr int FitMarginPixels = 24;
const QColor EmptyTileFill(236, 236, 236);
const QColor EmptyTileEdge(214, 214, 214);

} // namespace

QPolygonF worldPoints(const FlightTrack& track)
{
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(track.points.size()));
    for (const TrackPoint& point : track.points)
        points << worldPoint(point.position.latitude, point.position.longitude);
    return points;
}

QPointF MapView::toScreen(const QPointF& world) const
{
    const double pixels = worldPixels(zoom);
    // The centre lands in the middle of the view, and world offsets scale by worldPixels for the
    // zoom.
    return {(world.x() - centre.x()) * pixels + size.width() / 2.0,
            (world.y() - centre.y()) * pixels + size.height() / 2.0};
}

QPointF MapView::toWorld(const QPointF& screen) const
{
    const double pixels = worldPixels(zoom);
    // The inverse of toScreen.
    return {centre.x() + (screen.x() - size.width() / 2.0) / pixels,
            centre.y() + (screen.y() - size.height() / 2.0) / pixels};
}

int MapView::tileZoom() const
{
    // Rounded log2 of the ratio: 2 adds one zoom level, 1.5 rounds 0.58 up to one, 1.25 rounds
    // 0.32 down to none; ratios below 1 count as 1.
    const int extra = std::max(0, static_cast<int>(std::lround(std::log2(std::max<qreal>(devicePixelRatio, 1)))));
    return std::clamp(zoom + extra, 0, MaxTileZoom);
}

QVector<TileKey> MapView::tiles() const
{
    const int z = tileZoom();
    // Tiles per side at zoom z, e.g. 8 at zoom 3.
    const int count = 1 << z;
    const QPointF topLeft = toWorld({0, 0});
    const QPointF bottomRight = toWorld(QPointF(size.width(), size.height()));
    // A tile whose edge is the view's edge is not in view.
    const auto first = [count](double fraction) {
        return std::clamp(static_cast<int>(std::floor(fraction * count)), 0, count - 1);
    };
    const auto last = [count](double fraction) {
        // With 4 tiles per side, a right edge at 0.5 gives ceil(2) - 1 = 1, so tile 2, which
        // starts at 0.5, is left out.
        return std::clamp(static_cast<int>(std::ceil(fraction * count)) - 1, 0, count - 1);
    };
    QVector<TileKey> keys;
    // A view wholly off the world needs no tile; one partly off is clamped to the world's edge
    // tiles.
    if (bottomRight.x() <= 0 || topLeft.x() >= 1 || bottomRight.y() <= 0 || topLeft.y() >= 1)
        return keys;
    // Row by row from the top, each row from the left.
    for (int y = first(topLeft.y()); y <= last(bottomRight.y()); ++y)
        for (int x = first(topLeft.x()); x <= last(bottomRight.x()); ++x)
            keys.push_back({z, x, y});
    return keys;
}

MapView fittedView(const QRectF& box, const QSize& size, qreal devicePixelRatio)
{
    MapView view;
    view.size = size;
    view.devicePixelRatio = devicePixelRatio;
    view.centre = box.center();
    // At least one pixel, so a view smaller than its margins still gets a positive size; 300 by
    // 200 is fitted within 252 by 152.
    const QSizeF inside(std::max(1, size.width() - 2 * FitMarginPixels), std::max(1, size.height() - 2 * FitMarginPixels));
    view.zoom = fitZoom(box, inside);
    return view;
}

QRectF worldBox(const QPolygonF& points)
{
    if (points.isEmpty())
        return {};
    // Starts from the first point, so a single point gives a box of zero size.
    double left = points.front().x(), right = left, top = points.front().y(), bottom = top;
    for (const QPointF& point : points) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

std::optional<qsizetype> nearestPoint(const MapView& view, const QPolygonF& worldPoints, const QPointF& pixel,
                                      double maxPixels)
{
    std::optional<qsizetype> nearest;
    // Squared distances spare the square root: with maxPixels 10 the bound is 100, and a point 6
    // and 8 pixels away, also 100, still counts.
    double best = maxPixels * maxPixels;
    for (qsizetype i = 0; i < worldPoints.size(); ++i) {
        const QPointF step = view.toScreen(worldPoints[i]) - pixel;
        const double distance = QPointF::dotProduct(step, step);
        // <= lets a later point win a tie and lets one exactly at maxPixels be taken.
        if (distance <= best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

int drawTiles(QPainter& painter, const MapView& view, TileSource& source)
{
    const QVector<TileKey> keys = view.tiles();
    QSet<TileKey> wanted(keys.begin(), keys.end());
    // The source gets the whole set in view before any single tile is asked for.
    source.keepOnly(wanted);
    int missing = 0;
    // A tile's side in world fractions, e.g. 1/8 at tile zoom 3, which exceeds view.zoom on
    // screens with more device pixels.
    const double tileFraction = 1.0 / (1 << view.tileZoom());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const TileKey& key : keys) {
        const QPointF topLeft = view.toScreen({key.x * tileFraction, key.y * tileFraction});
        // Both corners go through toScreen, so neighbouring squares share their edges exactly.
        const QPointF bottomRight = view.toScreen({(key.x + 1) * tileFraction, (key.y + 1) * tileFraction});
        const QRectF square(topLeft, bottomRight);
        const QImage image = source.tile(key);
        if (image.isNull()) {
            ++missing;
            // A pen of width 0 draws a one-pixel line however the painter is scaled.
            painter.setPen(QPen(EmptyTileEdge, 0));
            painter.setBrush(EmptyTileFill);
            painter.drawRect(square);
        } else {
            painter.drawImage(square, image);
        }
    }
    painter.restore();
    return missing;
}

void drawTrackLine(QPainter& painter, const MapView& view, const QPolygonF& worldPoints, const QColor& colour,
                   qreal width)
{
    QPolygonF screen;
    screen.reserve(worldPoints.size());
    // The toScreen transform worked out once outside the loop, so worldPixels is not called for
    // every point.
    const double pixels = worldPixels(view.zoom);
    const QPointF offset(view.size.width() / 2.0, view.size.height() / 2.0);
    for (const QPointF& world : worldPoints) {
        const QPointF point = (world - view.centre) * pixels + offset;
        if (!screen.isEmpty()) {
            // Measured from the last point kept, not the previous one, so slow drift still adds a
            // point once it reaches a pixel.
            const QPointF step = point - screen.back();
            if (std::abs(step.x()) < 1 && std::abs(step.y()) < 1)
                continue;
        }
        screen.push_back(point);
    }
    // A track within one pixel still shows: the doubled point draws as a dot through the round
    // cap.
    if (screen.size() == 1)
        screen.push_back(screen.front());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(screen);
    painter.restore();
}

void drawMarker(QPainter& painter, const MapView& view, const MapMarker& marker)
{
    const QPointF at = view.toScreen(marker.world);
    constexpr qreal Radius = 6;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(marker.colour, 2.5));
    painter.setBrush(QColor(255, 255, 255, 190));
    // A 12 by 12 box centred on the point.
    const QRectF box(at - QPointF(Radius, Radius), QSizeF(2 * Radius, 2 * Radius));
    switch (marker.shape) {
    case MarkerShape::Circle:
        painter.drawEllipse(box);
        break;
    case MarkerShape::Square:
        painter.drawRect(box);
        break;
    case MarkerShape::Cross:
        painter.drawEllipse(box);
        // The cross's arms reach 3 pixels past the circle on each side.
        painter.drawLine(at - QPointF(Radius + 3, 0), at + QPointF(Radius + 3, 0));
        painter.drawLine(at - QPointF(0, Radius + 3), at + QPointF(0, Radius + 3));
        break;
    case MarkerShape::Triangle: // pointing up: a climb
        painter.drawPolygon(QPolygonF{at + QPointF(0, -Radius - 1), at + QPointF(Radius, Radius - 1),
                                      at + QPointF(-Radius, Radius - 1)});
        break;
    }
    if (!marker.label.isEmpty()) {
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        // Baseline placed so the top of the text sits 2 pixels below the marker box.
        const qreal below = Radius + 2 + metrics.ascent();
        const QPointF textAt
            = marker.labelPlace == LabelPlace::BelowLeft
                  ? at + QPointF(-Radius - 4 - metrics.horizontalAdvance(marker.label), below)
                  : at + QPointF(Radius + 4, marker.labelPlace == LabelPlace::BelowRight ? below : -Radius - 2);
        // A light halo keeps the label readable on any tile.
        QPainterPath text;
        text.addText(textAt, font, marker.label);
        // The 3-pixel white stroke goes first; the fill with no pen then covers its inner half,
        // leaving a halo outside the letters.
        painter.setPen(QPen(QColor(255, 255, 255, 220), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(text);
        painter.setPen(Qt::NoPen);
        painter.setBrush(marker.colour);
        painter.drawPath(text);
    }
    painter.restore();
}

std::vector<RecordMark> climbMarks(const std::vector<FlightPhase>& phases)
{
    std::vector<RecordMark> marks;
    for (const FlightPhase& phase : phases)
        if (phase.kind == PhaseKind::Climb)
            marks.push_back({phase.from + (phase.to - phase.from) / 2,
                             QString("%1%2 m/s").arg(phase.meanVario >= 0 ? "+" : "").arg(phase.meanVario, 0, 'f', 1)});
    return marks;
}

void drawAttribution(QPainter& painter, const QRectF& area, const QString& text)
{
    if (text.isEmpty())
        return;
    painter.save();
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // The band is 8 pixels wider and 2 taller than the text.
    const QSizeF band(metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
    // Anchored so the band's bottom right is the area's bottom right.
    const QRectF box(area.bottomRight() - QPointF(band.width(), band.height()), band);
    painter.fillRect(box, QColor(255, 255, 255, 200));
    painter.setPen(QColor(40, 40, 40));
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

QImage trackMapPicture(const QPolygonF& worldPoints, const QSize& size, TileSource& source, int waitMs,
                       int* missingTiles, bool withAttribution)
{
    const MapView view = fittedView(worldBox(worldPoints), size);
    if (source.showsMap()) {
        // Asking for each tile first lets the source start fetching before the wait.
        for (const TileKey& key : view.tiles())
            source.tile(key);
        if (source.busy()) {
            QEventLoop loop;
            // Checked on each arrival or miss, this ends the loop as soon as the source is idle;
            // the timer ends it after waitMs in any case.
            const auto check = [&] {
                if (!source.busy())
                    loop.quit();
            };
            // The loop is the context of these connections, so they are dropped when it goes out
            // of scope.
            QObject::connect(&source, &TileSource::tileArrived, &loop, check);
            QObject::connect(&source, &TileSource::tileMissing, &loop, check);
            QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
            // A window keeps painting meanwhile, but takes no clicks.
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Without a map no squares are drawn, and none counts as missing.
    const int missing = source.showsMap() ? drawTiles(painter, view, source) : 0;
    if (missingTiles)
        *missingTiles = missing;
    drawTrackLine(painter, view, worldPoints, MapTrackColour, 2.5);
    if (!worldPoints.isEmpty()) {
        drawMarker(painter, view,
                   {worldPoints.back(), MapEndColour, "end", MarkerShape::Square, LabelPlace::BelowLeft});
        // The start is drawn after the end, so it sits on top when the two meet.
        drawMarker(painter, view, {worldPoints.front(), MapStartColour, "start", MarkerShape::Circle});
    }
    if (withAttribution)
        drawAttribution(painter, QRectF(QPointF(0, 0), QSizeF(size)), source.attribution());
    return image;
}

} // namespace vantrel
