// The GPS track: latitude against longitude at equal metres per pixel, the
// start and the end marked, the cursors' positions and the stretch between
// them highlighted. Wheel and drag zoom and pan; resizing keeps the scale
// equal in both directions.
#pragma once

#include "data/FlightSeries.h"

#include <qcustomplot.h>

#include <optional>

namespace vantrel {

class TrackPlot : public QCustomPlot {
    Q_OBJECT

public:
    explicit TrackPlot(QWidget* parent = nullptr);

    // The series must outlive the plot or the next call.
    void setFlight(const FlightSeries& series);
    void setCursors(std::optional<std::int32_t> a, std::optional<std::int32_t> b);
    // The whole track in view.
    void fitWholeTrack();

    // The points of the highlighted stretch (for tests).
    int stretchPointCount() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QCPCurve* curve(const QPen& pen, QCPScatterStyle::ScatterShape shape = QCPScatterStyle::ssNone, int size = 0);
    void mark(QCPCurve* marker, QCPItemText* label, std::optional<std::int32_t> record);
    void keepEqualScale();

    const FlightSeries* series_ = nullptr;
    bool wholeTrack_ = true; // until the user zooms or pans
    QCPCurve* track_;
    QCPCurve* stretch_;
    QCPCurve* start_;
    QCPCurve* end_;
    QCPCurve* cursorA_;
    QCPCurve* cursorB_;
    QCPItemText* startLabel_;
    QCPItemText* endLabel_;
    QCPItemText* cursorALabel_;
    QCPItemText* cursorBLabel_;
};

} // namespace vantrel
