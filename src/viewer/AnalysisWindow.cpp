#include "AnalysisWindow.h"

#include "CalibrationDialog.h"
#include "PilotDialog.h"
#include "TakeoffDialog.h"
#include "WindowKeys.h"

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
#include <QRegularExpression>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel {

namespace {

enum Column { ChannelColumn, AtAColumn, AtBColumn, DifferenceColumn, RateColumn, MinimumColumn, MaximumColumn,
              MeanColumn, ColumnCount };

const QStringList ColumnTitles{"channel", "at A", "at B", "B − A", "(B − A) / Δt  per s", "minimum A…B",
                               "maximum A…B", "mean A…B"};

constexpr char NoValue[] = "–";

QString numberText(double value)
{
    return std::isnan(value) ? QString(NoValue) : QLocale::c().toString(value, 'g', 7);
}

// "png" of "PNG image (*.png)".
QString suffixOfFilter(const QString& filter)
{
    static const QRegularExpression pattern(R"(\(\*\.(\w+)\))");
    return pattern.match(filter).captured(1);
}

// The name as chosen when it has the suffix of one of the filters; else with
// the suffix of the filter chosen.
QString withSuffix(const QString& path, const QStringList& filters, const QString& chosenFilter)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const QString& filter : filters) {
        if (suffixOfFilter(filter) == suffix)
            return path;
    }
    const QString chosen = suffixOfFilter(chosenFilter);
    return path + "." + (chosen.isEmpty() ? suffixOfFilter(filters.first()) : chosen);
}

} // namespace

AnalysisWindow::AnalysisWindow(const FlightData& flight, const std::optional<LibraryIdentity>& identity,
                               const std::optional<TakeoffTime>& takeoff, AnalysisHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window),
      flight_(std::make_unique<FlightData>(flight)),
      identity_(identity),
      hooks_(std::move(hooks)),
      calibration_(hooks_.calibration->calibration()),
      takeoff_(takeoff)
{
    setObjectName("AnalysisWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    connect(hooks_.calibration, &CalibrationStore::changed, this, &AnalysisWindow::takeCalibration);
    series_ = buildFlightSeries(*flight_, calibration_);
    buildLayout();
    showTitle();
    plots_->setFlight(series_, calibration_);
    plots_->setClockOfFirstRecord(clockOfFirstRecord());
    if (series_.hasGps)
        track_->setFlight(series_);
    updateCursors();
}

AnalysisWindow::~AnalysisWindow() = default;

void AnalysisWindow::showTitle()
{
    const int records = flight_->LastRecordIndex + 1;
    QString flight;
    if (identity_)
        flight = QString(showsMainWindowsFlight() ? "flight %1 in the main window" : "flight %1 from the library")
                     .arg(identity_->id);
    else
        flight = showsMainWindowsFlight() ? "the flight in the main window" : "a flight not in the library";
    setWindowTitle(QString("Vantrel analysis: %1, %2 records").arg(flight).arg(records));
}

void AnalysisWindow::leaveMainWindow()
{
    hooks_.useAsExportRange = nullptr;
    useRangeButton_->hide();
    useRangeButton_->setEnabled(false);
    showTitle();
}

void AnalysisWindow::dropLibraryLink()
{
    identity_.reset();
    hooks_.keepTakeoff = nullptr;
    hooks_.identify = nullptr;
    showTitle();
}

void AnalysisWindow::buildLayout()
{
    resize(1100, 780);

    auto button = [this](const QString& text, const QString& hint, void (AnalysisWindow::*action)()) {
        auto* pushButton = new QPushButton(text, this);
        pushButton->setToolTip(hint);
        connect(pushButton, &QPushButton::clicked, this, action);
        return pushButton;
    };
    auto* whole = button("whole flight", "show the whole flight (Home)", &AnalysisWindow::showWholeFlight);
    whole->setObjectName("wholeFlightButton");
    useRangeButton_ = button("use A to B as export range",
                             "the main window's save button then writes the records from A to B",
                             &AnalysisWindow::useAToBAsExportRange);
    useRangeButton_->setObjectName("useRangeButton");
    useRangeButton_->setVisible(static_cast<bool>(hooks_.useAsExportRange));
    auto* takeoffButton = button("take-off time…", "the clock time (UTC) of cursor A's record, for clock times",
                                 &AnalysisWindow::editTakeoff);
    takeoffButton->setObjectName("takeoffButton");
    auto* calibrationButton = button("calibration…", "names, units, gains and offsets of the channels",
                                     &AnalysisWindow::editCalibration);
    calibrationButton->setObjectName("calibrationButton");
    auto* pilotButton = button("pilot…", "the pilot, glider type and registration for IGC files and the report",
                               &AnalysisWindow::editPilot);
    pilotButton->setObjectName("pilotButton");
    auto* saveButton = button("save plots…", "the plots shown as a PNG image or a PDF file", &AnalysisWindow::savePlots);
    saveButton->setObjectName("savePlotsButton");

    trackButton_ = new QToolButton(this);
    trackButton_->setObjectName("saveTrackButton");
    trackButton_->setText("save track…");
    trackButton_->setToolTip("the GPS track as GPX, KML, IGC or KMZ, for a map, a globe or a contest server");
    trackButton_->setPopupMode(QToolButton::InstantPopup);
    auto* trackMenu = new QMenu(trackButton_);
    connect(trackMenu->addAction("of the whole flight…"), &QAction::triggered, this,
            [this] { saveTrack(TrackSpan::WholeFlight); });
    connect(trackMenu->addAction("from A to B…"), &QAction::triggered, this, [this] { saveTrack(TrackSpan::AToB); });
    trackButton_->setMenu(trackMenu);
    trackButton_->setEnabled(series_.hasGps);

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
    for (QWidget* widget : std::initializer_list<QWidget*>{whole, useRangeButton_, takeoffButton, calibrationButton,
                                                           pilotButton, saveButton, trackButton_, reportButton,
                                                           printButton})
        buttons->addWidget(widget);
    buttons->addStretch();

    auto* hint = new QLabel("left click: cursor A · right click: cursor B · wheel: zoom · drag: pan · "
                            "Shift+drag: zoom to a rectangle · Home: whole flight",
                            this);
    hint->setEnabled(false);

    channelList_ = new QListWidget(this);
    channelList_->setObjectName("channelList");
    channelList_->setAccessibleName("channels shown");
    connect(channelList_, &QListWidget::itemChanged, this, &AnalysisWindow::showChannels);

    plots_ = new ChannelPlots(this);
    plots_->setAccessibleName("the channels over time");
    connect(plots_, &ChannelPlots::recordClicked, this, &AnalysisWindow::setCursor);
    track_ = new TrackPlot(this);
    track_->setAccessibleName("the GPS track");
    tabs_ = new QTabWidget(this);
    tabs_->addTab(plots_, "channels");
    tabs_->addTab(track_, "GPS track");
    tabs_->setTabEnabled(1, series_.hasGps);
    if (!series_.hasGps)
        tabs_->setTabToolTip(1, "this flight records no GPS");

    summary_ = new QLabel(this);
    summary_->setObjectName("cursorSummary");
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    table_ = new QTableWidget(0, ColumnCount, this);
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
    connect(home, &QShortcut::activated, this, &AnalysisWindow::showWholeFlight);
    addCloseKeys(this);

    const QSignalBlocker quiet(channelList_);
    for (const ChannelSeries& channel : series_.channels) {
        auto* item = new QListWidgetItem(calibration_.nameOf(channel.channel), channelList_);
        item->setData(Qt::UserRole, indexOf(channel.channel));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

void AnalysisWindow::showChannels()
{
    std::vector<RecordChannel> shown;
    for (int row = 0; row < channelList_->count(); ++row) {
        const QListWidgetItem* item = channelList_->item(row);
        if (item->checkState() == Qt::Checked)
            shown.push_back(recordChannel(item->data(Qt::UserRole).toInt()));
    }
    plots_->setShownChannels(shown);
    fillTable();
}

void AnalysisWindow::showWholeFlight()
{
    plots_->showWholeFlight();
    track_->fitWholeTrack();
}

void AnalysisWindow::setCursor(Qt::MouseButton button, std::int32_t record)
{
    if (record < 0 || record >= series_.recordCount())
        return;
    if (button == Qt::LeftButton)
        cursorA_ = record;
    else if (button == Qt::RightButton)
        cursorB_ = record;
    else
        return;
    updateCursors();
}

void AnalysisWindow::updateCursors()
{
    plots_->setCursors(cursorA_, cursorB_);
    if (series_.hasGps)
        track_->setCursors(cursorA_, cursorB_);
    useRangeButton_->setEnabled(showsMainWindowsFlight() && cursorA_ && cursorB_);

    QStringList parts;
    if (cursorA_)
        parts << QString("A: record %1 at %2").arg(*cursorA_).arg(recordTimeText(*cursorA_));
    if (cursorB_)
        parts << QString("B: record %1 at %2").arg(*cursorB_).arg(recordTimeText(*cursorB_));
    if (cursorA_ && cursorB_) {
        const double seconds = cursorSeconds(*cursorA_, *cursorB_, series_.rateCode);
        parts << QString("Δt = %1 (%2 s), %3 records")
                     .arg(elapsedText(seconds), QLocale::c().toString(seconds, 'f', 2))
                     .arg(std::abs(*cursorB_ - *cursorA_) + 1);
    }
    summary_->setText(parts.isEmpty() ? QString("left click: cursor A, right click: cursor B") : parts.join("    "));
    fillTable();
}

void AnalysisWindow::fillTable()
{
    const std::vector<RecordChannel>& shown = plots_->shownChannels();
    table_->setRowCount(static_cast<int>(shown.size()));
    for (int row = 0; row < static_cast<int>(shown.size()); ++row) {
        const ChannelSeries* values = series_.find(shown[row]);
        QStringList cells(ColumnCount);
        cells[ChannelColumn] = calibration_.titleOf(shown[row]);
        if (cursorA_)
            cells[AtAColumn] = numberText(values->values[*cursorA_]);
        if (cursorB_)
            cells[AtBColumn] = numberText(values->values[*cursorB_]);
        if (cursorA_ && cursorB_) {
            const CursorStatistics statistics = cursorStatistics(values->values, *cursorA_, *cursorB_, series_.rateCode);
            cells[DifferenceColumn] = numberText(statistics.difference);
            cells[RateColumn] = numberText(statistics.rate);
            cells[MinimumColumn] = numberText(statistics.minimum);
            cells[MaximumColumn] = numberText(statistics.maximum);
            cells[MeanColumn] = numberText(statistics.mean);
        }
        for (int column = 0; column < ColumnCount; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column != ChannelColumn)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(row, column, item);
        }
    }
}

std::optional<QDateTime> AnalysisWindow::clockOfFirstRecord() const
{
    if (!takeoff_)
        return std::nullopt;
    return clockTimeOfRecord(*takeoff_, 0, series_.rateCode);
}

QString AnalysisWindow::recordTimeText(std::int32_t record) const
{
    if (!takeoff_)
        return elapsedText(series_.seconds[record]);
    const QDateTime clock = clockTimeOfRecord(*takeoff_, record, series_.rateCode);
    return clock.toString(clock.time().msec() == 0 ? "HH:mm:ss" : "HH:mm:ss.zzz") + " UTC";
}

void AnalysisWindow::useAToBAsExportRange()
{
    if (!cursorRange() || !hooks_.useAsExportRange)
        return;
    if (!hooks_.useAsExportRange(*cursorRange()))
        showError("The main window shows no plot to mark: its export range is unchanged.");
}

void AnalysisWindow::editCalibration()
{
    CalibrationDialog dialog(calibration_, this);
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

void AnalysisWindow::takeCalibration()
{
    if (calibration_ == hooks_.calibration->calibration())
        return;
    calibration_ = hooks_.calibration->calibration();
    rebuildSeries();
}

void AnalysisWindow::rebuildSeries()
{
    const QCPRange range = plots_->timeRange();
    const std::vector<RecordChannel> shown = plots_->shownChannels();
    series_ = buildFlightSeries(*flight_, calibration_);
    plots_->setFlight(series_, calibration_);
    plots_->setShownChannels(shown);
    plots_->setTimeRange(range);
    for (int row = 0; row < channelList_->count(); ++row) {
        QListWidgetItem* item = channelList_->item(row);
        const QSignalBlocker quiet(channelList_);
        item->setText(calibration_.nameOf(recordChannel(item->data(Qt::UserRole).toInt())));
    }
    if (series_.hasGps)
        track_->setFlight(series_);
    updateCursors();
}

void AnalysisWindow::editTakeoff()
{
    const std::int32_t record = cursorA_.value_or(0);
    QDateTime shown = QDateTime::currentDateTimeUtc();
    shown.setTime(QTime(shown.time().hour(), shown.time().minute(), shown.time().second()));
    if (takeoff_)
        shown = clockTimeOfRecord(*takeoff_, record, series_.rateCode);
    TakeoffDialog dialog(record, cursorA_ ? "cursor A" : "the first record", shown, this);
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    if (dialog.noTakeoffChosen())
        setTakeoff(std::nullopt);
    else if (const std::optional<QDateTime> chosen = dialog.chosenTime())
        setTakeoff(TakeoffTime{record, *chosen});
}

void AnalysisWindow::setTakeoff(const std::optional<TakeoffTime>& takeoff)
{
    takeoff_ = takeoff;
    if (hooks_.keepTakeoff)
        hooks_.keepTakeoff(takeoff_);
    plots_->setClockOfFirstRecord(clockOfFirstRecord());
    updateCursors();
}

void AnalysisWindow::savePlots()
{
    const QString path = chooseFile("Save the plots", {"PNG image (*.png)", "PDF file (*.pdf)"});
    if (!path.isEmpty() && !savePlotsAs(path))
        showError(QString("The plots could not be saved as %1.").arg(path));
}

bool AnalysisWindow::savePlotsAs(const QString& path)
{
    QCustomPlot* shown = tabs_->currentWidget() == track_ ? static_cast<QCustomPlot*>(track_) : plots_;
    if (QFileInfo(path).suffix().toLower() == QLatin1String("pdf"))
        return shown->savePdf(path, 0, 0, QCP::epAllowCosmetic, "Vantrel", windowTitle());
    return shown->savePng(path);
}

std::optional<ExportRange> AnalysisWindow::cursorRange() const
{
    if (!cursorA_ || !cursorB_)
        return std::nullopt;
    return ExportRange{std::min(*cursorA_, *cursorB_), std::max(*cursorA_, *cursorB_)};
}

FlightIdentity AnalysisWindow::flightIdentity() const
{
    const PilotDetails pilot = loadPilotDetails(hooks_.calibration->path());
    if (hooks_.identify)
        return hooks_.identify(pilot);
    FlightIdentity identity;
    identity.pilot = pilot;
    return identity;
}

TrackOptions AnalysisWindow::trackOptions(ExportFormat format) const
{
    TrackOptions options{calibration_, takeoff_};
    if (format == ExportFormat::Igc)
        options.identity = flightIdentity();
    if (format == ExportFormat::Kmz) {
        // Coloured by the altitude where it has a height in m, else by the ground speed.
        const TrackColour colour = isRecorded(flight_->header, AltitudeChannel) && calibration_.altitudeInMetres()
            ? TrackColour::Altitude
            : TrackColour::GroundSpeed;
        options.colouring.values = colourValuesOf(colour, *flight_, calibration_);
    }
    return options;
}

void AnalysisWindow::saveTrack(TrackSpan span)
{
    ExportRange range{0, series_.recordCount() - 1};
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
                                     "KMZ track (*.kmz)"});
    if (path.isEmpty())
        return;
    try {
        const ExportFormat format = *exportFormatOfFileName(path);
        const QString note = writeFlightFile(path, format, *flight_, range, trackOptions(format));
        if (!note.isEmpty())
            showError(note);
    } catch (const VantrelError& error) {
        showError(QString::fromStdString(messageText(error.what())));
    }
}

std::optional<FlightReport> AnalysisWindow::report()
{
    try {
        return flightReport(*flight_, cursorRange().value_or(ExportRange{0, series_.recordCount() - 1}), calibration_,
                            flightIdentity(), takeoff_);
    } catch (const VantrelError& error) {
        showError(QString::fromStdString(messageText(error.what())));
        return std::nullopt;
    }
}

void AnalysisWindow::saveReport()
{
    const QString path = chooseFile(cursorRange() ? "Save the flight report of A to B" : "Save the flight report",
                                    {"PDF file (*.pdf)"});
    if (path.isEmpty())
        return;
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
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(cursorRange() ? "Flight report of A to B" : "Flight report");
    QPrintDialog dialog(&printer, this);
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    const std::optional<FlightReport> shown = report();
    if (!shown)
        return;
    renderFlightReport(*shown, printer);
    if (printer.printerState() == QPrinter::Error)
        showError(QString("The flight report could not be printed on %1.")
                      .arg(printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName()));
}

int AnalysisWindow::runDialog(QDialog& dialog) { return hooks_.runDialog ? hooks_.runDialog(dialog) : dialog.exec(); }

void AnalysisWindow::showError(const QString& text)
{
    if (hooks_.showError)
        hooks_.showError(text);
    else
        QMessageBox::critical(this, "Vantrel", text);
}

QString AnalysisWindow::chooseFile(const QString& caption, const QStringList& filters)
{
    QFileDialog dialog(this, caption);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    if (runDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().value(0).isEmpty())
        return {};
    return withSuffix(dialog.selectedFiles().first(), filters, dialog.selectedNameFilter());
}

} // namespace vantrel
