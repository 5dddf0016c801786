/*
 * Shows one flight for analysis in its own window, on a private copy of the flight, with channels
 * built from the shared calibration and derived-window stores. Plots, GPS track, histogram and
 * phases share two cursors, A and B, and updateCursors carries every cursor change to each view,
 * the summary and the value table. A change in either store arrives through its `changed` signal
 * and rebuilds all series while keeping the plotted time span. Every button, menu, shortcut and
 * view click runs through guarded, which hands errors to showError instead of letting them leave
 * the slot. The hooks decide what reaches outside the window (export range, kept clock and
 * take-off, flight identity, dialogs, error messages), and a null hook turns that part off or
 * falls back to local behaviour.
 */
#include "AnalysisWindow.h"

#include "CalibrationDialog.h"
#include "DerivedWindowsDialog.h"
#include "PilotDialog.h"
#include "SaveFolder.h"
#include "SlotGuard.h"
#include "TakeoffDialog.h"
#include "WindowKeys.h"
#include "analysis/Alignment.h"
#include "analysis/CursorTable.h"
#include "analysis/DerivedWindowsSettings.h"
#include "common/LibraryFiles.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// The cells carry the units: the rate's is the channel's per second.
const QStringList ColumnTitles{"channel", "at A", "at B", "B − A", "(B − A) / Δt", "minimum A…B", "maximum A…B",
                               "mean A…B"};

// The name as chosen when it has the suffix of one of the filters; else with
// the suffix of the filter chosen.
QString withSuffix(const QString& path, const QStringList& filters, const QString& chosenFilter)
{
    // Suffixes are compared in lower case: "trip.GPX" is kept as it is, "trip" with the KML filter
    // chosen becomes "trip.kml", and "trip.txt" becomes "trip.txt.kml", since txt belongs to no
    // filter.
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const QString& filter : filters) {
        if (suffixOfFilter(filter) == suffix)
            return path;
    }
    // A chosen filter that gives no suffix falls back to the first filter's suffix, so the name
    // always ends up with one of the listed suffixes.
    const QString chosen = suffixOfFilter(chosenFilter);
    return path + "." + (chosen.isEmpty() ? suffixOfFilter(filters.first()) : chosen);
}

} // namespace

// Takes a copy of the flight, so a later download into the main window leaves this window's flight
// as it was. channels_ is built from flight_ and hooks_, so those two must be declared before it
// in the class.
AnalysisWindow::AnalysisWindow(const FlightData& flight, const std::optional<LibraryIdentity>& identity,
                               const FlightTimes& times, AnalysisHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window),
      flight_(std::make_unique<FlightData>(flight)),
      identity_(identity),
      hooks_(std::move(hooks)),
      channels_(flightChannels(*flight_, hooks_.calibration->calibration(),
                               hooks_.derivedWindows->windows())),
      times_(times)
{
    setObjectName("AnalysisWindow");
    // The window deletes itself when it is closed, so anything holding a pointer to it must stop
    // using that pointer once the window closes.
    setAttribute(Qt::WA_DeleteOnClose);
    // The connections have this window as context, so they end when it is destroyed.
    // takeCalibration and takeDerivedWindows compare before rebuilding, so a change signal
    // carrying the values already held costs nothing.
    connect(hooks_.calibration, &CalibrationStore::changed, this, [this] { guarded([this] { takeCalibration(); }); });
    connect(hooks_.derivedWindows, &DerivedWindowsStore::changed, this,
            [this] { guarded([this] { takeDerivedWindows(); }); });
    // The order matters: buildLayout creates the views and fills the channel list that
    // showChannels reads. showTrack takes its climbs from phases_, so it must follow
    // phases_->setFlight. showTimes ends in updateCursors, which fills the table.
    buildLayout();
    showTitle();
    plots_->setFlight(channels_);
    showChannels(); // the derived channels ticked last time too
    histogram_->setFlight(channels_);
    phases_->setFlight(channels_);
    showTrack();
    showTimes();
}

AnalysisWindow::~AnalysisWindow() = default;

void AnalysisWindow::showTitle()
{
    // LastRecordIndex is zero-based, so a value of 499 gives "500 records".
    const int records = flight_->LastRecordIndex + 1;
    QString flight;
    // Four titles are possible: kept or not kept in the library, each either shown in the main
    // window or not.
    if (identity_)
        flight = QString(showsMainWindowsFlight() ? "flight %1 in the main window" : "flight %1 from the library")
                     .arg(identity_->id);
    else
        flight = showsMainWindowsFlight() ? "the flight in the main window" : "a flight not in the library";
    setWindowTitle(QString("Vantrel analysis: %1, %2 records").arg(flight).arg(records));
}

// The window stops offering the main window's export range. The button is disabled as well as
// hidden, and the export hook is cleared, so useAToBAsExportRange does nothing from then on.
void AnalysisWindow::leaveMainWindow()
{
    hooks_.useAsExportRange = nullptr;
    useRangeButton_->hide();
    useRangeButton_->setEnabled(false);
    showTitle();
}

// Clearing the hooks keeps later clock and take-off changes in this window only, because setClock
// and setTakeoffRecord skip null hooks. flightIdentity then falls back to the pilot details alone.
void AnalysisWindow::dropLibraryLink()
{
    identity_.reset();
    hooks_.keepClock = nullptr;
    hooks_.keepTakeoffRecord = nullptr;
    hooks_.identify = nullptr;
    showTitle();
}

void AnalysisWindow::buildLayout()
{
    resize(1100, 780);

    // Makes a push button whose click calls the given member function through guarded.
    auto button = [this](const QString& text, const QString& hint, void (AnalysisWindow::*action)()) {
        auto* pushButton = new QPushButton(text, this);
        pushButton->setToolTip(hint);
        connect(pushButton, &QPushButton::clicked, this,
                [this, action] { guarded([this, action] { (this->*action)(); }); });
        return pushButton;
    };
    auto* whole = button("whole flight", "show the whole flight (Home)", &AnalysisWindow::showWholeFlight);
    whole->setObjectName("wholeFlightButton");
    clearCursorsButton_ = button("clear A and B",
                                 "clear both cursors (Delete): the report and the track cover the whole flight again",
                                 &AnalysisWindow::clearCursors);
    clearCursorsButton_->setObjectName("clearCursorsButton");
    clearCursorsButton_->setAccessibleName("clear cursors A and B");
    useRangeButton_ = button("use A to B as export range",
                             "the main window's save button then writes the records from A to B",
                             &AnalysisWindow::useAToBAsExportRange);
    useRangeButton_->setObjectName("useRangeButton");
    // The export-range button exists only when the creator gave a hook for it.
    useRangeButton_->setVisible(static_cast<bool>(hooks_.useAsExportRange));
    auto* takeoffButton = button("take-off time…", "the clock time (UTC) of cursor A's record, for clock times",
                                 &AnalysisWindow::editClock);
    takeoffButton->setObjectName("takeoffButton");
    takeoffButton->setAccessibleName("clock time of cursor A's record");

    takeoffButton_ = new QToolButton(this);
    takeoffButton_->setObjectName("takeoffRecordButton");
    takeoffButton_->setAccessibleName("take-off record");
    takeoffButton_->setPopupMode(QToolButton::InstantPopup);
    auto* takeoffMenu = new QMenu(takeoffButton_);
    takeoffAtAAction_ = takeoffMenu->addAction("take-off at cursor A");
    takeoffAtAAction_->setObjectName("takeoffAtAAction");
    connect(takeoffAtAAction_, &QAction::triggered, this, [this] {
        // updateCursors also disables this action while A is unset; the check here covers a
        // trigger that arrives anyway.
        if (cursorA_)
            setTakeoffRecord(cursorA_);
    });
    QAction* detected = takeoffMenu->addAction("detected take-off");
    detected->setObjectName("detectedTakeoffAction");
    // Clearing the set record makes the take-off shown the detected one again.
    connect(detected, &QAction::triggered, this, [this] { setTakeoffRecord(std::nullopt); });
    takeoffButton_->setMenu(takeoffMenu);
    auto* calibrationButton = button("calibration…", "names, units, gains and offsets of the channels",
                                     &AnalysisWindow::editCalibration);
    calibrationButton->setObjectName("calibrationButton");
    auto* pilotButton = button("pilot…", "the pilot, glider type and registration for IGC files and the report",
                               &AnalysisWindow::editPilot);
    pilotButton->setObjectName("pilotButton");
    auto* derivedButton = button("derived…", "the windows over which vario, ground speed and glide ratio are figured",
                                 &AnalysisWindow::editDerivedWindows);
    derivedButton->setObjectName("derivedButton");
    derivedButton->setAccessibleName("windows of the derived channels");
    auto* saveButton = button("save plots…", "the plots shown as a PNG image or a PDF file", &AnalysisWindow::savePlots);
    saveButton->setObjectName("savePlotsButton");

    trackButton_ = new QToolButton(this);
    trackButton_->setObjectName("saveTrackButton");
    trackButton_->setText("save track…");
    trackButton_->setToolTip("the GPS track as GPX, KML, IGC or KMZ, for a map, a globe or a contest server");
    trackButton_->setPopupMode(QToolButton::InstantPopup);
    auto* trackMenu = new QMenu(trackButton_);
    connect(trackMenu->addAction("of the whole flight…"), &QAction::triggered, this,
            [this] { guarded([this] { saveTrack(TrackSpan::WholeFlight); }); });
    connect(trackMenu->addAction("from A to B…"), &QAction::triggered, this,
            [this] { guarded([this] { saveTrack(TrackSpan::AToB); }); });
    trackMenu->addSeparator();
    relativeAltitudeAction_ = trackMenu->addAction("KMZ: altitude above the field, not sea level");
    relativeAltitudeAction_->setObjectName("relativeAltitudeAction");
    relativeAltitudeAction_->setCheckable(true);
    relativeAltitudeAction_->setToolTip("a globe then draws the KMZ track above the ground below it "
                                        "(relativeToGround), not above sea level (absolute)");
    trackButton_->setMenu(trackMenu);
    // Without GPS there is no track to write, so the whole track menu is unavailable.
    trackButton_->setEnabled(channels_.series.hasGps);

    auto* reportButton = button("report…", "the one-page flight report of the whole flight, or of A to B, as a PDF",
                                &AnalysisWindow::saveReport);
    reportButton->setObjectName("reportButton");
    reportButton->setAccessibleName("save the flight report");
    auto* printButton = button("print report…", "the one-page flight report of the whole flight, or of A to B, "
                                                "on a printer",
                               &AnalysisWindow::printReport);
    printButton->setObjectName("printReportButton");
    printButton->setAccessibleName("print the flight report");

    auto* buttons = new QHBoxLayout;
    for (QWidget* widget : std::initializer_list<QWidget*>{whole, clearCursorsButton_, useRangeButton_, takeoffButton, takeoffButton_, calibrationButton,
                                                           derivedButton, pilotButton, saveButton, trackButton_,
                                                           reportButton, printButton})
        buttons->addWidget(widget);
    buttons->addStretch();

    auto* hint = new QLabel("left click: cursor A · right click: cursor B · wheel: zoom · drag: pan · "
                            "Shift+drag: zoom to a rectangle · Home: whole flight",
                            this);
    // Disabled only so the hint is drawn greyed out.
    hint->setEnabled(false);

    channelList_ = new QListWidget(this);
    channelList_->setObjectName("channelList");
    channelList_->setAccessibleName("channels shown");
    // itemChanged also fires for text changes; buildLayout and listChannels block this signal
    // while they set text and ticks, so only the user's own ticks reach keepDerivedTick.
    connect(channelList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        guarded([this, item] {
            showChannels();
            keepDerivedTick(*item);
        });
    });

    plots_ = new ChannelPlots(this);
    plots_->setAccessibleName("the channels over time");
    connect(plots_, &ChannelPlots::recordClicked, this, [this](Qt::MouseButton button, std::int32_t record) {
        // The lambda runs synchronously inside guarded, so capturing button and record by
        // reference is enough.
        guarded([&] { setCursor(button, record); });
    });
    track_ = new TrackMapView(this);
    track_->setAccessibleName("the GPS track over the map");
    // Track labels name records with the same time text as the cursor summary, clock time when one
    // is set.
    track_->setRecordNamer([this](std::int32_t record) {
        return QString("record %1 at %2").arg(record).arg(recordTimeText(record));
    });
    connect(track_, &TrackMapView::recordClicked, this, [this](Qt::MouseButton button, std::int32_t record) {
        guarded([&] { setCursor(button, record); });
    });
    histogram_ = new HistogramView(this);
    phases_ = new PhasesView(this);
    connect(phases_, &PhasesView::phaseChosen, this, [this](std::int32_t from, std::int32_t to) {
        guarded([&] {
            // Phase bounds go straight into the cursors without setCursor's range check; the
            // phases view must give records of this flight.
            cursorA_ = from;
            cursorB_ = to;
            updateCursors();
        });
    });
    tabs_ = new QTabWidget(this);
    tabs_->setAccessibleName("views of the flight");
    tabs_->addTab(plots_, "channels");
    tabs_->addTab(track_, "GPS track");
    tabs_->addTab(histogram_, "histogram");
    tabs_->addTab(phases_, "phases");
    // Index 1 is the GPS track tab, the second one added.
    tabs_->setTabEnabled(1, channels_.series.hasGps);
    if (!channels_.series.hasGps)
        tabs_->setTabToolTip(1, "this flight records no GPS");

    summary_ = new QLabel(this);
    summary_->setObjectName("cursorSummary");
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // CursorColumnCount must match the eight titles in ColumnTitles, or headers and cells will not
    // line up.
    table_ = new QTableWidget(0, CursorColumnCount, this);
    table_->setObjectName("cursorTable");
    table_->setAccessibleName("values at the cursors and between them");
    table_->setHorizontalHeaderLabels(ColumnTitles);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto* lower = new QWidget(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(summary_);
    lowerLayout->addWidget(table_);

    auto* right = new QSplitter(Qt::Vertical, this);
    right->addWidget(tabs_);
    right->addWidget(lower);
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 1);
    right->setSizes({560, 220});

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(channelList_);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({170, 930});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(hint);
    layout->addWidget(split, 1);

    auto* home = new QShortcut(QKeySequence(Qt::Key_Home), this);
    connect(home, &QShortcut::activated, this, [this] { guarded([this] { showWholeFlight(); }); });
    auto* clear = new QShortcut(QKeySequence(Qt::Key_Delete), this);
    connect(clear, &QShortcut::activated, this, [this] { guarded([this] { clearCursors(); }); });
    addCloseKeys(this);

    // The recorded channels shown, the derived ones there to be ticked, as
    // they were ticked last time.
    listed_ = channels_.listed();
    // Rows of channelList_ match listed_ index for index. showChannels, listChannels and
    // keepDerivedTick all rely on that. The blocker keeps this filling from saving the ticks again
    // through keepDerivedTick.
    const std::vector<DerivedChannel> ticked = loadShownDerived(hooks_.calibration->path());
    const QSignalBlocker quiet(channelList_);
    for (const ShownChannel& channel : listed_) {
        auto* item = new QListWidgetItem(channelList_);
        const auto* derived = std::get_if<DerivedChannel>(&channel);
        // Recorded channels always start ticked. A derived channel starts ticked only when the
        // settings beside the calibration list it.
        const bool shown = !derived || std::find(ticked.begin(), ticked.end(), *derived) != ticked.end();
        item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    }
    // Sets the names and tooltips, and unticks any channel that has no value in this flight.
    listChannels();
}

void AnalysisWindow::listChannels()
{
    // Blocked so that unticking a channel without values is not saved: the kept tick stays for a
    // later flight that has those values.
    const QSignalBlocker quiet(channelList_);
    for (int row = 0; row < channelList_->count(); ++row) {
        QListWidgetItem* item = channelList_->item(row);
        const ShownChannel& channel = listed_[static_cast<std::size_t>(row)];
        item->setText(channels_.name(channel));
        // A channel without a value says why, and is not plotted.
        const QString missing = channels_.missingReason(channel);
        item->setToolTip(missing.isEmpty() ? channels_.description(channel) : missing);
        // Without ItemIsEnabled the item is greyed out and the user cannot tick it.
        item->setFlags(missing.isEmpty() ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsUserCheckable);
        if (!missing.isEmpty())
            item->setCheckState(Qt::Unchecked);
    }
}

void AnalysisWindow::showChannels()
{
    // Checked rows pick their channels from listed_ by the same index.
    std::vector<ShownChannel> shown;
    for (int row = 0; row < channelList_->count(); ++row) {
        if (channelList_->item(row)->checkState() == Qt::Checked)
            shown.push_back(listed_[static_cast<std::size_t>(row)]);
    }
    // fillTable reads plots_->shownChannels(), so the plots must take the new list first.
    plots_->setShownChannels(shown);
    fillTable();
}

void AnalysisWindow::keepDerivedTick(const QListWidgetItem& item)
{
    // Only derived channels have a saved tick. Recorded ones return here, since they always start
    // ticked.
    const auto* derived = std::get_if<DerivedChannel>(&listed_[static_cast<std::size_t>(channelList_->row(&item))]);
    if (!derived)
        return;
    // The others as kept: one without values here may be ticked for the next flight.
    const std::vector<DerivedChannel> kept = loadShownDerived(hooks_.calibration->path());
    std::vector<DerivedChannel> ticked;
    // Rebuilds the saved list in DerivedChannels order. The channel just toggled takes the item's
    // state, and every other keeps its saved tick. For example, saved {P} and the user ticks Q:
    // {P, Q} is saved.
    for (DerivedChannel channel : DerivedChannels) {
        const bool wasTicked = std::find(kept.begin(), kept.end(), channel) != kept.end();
        if (channel == *derived ? item.checkState() == Qt::Checked : wasTicked)
            ticked.push_back(channel);
    }
    saveShownDerived(ticked, hooks_.calibration->path());
}

void AnalysisWindow::showWholeFlight()
{
    plots_->showWholeFlight();
    track_->fitWholeTrack();
}

void AnalysisWindow::setCursor(Qt::MouseButton button, std::int32_t record)
{
    // A record outside 0 to recordCount() − 1 is ignored. Buttons other than left and right are
    // ignored too.
    if (record < 0 || record >= channels_.series.recordCount())
        return;
    if (button == Qt::LeftButton)
        cursorA_ = record;
    else if (button == Qt::RightButton)
        cursorB_ = record;
    else
        return;
    updateCursors();
}

void AnalysisWindow::clearCursors()
{
    cursorA_.reset();
    cursorB_.reset();
    updateCursors();
}

void AnalysisWindow::updateCursors()
{
    clearCursorsButton_->setEnabled(cursorA_ || cursorB_);
    plots_->setCursors(cursorA_, cursorB_);
    histogram_->setCursors(cursorA_, cursorB_);
    // The track view was never given the flight without GPS, so it gets no cursors either.
    if (channels_.series.hasGps)
        track_->setCursors(cursorA_, cursorB_);
    // Both cursors are needed for a range, and only the main window's own flight can take one.
    useRangeButton_->setEnabled(showsMainWindowsFlight() && cursorA_ && cursorB_);
    takeoffAtAAction_->setEnabled(cursorA_.has_value());

    QStringList parts;
    if (cursorA_)
        parts << QString("A: record %1 at %2").arg(*cursorA_).arg(recordTimeText(*cursorA_));
    if (cursorB_)
        parts << QString("B: record %1 at %2").arg(*cursorB_).arg(recordTimeText(*cursorB_));
    if (cursorA_ && cursorB_) {
        // The record count is inclusive whichever cursor is first: A = 10 and B = 4 gives 7
        // records.
        const double seconds = cursorSeconds(*cursorA_, *cursorB_, channels_.series.rateCode);
        parts << QString("Δt = %1, %2 records")
                     .arg(elapsedText(seconds, timeDigits()))
                     .arg(std::abs(*cursorB_ - *cursorA_) + 1);
    }
    // With no cursor set, the summary repeats how to set them.
    summary_->setText(parts.isEmpty() ? QString("left click: cursor A, right click: cursor B") : parts.join("    "));
    fillTable();
}

void AnalysisWindow::fillTable()
{
    const std::vector<ShownChannel>& shown = plots_->shownChannels();
    // Every call rebuilds all rows from scratch with new items, which the table owns. The rows
    // follow the plotted channels, not the whole list.
    table_->setRowCount(static_cast<int>(shown.size()));
    for (int row = 0; row < static_cast<int>(shown.size()); ++row) {
        const CursorRow cells = cursorRow(channels_, shown[static_cast<std::size_t>(row)], cursorA_, cursorB_);
        for (int column = 0; column < CursorColumnCount; ++column) {
            auto* item = new QTableWidgetItem(cells[static_cast<std::size_t>(column)]);
            if (column != ChannelColumn)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(row, column, item);
        }
    }
}

std::optional<QDateTime> AnalysisWindow::clockOfFirstRecord() const
{
    // Without a clock the plots get no clock time for the first record.
    if (!times_.clock)
        return std::nullopt;
    return clockTimeOfRecord(*times_.clock, 0, channels_.series.rateCode);
}

std::int32_t AnalysisWindow::takeoffRecord() const
{
    // The vantrel:: qualifier calls the free function of the same name instead of recursing into
    // this member. times_.takeoffRecord is null unless the user set one.
    return vantrel::takeoffRecord(channels_.series, channels_.derived, times_.takeoffRecord);
}

ElapsedDigits AnalysisWindow::timeDigits() const
{
    // Whole seconds are used only when the sample interval for the rate code is a multiple of 1000
    // ms and any set clock has zero milliseconds. An interval of 500 ms gives hundredths; an
    // interval of 2000 ms with a clock at 12:00:00.000 gives seconds.
    const bool wholeSeconds = sampleIntervalMs(channels_.series.rateCode) % 1000 == 0
        && (!times_.clock || times_.clock->utc.time().msec() == 0);
    return wholeSeconds ? ElapsedDigits::Seconds : ElapsedDigits::Hundredths;
}

QString AnalysisWindow::recordTimeText(std::int32_t record) const
{
    // The record must be a valid index into series.seconds; callers pass cursor or take-off
    // records.
    if (!times_.clock)
        return elapsedText(channels_.series.seconds[record], timeDigits());
    const QDateTime clock = clockTimeOfRecord(*times_.clock, record, channels_.series.rateCode);
    // Cut to hundredths, as the elapsed times are.
    const QString hundredths =
        timeDigits() == ElapsedDigits::Hundredths ? QString(".%1").arg(clock.time().msec() / 10, 2, 10, QChar('0')) : "";
    return clock.toString("HH:mm:ss") + hundredths + " UTC";
}

void AnalysisWindow::useAToBAsExportRange()
{
    // Needs both cursors and the hook. A false return from the hook means the main window had
    // nothing to mark.
    if (!cursorRange() || !hooks_.useAsExportRange)
        return;
    if (!hooks_.useAsExportRange(*cursorRange()))
        showError("The main window shows no plot to mark: its export range is unchanged.");
}

void AnalysisWindow::editCalibration()
{
    // The dialog starts from this window's calibration, which takeCalibration keeps equal to the
    // store's.
    CalibrationDialog dialog(channels_.calibration, this);
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    // Every window of the program takes the change from the store.
    try {
        hooks_.calibration->change(dialog.calibration());
    } catch (const VantrelError& error) {
        showError(QString::fromStdString(error.what()));
    }
}

void AnalysisWindow::editPilot()
{
    // Pilot details live in a file beside the calibration, not in a store. No other window is told
    // of a change, and flightIdentity reads the file anew each time.
    const QString path = hooks_.calibration->path();
    PilotDialog dialog(loadPilotDetails(path), this);
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    try {
        savePilotDetails(dialog.details(), path);
    } catch (const VantrelError& error) {
        showError(QString::fromStdString(error.what()));
    }
}

void AnalysisWindow::editDerivedWindows()
{
    DerivedWindowsDialog dialog(channels_.windows, this);
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    // Every window of the program takes the change from the store.
    try {
        hooks_.derivedWindows->change(dialog.windows());
    } catch (const VantrelError& error) {
        showError(QString::fromStdString(error.what()));
    }
}

void AnalysisWindow::takeDerivedWindows()
{
    // Skips the rebuild when the store holds what this window already uses.
    if (channels_.windows == hooks_.derivedWindows->windows())
        return;
    channels_.windows = hooks_.derivedWindows->windows();
    rebuildSeries();
}

void AnalysisWindow::takeCalibration()
{
    if (channels_.calibration == hooks_.calibration->calibration())
        return;
    channels_.calibration = hooks_.calibration->calibration();
    rebuildSeries();
}

void AnalysisWindow::rebuildSeries()
{
    // Keeps the visible time span, so the rebuilt plots stay where the user had them.
    const QCPRange range = plots_->timeRange();
    // channels_ is replaced whole. Its calibration and windows were updated just before, so they
    // are passed back in.
    channels_ = flightChannels(*flight_, channels_.calibration, channels_.windows);
    plots_->setFlight(channels_);
    // listChannels must run before showChannels, so channels that lost their values are unticked
    // before the shown list is read.
    listChannels();
    showChannels();
    plots_->setTimeRange(range);
    histogram_->setFlight(channels_);
    phases_->setFlight(channels_);
    showTrack();
    // The detected take-off follows the calibration and the windows.
    showTimes();
}

void AnalysisWindow::showTrack()
{
    // A flight without GPS never reaches the track view.
    if (!channels_.series.hasGps)
        return;
    track_->setFlight(channels_.series);
    track_->setClimbs(climbMarks(phases_->phases()));
}

void AnalysisWindow::editClock()
{
    // The clock is anchored at cursor A's record, or at record 0 without A.
    const std::int32_t record = cursorA_.value_or(0);
    QDateTime shown = QDateTime::currentDateTimeUtc();
    // Without a clock the dialog proposes the current UTC time cut to whole seconds. With a clock,
    // it proposes the time that clock already gives for the record.
    shown.setTime(QTime(shown.time().hour(), shown.time().minute(), shown.time().second()));
    if (times_.clock)
        shown = clockTimeOfRecord(*times_.clock, record, channels_.series.rateCode);
    TakeoffDialog dialog(record, cursorA_ ? "cursor A" : "the first record", shown, this);
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    // No take-off clears the clock; a chosen time anchors it at the record; a dialog giving
    // neither leaves the clock as it was.
    if (dialog.noTakeoffChosen())
        setClock(std::nullopt);
    else if (const std::optional<QDateTime> chosen = dialog.chosenTime())
        setClock(FlightClock{record, *chosen});
}

void AnalysisWindow::setClock(const std::optional<FlightClock>& clock)
{
    // The local copy changes first. The hook, set only while the window is linked to the library,
    // keeps the change.
    times_.clock = clock;
    if (hooks_.keepClock)
        hooks_.keepClock(clock);
    showTimes();
}

void AnalysisWindow::setTakeoffRecord(const std::optional<std::int32_t>& record)
{
    times_.takeoffRecord = record;
    if (hooks_.keepTakeoffRecord)
        hooks_.keepTakeoffRecord(record);
    showTimes();
}

// Times kept elsewhere reach the window here. The keep hooks are not called, so nothing is echoed
// back, and equal times skip the refresh.
void AnalysisWindow::followKeptTimes(const FlightTimes& kept)
{
    if (kept == times_)
        return;
    times_ = kept;
    showTimes();
}

void AnalysisWindow::showTimes()
{
    // The take-off record depends on the clock, the set record and the channels, so every change
    // of those ends here. updateCursors then refreshes times in the summary.
    const std::int32_t takeoff = takeoffRecord();
    takeoffButton_->setText(QString("take-off: record %1").arg(takeoff));
    takeoffButton_->setToolTip(QString("the flight took off at record %1 (%2), %3: for compare's take-off "
                                       "alignment and the report")
                                   .arg(takeoff)
                                   .arg(recordTimeText(takeoff), takeoffSet() ? "as set" : "as detected"));
    plots_->setClockOfFirstRecord(clockOfFirstRecord());
    updateCursors();
}

void AnalysisWindow::savePlots()
{
    const QString path =
        chooseFile("Save the plots", {"PNG image (*.png)", "PDF file (*.pdf)"}, proposedFileName("plots"));
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty() && !savePlotsAs(path))
        showError(QString("The plots could not be saved as %1.").arg(path));
}

bool AnalysisWindow::savePlotsAs(const QString& path)
{
    refuseOpenLibraryTarget(path); // QCustomPlot writes the file itself
    // With the track tab in front, "save plots" saves the map view instead. Otherwise the suffix
    // picks PDF, and anything else is written as PNG.
    if (tabs_->currentWidget() == track_)
        return track_->saveAs(path);
    if (QFileInfo(path).suffix().toLower() == QLatin1String("pdf"))
        return plots_->savePdf(path, 0, 0, QCP::epAllowCosmetic, "Vantrel", windowTitle());
    return plots_->savePng(path);
}

std::optional<ExportRange> AnalysisWindow::cursorRange() const
{
    if (!cursorA_ || !cursorB_)
        return std::nullopt;
    // Ordered so the start never exceeds the end: A = 80 and B = 20 give records 20 to 80.
    return ExportRange{std::min(*cursorA_, *cursorB_), std::max(*cursorA_, *cursorB_)};
}

FlightIdentity AnalysisWindow::flightIdentity() const
{
    const PilotDetails pilot = loadPilotDetails(hooks_.calibration->path());
    // The identify hook, present only while linked to the library, fills in the rest of the
    // identity. Without it, only the pilot details are known.
    if (hooks_.identify)
        return hooks_.identify(pilot);
    FlightIdentity identity;
    identity.pilot = pilot;
    return identity;
}

TrackOptions AnalysisWindow::trackOptions(ExportFormat format) const
{
    TrackOptions options{channels_.calibration, times_.clock};
    // Only IGC and KMZ carry the pilot and flight identity.
    if (format == ExportFormat::Igc || format == ExportFormat::Kmz)
        options.identity = flightIdentity();
    if (format == ExportFormat::Kmz) {
        options.colouring.altitudeMode = relativeAltitudeAction_->isChecked() ? KmlAltitudeMode::RelativeToGround
                                                                               : KmlAltitudeMode::Absolute;
        // Coloured by the altitude where it has a height in metres, else by the ground speed.
        const TrackColour colour = !channels_.series.altitudeMetres.isEmpty()
            ? TrackColour::Altitude
            : TrackColour::GroundSpeed;
        options.colouring.values = colourValuesOf(colour, *flight_, channels_.calibration, channels_.windows);
    }
    return options;
}

void AnalysisWindow::saveTrack(TrackSpan span)
{
    // The whole flight runs from record 0 to recordCount() − 1.
    ExportRange range{0, channels_.series.recordCount() - 1};
    if (span == TrackSpan::AToB) {
        if (!cursorRange()) {
            showError("Set cursor A (left click) and cursor B (right click) first.");
            return;
        }
        range = *cursorRange();
    }
    const QString path = chooseFile(span == TrackSpan::AToB ? "Save the GPS track from A to B"
                                                            : "Save the GPS track of the whole flight",
                                    {"GPX track (*.gpx)", "KML track (*.kml)", "IGC file (*.igc)",
                                     "KMZ track (*.kmz)"},
                                    proposedFileName(span == TrackSpan::AToB ? QString("records-%1-%2")
                                                                                   .arg(range.SelStartRecord)
                                                                                   .arg(range.SelEndRecord)
                                                                             : QString()));
    if (path.isEmpty())
        return;
    try {
        // Dereferenced without a check: chooseFile's withSuffix gives the name one of the four
        // filters' suffixes, which this relies on to find a format.
        const ExportFormat format = *exportFormatOfFileName(path);
        const QString note = writeFlightFile(path, format, *flight_, range, trackOptions(format));
        // A non-empty note is shown even though the file was written.
        if (!note.isEmpty())
            showError(note);
    } catch (const VantrelError& error) {
        showError(QString::fromStdString(messageText(error.what())));
    }
}

QString AnalysisWindow::reportSpanText(const QString& report) const
{
    if (const std::optional<ExportRange> range = cursorRange())
        return QString("%1 of A to B (records %2 to %3)").arg(report).arg(range->SelStartRecord).arg(range->SelEndRecord);
    return report + " of the whole flight";
}

std::optional<FlightReport> AnalysisWindow::report()
{
    try {
        // The report covers A to B when both cursors are set, else the whole flight, as
        // reportSpanText tells the user.
        FlightReport shown = flightReport(*flight_, cursorRange().value_or(ExportRange{0, channels_.series.recordCount() - 1}), channels_.calibration,
                            channels_.windows, flightIdentity(), times_.clock, times_.takeoffRecord);
        addTrackMap(shown, track_->tiles());
        return shown;
    } catch (const VantrelError& error) {
        showError(QString::fromStdString(messageText(error.what())));
        return std::nullopt;
    }
}

void AnalysisWindow::saveReport()
{
    const QString path =
        chooseFile(reportSpanText("Save the flight report"), {"PDF file (*.pdf)"}, proposedFileName("report"));
    if (path.isEmpty())
        return;
    // The report is built only after a file is chosen. report() has already shown any failure, so
    // a null result just stops.
    const std::optional<FlightReport> shown = report();
    if (!shown)
        return;
    try {
        writeFlightReportPdf(path, *shown);
    } catch (const VantrelError& error) {
        showError(QString::fromStdString(messageText(error.what())));
    }
}

void AnalysisWindow::printReport()
{
    QPrinter printer;
    // The report is laid out for A4 portrait.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(reportSpanText("Flight report"));
    QPrintDialog dialog(&printer, this);
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    // A printer set to write a file gets the same target check as the other saves.
    if (!printer.outputFileName().isEmpty())
        refuseOpenLibraryTarget(printer.outputFileName()); // printed to a file
    const std::optional<FlightReport> shown = report();
    if (!shown)
        return;
    renderFlightReport(*shown, printer);
    // Only the printer's error state is checked after rendering.
    if (printer.printerState() == QPrinter::Error)
        showError(QString("The flight report could not be printed on %1.")
                      .arg(printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName()));
}

void AnalysisWindow::guarded(const std::function<void()>& action)
{
    // Errors runGuarded catches from the action end as a message through showError.
    runGuarded(action, [this](const QString& text) { showError(text); });
}

// A runDialog hook lets the creator run every dialog of this window its own way; without it each
// dialog runs modally.
int AnalysisWindow::runDialog(QDialog& dialog) { return hooks_.runDialog ? hooks_.runDialog(dialog) : dialog.exec(); }

void AnalysisWindow::showError(const QString& text)
{
    if (hooks_.showError)
        hooks_.showError(text);
    else
        QMessageBox::critical(this, "Vantrel", text);
}

QString AnalysisWindow::chooseFile(const QString& caption, const QStringList& filters, const QString& proposedName)
{
    QFileDialog dialog(this, caption);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    const QString settings = hooks_.calibration->path();
    // Proposes the name in the folder kept with the settings, with the first filter's suffix. The
    // folder of the chosen file is kept for next time.
    proposeSaveFile(dialog, settings, proposedName + "." + suffixOfFilter(filters.first()));
    if (runDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().value(0).isEmpty())
        return {};
    const QString chosen = withSuffix(dialog.selectedFiles().first(), filters, dialog.selectedNameFilter());
    keepSaveFolder(settings, chosen);
    return chosen;
}

QString AnalysisWindow::proposedFileName(const QString& what) const
{
    // Kept flight 12 saving plots proposes "flight-12-plots"; a flight not kept proposes
    // "flight-plots". An empty `what` gives "flight-12" alone.
    const QString flight = identity_ ? QString("flight-%1").arg(identity_->id) : QString("flight");
    return what.isEmpty() ? flight : flight + "-" + what;
}

} // namespace vantrel
