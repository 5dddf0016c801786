/*
 * Draws a flight's GPS track as longitude against latitude on a QCustomPlot, with start and end
 * markers, labelled cursor markers A and B, and the stretch between the cursors highlighted. The
 * constructor builds every curve and label once; later calls only refill their data. setFlight
 * keeps a pointer to the series, and mark and setCursors read positions from it, so the series
 * must outlive the plot or the next setFlight. The flag wholeTrack_ makes resizing and showing
 * refit the whole track until a mouse press or wheel clears it; after that a resize only restores
 * equal scale.
 */
#include "TrackPlot.h"

#include "CursorColours.h"

#include <cmath>

namespace vantrel {

namespace {

// Above and right of its point, or below and left: start and end often meet.
QCPItemText* label(QCustomPlot* plot, const QString& text, const QColor& colour, bool belowLeft = false)
{
    // Created hidden; mark shows it only when its record has a fix.
    auto* item = new QCPItemText(plot);
    item->setText(text);
    item->setColor(colour);
    // With belowLeft, the text's top-right corner sits on the point, so the text lies below and
    // left of it; otherwise its bottom-left corner does, placing it above and right.
    item->setPositionAlignment(belowLeft ? Qt::AlignRight | Qt::AlignTop : Qt::AlignLeft | Qt::AlignBottom);
    item->setPadding(belowLeft ? QMargins(0, 4, 6, 0) : QMargins(6, 0, 0, 4));
    item->setVisible(false);
    return item;
}

} // namespace

TrackPlot::TrackPlot(QWidget* parent) : QCustomPlot(parent)
{
    setObjectName("trackPlot");
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    setNoAntialiasingOnDrag(true);
    xAxis->setLabel("longitude [°]");
    yAxis->setLabel("latitude [°]");
    // The markers are created after the track and the stretch, so they sit on top of the line.
    track_ = curve(QPen(QColor(60, 60, 60), 1));
    stretch_ = curve(QPen(QColor(255, 150, 0), 4));
    start_ = curve(QPen(QColor(0, 150, 0), 2), QCPScatterStyle::ssCircle, 10);
    end_ = curve(QPen(Qt::black, 2), QCPScatterStyle::ssSquare, 10);
    cursorA_ = curve(QPen(CursorAColour, 2), QCPScatterStyle::ssCrossCircle, 12);
    cursorB_ = curve(QPen(CursorBColour, 2), QCPScatterStyle::ssCrossCircle, 12);
    startLabel_ = label(this, "start", QColor(0, 150, 0));
    endLabel_ = label(this, "end", Qt::black, true);
    cursorALabel_ = label(this, "A", CursorAColour);
    cursorBLabel_ = label(this, "B", CursorBColour);
}

QCPCurve* TrackPlot::curve(const QPen& pen, QCPScatterStyle::ScatterShape shape, int size)
{
    auto* line = new QCPCurve(xAxis, yAxis);
    line->setPen(pen);
    // A shaped curve draws only its points, in the pen's colour, with no line joining them.
    if (shape != QCPScatterStyle::ssNone) {
        line->setLineStyle(QCPCurve::lsNone);
        line->setScatterStyle(QCPScatterStyle(shape, pen.color(), size));
    }
    return line;
}

void TrackPlot::setFlight(const FlightSeries& series)
{
    series_ = &series;
    track_->setData(series.longitude, series.latitude);
    // The first and last records with a latitude give start and end; if no record has a fix, both
    // stay empty and both markers are hidden.
    std::optional<std::int32_t> first, last;
    for (std::int32_t r = 0; r < series.recordCount(); ++r) {
        if (std::isnan(series.latitude[r]))
            continue;
        if (!first)
            first = r;
        last = r;
    }
    mark(start_, startLabel_, first);
    mark(end_, endLabel_, last);
    setCursors(std::nullopt, std::nullopt);
    fitWholeTrack();
}

void TrackPlot::mark(QCPCurve* marker, QCPItemText* text, std::optional<std::int32_t> record)
{
    // Shown only with a series, a record and a fix at that record; the record must lie inside the
    // series.
    const bool shown = series_ != nullptr && record && !std::isnan(series_->latitude[*record]);
    // Cleared first, so each marker holds at most one point.
    marker->data()->clear();
    text->setVisible(shown);
    if (!shown)
        return;
    const double lon = series_->longitude[*record], lat = series_->latitude[*record];
    marker->addData(lon, lat);
    text->position->setCoords(lon, lat);
}

void TrackPlot::setCursors(std::optional<std::int32_t> a, std::optional<std::int32_t> b)
{
    mark(cursorA_, cursorALabel_, a);
    mark(cursorB_, cursorBLabel_, b);
    stretch_->data()->clear();
    if (series_ != nullptr && a && b) {
        // Ordered so that B before A works too: A at 40 and B at 30 give records 30 to 40, 11
        // points, both ends included.
        const std::int32_t from = std::min(*a, *b), to = std::max(*a, *b);
        stretch_->setData(series_->longitude.mid(from, to - from + 1), series_->latitude.mid(from, to - from + 1));
    }
    // A queued replot lets several changes in one pass share a single redraw.
    replot(rpQueuedReplot);
}

int TrackPlot::stretchPointCount() const { return stretch_->data()->size(); }

void TrackPlot::fitWholeTrack()
{
    wholeTrack_ = true;
    if (series_ == nullptr)
        return;
    // The tick labels of the new ranges change the plot area: fit twice.
    for (int pass = 0; pass < 2; ++pass) {
        // The immediate replot lays out the axis rect, so its size is current before the fit; if
        // fitTrack gives no frame, the ranges stay as they are.
        replot(rpImmediateRefresh);
        const QRect area = axisRect()->rect();
        if (const std::optional<TrackFrame> frame = fitTrack(*series_, area.width(), area.height())) {
            xAxis->setRange(frame->lonLower, frame->lonUpper);
            yAxis->setRange(frame->latLower, frame->latUpper);
        }
    }
    replot(rpQueuedReplot);
}

void TrackPlot::keepEqualScale()
{
    // The ratio at the view's centre latitude keeps metres per pixel equal in both directions.
    yAxis->setScaleRatio(xAxis, latitudePerLongitude(yAxis->range().center()));
}

void TrackPlot::resizeEvent(QResizeEvent* event)
{
    QCustomPlot::resizeEvent(event);
    if (wholeTrack_) {
        fitWholeTrack();
        return;
    }
    // The layout has the new size only after a replot.
    replot(rpImmediateRefresh);
    keepEqualScale();
    replot(rpQueuedReplot);
}

void TrackPlot::showEvent(QShowEvent* event)
{
    QCustomPlot::showEvent(event);
    // Only once shown does the widget have its real size to fit to.
    if (wholeTrack_)
        fitWholeTrack();
}

void TrackPlot::mousePressEvent(QMouseEvent* event)
{
    // Any press, even one without a drag, stops automatic refitting.
    wholeTrack_ = false;
    QCustomPlot::mousePressEvent(event);
}

void TrackPlot::wheelEvent(QWheelEvent* event)
{
    wholeTrack_ = false;
    QCustomPlot::wheelEvent(event);
}

} // namespace vantrel
