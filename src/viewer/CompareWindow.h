// Flights compared: one channel of two or more kept flights on one time
// axis, aligned at their start, their take-off or their clock time, each
// with a manual offset on top, or by manual offsets alone (typed, or by
// dragging a curve); a cursor reads every flight's value at its time and the
// difference to a chosen flight.
#pragma once

#include "analysis/Alignment.h"
#include "analysis/DerivedChannels.h"
#include "analysis/DerivedWindowsSettings.h"
#include "analysis/ShownChannel.h"
#include "data/CalibrationStore.h"
#include "library/KeptFlight.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QCustomPlot;
class QCPItemStraightLine;
class QDoubleSpinBox;
class QLabel;
class QSplitter;
class QTableWidget;
class QTabWidget;

namespace vantrel {

class FlightLibrary;
class TrackMapView;

class CompareWindow : public QWidget {
    Q_OBJECT

public:
    // As many as the legend, the tables and the memory hold: more are
    // refused with a VantrelError before any is read.
    static constexpr int MaxComparedFlights = 20;

    // Reopens the flights of the library (LibraryError, RangeCheckError as
    // their downloads did); the calibration and the derived channels'
    // windows must outlive the window.
    CompareWindow(const FlightLibrary& library, const QList<qint64>& ids, CalibrationStore& calibration,
                  const DerivedWindowsStore& derivedWindows, QWidget* parent = nullptr);
    ~CompareWindow() override;

    // Moves the cursor to this aligned time (s) and reads the flights there.
    void setCursor(double alignedSeconds);
    std::optional<double> cursor() const { return cursor_; }
    // Seconds added to each flight's record times, manual shifts included:
    // what the offset column shows.
    const std::vector<double>& offsets() const { return offsets_; }

    QCustomPlot* plot() const { return plot_; }
    // Every flight's GPS track over the map, in its colour, the cursor's
    // record of each marked.
    TrackMapView* trackMap() const { return trackMap_; }
    QTabWidget* tabs() const { return tabs_; }
    QComboBox* channelBox() const { return channelBox_; }
    QComboBox* alignmentBox() const { return alignmentBox_; }
    QComboBox* referenceBox() const { return referenceBox_; }
    QTableWidget* offsetTable() const { return offsetTable_; }
    QTableWidget* valueTable() const { return valueTable_; }
    QLabel* messageLabel() const { return message_; }
    // The shift spin box of the flight in this row: seconds added after aligning.
    QDoubleSpinBox* offsetBox(int row) const;

private:
    struct Flight;
    // A flight's channels under the settings held.
    struct DecodedFlight {
        FlightSeries series;
        DerivedSeries derived;
    };
    DecodedFlight decode(const Flight& flight) const;
    // Each flight's values of the channel chosen.
    void loadChannel();
    // Runs what a slot does; a failure is told in the message line.
    void guarded(const std::function<void()>& action);

    void buildLayout();
    // Wide enough that every column of both tables shows, where the screen allows.
    void fitTables();
    // A clock or take-off set elsewhere (the analysis window, vantrel-cli
    // takeoff): aligned afresh.
    void followKeptTimes(const FlightLibrary& library);
    // The names of the flights in both tables, whole in their tooltips.
    void showFlightNames();
    // Why the flights cannot be aligned by the clock; empty when they can.
    QString missingClockText() const;
    void fillChannels();
    // The calibration or the derived channels' windows changed.
    void takeSettings();
    // Choosing manual keeps every flight where it is; leaving it starts the
    // automatic alignment afresh.
    void alignmentChosen();
    // Aligns by the chosen alignment and these manual offsets, which the
    // offset boxes then show; refuses the clock for flights without a
    // take-off time and goes back to the last alignment.
    void align(const std::vector<double>& manualOffsets, bool keepTimeRange = false);
    std::vector<double> typedOffsets() const;
    void redraw(bool keepTimeRange = false);
    // The flight whose curve passes within the selection tolerance of this
    // pixel, the nearest one.
    std::optional<std::size_t> flightNear(const QPointF& pixel) const;
    void pressOnPlot(QMouseEvent* event);
    void dragCurve(QMouseEvent* event);
    void releaseOnPlot(QMouseEvent* event);
    // The seconds a drag from the pressed pixel to this one shifts a curve,
    // in whole steps of the finest interval.
    double draggedSeconds(const QPoint& pixel) const;
    void shiftDraggedCurve(double seconds);
    void fillValues();
    const ShownChannel& chosenChannel() const;

    std::vector<std::unique_ptr<Flight>> flights_;
    CalibrationStore& store_;
    const DerivedWindowsStore& derivedWindows_;
    Calibration calibration_;
    DerivedWindows windows_;
    std::vector<ShownChannel> channels_; // one per item of the channel box
    std::vector<double> offsets_;
    int alignedBy_ = 0; // the alignment box's last accepted item
    bool clockRefused_ = false; // the message says which flights lack a clock
    std::optional<double> cursor_;
    QPoint pressedAt_;
    // The curve under the pointer while it is dragged.
    struct CurveDrag {
        std::size_t flight = 0;
        double shiftedSeconds = 0; // the curve's keys so far, beyond its offset
    };
    std::optional<CurveDrag> drag_;

    QComboBox* channelBox_;
    QComboBox* alignmentBox_;
    QComboBox* referenceBox_;
    QTableWidget* offsetTable_;
    QTableWidget* valueTable_;
    QSplitter* tables_;
    QLabel* message_;
    QCustomPlot* plot_;
    QCPItemStraightLine* cursorLine_;
    TrackMapView* trackMap_;
    QTabWidget* tabs_;
    bool tracksShown_ = false;
};

} // namespace vantrel
