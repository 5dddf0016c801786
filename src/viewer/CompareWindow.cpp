/*
 * Compares several library flights in one window. Each flight is reopened, decoded under the
 * shared calibration and derived-window lengths, drawn as one curve of the chosen channel on a
 * shared time axis, shown as a GPS track on a map, and listed in a table of values at a cursor.
 * takeSettings decodes every flight again, figures its timing, refills the channel list and
 * realigns. align turns the alignment choice and each flight's typed shift into offsets_, which
 * drawing, dragging and cursor lookups add to record times. Slots run through guarded, which
 * reports failures in the message label.
 */
#include "CompareWindow.h"

#include "SlotGuard.h"
#include "TrackMapView.h"
#include "WindowKeys.h"
#include "common/Errors.h"
#include "library/FlightLibrary.h"
#include "session/FlightSession.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel {

namespace {

// Columns of the value table and of the offset table.
enum ValueColumn { FlightColumn, ValueColumn, DifferenceColumn, ValueColumnCount };
enum OffsetColumn { OffsetFlightColumn, AlignedOffsetColumn, ShiftColumn, OffsetColumnCount };

constexpr int MaxFlightNameWidth = 260; // pixels; a longer name is elided, its tooltip whole
constexpr int MaxLegendWidth = 320;
constexpr double MaxOffsetSeconds = 1e9; // flights aligned by clock may lie years apart
// Row of the "manual" entry in the alignment box. Its item data is Alignment::Start, so manual is
// told apart by row, not by data.
constexpr int ManualItem = 3; // of the alignment box

// Far apart on the colour wheel, and readable on white.
const QColor FlightColours[] = {QColor(0, 90, 200),  QColor(200, 30, 30),  QColor(20, 140, 40),
                                QColor(150, 60, 180), QColor(230, 120, 0), QColor(0, 150, 160),
                                QColor(120, 80, 30),  QColor(220, 60, 150)};

// Only the editable flag is cleared; the item stays enabled and selectable.
QTableWidgetItem* readOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

// A kept flight, its records and what is drawn of it. Every channel and
// derived channel of a full flight takes some 10 MB: they are figured one
// flight at a time from the records whenever the settings change, and only
// the channel chosen is kept.
struct CompareWindow::Flight {
    KeptFlight kept; // without its bytes, decoded into `data`
    std::unique_ptr<FlightData> data;
    // The channels this flight's records hold, refilled by takeSettings. fillChannels offers only
    // the ones every flight has.
    std::vector<RecordChannel> recorded;
    FlightTiming timing; // without its manual offset
    // Refilled by takeSettings; offsets_ are added to these to draw curves and to find cursor
    // records.
    QVector<double> seconds; // of each record from record 0
    QVector<double> values; // of the channel chosen
    // The shift spin box in this flight's row of the offset table, which owns it.
    QDoubleSpinBox* offset = nullptr;

    // "flight 3, 2024-05-01, ridge soaring": the take-off date (UTC) with a clock.
    QString legend() const
    {
        QStringList parts{QString("flight %1").arg(kept.id)};
        // The date is the take-off's: record 0's UTC time plus takeoffRecord intervals. For
        // example, a start at 23:50 UTC with take-off at record 1200 at 1 s intervals falls on the
        // next day.
        if (timing.startUtc)
            parts << timing.startUtc->addMSecs(std::llround(timing.takeoffRecord * timing.intervalSeconds * 1000))
                         .date()
                         .toString(Qt::ISODate);
        if (!kept.note.isEmpty())
            parts << kept.note;
        return parts.join(", ");
    }
};

CompareWindow::CompareWindow(const FlightLibrary& library, const QList<qint64>& ids, CalibrationStore& calibration,
                             const DerivedWindowsStore& derivedWindows, QWidget* parent)
    : QWidget(parent, Qt::Window),
      store_(calibration),
      derivedWindows_(derivedWindows),
      calibration_(calibration.calibration())
{
    setObjectName("CompareWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    // Checked before any flight is reopened, so too large a selection reopens nothing.
    if (ids.size() > MaxComparedFlights)
        throw VantrelError(QString("Compare shows at most %1 flights at once, not %2: select fewer.")
                               .arg(MaxComparedFlights)
                               .arg(ids.size())
                               .toStdString());
    for (const qint64 id : ids) {
        ReopenedFlight reopened = reopenKeptFlight(library, id);
        auto flight = std::make_unique<Flight>();
        flight->kept = std::move(reopened.kept);
        // After decoding, only data holds the flight's records. The kept entry is used for its id,
        // note, clock and take-off.
        flight->kept.capture = {};
        flight->data = std::move(reopened.flight);
        flights_.push_back(std::move(flight));
    }
    QStringList names;
    for (const qint64 id : ids)
        names << QString::number(id);
    setWindowTitle(QString("Vantrel: flights %1 compared").arg(names.join(", ")));
    buildLayout();
    // Any change of the shared calibration or derived windows decodes every flight again.
    connect(&store_, &CalibrationStore::changed, this, [this] { guarded([this] { takeSettings(); }); });
    connect(&derivedWindows_, &DerivedWindowsStore::changed, this, [this] { guarded([this] { takeSettings(); }); });
    // followKeptTimes reacts only when one of these flights got another clock or take-off in the
    // library.
    connect(&library, &FlightLibrary::flightsChanged, this,
            [this, &library] { guarded([this, &library] { followKeptTimes(library); }); });
    // Decodes and aligns before fitTables, so the tables already hold their text when their
    // columns are measured.
    takeSettings();
    fitTables();
    addCloseKeys(this);
}

void CompareWindow::followKeptTimes(const FlightLibrary& library)
{
    bool changed = false;
    for (const KeptFlight& kept : library.list()) {
        for (const auto& flight : flights_) {
            // Only the clock and take-off are taken from the library's entry. A flight missing
            // from the list keeps what it had.
            if (flight->kept.id == kept.id && flight->kept.times() != kept.times()) {
                flight->kept.clock = kept.clock;
                flight->kept.takeoffRecord = kept.takeoffRecord;
                changed = true;
            }
        }
    }
    // The timing is figured in takeSettings, so a changed clock or take-off needs that full pass.
    if (changed)
        takeSettings();
}

void CompareWindow::fitTables()
{
    // Each table's width is its columns plus its frame and a vertical scroll bar's width, with the
    // flight name column capped at MaxFlightNameWidth. The splitter gets these widths.
    int width = 0;
    QList<int> sizes;
    for (QTableWidget* table : {offsetTable_, valueTable_}) {
        table->resizeColumnsToContents();
        table->setColumnWidth(0, std::min(table->columnWidth(0), MaxFlightNameWidth));
        int tableWidth = 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width();
        for (int column = 0; column < table->columnCount(); ++column)
            tableWidth += table->columnWidth(column);
        sizes << tableWidth;
        width += tableWidth;
    }
    tables_->setSizes(sizes);
    const int margins = layout()->contentsMargins().left() + layout()->contentsMargins().right() + tables_->handleWidth();
    // The window widens to hold both tables, at least 1100 and at most the screen's available
    // width. For example, tables of 700 and 600 pixels with 20 pixels of margins and handle give
    // 1320. The height is 700.
    resize(std::min(std::max(width + margins, 1100), screen()->availableGeometry().width()), 700);
}

QString CompareWindow::missingClockText() const
{
    // The ids of flights whose timing has no UTC start. An empty result means every flight can be
    // aligned by clock, and the callers treat it that way.
    QStringList withoutClock;
    for (const auto& flight : flights_) {
        if (!flight->timing.startUtc)
            withoutClock << QString::number(flight->kept.id);
    }
    if (withoutClock.isEmpty())
        return {};
    return QString(withoutClock.size() == 1 ? "not aligned by the clock: flight %1 has no take-off "
                                              "time (set one in the analysis window)"
                                            : "not aligned by the clock: flights %1 have no take-off "
                                              "time (set one in the analysis window)")
        .arg(withoutClock.join(", "));
}

void CompareWindow::showFlightNames()
{
    // Both tables keep rows in flights_ order. The tooltip carries the whole name where the column
    // cuts it short.
    for (std::size_t index = 0; index < flights_.size(); ++index) {
        const QString name = flights_[index]->legend();
        for (QTableWidgetItem* item : {offsetTable_->item(int(index), OffsetFlightColumn),
                                       valueTable_->item(int(index), FlightColumn)}) {
            item->setText(name);
            item->setToolTip(name);
        }
    }
}

CompareWindow::~CompareWindow() = default;

void CompareWindow::buildLayout()
{
    channelBox_ = new QComboBox(this);
    channelBox_->setObjectName("channelBox");
    channelBox_->setAccessibleName("channel compared");
    alignmentBox_ = new QComboBox(this);
    alignmentBox_->setObjectName("alignmentBox");
    alignmentBox_->setAccessibleName("aligned by");
    // Each item carries its Alignment as data, which align reads. alignedBy_ and ManualItem work
    // with the row instead.
    alignmentBox_->addItem("start", QVariant::fromValue(int(Alignment::Start)));
    alignmentBox_->addItem("take-off", QVariant::fromValue(int(Alignment::Takeoff)));
    alignmentBox_->addItem("UTC clock", QVariant::fromValue(int(Alignment::Clock)));
    // Every flight from its record 0, shifted by its offset alone.
    alignmentBox_->addItem("manual", QVariant::fromValue(int(Alignment::Start)));
    alignmentBox_->setToolTip("record 0, the take-off (set by the pilot or detected), the clock time of flights "
                              "with a take-off time, or the offsets alone (typed, or by dragging a curve)");
    referenceBox_ = new QComboBox(this);
    referenceBox_->setObjectName("referenceBox");
    referenceBox_->setAccessibleName("difference to flight");
    message_ = new QLabel(this);
    message_->setObjectName("messageLabel");

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel("channel:", this));
    controls->addWidget(channelBox_);
    controls->addWidget(new QLabel("aligned by:", this));
    controls->addWidget(alignmentBox_);
    controls->addWidget(new QLabel("difference to:", this));
    controls->addWidget(referenceBox_);
    controls->addWidget(message_, 1);

    plot_ = new QCustomPlot(this);
    plot_->setObjectName("comparePlot");
    plot_->setAccessibleName("the flights over aligned time");
    plot_->setToolTip("drag a flight's curve sideways to shift that flight in time (the alignment turns manual); "
                      "drag elsewhere to pan");
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Ten full curves redraw in a few ms as thin plain lines, about 45 ms
    // antialiased at 1.5 px: too slow to follow a pan.
    plot_->setNotAntialiasedElements(QCP::aePlottables);
    plot_->axisRect()->setRangeDrag(Qt::Horizontal);
    plot_->axisRect()->setRangeZoom(Qt::Horizontal);
    plot_->xAxis->setLabel("seconds since the aligned start");
    plot_->legend->setVisible(true);
    // One dashed line marks the cursor across the plot; fillValues places it and shows or hides
    // it.
    cursorLine_ = new QCPItemStraightLine(plot_);
    cursorLine_->setPen(QPen(Qt::black, 1, Qt::DashLine));
    cursorLine_->setVisible(false);
    // The plot's own mouse signals run alongside its panning. pressOnPlot switches panning off
    // while a press on a curve drags that curve.
    connect(plot_, &QCustomPlot::mousePress, this, [this](QMouseEvent* event) { guarded([&] { pressOnPlot(event); }); });
    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) { guarded([&] { dragCurve(event); }); });
    connect(plot_, &QCustomPlot::mouseRelease, this,
            [this](QMouseEvent* event) { guarded([&] { releaseOnPlot(event); }); });

    offsetTable_ = new QTableWidget(int(flights_.size()), OffsetColumnCount, this);
    offsetTable_->setObjectName("offsetTable");
    offsetTable_->setAccessibleName("offsets");
    // The offset each flight has after aligning, and the shift typed on top.
    offsetTable_->setHorizontalHeaderLabels({"flight", "offset", "shift s"});
    offsetTable_->horizontalHeaderItem(AlignedOffsetColumn)
        ->setToolTip("the seconds the flight is moved by: its alignment and its shift");
    offsetTable_->horizontalHeaderItem(ShiftColumn)->setToolTip("seconds added after aligning");
    offsetTable_->verticalHeader()->hide();
    offsetTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    offsetTable_->horizontalHeader()->setSectionResizeMode(OffsetFlightColumn, QHeaderView::Interactive);
    valueTable_ = new QTableWidget(int(flights_.size()), ValueColumnCount, this);
    valueTable_->setObjectName("valueTable");
    valueTable_->setAccessibleName("values at the cursor");
    valueTable_->verticalHeader()->hide();
    valueTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    valueTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    valueTable_->horizontalHeader()->setSectionResizeMode(FlightColumn, QHeaderView::Interactive);

    for (std::size_t index = 0; index < flights_.size(); ++index) {
        Flight& flight = *flights_[index];
        const int row = int(index);
        offsetTable_->setItem(row, OffsetFlightColumn, readOnlyItem(flight.legend()));
        offsetTable_->setItem(row, AlignedOffsetColumn, readOnlyItem(QString()));
        offsetTable_->item(row, AlignedOffsetColumn)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        valueTable_->setItem(row, FlightColumn, readOnlyItem(flight.legend()));
        // The flight's name takes its curve's colour; colours repeat after the eighth flight.
        valueTable_->item(row, FlightColumn)->setForeground(FlightColours[index % std::size(FlightColours)]);
        // The reference box has one entry per flight, in the same order, so its index picks the
        // reference flight's value.
        referenceBox_->addItem(QString("flight %1").arg(flight.kept.id));
        flight.offset = new QDoubleSpinBox(offsetTable_);
        flight.offset->setObjectName(QString("offsetBox%1").arg(row));
        flight.offset->setAccessibleName(QString("shift of flight %1 in seconds").arg(flight.kept.id));
        flight.offset->setRange(-MaxOffsetSeconds, MaxOffsetSeconds);
        // Two decimals: align stores the box's rounded value as the manual offset, so a shift of
        // 1.234 becomes 1.23.
        flight.offset->setDecimals(2);
        flight.offset->setSuffix(" s");
        // Without keyboard tracking the value changes only on Enter, on leaving the box or by the
        // arrows, so typing "120" does not realign at 1 and again at 12.
        flight.offset->setKeyboardTracking(false);
        offsetTable_->setCellWidget(row, ShiftColumn, flight.offset);
        // A typed shift realigns under the current alignment and keeps the visible time range.
        connect(flight.offset, &QDoubleSpinBox::valueChanged, this,
                [this] { guarded([this] { align(typedOffsets(), true); }); });
    }

    // A new channel loads its values and refits the time axis; the offsets stay as they are.
    connect(channelBox_, &QComboBox::currentIndexChanged, this, [this] {
        guarded([this] {
            loadChannel();
            redraw();
        });
    });
    connect(alignmentBox_, &QComboBox::currentIndexChanged, this, [this] { guarded([this] { alignmentChosen(); }); });
    connect(referenceBox_, &QComboBox::currentIndexChanged, this, [this] { guarded([this] { fillValues(); }); });

    tables_ = new QSplitter(Qt::Horizontal, this);
    tables_->addWidget(offsetTable_);
    tables_->addWidget(valueTable_);
    trackMap_ = new TrackMapView(this);
    trackMap_->setAccessibleName("every flight's GPS track over the map");
    tabs_ = new QTabWidget(this);
    tabs_->setAccessibleName("views of the flights");
    tabs_->addTab(plot_, "channel");
    tabs_->addTab(trackMap_, "GPS tracks");
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(tabs_);
    split->addWidget(tables_);
    // The views get three parts of the height, the tables one part.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    auto* hint = new QLabel("click: cursor · wheel: zoom · drag: pan · drag a curve: shift its flight", this);
    hint->setObjectName("hintLabel");
    // Disabled to draw the hint in grey.
    hint->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(hint);
    layout->addWidget(split, 1);
}

QDoubleSpinBox* CompareWindow::offsetBox(int row) const
{
    // at() throws for a row that has no flight.
    return flights_.at(std::size_t(row))->offset;
}

// The recorded channels every flight has, in record order, then the derived ones.
void CompareWindow::fillChannels()
{
    // The choice is remembered by its text, so the same channel stays chosen after a settings
    // change rebuilds the list. When no entry has that text, the first entry is chosen.
    const QString chosen = channelBox_->currentText();
    channels_.clear();
    // The first flight's channel order is walked, and a channel is kept only when every flight
    // recorded it.
    for (const RecordChannel recorded : flights_.front()->recorded) {
        const bool common = std::all_of(flights_.begin(), flights_.end(), [&](const auto& flight) {
            return std::find(flight->recorded.begin(), flight->recorded.end(), recorded) != flight->recorded.end();
        });
        if (common)
            channels_.emplace_back(recorded);
    }
    // Derived channels are offered whichever channels were recorded; loadChannel figures them for
    // each flight.
    for (DerivedChannel derived : DerivedChannels)
        channels_.emplace_back(derived);
    // Refilling emits no currentIndexChanged, so adding items does not trigger a load and redraw
    // each time; the callers load afterwards.
    const QSignalBlocker quiet(channelBox_);
    channelBox_->clear();
    for (const ShownChannel& channel : channels_)
        channelBox_->addItem(channelTitle(calibration_, channel));
    channelBox_->setCurrentIndex(std::max(0, channelBox_->findText(chosen)));
}

CompareWindow::DecodedFlight CompareWindow::decode(const Flight& flight) const
{
    // Uses calibration_ and windows_ as takeSettings last copied them. The result is not stored,
    // so each call builds every channel of one flight anew.
    DecodedFlight decoded{buildFlightSeries(*flight.data, calibration_), {}};
    decoded.derived = deriveChannels(decoded.series, windows_);
    return decoded;
}

void CompareWindow::takeSettings()
{
    // Copies of the settings, so every flight decodes under the same values during this pass.
    calibration_ = store_.calibration();
    windows_ = derivedWindows_.windows();
    std::vector<MapFlightTrack> tracks;
    for (const auto& flight : flights_) {
        const DecodedFlight decoded = decode(*flight);
        // Each track takes the colour of its flight's curve, by index.
        tracks.push_back({decoded.series.latitude, decoded.series.longitude,
                          FlightColours[tracks.size() % std::size(FlightColours)]});
        // flightTiming gets the freshly decoded channels with the kept clock and take-off, so the
        // timing is figured again on each settings change.
        flight->timing = flightTiming(decoded.series, decoded.derived, flight->kept.clock, flight->kept.takeoffRecord);
        flight->seconds = decoded.series.seconds;
        flight->recorded.clear();
        for (const ChannelSeries& recorded : decoded.series.channels)
            flight->recorded.push_back(recorded.channel);
    }
    // The positions follow no setting: the tracks are drawn once, so a
    // change of the calibration keeps the map where the user moved it.
    if (!tracksShown_) {
        trackMap_->setTracks(std::move(tracks));
        tracksShown_ = true;
    }
    showFlightNames();
    fillChannels();
    loadChannel();
    // Realigns with the shifts already typed, and the time axis is refitted.
    align(typedOffsets());
    // A refusal for want of a clock is told as long as it holds.
    if (clockRefused_) {
        message_->setText(missingClockText());
        // The message and flag clear once every flight has a take-off time.
        clockRefused_ = !message_->text().isEmpty();
    }
}

void CompareWindow::loadChannel()
{
    const ShownChannel& channel = chosenChannel();
    for (const auto& flight : flights_) {
        // A derived channel means decoding the whole flight again and keeping only that channel's
        // values. A recorded channel is read from the records directly.
        if (const auto* derived = std::get_if<DerivedChannel>(&channel)) {
            const DecodedFlight decoded = decode(*flight);
            const std::vector<double>& values = decoded.derived[*derived];
            flight->values = QVector<double>(values.begin(), values.end());
        } else {
            flight->values = recordedValues(*flight->data, calibration_, std::get<RecordChannel>(channel));
        }
    }
}

std::vector<double> CompareWindow::typedOffsets() const
{
    std::vector<double> typed;
    // In flights_ order, one entry per flight, as align expects.
    for (const auto& flight : flights_)
        typed.push_back(flight->offset->value());
    return typed;
}

void CompareWindow::alignmentChosen()
{
    clockRefused_ = false; // a new choice: told afresh
    // Switching to manual makes the current aligned offsets the typed shifts. Manual adds the
    // shifts to record 0, so each curve stays where it was.
    if (alignmentBox_->currentIndex() == ManualItem)
        align(offsets_);
    else if (alignedBy_ == ManualItem)
        align(std::vector<double>(flights_.size(), 0));
    else
        align(typedOffsets());
}

void CompareWindow::align(const std::vector<double>& manualOffsets, bool keepTimeRange)
{
    const auto alignment = Alignment(alignmentBox_->currentData().toInt());
    // Clock alignment is refused while any flight lacks a UTC start. The box quietly goes back to
    // the last row that was applied, and the message stays until every flight has a clock.
    if (const QString missing = missingClockText(); alignment == Alignment::Clock && !missing.isEmpty()) {
        message_->setText(missing);
        clockRefused_ = true;
        const QSignalBlocker quiet(alignmentBox_);
        alignmentBox_->setCurrentIndex(alignedBy_);
        return;
    }
    message_->clear();
    alignedBy_ = alignmentBox_->currentIndex();
    std::vector<FlightTiming> timings;
    for (std::size_t index = 0; index < flights_.size(); ++index) {
        QDoubleSpinBox* box = flights_[index]->offset;
        // Blocked so setting the box does not call align again through valueChanged. manualOffsets
        // needs one entry per flight, or at() throws.
        const QSignalBlocker quiet(box);
        box->setValue(manualOffsets.at(index));
        timings.push_back(flights_[index]->timing);
        timings.back().manualOffsetSeconds = box->value(); // as shown, to the box's decimals
    }
    // alignmentOffsets combines each timing with its manual shift. The results are what the offset
    // column shows and what redraw and fillValues add to record times.
    offsets_ = alignmentOffsets(timings, alignment);
    for (std::size_t index = 0; index < flights_.size(); ++index)
        offsetTable_->item(int(index), AlignedOffsetColumn)
            ->setText(QString("%1%2 s").arg(offsets_[index] >= 0 ? "+" : "").arg(QLocale::c().toString(offsets_[index], 'f', 2)));
    redraw(keepTimeRange);
}

const ShownChannel& CompareWindow::chosenChannel() const
{
    // An empty box (index -1) falls back to the first channel.
    return channels_.at(std::size_t(std::max(0, channelBox_->currentIndex())));
}

void CompareWindow::redraw(bool keepTimeRange)
{
    // All curves are rebuilt in flights_ order, so a graph's index is its flight's index;
    // flightNear and the curve drag rely on this.
    plot_->clearGraphs();
    std::vector<AlignedSeries> aligned;
    for (std::size_t index = 0; index < flights_.size(); ++index) {
        const Flight& flight = *flights_[index];
        const std::span<const double> values(flight.values.constData(), std::size_t(flight.values.size()));
        QVector<double> keys(flight.seconds);
        // Record i of flight k is drawn at seconds[i] + offsets_[k].
        for (double& key : keys)
            key += offsets_[index];
        QCPGraph* graph = plot_->addGraph();
        // Long names are cut at MaxLegendWidth pixels so the legend stays narrow.
        graph->setName(QFontMetrics(plot_->legend->font()).elidedText(flight.legend(), Qt::ElideRight, MaxLegendWidth));
        graph->setPen(QPen(FlightColours[index % std::size(FlightColours)], 1));
        graph->setData(keys, flight.values, true);
        aligned.push_back({values, flight.timing.intervalSeconds, offsets_[index]});
    }
    if (!keepTimeRange) {
        const CompareGrid grid = compareGrid(aligned);
        // The axis runs from the grid's start to its last row's time, and is at least one second
        // wide, so a one-record grid still gets a range.
        plot_->xAxis->setRange(grid.startSeconds, std::max(grid.timeOf(grid.rows - 1), grid.startSeconds + 1));
    }
    plot_->yAxis->setLabel(channelTitle(calibration_, chosenChannel()));
    // The value axis refits on every redraw, also when the time range is kept.
    plot_->yAxis->rescale();
    fillValues();
}

std::optional<std::size_t> CompareWindow::flightNear(const QPointF& pixel) const
{
    std::optional<std::size_t> nearest;
    // Starting at the selection tolerance means only curves closer than that count, and the
    // closest one wins.
    double nearestPixels = plot_->selectionTolerance();
    for (int index = 0; index < plot_->graphCount(); ++index) {
        const double pixels = plot_->graph(index)->selectTest(pixel, false); // -1: outside the axis rect
        if (pixels >= 0 && pixels < nearestPixels) {
            nearestPixels = pixels;
            nearest = std::size_t(index);
        }
    }
    return nearest;
}

void CompareWindow::pressOnPlot(QMouseEvent* event)
{
    pressedAt_ = event->pos();
    // Any earlier drag is dropped. Only a left press near a curve starts a new one, at zero shift.
    drag_.reset();
    if (event->button() == Qt::LeftButton) {
        if (const auto flight = flightNear(event->position()))
            drag_ = CurveDrag{*flight, 0};
    }
    // A press on a curve moves the curve, not the view.
    plot_->setInteraction(QCP::iRangeDrag, !drag_);
}

double CompareWindow::draggedSeconds(const QPoint& pixel) const
{
    // A move within the system's drag distance shifts nothing, which matches releaseOnPlot's test
    // for a click.
    if ((pixel - pressedAt_).manhattanLength() <= QApplication::startDragDistance())
        return 0;
    // Shifts snap to the smallest record interval among the flights. For example, flights at 0.5 s
    // and 1 s with a drag of 3.3 s give 3.5 s.
    double step = flights_.front()->timing.intervalSeconds;
    for (const auto& flight : flights_)
        step = std::min(step, flight->timing.intervalSeconds);
    const double seconds = plot_->xAxis->pixelToCoord(pixel.x()) - plot_->xAxis->pixelToCoord(pressedAt_.x());
    return std::round(seconds / step) * step;
}

void CompareWindow::shiftDraggedCurve(double seconds)
{
    // Moves the drawn points directly instead of redrawing, so each mouse move costs only a pass
    // over the keys and a replot.
    QCPGraphDataContainer& curve = *plot_->graph(int(drag_->flight))->data();
    // Only the change since the last move is added: going from a 2 s shift to 3.5 s adds 1.5 s.
    const double by = seconds - drag_->shiftedSeconds;
    for (QCPGraphData& point : curve)
        point.key += by; // the same for every point: still sorted
    drag_->shiftedSeconds = seconds;
}

void CompareWindow::dragCurve(QMouseEvent* event)
{
    if (!drag_)
        return;
    shiftDraggedCurve(draggedSeconds(event->pos()));
    // A queued replot merges the replots of many quick mouse moves into one.
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void CompareWindow::releaseOnPlot(QMouseEvent* event)
{
    // The drag ends here whatever follows, and panning is switched back on.
    const std::optional<CurveDrag> drag = std::exchange(drag_, std::nullopt);
    plot_->setInteraction(QCP::iRangeDrag, true);
    // A click, not the end of a drag, places the cursor.
    if ((event->pos() - pressedAt_).manhattanLength() <= QApplication::startDragDistance()) {
        // A click sets the cursor at its aligned time, even a click that began on a curve.
        setCursor(plot_->xAxis->pixelToCoord(event->pos().x()));
        return;
    }
    if (!drag)
        return;
    const double seconds = draggedSeconds(event->pos());
    // A drag that snapped back to zero changes no offset; redraw puts the curve's points back from
    // offsets_.
    if (seconds == 0) {
        redraw(true); // back where it was
        return;
    }
    // The new manual offsets are the current ones plus the drag on that one flight, so every other
    // curve stays put.
    std::vector<double> manual = offsets_;
    manual.at(drag->flight) += seconds;
    // The box turns to manual without calling alignmentChosen, which would take offsets_ without
    // the drag.
    const QSignalBlocker quiet(alignmentBox_);
    alignmentBox_->setCurrentIndex(ManualItem);
    // The time range is kept so the view does not jump after a drag.
    align(manual, true);
}

void CompareWindow::setCursor(double alignedSeconds)
{
    // Kept in aligned seconds, so the cursor stays at the same plot time when offsets change, and
    // fillValues finds each flight's record again.
    cursor_ = alignedSeconds;
    fillValues();
}

void CompareWindow::fillValues()
{
    const QString reference = referenceBox_->currentText();
    valueTable_->setHorizontalHeaderLabels(
        {"flight", cursor_ ? QString("at %1 s").arg(QLocale::c().toString(*cursor_, 'f', 2)) : QString("at the cursor"),
         QString("difference to %1").arg(reference)});
    cursorLine_->setVisible(cursor_.has_value());
    if (cursor_) {
        cursorLine_->point1->setCoords(*cursor_, 0);
        cursorLine_->point2->setCoords(*cursor_, 1);
    }
    // Replotted here so the moved cursor line shows whenever the values are refilled.
    plot_->replot();
    std::vector<double> values;
    std::vector<std::optional<std::int32_t>> cursorRecords;
    for (std::size_t index = 0; index < flights_.size(); ++index) {
        const QVector<double>& shown = flights_[index]->values;
        // The record under the cursor for each flight: for example, cursor 100 s, offset 40 s and
        // interval 2 s give record 30. A cursor outside the flight's records gives no marker on
        // the map for that flight.
        const double record =
            cursor_ ? std::round((*cursor_ - offsets_[index]) / flights_[index]->timing.intervalSeconds) : -1;
        cursorRecords.push_back(record >= 0 && record < double(shown.size()) ? std::optional(std::int32_t(record))
                                                                            : std::nullopt);
        const AlignedSeries aligned{{shown.constData(), std::size_t(shown.size())}, flights_[index]->timing.intervalSeconds,
                                    offsets_[index]};
        values.push_back(cursor_ ? aligned.valueAt(*cursor_) : NAN);
    }
    trackMap_->setTrackMarkers(cursorRecords);
    // The reference flight is the one chosen in the reference box. A NaN reference value makes
    // every difference NaN.
    const double referenceValue = values.at(std::size_t(std::max(0, referenceBox_->currentIndex())));
    // As the analysis window shows them: to the channel's resolution, with its unit.
    const ShownChannel& channel = chosenChannel();
    const int decimals = channelDecimals(calibration_, channel);
    const QString unit = channelUnit(calibration_, channel);
    // Cells are made anew on every call; setItem replaces the old ones.
    for (std::size_t index = 0; index < values.size(); ++index) {
        for (const auto& [column, value] : {std::pair{ValueColumn, values[index]},
                                            std::pair{DifferenceColumn, values[index] - referenceValue}}) {
            QTableWidgetItem* item = readOnlyItem(valueText(value, decimals, unit));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            valueTable_->setItem(int(index), column, item);
        }
    }
}

void CompareWindow::guarded(const std::function<void()>& action)
{
    // The failure text runGuarded passes on goes to the message label.
    runGuarded(action, [this](const QString& text) { message_->setText(text); });
}

} // namespace vantrel
