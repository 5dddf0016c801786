/*
 * Draws the flight's channels as a column of axis rects in one QCustomPlot, one rect for each
 * shown channel that has values, each with its own value axis. All the time axes are kept at one
 * range. setFlight stores a pointer to the channels and starts on the whole flight.
 * setShownChannels and setFlight call rebuild, which tears down and recreates every rect, graph,
 * cursor line and title. setClockOfFirstRecord and setCursors change existing items and replot. A
 * range change on any time axis is copied to the others by followTimeRange. A mouse release that
 * moved only a few pixels becomes recordClicked with the nearest record.
 */
#include "ChannelPlots.h"

#include "CursorColours.h"

#include <cmath>

namespace vantrel {

namespace {

constexpr int ClickSlack = 3; // pixels a click may move and stay a click
constexpr char ElapsedLabel[] = "time since record 0";
constexpr int StackGap = 6; // pixels above and below each plot

// h:mm:ss of elapsed time, or of the time of day when the clock of record 0
// is known: the ticks then fall on whole clock seconds, minutes and hours.
class TimeTicker : public QCPAxisTickerTime {
public:
    // clockOffset is the seconds since UTC midnight of record 0, or 0 for elapsed time. Ticks are
    // figured in clock time and shifted back to the elapsed seconds the graphs use.
    explicit TimeTicker(double clockOffset) : clockOffset_(clockOffset)
    {
        setTimeFormat("%h:%m:%s");
        // Hours are not zero-padded, so a tick reads "1:05:00" rather than "01:05:00".
        setFieldWidth(tuHours, 1);
    }

protected:
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override
    {
        // The base ticker places ticks in clock seconds. For example, offset 36000.4 and range
        // 0..60 ask for ticks in 36000.4..36060.4, and ticks at 36010 and 36020 come back as 9.6
        // and 19.6, so the marks fall on whole clock seconds.
        QVector<double> ticks =
            QCPAxisTickerTime::createTickVector(tickStep, QCPRange(range.lower + clockOffset_, range.upper + clockOffset_));
        for (double& tick : ticks)
            tick -= clockOffset_;
        return ticks;
    }
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override
    {
        // Labels add the offset back and wrap at 24 h, so a flight past midnight reads 0:10:00
        // rather than 24:10:00. A zero offset means elapsed time, which is never wrapped.
        const double shown = clockOffset_ == 0 ? tick : std::fmod(tick + clockOffset_, 24 * 3600.0);
        return QCPAxisTickerTime::getTickLabel(shown, locale, formatChar, precision);
    }

private:
    double clockOffset_;
};

// Hidden until placeLine gives it a time. Both points use the rect's own axes, and the line is
// clipped to that rect so it stays inside its own plot.
QCPItemStraightLine* cursorLine(QCustomPlot* plot, QCPAxisRect* rect, const QColor& colour)
{
    auto* line = new QCPItemStraightLine(plot);
    line->setClipAxisRect(rect);
    line->setPen(QPen(colour, 1.5));
    for (QCPItemPosition* point : {line->point1, line->point2}) {
        point->setAxisRect(rect);
        point->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    }
    line->setVisible(false);
    return line;
}

// The channel's title across the top left corner inside its plot: a
// rotated axis label runs past a short plot into its neighbours' tick
// labels once several channels share the height.
QCPItemText* titleInside(QCustomPlot* plot, QCPAxisRect* rect, const QString& text)
{
    auto* title = new QCPItemText(plot);
    title->setClipAxisRect(rect);
    title->position->setAxisRect(rect);
    // Ratio coordinates pin the title to the rect's top left corner whatever the ranges are, so
    // zooming and panning do not move it.
    title->position->setType(QCPItemPosition::ptAxisRectRatio);
    title->position->setCoords(0, 0);
    title->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    title->setPadding(QMargins(4, 1, 4, 1));
    // Mostly opaque white keeps the title readable where the trace runs beneath it.
    title->setBrush(QColor(255, 255, 255, 210));
    title->setFont(rect->axis(QCPAxis::atLeft)->labelFont());
    title->setText(text);
    return title;
}

void placeLine(QCPItemStraightLine* line, std::optional<double> seconds)
{
    line->setVisible(seconds.has_value());
    if (seconds) {
        // Two points at the same time with different values make the endless straight line
        // vertical; any two distinct values would do.
        line->point1->setCoords(*seconds, 0);
        line->point2->setCoords(*seconds, 1);
    }
}

} // namespace

ChannelPlots::ChannelPlots(QWidget* parent)
    : QCustomPlot(parent), ticker_(new TimeTicker(0)), timeLabel_(ElapsedLabel)
{
    setObjectName("channelPlots");
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Thin traces of many points draw several times faster without it.
    setNotAntialiasedElements(QCP::aeAll);
    setFocusPolicy(Qt::StrongFocus);
    // The default axis rect is removed; rebuild adds one per channel.
    plotLayout()->clear();
}

QSize ChannelPlots::minimumSizeHint() const
{
    // Fourteen plots need not fit a small window: they share what it has.
    return QSize(300, 200);
}

void ChannelPlots::setFlight(const FlightChannels& channels)
{
    // The pointer is used by every later rebuild, cursor placement and click, so the caller's
    // channels must stay alive until the next setFlight.
    channels_ = &channels;
    shown_.clear();
    // Every recorded channel of the series shows, in series order. Derived channels appear only
    // through setShownChannels.
    for (const ChannelSeries& channel : channels.series.channels)
        shown_.push_back(channel.channel);
    timeRange_ = QCPRange(0, wholeFlightSeconds());
    rebuild();
}

void ChannelPlots::setShownChannels(const std::vector<ShownChannel>& channels)
{
    shown_ = channels;
    rebuild();
}

void ChannelPlots::setClockOfFirstRecord(const std::optional<QDateTime>& utc)
{
    // Only the time of day counts: for example, record 0 at 09:30:15.250 UTC gives an offset of
    // 34215.25 s.
    const double offset = utc ? utc->toUTC().time().msecsSinceStartOfDay() / 1000.0 : 0;
    // The new ticker replaces the shared one on every existing time axis, so no rebuild is needed.
    ticker_.reset(new TimeTicker(offset));
    for (const Stack& stack : stacks_)
        stack.rect->axis(QCPAxis::atBottom)->setTicker(ticker_);
    timeLabel_ = utc ? QStringLiteral("time (UTC)") : QString(ElapsedLabel);
    if (!stacks_.empty())
        stacks_.back().rect->axis(QCPAxis::atBottom)->setLabel(timeLabel_);
    replot(rpQueuedReplot);
}

void ChannelPlots::setTimeRange(const QCPRange& seconds)
{
    followTimeRange(seconds);
    replot(rpQueuedReplot);
}

void ChannelPlots::showWholeFlight() { setTimeRange(QCPRange(0, wholeFlightSeconds())); }

double ChannelPlots::wholeFlightSeconds() const
{
    // A single record still gets an axis one interval wide.
    return channels_ ? std::max(channels_->series.seconds.constLast(), channels_->series.intervalSeconds()) : 1;
}

void ChannelPlots::rebuild()
{
    // Everything is torn down: graphs, items (cursor lines and titles), rects and the margin
    // group. A fresh margin group lines up the left and right margins of the new rects, so all
    // value axes share one width.
    clearPlottables();
    clearItems();
    plotLayout()->clear();
    stacks_.clear();
    delete marginGroup_;
    marginGroup_ = new QCPMarginGroup(this);
    if (channels_ == nullptr)
        return;

    for (const ShownChannel& channel : shown_) {
        const std::span<const double> values = channels_->values(channel);
        // A channel without values for this flight gets no plot, so stacks_ can have fewer entries
        // than shown_.
        if (values.empty())
            continue;
        auto* rect = new QCPAxisRect(this);
        // The row is the count of stacks so far, so plots stack top to bottom in shown order with
        // no gaps for skipped channels.
        plotLayout()->addElement(static_cast<int>(stacks_.size()), 0, rect);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, marginGroup_);
        // Stacked close together: only the bottom plot has its time labels.
        rect->setAutoMargins(QCP::msLeft | QCP::msRight);
        // Top and bottom margins are fixed at StackGap, which leaves no room for tick labels. The
        // bottom plot gets an automatic bottom margin after the loop.
        rect->setMargins(QMargins(0, StackGap, 0, StackGap));
        rect->setRangeDrag(Qt::Horizontal);
        rect->setRangeZoom(Qt::Horizontal);
        QCPAxis* time = rect->axis(QCPAxis::atBottom);
        QCPAxis* value = rect->axis(QCPAxis::atLeft);
        // Zooms, the rectangle's too, and pans move the time only.
        rect->setRangeZoomAxes(time, nullptr);
        rect->setRangeDragAxes(time, nullptr);
        time->setTicker(ticker_);
        time->setTickLabels(false);

        QCPGraph* graph = addGraph(time, value);
        // true tells QCustomPlot the seconds are already sorted, so it skips sorting them.
        graph->setData(channels_->series.seconds, QVector<double>(values.begin(), values.end()), true);
        graph->setPen(QPen(QColor(20, 20, 20)));
        // The value axis first fits the data, then widens by 10% around its centre so the trace
        // does not touch the plot's edges.
        graph->rescaleValueAxis();
        value->scaleRange(1.1);
        // A drag or zoom in any rect changes only that rect's time axis; this passes the new range
        // on to all the others.
        connect(time, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
                [this](const QCPRange& range) { followTimeRange(range); });
        // Each plot gets its own pair of cursor lines, because a line is clipped to one rect.
        stacks_.push_back({channel, rect, cursorLine(this, rect, CursorAColour), cursorLine(this, rect, CursorBColour),
                           titleInside(this, rect, channels_->title(channel))});
    }
    if (!stacks_.empty()) {
        QCPAxis* bottom = stacks_.back().rect->axis(QCPAxis::atBottom);
        bottom->setTickLabels(true);
        // Only the bottom plot gets an automatic bottom margin, which makes room for its tick
        // labels and the time label.
        stacks_.back().rect->setAutoMargins(QCP::msLeft | QCP::msRight | QCP::msBottom);
        bottom->setLabel(timeLabel_);
    }
    // The kept range is applied again, so setShownChannels leaves the shown time range as it was.
    followTimeRange(timeRange_);
    placeCursors();
    replot();
}

void ChannelPlots::followTimeRange(const QCPRange& range)
{
    // Setting each axis range emits rangeChanged, which calls back into this method. The flag
    // stops that recursion, so every axis gets the first range.
    if (following_)
        return;
    following_ = true;
    timeRange_ = range;
    for (const Stack& stack : stacks_)
        stack.rect->axis(QCPAxis::atBottom)->setRange(range);
    following_ = false;
}

void ChannelPlots::setCursors(std::optional<std::int32_t> a, std::optional<std::int32_t> b)
{
    cursorA_ = a;
    cursorB_ = b;
    placeCursors();
    replot(rpQueuedReplot);
}

void ChannelPlots::placeCursors()
{
    auto secondsOf = [this](std::optional<std::int32_t> record) -> std::optional<double> {
        // Cursor records map to their times through the series' seconds, so a set cursor must lie
        // within the series. Without a flight both lines hide.
        if (!record || channels_ == nullptr)
            return std::nullopt;
        return channels_->series.seconds[*record];
    };
    for (const Stack& stack : stacks_) {
        placeLine(stack.cursorA, secondsOf(cursorA_));
        placeLine(stack.cursorB, secondsOf(cursorB_));
    }
}

std::int32_t ChannelPlots::recordAtColumn(int x) const
{
    if (stacks_.empty() || channels_ == nullptr)
        return 0;
    const FlightSeries& series = channels_->series;
    // All time axes share one range, so the top plot's axis converts any column.
    const double seconds = stacks_.front().rect->axis(QCPAxis::atBottom)->pixelToCoord(x);
    // The nearest record is found by rounding: for example, 12.26 s at 0.5 s intervals gives 24.52
    // and so record 25. Columns before record 0 or past the last record clamp to the first or last
    // record.
    const double record = std::round(seconds / series.intervalSeconds());
    return static_cast<std::int32_t>(std::clamp(record, 0.0, double(series.recordCount() - 1)));
}

int ChannelPlots::columnOfRecord(std::int32_t record) const
{
    if (stacks_.empty() || channels_ == nullptr)
        return 0;
    return static_cast<int>(
        std::lround(stacks_.front().rect->axis(QCPAxis::atBottom)->coordToPixel(channels_->series.seconds[record])));
}

QCPAxisRect* ChannelPlots::rectOf(const ShownChannel& channel) const
{
    // The first stack of that channel, or null when the channel is not shown or had no values.
    for (const Stack& stack : stacks_)
        if (stack.channel == channel)
            return stack.rect;
    return nullptr;
}

QCPItemText* ChannelPlots::titleOf(const ShownChannel& channel) const
{
    for (const Stack& stack : stacks_)
        if (stack.channel == channel)
            return stack.title;
    return nullptr;
}

void ChannelPlots::mousePressEvent(QMouseEvent* event)
{
    pressedAt_ = event->pos();
    // Shift with the left button turns a drag into a rectangle zoom. Any other press leaves
    // panning as it is.
    const bool rectangle = event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier);
    setSelectionRectMode(rectangle ? QCP::srmZoom : QCP::srmNone);
    QCustomPlot::mousePressEvent(event);
}

void ChannelPlots::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class ends any drag or rectangle zoom first.
    QCustomPlot::mouseReleaseEvent(event);
    // For example, a press at (100, 50) released at (102, 51) has moved 3 pixels and is still a
    // click; a move of 4 pixels counts as a drag.
    const bool click = (event->pos() - pressedAt_).manhattanLength() <= ClickSlack;
    const bool cursorButton = event->button() == Qt::LeftButton || event->button() == Qt::RightButton;
    // Shift-releases belong to the rectangle zoom, and a release outside every axis rect sets no
    // cursor.
    if (click && cursorButton && !(event->modifiers() & Qt::ShiftModifier) && axisRectAt(event->pos()) != nullptr)
        emit recordClicked(event->button(), recordAtColumn(event->pos().x()));
}

} // namespace vantrel
