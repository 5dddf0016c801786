// The Flights window: every flight kept in the library, newest first,
// sortable and filterable, with each flight's summary under the calibration
// the program holds; per flight open, save as, note, delete and dump
// export, and dump import; two or more flights compared; the club's flights
// pushed and pulled, and followed from then on. Opening a flight in
// the main window and opening a comparison are the main window's work: this
// one asks for them with openRequested() and compareRequested().
#pragma once

#include "FlightListModel.h"

#include <QItemSelection>
#include <QWidget>

#include <functional>
#include <optional>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QHBoxLayout;

namespace vantrel {

class CalibrationStore;
class ClubFollower;
class FlightLibrary;

struct FlightsWindowHooks {
    // A message with an OK button; error: with the error icon.
    std::function<void(const QString& text, bool error)> showMessage;
    // Runs a modal dialog (file choice, note, confirmation), returns its result.
    std::function<int(QDialog&)> runDialog;
};

class FlightsWindow : public QWidget {
    Q_OBJECT

public:
    // library: the program's one library, whose changes the list follows;
    // null when it cannot be opened, and unavailableReason says why. The
    // summaries follow the calibration's changes; the library figures the
    // missing ones meanwhile.
    FlightsWindow(FlightLibrary* library, QString unavailableReason, const CalibrationStore& calibration,
                  FlightsWindowHooks hooks, QWidget* parent = nullptr);
    ~FlightsWindow() override;

    bool hasLibrary() const { return library_ != nullptr; }

    // Lists the library again, keeping the selected flights selected and the
    // scroll position, sort order and filter as they were.
    void refresh();
    // The one flight selected; nullopt while none or several are.
    std::optional<std::int64_t> selectedFlight() const;
    // Every selected flight, in the table's order.
    QList<qint64> selectedFlights() const;
    void selectFlight(std::int64_t id);
    // A button that acts on the selected flight; disabled unless exactly one is.
    // Other windows that work on a kept flight add theirs here.
    QPushButton* addFlightButton(const char* name, const QString& caption, std::function<void(std::int64_t)> action);

    QLineEdit* filterEdit;
    QTableView* table;
    QLabel* libraryLabel; // where the library is, or why it cannot be read
    QPushButton* openButton;
    QPushButton* saveAsButton;
    QPushButton* noteButton;
    QPushButton* deleteButton;
    QPushButton* exportDumpButton;
    QPushButton* importDumpButton;
    QPushButton* compareButton; // enabled while two or more are selected
    QPushButton* clubButton; // pushes and pulls, then follows the club
    QLabel* clubLabel; // what went wrong following the club; empty while it works

signals:
    void openRequested(qint64 id);
    void compareRequested(const QList<qint64>& ids);

private:
    FlightLibrary& library();
    // Enter opens the selected flight; Escape and Ctrl+W close the window.
    void addKeys();
    // The table's row of the flight, as sorted and filtered.
    std::optional<int> rowOf(std::int64_t id) const;
    // The table's rows of these flights, as sorted and filtered, adjoining
    // rows in one range; in one pass over the rows, so that a selection of
    // every flight comes back in time linear in the rows.
    QItemSelection rowsOf(const QList<qint64>& ids) const;
    // Runs an action; a failure is shown, the window stays as it was.
    void guarded(const std::function<void()>& action);
    void saveAs(std::int64_t id);
    void editNote(std::int64_t id);
    void deleteFlight(std::int64_t id);
    void exportDump(std::int64_t id);
    void importDumps();
    // The server of vantrel.conf's [club] server=.
    void syncWithClub();
    // The chosen file of a save or open dialog; empty when cancelled.
    QStringList chooseFiles(bool save, const QString& filter, const QString& suggested);
    void updateButtons();

    FlightLibrary* library_;
    QString unavailableReason_;
    FlightsWindowHooks hooks_;
    QString settingsPath_; // vantrel.conf: where save dialogs start
    FlightListModel model_;
    QSortFilterProxyModel* proxy_;
    QHBoxLayout* flightButtons_;
    std::vector<QPushButton*> selectionButtons_;
    ClubFollower* club_ = nullptr;
};

} // namespace vantrel
