// Tracks over the map in a window: the analysis window's GPS track and the
// compare window's tracks. The wheel zooms around the pointer, a drag pans;
// a click near a track names its record (cursor A or B), hovering names the
// record under the pointer. Tiles come as they come: what is missing is an
// empty square and one quiet line, never a wait or a message box.
#pragma once

#include "data/FlightSeries.h"
#include "map/MapPainter.h"

#include <QColor>
#include <QPolygonF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel {

class TileSource;

// A flight's positions, one per record (NaN: no fix), in its colour.
struct MapFlightTrack {
    QVector<double> latitude;
    QVector<double> longitude;
    QColor colour;
};

class TrackMapView : public QWidget {
    Q_OBJECT

public:
    // The tiles of vantrel.conf; an MBTiles file that cannot be opened is
    // told in the map's quiet line and left out.
    explicit TrackMapView(QWidget* parent = nullptr);
    ~TrackMapView() override;

    TileSource& tiles() { return *tiles_; }

    // One flight: its track, start and end marked, cursors A and B.
    void setFlight(const FlightSeries& series);
    // Several flights, each in its colour; cursors mark the first.
    void setTracks(std::vector<MapFlightTrack> tracks);
    void setCursors(std::optional<std::int32_t> a, std::optional<std::int32_t> b);
    // A marker on each track at its record (the compare cursor); nullopt:
    // none on that track.
    void setTrackMarkers(const std::vector<std::optional<std::int32_t>>& records);
    // The flight's climbs, each marked and labelled at its record.
    void setClimbs(std::vector<RecordMark> climbs);
    // The text hovering names a record by ("record 12 at 0:00:12").
    void setRecordNamer(std::function<QString(std::int32_t)> namer) { namer_ = std::move(namer); }
    void fitWholeTrack();

    // PNG, or PDF by the name's suffix; false when it failed.
    bool saveAs(const QString& path);

    const MapView& view() const { return view_; }
    // Where a record of a track is drawn, in the widget's pixels; nullopt
    // without a fix.
    std::optional<QPointF> pixelOfRecord(std::int32_t record, std::size_t track = 0) const;
    // The points of the highlighted stretch from A to B.
    int stretchPointCount() const;
    QString hoverText() const { return hover_; }
    // The climbs' labels as drawn and where (in the widget's pixels); a
    // climb whose record has no fix is not drawn.
    std::vector<std::pair<QPointF, QString>> climbLabels() const;
    // "map incomplete: ..." or why the MBTiles file is left out; empty when
    // the map is whole.
    QString statusText() const { return status_; }

signals:
    // Left: cursor A, right: cursor B; the record of the first track.
    void recordClicked(Qt::MouseButton button, std::int32_t record);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Line {
        QPolygonF world;
        std::vector<std::int32_t> records; // of each point
        QColor colour;
    };
    std::optional<QPointF> worldOfRecord(std::int32_t record, std::size_t track) const;
    // The record of the first track nearest to the pixel, near enough to mean it.
    std::optional<std::int32_t> recordNear(const QPointF& pixel) const;
    void fitIfWhole();

    std::unique_ptr<TileSource> tiles_;
    QString sourceProblem_;
    std::vector<Line> lines_;
    bool singleFlight_ = true;
    std::optional<std::int32_t> cursorA_, cursorB_;
    std::vector<std::optional<std::int32_t>> trackMarkers_;
    std::vector<RecordMark> climbs_;
    QPolygonF stretch_;
    std::function<QString(std::int32_t)> namer_;
    MapView view_;
    bool wholeTrack_ = true; // until the user zooms or pans
    QPoint pressedAt_;
    QPointF pressedCentre_;
    bool dragging_ = false;
    QString hover_;
    QString status_;
};

} // namespace vantrel
