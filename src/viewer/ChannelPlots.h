// The flight's channels over time: one plot per shown channel, stacked,
// sharing one time axis (elapsed h:mm:ss, or the clock time in UTC once a
// take-off time is known), with cursor A and B drawn across all of them.
// Wheel: zoom in time; drag: pan; Shift+drag: zoom to the rectangle; a click
// of the left or right button reports the record under the pointer.
#pragma once

#include "analysis/ShownChannel.h"

#include <qcustomplot.h>

#include <optional>
#include <vector>

namespace vantrel {

class ChannelPlots : public QCustomPlot {
    Q_OBJECT

public:
    explicit ChannelPlots(QWidget* parent = nullptr);

    // Shows the flight's recorded channels; the channels must outlive the
    // plots or the next call. Starts on the whole flight.
    void setFlight(const FlightChannels& channels);
    // Which channels show, in this order; the time range stays.
    void setShownChannels(const std::vector<ShownChannel>& channels);
    const std::vector<ShownChannel>& shownChannels() const { return shown_; }
    // The clock time (UTC) of record 0, or nullopt for elapsed time.
    void setClockOfFirstRecord(const std::optional<QDateTime>& utc);

    QCPRange timeRange() const { return timeRange_; }
    void setTimeRange(const QCPRange& seconds);
    void showWholeFlight();

    void setCursors(std::optional<std::int32_t> a, std::optional<std::int32_t> b);
    // The record nearest a widget column.
    std::int32_t recordAtColumn(int x) const;
    // The widget column of a record's time (for tests and the track's cursors).
    int columnOfRecord(std::int32_t record) const;
    QCPAxisRect* rectOf(const ShownChannel& channel) const;
    QCPItemText* titleOf(const ShownChannel& channel) const;
    QSize minimumSizeHint() const override;

signals:
    void recordClicked(Qt::MouseButton button, std::int32_t record);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Stack {
        ShownChannel channel;
        QCPAxisRect* rect;
        QCPItemStraightLine* cursorA;
        QCPItemStraightLine* cursorB;
        QCPItemText* title; // "vario [m/s]", inside the plot
    };

    void rebuild();
    void followTimeRange(const QCPRange& range);
    void placeCursors();
    double wholeFlightSeconds() const;

    const FlightChannels* channels_ = nullptr;
    std::vector<ShownChannel> shown_;
    std::vector<Stack> stacks_;
    QCPMarginGroup* marginGroup_ = nullptr;
    QSharedPointer<QCPAxisTicker> ticker_;
    QString timeLabel_;
    QCPRange timeRange_;
    bool following_ = false;
    std::optional<std::int32_t> cursorA_;
    std::optional<std::int32_t> cursorB_;
    QPoint pressedAt_;
};

} // namespace vantrel
