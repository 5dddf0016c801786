// The flight as a pilot tells it: its climbs and glides in a table, one row
// each; choosing a row hands its first and last record on, for the cursors.
#pragma once

#include "analysis/Phases.h"
#include "analysis/ShownChannel.h"

#include <QWidget>

#include <vector>

class QLabel;
class QTableWidget;

namespace vantrel {

class PhasesView : public QWidget {
    Q_OBJECT

public:
    explicit PhasesView(QWidget* parent = nullptr);

    // The phases of the whole flight under these channels' calibration and
    // vario window; without an altitude in metres, none and the reason.
    void setFlight(const FlightChannels& channels);

    const std::vector<FlightPhase>& phases() const { return phases_; }
    QTableWidget* table() const { return table_; }
    QLabel* status() const { return status_; }

signals:
    void phaseChosen(std::int32_t from, std::int32_t to);

private:
    void choosePhase();

    std::vector<FlightPhase> phases_;
    QLabel* status_;
    QTableWidget* table_;
};

} // namespace vantrel
