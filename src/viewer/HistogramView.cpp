/*
 * Draws a histogram of one channel of a flight with a chosen bin width, over the whole flight or
 * between cursors A and B. setFlight fills the channel box with the channels that have values and
 * keeps the earlier choice when the new flight has it. chooseChannel then takes a default width
 * from the whole flight, and draw() bins the values and plots them. The width edit, the span
 * buttons and setCursors also lead to draw(). Failures are shown on the status line through
 * guarded(). channels_ points at the object given to setFlight, which must stay alive while this
 * view draws from it.
 */
#include "HistogramView.h"

#include "SlotGuard.h"
#include "common/Errors.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <cmath>

namespace vantrel {

HistogramView::HistogramView(QWidget* parent)
    : QWidget(parent),
      channelBox_(new QComboBox(this)),
      widthEdit_(new QLineEdit(this)),
      wholeFlight_(new QRadioButton("whole flight", this)),
      aToB_(new QRadioButton("from A to B", this)),
      plot_(new QCustomPlot(this)),
      status_(new QLabel(this))
{
    setObjectName("histogramView");
    channelBox_->setObjectName("histogramChannelBox");
    channelBox_->setAccessibleName("channel of the histogram");
    channelBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    widthEdit_->setObjectName("binWidthEdit");
    widthEdit_->setAccessibleName("bin width");
    widthEdit_->setToolTip("the width of each bar in the channel's unit; Enter draws them");
    widthEdit_->setMaximumWidth(widthEdit_->fontMetrics().horizontalAdvance("0.0000001") + 20);
    wholeFlight_->setObjectName("histogramWholeFlight");
    wholeFlight_->setAccessibleName("histogram of the whole flight");
    wholeFlight_->setChecked(true);
    aToB_->setObjectName("histogramAToB");
    aToB_->setAccessibleName("histogram from cursor A to B");
    // Stays disabled until setCursors receives both cursors.
    aToB_->setEnabled(false);
    aToB_->setToolTip("set cursor A (left click) and cursor B (right click) first");
    // The group makes the two buttons exclusive: checking one unchecks the other.
    auto* span = new QButtonGroup(this);
    span->addButton(wholeFlight_);
    span->addButton(aToB_);
    plot_->setObjectName("histogramPlot");
    plot_->setAccessibleName("the histogram");
    plot_->yAxis->setLabel("records");
    bars_ = new QCPBars(plot_->xAxis, plot_->yAxis);
    // Bar widths are in the channel's unit, so setWidth(width_) in draw() makes neighbouring bars
    // meet edge to edge.
    bars_->setWidthType(QCPBars::wtPlotCoords);
    bars_->setPen(QPen(QColor(20, 20, 20)));
    bars_->setBrush(QColor(120, 150, 190));
    status_->setObjectName("histogramStatus");
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    connect(channelBox_, &QComboBox::currentIndexChanged, this, [this] { guarded([this] { chooseChannel(); }); });
    // A typed width is taken only on Enter or when the field loses focus, not on each keystroke.
    connect(widthEdit_, &QLineEdit::editingFinished, this, [this] { guarded([this] { takeTypedWidth(); }); });
    // toggled fires on both check and uncheck, so switching either way redraws once.
    connect(wholeFlight_, &QRadioButton::toggled, this, [this] { guarded([this] { draw(); }); });

    auto* channelLabel = new QLabel("channel:", this);
    channelLabel->setBuddy(channelBox_);
    auto* widthLabel = new QLabel("bin width:", this);
    widthLabel->setBuddy(widthEdit_);
    auto* controls = new QHBoxLayout;
    controls->addWidget(channelLabel);
    controls->addWidget(channelBox_);
    controls->addWidget(widthLabel);
    controls->addWidget(widthEdit_);
    controls->addWidget(wholeFlight_);
    controls->addWidget(aToB_);
    controls->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(plot_, 1);
    layout->addWidget(status_);
}

void HistogramView::setFlight(const FlightChannels& channels)
{
    // Read before the box is cleared, so the same channel can be chosen again in the new flight.
    const std::optional<ShownChannel> chosen = chosenChannel();
    channels_ = &channels;
    offered_.clear();
    // Blocks currentIndexChanged while refilling, so chooseChannel runs once below rather than
    // once per item.
    const QSignalBlocker quiet(channelBox_);
    channelBox_->clear();
    for (const ShownChannel& channel : channels.listed()) {
        // Channels with a missing reason are skipped in both the box and offered_, which keeps the
        // two index for index.
        if (!channels.missingReason(channel).isEmpty())
            continue;
        offered_.push_back(channel);
        channelBox_->addItem(channels.title(channel));
        // If the old channel is absent, the box stays on its first item, which became current when
        // it was added to the empty box.
        if (channel == chosen)
            channelBox_->setCurrentIndex(channelBox_->count() - 1);
    }
    // Runs even when the choice stayed, so the width is worked out again from the new flight's
    // values.
    chooseChannel();
}

void HistogramView::setCursors(std::optional<std::int32_t> a, std::optional<std::int32_t> b)
{
    cursorA_ = a;
    cursorB_ = b;
    // An optional tests presence here, so a cursor at record 0 still counts as set.
    aToB_->setEnabled(a && b);
    aToB_->setToolTip(a && b ? QString() : QString("set cursor A (left click) and cursor B (right click) first"));
    // The whole-flight bars do not depend on the cursors. If the cursors go while A to B is
    // checked, the button stays checked but disabled, and draw() falls back to the whole flight.
    if (aToB_->isChecked())
        draw();
}

std::optional<ShownChannel> HistogramView::chosenChannel() const
{
    const int index = channelBox_->currentIndex();
    // Guards against an empty box (-1) and against any index without an entry in offered_.
    if (index < 0 || index >= static_cast<int>(offered_.size()))
        return std::nullopt;
    return offered_[static_cast<std::size_t>(index)];
}

void HistogramView::chooseChannel()
{
    const std::optional<ShownChannel> channel = chosenChannel();
    if (channel) {
        // From the whole flight, so the bins stay as they are when A to B is chosen.
        const std::span<const double> values = channels_->values(*channel);
        width_ = defaultBinWidth(values, 0, static_cast<std::int32_t>(values.size()) - 1,
                                 channels_->resolution(*channel));
        widthEdit_->setText(exactText(width_));
        plot_->xAxis->setLabel(channels_->title(*channel));
    }
    draw();
}

void HistogramView::takeTypedWidth()
{
    bool ok = false;
    const QString typed = widthEdit_->text().trimmed();
    // A comma is read as the decimal sign, so "0,5" gives 0.5.
    const double width = QLocale::c().toDouble(QString(typed).replace(',', '.'), &ok);
    // !(width > 0) also rejects NaN, and isfinite rejects an infinite width. On bad input width_
    // and the bars stay as they were.
    if (!ok || !(width > 0) || !std::isfinite(width)) {
        status_->setText(QString("The bin width must be a number above 0, not \"%1\".").arg(typed));
        return;
    }
    width_ = width;
    draw();
}

void HistogramView::draw()
{
    const std::optional<ShownChannel> channel = chosenChannel();
    if (!channel) {
        bars_->data()->clear();
        status_->setText("This flight has no channel with values.");
        plot_->replot();
        return;
    }
    const std::span<const double> values = channels_->values(*channel);
    std::int32_t first = 0, last = static_cast<std::int32_t>(values.size()) - 1;
    // A to B applies only while both cursors are also set.
    const bool aToB = aToB_->isChecked() && cursorA_ && cursorB_;
    if (aToB) {
        // The cursors may come in either order: A at 900 and B at 300 give records 300 to 900.
        first = std::min(*cursorA_, *cursorB_);
        last = std::max(*cursorA_, *cursorB_);
    }
    std::vector<HistogramBin> bins;
    try {
        bins = histogram(values, first, last, width_);
    } catch (const VantrelError& error) {
        // The bars drawn last stay, beside the reason these are not.
        status_->setText(QString("The histogram of %1: %2.").arg(channels_->name(*channel), error.what()));
        return;
    }
    bars_->data()->clear();
    std::int64_t records = 0, most = 0;
    for (const HistogramBin& bin : bins) {
        // Each bar is placed at its centre: lower 100 and width 10 give a bar at 105 spanning 100
        // to 110.
        bars_->addData(bin.lower + width_ / 2, static_cast<double>(bin.count));
        // Counts only the values that landed in bins, which the status calls records with a value.
        records += bin.count;
        most = std::max(most, bin.count);
    }
    bars_->setWidth(width_);
    if (!bins.empty())
        plot_->xAxis->setRange(bins.front().lower, bins.back().lower + width_);
    // Leaves 5% headroom over the highest bar, so a highest count of 40 gives 0 to 42. The floor
    // of 1 keeps an axis when every bin is empty.
    plot_->yAxis->setRange(0, std::max<double>(1, static_cast<double>(most) * 1.05));
    const QString unit = channels_->unit(*channel);
    status_->setText(QString("%1 records with a value %2 in %3 bins of %4")
                         .arg(records)
                         .arg(aToB ? QString("from record %1 to %2").arg(first).arg(last) : QString("in the whole flight"))
                         .arg(bins.size())
                         .arg(unit.isEmpty() ? exactText(width_) : exactText(width_) + ' ' + unit));
    plot_->replot();
}

void HistogramView::guarded(const std::function<void()>& action)
{
    // Failures go to the status line instead of a message box.
    runGuarded(action, [this](const QString& text) { status_->setText(text); });
}

} // namespace vantrel
