// The analysis window: every recorded channel and those derived from them
// (vario, ground speed, distance, glide ratio) over time, cursor A and B with
// a table of values, differences, rates and statistics between them, a
// histogram, the climbs and glides, the GPS track, the calibration, the derived channels' windows,
// a clock for clock times, the take-off record, the plots and
// the track as files (GPX, KML, IGC, KMZ), and the one-page flight report as
// a PDF or on paper. It works on its own copy of the flight and knows
// which flight that is: the library's (id and fingerprint), the main
// window's, both or neither by now.
#pragma once

#include "ChannelPlots.h"
#include "HistogramView.h"
#include "PhasesView.h"
#include "TrackMapView.h"
#include "analysis/ShownChannel.h"
#include "common/ElapsedText.h"
#include "analysis/DerivedWindowsSettings.h"
#include "data/CalibrationStore.h"
#include "export/FlightReport.h"
#include "export/TrackFile.h"
#include "session/LibraryIdentity.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDialog;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace vantrel {

// What the window needs from whoever opens it; tests answer for the user.
struct AnalysisHooks {
    // Sets the main window's export range to these records; false when it
    // shows no plot to mark. Null: the flight is not the main window's, and
    // the button is hidden.
    std::function<bool(const ExportRange&)> useAsExportRange;
    // Keep a changed clock or take-off record (nullopt: detected) with the
    // library's copy of the flight. Null: only this window knows them.
    std::function<void(const std::optional<FlightClock>&)> keepClock;
    std::function<void(const std::optional<std::int32_t>&)> keepTakeoffRecord;
    // Runs a modal dialog, the file dialogs too; null: exec().
    std::function<int(QDialog&)> runDialog;
    // Shows an error; null: a message box.
    std::function<void(const QString&)> showError;
    // The program's one calibration, shared by its windows; must be set. Its
    // file keeps the pilot's details too.
    CalibrationStore* calibration = nullptr;
    // The program's lengths of the derived channels' windows; must be set.
    DerivedWindowsStore* derivedWindows = nullptr;
    // The identity of the flight shown, with these pilot's details, for an
    // IGC header and the report. Null: a flight the library does not keep,
    // known by the pilot's details alone.
    std::function<FlightIdentity(const PilotDetails&)> identify;
};

enum class TrackSpan { WholeFlight, AToB };

class AnalysisWindow : public QWidget {
    Q_OBJECT

public:
    AnalysisWindow(const FlightData& flight, const std::optional<LibraryIdentity>& identity,
                   const FlightTimes& times, AnalysisHooks hooks, QWidget* parent = nullptr);
    ~AnalysisWindow() override;

    const std::optional<LibraryIdentity>& libraryIdentity() const { return identity_; }
    bool showsMainWindowsFlight() const { return static_cast<bool>(hooks_.useAsExportRange); }
    // The main window shows another flight now: this one stays, without
    // "use A to B".
    void leaveMainWindow();
    // The library no longer keeps this flight: it stays here, in memory, and
    // a clock or take-off set now stays with it.
    void dropLibraryLink();
    // The library's copy has another clock or take-off (another program set
    // them): shown, not kept again.
    void followKeptTimes(const FlightTimes& kept);

    // What a left (A) or right (B) click on the plots does.
    void setCursor(Qt::MouseButton button, std::int32_t record);
    // Both cursors gone (the button, Delete): the report and the track of
    // the whole flight again.
    void clearCursors();
    std::optional<std::int32_t> cursorA() const { return cursorA_; }
    std::optional<std::int32_t> cursorB() const { return cursorB_; }
    const std::optional<FlightClock>& clock() const { return times_.clock; }
    // The pilot's take-off record, else the detected one.
    std::int32_t takeoffRecord() const;
    bool takeoffSet() const { return times_.takeoffRecord.has_value(); }
    const FlightSeries& series() const { return channels_.series; }
    const FlightChannels& channels() const { return channels_; }

    // The buttons' work.
    void showWholeFlight();
    void useAToBAsExportRange();
    void editCalibration();
    void editClock();
    // The pilot, glider type and registration that IGC files and reports name.
    void editPilot();
    // The window lengths of vario, ground speed and glide ratio.
    void editDerivedWindows();
    void setClock(const std::optional<FlightClock>& clock);
    // Cursor A's record, or nullopt: back to the detected take-off.
    void setTakeoffRecord(const std::optional<std::int32_t>& record);
    void savePlots();
    // PNG or PDF by the name's suffix (PNG without one); false when it failed.
    bool savePlotsAs(const QString& path);
    void saveTrack(TrackSpan span);
    // The report of A to B when both cursors are set, else of the whole flight.
    void saveReport();
    void printReport();

    ChannelPlots* plots() const { return plots_; }
    TrackMapView* track() const { return track_; }
    QListWidget* channelList() const { return channelList_; }
    QTableWidget* cursorTable() const { return table_; }
    QLabel* cursorSummary() const { return summary_; }
    QTabWidget* tabs() const { return tabs_; }
    HistogramView* histogramView() const { return histogram_; }
    PhasesView* phasesView() const { return phases_; }

private:
    void buildLayout();
    void showTitle();
    void listChannels();
    void showChannels();
    // Keeps a derived channel's tick for the next time the window opens.
    void keepDerivedTick(const QListWidgetItem& item);
    void rebuildSeries();
    // The track over the map with the phases' climbs; after the phases.
    void showTrack();
    void updateCursors();
    void fillTable();
    void showTimes();
    // One format for every time the window shows: hundredths wherever a
    // record's time can have them.
    ElapsedDigits timeDigits() const;
    QString recordTimeText(std::int32_t record) const;
    std::optional<QDateTime> clockOfFirstRecord() const;
    int runDialog(QDialog& dialog);
    void showError(const QString& text);
    // Runs what a slot does; a failure is shown, the window goes on.
    void guarded(const std::function<void()>& action);
    // The file chosen to save into, the dialog started in the last folder
    // with the name proposed and the first filter's suffix; a name without
    // one of the filters' suffixes gets the suffix of the filter chosen.
    // Empty when cancelled.
    QString chooseFile(const QString& caption, const QStringList& filters, const QString& proposedName);
    // "flight-12-report" of a kept flight, "flight-report" of another; "flight-12" for none.
    QString proposedFileName(const QString& what) const;
    void takeCalibration();
    void takeDerivedWindows();
    // Records A to B in order; nullopt unless both cursors are set.
    std::optional<ExportRange> cursorRange() const;
    FlightIdentity flightIdentity() const;
    TrackOptions trackOptions(ExportFormat format) const;
    // "Save the flight report of A to B (records 3 to 9)", "... of the whole flight".
    QString reportSpanText(const QString& report) const;
    // Null after an error, which has been shown.
    std::optional<FlightReport> report();

    std::unique_ptr<FlightData> flight_;
    std::optional<LibraryIdentity> identity_;
    AnalysisHooks hooks_;
    FlightChannels channels_;
    std::vector<ShownChannel> listed_; // one per row of the channel list
    FlightTimes times_;
    std::optional<std::int32_t> cursorA_;
    std::optional<std::int32_t> cursorB_;

    ChannelPlots* plots_;
    TrackMapView* track_;
    HistogramView* histogram_;
    PhasesView* phases_;
    QTabWidget* tabs_;
    QListWidget* channelList_;
    QTableWidget* table_;
    QLabel* summary_;
    QPushButton* useRangeButton_;
    QPushButton* clearCursorsButton_;
    QToolButton* trackButton_;
    QToolButton* takeoffButton_;
    QAction* takeoffAtAAction_;
    QAction* relativeAltitudeAction_;
};

} // namespace vantrel
