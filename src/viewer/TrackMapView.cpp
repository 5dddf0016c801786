/*
 * Draws one or more flight tracks over map tiles, with cursors A and B, the stretch between them,
 * climb markers and a marker per track, and lets the user zoom with the wheel, drag to pan, hover
 * to name a record and click to pick one. setTracks turns each track's latitude and longitude into
 * world points, keeping beside each point its record number, so a record is found by binary
 * search. Painting, hovering and clicking all convert through view_. Cursors, the stretch, climbs
 * and hovering use the first track only, and wholeTrack_ keeps the view fitted to all tracks until
 * the user zooms or drags.
 */
#include "TrackMapView.h"

#include "CursorColours.h"
#include "common/Errors.h"
#include "map/MapSettings.h"
#include "map/TileSource.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QWheelEvent>

#include <cmath>

namespace vantrel {

namespace {

// The reach in pixels given to nearestPoint when hovering or clicking picks a record.
constexpr double NearTrackPixels = 12;
// A press must move this far, counted as a Manhattan distance, before it pans; a smaller move
// still ends as a click.
constexpr int DragStartPixels = 4;
// Neither fitting nor the wheel lets the zoom go below this.
constexpr int MinViewZoom = 1;
const QColor StretchColour(255, 150, 0);

// If the tile source cannot be built from the stored settings, it is built again without the
// MBTiles file and the error text is kept in problem for the status line; a second failure is not
// caught.
std::unique_ptr<TileSource> windowTiles(QString& problem)
{
    MapSettings settings = loadMapSettings();
    try {
        return std::make_unique<TileSource>(settings);
    } catch (const VantrelError& error) {
        problem = QString::fromStdString(error.what());
        settings.mbtiles.clear();
        return std::make_unique<TileSource>(settings);
    }
}

void drawQuietLine(QPainter& painter, const QPointF& at, const QString& text)
{
    // An empty text draws no box at all.
    if (text.isEmpty())
        return;
    const QFontMetricsF metrics(painter.font());
    // The box is the text padded by 10 pixels in width and 4 in height, with its top-left corner
    // at `at`.
    const QRectF box(at, QSizeF(metrics.horizontalAdvance(text) + 10, metrics.height() + 4));
    painter.fillRect(box, QColor(255, 255, 255, 210));
    painter.setPen(QColor(60, 60, 60));
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace

// windowTiles writes into sourceProblem_ while tiles_ is being built, so sourceProblem_ must be
// declared before tiles_ in the class.
TrackMapView::TrackMapView(QWidget* parent) : QWidget(parent), tiles_(windowTiles(sourceProblem_))
{
    setObjectName("trackMap");
    setMouseTracking(true);
    setMinimumSize(200, 150);
    setContextMenuPolicy(Qt::PreventContextMenu); // the right button sets cursor B
    view_.size = size();
    // A missing tile repaints too, so the count of missing tiles in the status line is brought up
    // to date.
    const auto tileCame = [this] { update(); };
    connect(tiles_.get(), &TileSource::tileArrived, this, tileCame);
    connect(tiles_.get(), &TileSource::tileMissing, this, tileCame);
}

TrackMapView::~TrackMapView() = default;

void TrackMapView::setFlight(const FlightSeries& series)
{
    setTracks({{series.latitude, series.longitude, MapTrackColour}});
    // setTracks clears singleFlight_, so it is set only after that call; start and end markers are
    // drawn only in this single-flight case.
    singleFlight_ = true;
}

void TrackMapView::setTracks(std::vector<MapFlightTrack> tracks)
{
    lines_.clear();
    for (const MapFlightTrack& track : tracks) {
        Line line;
        line.colour = track.colour;
        // Points without a position are skipped but the original record number is kept: if record
        // 2 has no latitude, records holds 0, 1, 3 beside three world points, still ascending.
        for (qsizetype r = 0; r < track.latitude.size(); ++r) {
            if (std::isnan(track.latitude[r]) || std::isnan(track.longitude[r]))
                continue;
            line.world << worldPoint(track.latitude[r], track.longitude[r]);
            line.records.push_back(static_cast<std::int32_t>(r));
        }
        lines_.push_back(std::move(line));
    }
    singleFlight_ = false;
    trackMarkers_.clear();
    climbs_.clear();
    // New tracks clear both cursors and the stretch, then the view is fitted to them.
    setCursors(std::nullopt, std::nullopt);
    fitWholeTrack();
}

std::optional<QPointF> TrackMapView::worldOfRecord(std::int32_t record, std::size_t track) const
{
    if (track >= lines_.size())
        return std::nullopt;
    const Line& line = lines_[track];
    // The binary search needs records ascending, as setTracks builds them; a record skipped for a
    // missing position gives nullopt.
    const auto found = std::lower_bound(line.records.begin(), line.records.end(), record);
    if (found == line.records.end() || *found != record)
        return std::nullopt;
    return line.world[found - line.records.begin()];
}

std::optional<QPointF> TrackMapView::pixelOfRecord(std::int32_t record, std::size_t track) const
{
    const std::optional<QPointF> world = worldOfRecord(record, track);
    return world ? std::optional(view_.toScreen(*world)) : std::nullopt;
}

void TrackMapView::setCursors(std::optional<std::int32_t> a, std::optional<std::int32_t> b)
{
    cursorA_ = a;
    cursorB_ = b;
    stretch_.clear();
    // Only the first track gives the stretch. The cursors may be in either order: A at 50 and B at
    // 20 take the points of records 20 to 50.
    if (a && b && !lines_.empty()) {
        const Line& line = lines_.front();
        const std::int32_t from = std::min(*a, *b), to = std::max(*a, *b);
        for (std::size_t i = 0; i < line.records.size(); ++i)
            if (line.records[i] >= from && line.records[i] <= to)
                stretch_ << line.world[static_cast<qsizetype>(i)];
    }
    update();
}

void TrackMapView::setTrackMarkers(const std::vector<std::optional<std::int32_t>>& records)
{
    trackMarkers_ = records;
    update();
}

void TrackMapView::setClimbs(std::vector<RecordMark> climbs)
{
    climbs_ = std::move(climbs);
    update();
}

std::vector<std::pair<QPointF, QString>> TrackMapView::climbLabels() const
{
    std::vector<std::pair<QPointF, QString>> labels;
    for (const RecordMark& climb : climbs_)
        if (const std::optional<QPointF> pixel = pixelOfRecord(climb.record))
            labels.emplace_back(*pixel, climb.label);
    return labels;
}

int TrackMapView::stretchPointCount() const
{
    return static_cast<int>(stretch_.size());
}

void TrackMapView::fitWholeTrack()
{
    wholeTrack_ = true;
    QPolygonF all;
    for (const Line& line : lines_)
        all << line.world;
    if (all.isEmpty())
        return;
    view_ = fittedView(worldBox(all), size(), devicePixelRatioF());
    // The fitted zoom is raised to MinViewZoom when the whole track would need less.
    view_.zoom = std::max(view_.zoom, MinViewZoom);
    update();
}

void TrackMapView::fitIfWhole()
{
    // Size and pixel ratio are kept current even when the view is not refitted, so zoom and drag
    // use the new size.
    view_.size = size();
    view_.devicePixelRatio = devicePixelRatioF();
    if (wholeTrack_)
        fitWholeTrack();
}

std::optional<std::int32_t> TrackMapView::recordNear(const QPointF& pixel) const
{
    if (lines_.empty())
        return std::nullopt;
    const Line& line = lines_.front();
    // Hovering and clicking look only at the first track; a pointer farther than NearTrackPixels
    // from any of its points finds no record.
    const std::optional<qsizetype> index = nearestPoint(view_, line.world, pixel, NearTrackPixels);
    return index ? std::optional(line.records[static_cast<std::size_t>(*index)]) : std::nullopt;
}

void TrackMapView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    view_.size = size();
    view_.devicePixelRatio = devicePixelRatioF();
    // Tiles are drawn first so all else lies over them; drawTiles gives the number it could not
    // show.
    const int missing = tiles_->showsMap() ? drawTiles(painter, view_, *tiles_) : 0;
    for (const Line& line : lines_)
        drawTrackLine(painter, view_, line.world, line.colour, 2);
    if (!stretch_.isEmpty())
        drawTrackLine(painter, view_, stretch_, StretchColour, 5);
    for (const RecordMark& climb : climbs_)
        if (const std::optional<QPointF> world = worldOfRecord(climb.record, 0))
            drawMarker(painter, view_,
                       {*world, MapClimbColour, climb.label, MarkerShape::Triangle, LabelPlace::BelowRight});
    // The start marker is drawn after the end marker, so it lies on top when the flight ends where
    // it began.
    if (singleFlight_ && !lines_.empty() && !lines_.front().world.isEmpty()) {
        const QPolygonF& world = lines_.front().world;
        drawMarker(painter, view_, {world.back(), MapEndColour, "end", MarkerShape::Square, LabelPlace::BelowLeft});
        drawMarker(painter, view_, {world.front(), MapStartColour, "start", MarkerShape::Circle});
    }
    // The loop stops at the shorter of trackMarkers_ and lines_, so extra entries on either side
    // are ignored.
    for (std::size_t track = 0; track < trackMarkers_.size() && track < lines_.size(); ++track)
        if (trackMarkers_[track])
            if (const std::optional<QPointF> world = worldOfRecord(*trackMarkers_[track], track))
                drawMarker(painter, view_, {*world, lines_[track].colour, QString(), MarkerShape::Cross});
    if (cursorA_)
        if (const std::optional<QPointF> world = worldOfRecord(*cursorA_, 0))
            drawMarker(painter, view_, {*world, CursorAColour, "A", MarkerShape::Cross});
    if (cursorB_)
        if (const std::optional<QPointF> world = worldOfRecord(*cursorB_, 0))
            drawMarker(painter, view_, {*world, CursorBColour, "B", MarkerShape::Cross});
    drawAttribution(painter, QRectF(rect()), tiles_->attribution());

    QStringList status;
    if (!sourceProblem_.isEmpty())
        status << sourceProblem_;
    // Missing tiles are reported only once the source is no longer loading, not while tiles are
    // still on their way.
    if (missing > 0 && !tiles_->busy())
        status << QString("map incomplete: %1 tiles could not be had (offline?)").arg(missing);
    status_ = status.join(" · ");
    drawQuietLine(painter, QPointF(4, 4), status_);
    // The hover text sits at the bottom-left, the status at the top-left.
    drawQuietLine(painter, QPointF(4, height() - painter.fontMetrics().height() - 8), hover_);
}

void TrackMapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitIfWhole();
}

void TrackMapView::wheelEvent(QWheelEvent* event)
{
    // A wheel notch is 120 units of angle delta, so 240 gives two zoom steps; smaller deltas give
    // 0 and are ignored.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0 || lines_.empty())
        return;
    const int extra = view_.tileZoom() - view_.zoom;
    // The upper bound keeps the gap between view_.tileZoom() and view_.zoom, so the tile zoom does
    // not pass MaxTileZoom while that gap stays the same.
    const int zoom = std::clamp(view_.zoom + steps, MinViewZoom, MaxTileZoom - extra);
    // The point under the pointer stays under it.
    const QPointF pointer = event->position();
    const QPointF world = view_.toWorld(pointer);
    view_.zoom = zoom;
    // The new centre is the world point under the pointer less the pointer's pixel offset from the
    // widget's middle, in world units at the new zoom.
    view_.centre = world - (pointer - QPointF(width() / 2.0, height() / 2.0)) / worldPixels(zoom);
    wholeTrack_ = false;
    update();
}

void TrackMapView::mousePressEvent(QMouseEvent* event)
{
    pressedAt_ = event->position().toPoint();
    // The press point and centre are kept so a drag can move the map by the total distance from
    // the press.
    pressedCentre_ = view_.centre;
    dragging_ = false;
}

void TrackMapView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->buttons() & Qt::LeftButton) {
        if (!dragging_ && (at - pressedAt_).manhattanLength() < DragStartPixels)
            return;
        dragging_ = true;
        wholeTrack_ = false;
        // The pixel offset is turned into world units at this zoom and subtracted, so the map
        // follows the pointer.
        view_.centre = pressedCentre_ - QPointF(at - pressedAt_) / worldPixels(view_.zoom);
        update();
        return;
    }
    const std::optional<std::int32_t> record = recordNear(event->position());
    // The namer gives the text when it is set, else "record N"; with no record near, the text is
    // empty.
    const QString text = record && namer_ ? namer_(*record) : record ? QString("record %1").arg(*record) : QString();
    // Repaints only when the hover text changes, not on every move.
    if (text != hover_) {
        hover_ = text;
        update();
    }
}

void TrackMapView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release that ends a drag emits no click.
    if (dragging_) {
        dragging_ = false;
        return;
    }
    // Only the left and right buttons pick a record; the button goes out with it so the receiver
    // can tell A from B.
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    if (const std::optional<std::int32_t> record = recordNear(event->position()))
        emit recordClicked(event->button(), *record);
}

void TrackMapView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!hover_.isEmpty()) {
        hover_.clear();
        update();
    }
}

bool TrackMapView::saveAs(const QString& path)
{
    // grab renders the widget at its current size, with tracks, markers and text lines as on
    // screen.
    const QImage picture = grab().toImage();
    // Any suffix other than pdf, in any case, is saved as PNG.
    if (QFileInfo(path).suffix().toLower() != QLatin1String("pdf"))
        return picture.save(path, "PNG");
    QPdfWriter pdf(path);
    pdf.setCreator("Vantrel");
    // The page is the picture's size at 96 pixels per inch: 960 by 540 pixels gives 254 by 142.875
    // mm.
    pdf.setPageSize(QPageSize(QSizeF(picture.width(), picture.height()) * 25.4 / 96, QPageSize::Millimeter));
    pdf.setPageMargins({});
    QPainter painter;
    if (!painter.begin(&pdf))
        return false;
    // The picture fills the whole page, which has no margins, in the writer's own units.
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height())), picture);
    // The result of end() tells whether the PDF was written.
    return painter.end();
}

} // namespace vantrel
