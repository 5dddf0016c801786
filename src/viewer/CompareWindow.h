// Flights compared: one channel of two or more kept flights on one time
// axis, aligned at their start, their take-off or their clock time, each
// with a manual offset on top; a cursor reads every flight's value at its
// time and the difference to a chosen flight.
#pragma once

#include "analysis/Alignment.h"
#include "analysis/DerivedChannels.h"
#include "data/CalibrationStore.h"
#include "library/KeptFlight.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QComboBox;
class QCustomPlot;
class QCPItemStraightLine;
class QDoubleSpinBox;
class QLabel;
class QTableWidget;

namespace vantrel {

class FlightLibrary;

using ComparedChannel = std::variant<RecordChannel, DerivedChannel>;

class CompareWindow : public QWidget {
    Q_OBJECT

public:
    // Reopens the flights of the library (LibraryError, RangeCheckError as
    // their downloads did); the calibration must outlive the window.
    CompareWindow(const FlightLibrary& library, const QList<qint64>& ids, CalibrationStore& calibration,
                  QWidget* parent = nullptr);
    ~CompareWindow() override;

    // Moves the cursor to this aligned time (s) and reads the flights there.
    void setCursor(double alignedSeconds);
    std::optional<double> cursor() const { return cursor_; }
    // Seconds added to each flight's record times, manual offsets included.
    const std::vector<double>& offsets() const { return offsets_; }

    QCustomPlot* plot() const { return plot_; }
    QComboBox* channelBox() const { return channelBox_; }
    QComboBox* alignmentBox() const { return alignmentBox_; }
    QComboBox* referenceBox() const { return referenceBox_; }
    QTableWidget* offsetTable() const { return offsetTable_; }
    QTableWidget* valueTable() const { return valueTable_; }
    QLabel* messageLabel() const { return message_; }
    // The offset spin box of the flight in this row.
    QDoubleSpinBox* offsetBox(int row) const;

private:
    struct Flight;

    void buildLayout();
    void fillChannels();
    void takeCalibration();
    // Aligns by the chosen alignment and the manual offsets; refuses the
    // clock for flights without a take-off time and goes back to the last one.
    void align();
    void redraw();
    void fillValues();
    std::span<const double> valuesOf(const Flight& flight) const;
    QString channelTitle(const ComparedChannel& channel) const;

    std::vector<std::unique_ptr<Flight>> flights_;
    CalibrationStore& store_;
    Calibration calibration_;
    std::vector<ComparedChannel> channels_; // one per item of the channel box
    std::vector<double> offsets_;
    int alignedBy_ = 0; // the alignment box's last accepted item
    std::optional<double> cursor_;
    QPoint pressedAt_;

    QComboBox* channelBox_;
    QComboBox* alignmentBox_;
    QComboBox* referenceBox_;
    QTableWidget* offsetTable_;
    QTableWidget* valueTable_;
    QLabel* message_;
    QCustomPlot* plot_;
    QCPItemStraightLine* cursorLine_;
};

} // namespace vantrel
