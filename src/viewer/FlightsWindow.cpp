/*
 * Builds the Flights window: a sorted, filtered table of the library's flights, with the buttons
 * that act on them. The table shows the model through FlightSortProxy, so every row number here is
 * a proxy row, and flights are matched by the id in IdRole rather than by row. Each action that
 * can fail runs through guarded(), which shows the failure with the hooks' message and leaves the
 * window as it was. Modal dialogs also run through the hooks. The library's flightsChanged drives
 * refresh(), which lists the flights again and puts back the selection and the scroll. Opening and
 * comparing are only asked for by signal.
 */
#include "FlightsWindow.h"

#include "common/Errors.h"
#include "data/Calibration.h"
#include "data/CalibrationStore.h"
#include "export/ExportFile.h"
#include "library/ClubFollower.h"
#include "library/DumpFile.h"
#include "library/FlightLibrary.h"
#include "library/Replay.h"
#include "SaveFolder.h"
#include "SlotGuard.h"
#include "WindowKeys.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace vantrel {

namespace {

// Import and export dialogs offer only dump files; chooseFiles passes this as the name filter.
constexpr char DumpFilter[] = "*.vfd";
// Both the label's maximum width and the width the problem text is elided to, so the two agree.
constexpr int ClubLabelMaxWidth = 400; // pixels

} // namespace

// library may be null; then library() throws unavailableReason, and every guarded action shows
// that reason. settingsPath_ comes from the calibration store and is where save dialogs start and
// keep their folder.
FlightsWindow::FlightsWindow(FlightLibrary* library, QString unavailableReason, const CalibrationStore& calibration,
                             FlightsWindowHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window),
      library_(library),
      unavailableReason_(std::move(unavailableReason)),
      hooks_(std::move(hooks)),
      settingsPath_(calibration.path())
{
    setObjectName("FlightsWindow");
    setWindowTitle("Flights");
    // Wide enough for every column up to the note, where the screen allows.
    resize(std::min(1550, screen()->availableGeometry().width()), 400);

    filterEdit = new QLineEdit(this);
    filterEdit->setObjectName("filterEdit");
    filterEdit->setPlaceholderText("filter: any text of a row");
    filterEdit->setClearButtonEnabled(true);
    filterEdit->setAccessibleName("filter");

    // The model gets the calibration before the table exists, so the first listing already has its
    // summaries under it. The connection then refigures them on each change of the store.
    model_.setCalibration(calibration.calibration());
    connect(&calibration, &CalibrationStore::changed, this,
            [this, &calibration] { guarded([&] { model_.setCalibration(calibration.calibration()); }); });

    proxy_ = new FlightSortProxy(this);
    proxy_->setSourceModel(&model_);
    // -1: the filter matches text in any column, not one column alone.
    proxy_->setFilterKeyColumn(-1);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // A fixed string: characters such as '*' or '(' are matched as typed, not as a pattern.
    connect(filterEdit, &QLineEdit::textChanged, proxy_, &QSortFilterProxyModel::setFilterFixedString);

    table = new QTableView(this);
    table->setObjectName("flightTable");
    table->setAccessibleName("flights");
    table->setModel(proxy_);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSortingEnabled(true);
    // Newest download first on opening; after that the header sets the sort.
    table->sortByColumn(FlightListModel::Downloaded, Qt::DescendingOrder);
    table->verticalHeader()->hide();
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    table->horizontalHeader()->setStretchLastSection(true);
    // Column widths from the first rows: thousands of flights open at once.
    table->horizontalHeader()->setResizeContentsPrecision(50);
    // setModel made this selection model. Connecting before setModel would have tied the slot to
    // the selection model it replaced.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { guarded([this] { updateButtons(); }); });
    // Opens only when exactly one flight is selected, as selectedFlight() demands.
    connect(table, &QTableView::doubleClicked, this, [this] {
        if (const auto id = selectedFlight())
            emit openRequested(*id);
    });

    libraryLabel = new QLabel(this);
    libraryLabel->setObjectName("libraryLabel");
    libraryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filterEdit);
    layout->addWidget(table);
    // Kept as a member so addFlightButton can insert buttons later, including those that other
    // windows add.
    flightButtons_ = new QHBoxLayout;
    layout->addLayout(flightButtons_);
    layout->addWidget(libraryLabel);

    importDumpButton = new QPushButton("import dump...", this);
    importDumpButton->setObjectName("importDumpButton");
    connect(importDumpButton, &QPushButton::clicked, this, [this] { guarded([this] { importDumps(); }); });
    compareButton = new QPushButton("compare", this);
    compareButton->setObjectName("compareButton");
    compareButton->setAccessibleName("compare the selected flights");
    compareButton->setToolTip("one channel of the selected flights on one time axis (select two or more)");
    // Ids arrive in the table's order from selectedFlights(). With fewer than two selected nothing
    // is emitted, although the button is disabled then anyway.
    connect(compareButton, &QPushButton::clicked, this, [this] {
        if (const QList<qint64> ids = selectedFlights(); ids.size() >= 2)
            emit compareRequested(ids);
    });
    clubButton = new QPushButton("club", this);
    clubButton->setObjectName("clubButton");
    clubButton->setAccessibleName("push and pull the club's flights");
    clubButton->setToolTip("send your flights to the club's server, keep the club's flights here, and follow the club");
    // Import and the flight buttons stay enabled without a library; they fail inside guarded()
    // with the unavailable reason.
    clubButton->setEnabled(library_ != nullptr);
    connect(clubButton, &QPushButton::clicked, this, [this] { guarded([this] { syncWithClub(); }); });
    clubLabel = new QLabel(this);
    clubLabel->setObjectName("clubLabel");
    // A server's long message is cut here, never widens the window; the
    // tooltip has it whole.
    clubLabel->setMaximumWidth(ClubLabelMaxWidth);
    // compare is added first. Each flight button is then inserted ahead of it, at the index equal
    // to the number of flight buttons so far.
    flightButtons_->addWidget(compareButton);
    flightButtons_->addStretch();
    flightButtons_->addWidget(clubLabel);
    flightButtons_->addWidget(clubButton);
    flightButtons_->addWidget(importDumpButton);

    // These lambdas are run by addFlightButton's own handler, which gives them the id and runs
    // them guarded only while exactly one flight is selected.
    openButton = addFlightButton("openButton", "open", [this](std::int64_t id) { emit openRequested(id); });
    openButton->setToolTip("show the flight in the main window, as after its download");
    saveAsButton = addFlightButton("saveAsButton", "save as...", [this](std::int64_t id) { saveAs(id); });
    saveAsButton->setToolTip("save the whole flight into a file for Excel");
    noteButton = addFlightButton("noteButton", "note...", [this](std::int64_t id) { editNote(id); });
    deleteButton = addFlightButton("deleteButton", "delete...", [this](std::int64_t id) { deleteFlight(id); });
    exportDumpButton = addFlightButton("exportDumpButton", "export dump...", [this](std::int64_t id) { exportDump(id); });
    exportDumpButton->setToolTip("the flight as the logger sent it, in one file for sharing");

    // Nothing is selected yet, so this leaves compare disabled along with the flight buttons.
    updateButtons();
    addKeys();
    if (library_) {
        // Each change the library reports lists the table again through refresh().
        connect(library_, &FlightLibrary::flightsChanged, this, [this] { guarded([this] { refresh(); }); });
        // Once the first listing is up: the figuring would slow it down.
        QTimer::singleShot(0, this, [this] { guarded([this] { library_->figureMissingFactsInBackground(); }); });
    }
}

FlightsWindow::~FlightsWindow() = default;

QPushButton* FlightsWindow::addFlightButton(const char* name, const QString& caption,
                                            std::function<void(std::int64_t)> action)
{
    // Parented to this window, so Qt deletes it with the window; selectionButtons_ only points to
    // it.
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    // After the other flight buttons, before the stretch that keeps
    // "import dump" at the right.
    flightButtons_->insertWidget(static_cast<int>(selectionButtons_.size()), button);
    // The action is moved into the lambda, so each button keeps its own copy. The id is read at
    // click time, so the action works on whichever single flight is selected then.
    connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
        if (const auto id = selectedFlight())
            guarded([&] { action(*id); });
    });
    selectionButtons_.push_back(button);
    // Set at once from the current selection, because updateButtons() runs only when the selection
    // next changes.
    button->setEnabled(selectedFlight().has_value());
    return button;
}

FlightLibrary& FlightsWindow::library()
{
    // Thrown, not returned. Callers either catch LibraryError, as refresh() does, or run inside
    // guarded(), which shows the reason.
    if (!library_)
        throw LibraryError(unavailableReason_);
    return *library_;
}

void FlightsWindow::addKeys()
{
    // Both the main Return key and the keypad Enter open, under the same one-flight rule as a
    // double click.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] {
            if (const auto id = selectedFlight())
                emit openRequested(*id);
        });
    }
    addCloseKeys(this);
}

void FlightsWindow::guarded(const std::function<void()>& action)
{
    // Failures are always shown with the error icon.
    runGuarded(action, [this](const QString& text) { hooks_.showMessage(text, true); });
}

void FlightsWindow::syncWithClub()
{
    // The follower is made on the first click only and then kept. Later clicks reuse it, so
    // server= is read once per window.
    if (!club_) {
        const QString uri = configuredClubServer(ownSettingsFilePath());
        if (uri.isEmpty())
            throw LibraryError(
                QString("no club server: set server= in the [club] group of %1").arg(ownSettingsFilePath()));
        club_ = new ClubFollower(library(), parseClubServer(uri), this);
        // Eliding keeps the button row at its size. clubLabel is the connection's context, so the
        // connection ends when the label is deleted.
        connect(club_, &ClubFollower::problem, clubLabel, [this](const QString& problem) {
            clubLabel->setText(clubLabel->fontMetrics().elidedText(problem, Qt::ElideRight, ClubLabelMaxWidth));
            clubLabel->setToolTip(problem);
        });
    }
    // A range of 0 to 0 shows a busy indicator until the first callback sets a maximum. A minimum
    // duration of 0 shows the dialog at once.
    QProgressDialog progress("pushing and pulling the club's flights", "cancel", 0, 0, this);
    progress.setAccessibleName("club progress");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // The callback answers whether cancel is still unpressed. The outcome's cancelled flags report
    // a stop below.
    const ClubFollower::Outcome outcome = club_->pushAndPull([&progress](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        return !progress.wasCanceled();
    });
    progress.close();
    // The report lists the others' flights from the push and the refused ones from the pull, then
    // one line of counts, then "cancelled" if either half stopped. It is shown without the error
    // icon even when flights were refused.
    QStringList report = outcome.pushed.othersFlights + outcome.pulled.refused;
    report << pushedText(outcome.pushed) + "; " + pulledText(outcome.pulled);
    if (outcome.pushed.cancelled || outcome.pulled.cancelled)
        report << "cancelled";
    hooks_.showMessage(report.join('\n'), false);
}

void FlightsWindow::refresh()
{
    // Read before setFlights changes the rows, so they can be put back afterwards.
    const QList<qint64> selected = selectedFlights();
    const int scrolled = table->verticalScrollBar()->value();
    // Columns are fitted once, on the first listing that has rows. Later listings keep the widths,
    // including any the user set.
    const bool firstRows = model_.rowCount() == 0;
    try {
        model_.setFlights(library().list());
        const int count = model_.rowCount();
        libraryLabel->setText(QString(count == 1 ? "%1 flight in %2" : "%1 flights in %2").arg(count).arg(library().path()));
    } catch (const LibraryError& error) {
        // A listing that fails empties the table and shows the error where the library's path
        // would be.
        model_.setFlights({});
        libraryLabel->setText(QString::fromStdString(error.what()));
    }
    // The list changes under the user's eyes when another program writes:
    // what they look at stays where it was.
    table->selectionModel()->select(rowsOf(selected), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->verticalScrollBar()->setValue(scrolled);
    if (firstRows && model_.rowCount() > 0) {
        // Fitting uses the 50-row precision set in the constructor.
        table->resizeColumnsToContents();
        // A flight of every channel would push the note out of sight.
        table->setColumnWidth(FlightListModel::Channels, std::min(table->columnWidth(FlightListModel::Channels), 200));
        // Take-off times set later fit as the download times do.
        table->setColumnWidth(FlightListModel::Takeoff, table->columnWidth(FlightListModel::Downloaded));
    }
    updateButtons();
}

std::optional<std::int64_t> FlightsWindow::selectedFlight() const
{
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    // The flight buttons and the Enter keys rely on this: nullopt with none or several selected.
    if (rows.size() != 1)
        return std::nullopt;
    // The proxy index maps to the source row, so the id belongs to the row as it is shown.
    return rows.first().data(FlightListModel::IdRole).toLongLong();
}

QList<qint64> FlightsWindow::selectedFlights() const
{
    QModelIndexList rows = table->selectionModel()->selectedRows();
    // selectedRows() follows the order of selection. Sorting by proxy row puts the ids in table
    // order: rows 7, 2 and 5 selected give the ids of rows 2, 5 and 7.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QList<qint64> ids;
    for (const QModelIndex& row : rows)
        ids << row.data(FlightListModel::IdRole).toLongLong();
    return ids;
}

std::optional<int> FlightsWindow::rowOf(std::int64_t id) const
{
    // A linear search over the shown rows, so a flight hidden by the filter gives nullopt.
    for (int row = 0; row < proxy_->rowCount(); ++row) {
        if (proxy_->index(row, 0).data(FlightListModel::IdRole).toLongLong() == id)
            return row;
    }
    return std::nullopt;
}

QItemSelection FlightsWindow::rowsOf(const QList<qint64>& ids) const
{
    const QSet<qint64> wanted(ids.begin(), ids.end());
    QItemSelection rows;
    std::optional<int> first; // of the adjoining rows found so far
    const int count = proxy_->rowCount();
    // The loop runs one past the last row so that a run reaching the end is closed. With 5 rows
    // and rows 3 and 4 wanted, row 5 counts as not found and selects the range 3 to 4.
    for (int row = 0; row <= count; ++row) {
        const bool found = row < count && wanted.contains(proxy_->index(row, 0).data(FlightListModel::IdRole).toLongLong());
        if (found && !first)
            first = row;
        // std::exchange returns the run's first row and clears first, so the next found row starts
        // a new range. Wanted rows 0, 1 and 3 give the ranges 0–1 and 3–3.
        if (!found && first)
            rows.select(proxy_->index(*std::exchange(first, std::nullopt), 0), proxy_->index(row - 1, 0));
    }
    return rows;
}

void FlightsWindow::selectFlight(std::int64_t id)
{
    // If the flight is filtered out, the selection and scroll stay as they were.
    if (const std::optional<int> row = rowOf(id)) {
        table->selectRow(*row);
        table->scrollTo(proxy_->index(*row, 0));
    }
}

void FlightsWindow::updateButtons()
{
    const bool selected = selectedFlight().has_value();
    for (QPushButton* button : selectionButtons_)
        button->setEnabled(selected);
    // compare counts every selected row; the other buttons need exactly one.
    compareButton->setEnabled(selectedFlights().size() >= 2);
}

QStringList FlightsWindow::chooseFiles(bool save, const QString& filter, const QString& suggested)
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Opening allows several existing dumps at once; saving allows a new name.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFiles);
    dialog.setNameFilter(filter);
    // Only save dialogs get a proposed file and keep their folder afterwards.
    if (save)
        proposeSaveFile(dialog, settingsPath_, suggested);
    // The hook decides how the dialog runs; anything other than Accepted counts as cancelled and
    // returns an empty list.
    if (hooks_.runDialog(dialog) != QDialog::Accepted)
        return {};
    if (save && !dialog.selectedFiles().isEmpty())
        keepSaveFolder(settingsPath_, dialog.selectedFiles().first());
    return dialog.selectedFiles();
}

void FlightsWindow::saveAs(std::int64_t id)
{
    // Returns before touching the library when the dialog is cancelled.
    const QStringList chosen = chooseFiles(true, ExportFilePattern, QString("flight-%1.csv").arg(id));
    if (chosen.isEmpty())
        return;
    const auto flight = std::make_unique<FlightData>();
    ExportRange range;
    // reopenFlight fills both the flight and the range from the kept flight, and writeExportFile
    // writes them as a pair.
    reopenFlight(library().get(id), *flight, range);
    writeExportFile(chosen.first(), *flight, range);
}

void FlightsWindow::editNote(std::int64_t id)
{
    QInputDialog dialog(this);
    dialog.setWindowTitle("Note");
    dialog.setLabelText(QString("note on flight %1:").arg(id));
    // The dialog starts with the current note. Accepting it unchanged still writes the note back.
    dialog.setTextValue(library().get(id).note);
    if (hooks_.runDialog(dialog) != QDialog::Accepted)
        return;
    library().setNote(id, dialog.textValue());
}

void FlightsWindow::deleteFlight(std::int64_t id)
{
    QMessageBox confirm(QMessageBox::Question, "Delete flight",
                        QString("Delete flight %1 from the library? Its bytes are gone for good.").arg(id),
                        QMessageBox::Yes | QMessageBox::No, this);
    // No is the default, so a stray Enter does not delete.
    confirm.setDefaultButton(QMessageBox::No);
    if (hooks_.runDialog(confirm) != QMessageBox::Yes)
        return;
    library().remove(id);
}

void FlightsWindow::exportDump(std::int64_t id)
{
    // The suggested name carries the id. A cancelled dialog writes nothing and never reads the
    // library.
    const QStringList chosen = chooseFiles(true, DumpFilter, QString("flight-%1.vfd").arg(id));
    if (!chosen.isEmpty())
        writeDumpFile(chosen.first(), library().get(id));
}

void FlightsWindow::importDumps()
{
    QStringList report;
    std::optional<std::int64_t> last;
    bool failed = false;
    // Each file is imported on its own: a failing file is reported and the remaining files are
    // still imported.
    for (const QString& path : chooseFiles(false, DumpFilter, QString())) {
        try {
            const StoreOutcome outcome = importDumpFile(library(), path);
            // A dump that is already stored is not a failure. It reports its existing id, and that
            // id can also become the one selected.
            report << QString(outcome.added ? "%1: stored as flight %2" : "%1: already in the library as flight %2")
                          .arg(path)
                          .arg(outcome.id);
            last = outcome.id;
        } catch (const LibraryError& error) {
            report << QString::fromStdString(error.what());
            failed = true;
        }
    }
    // The report is empty only when no file was chosen.
    if (report.isEmpty())
        return;
    if (last)
        selectFlight(*last);
    // Shown with the error icon if any file failed, even when the other files went in.
    hooks_.showMessage(report.join('\n'), failed);
}

} // namespace vantrel
