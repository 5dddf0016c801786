// The Flights window's table: one row per kept flight, from a listing that
// leaves the kept bytes in the library, so thousands of flights load fast.
// The summary columns come from the kept facts and the calibration held:
// "…" while a flight's facts are being figured, empty where it has no value.
#pragma once

#include "library/KeptFlight.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <optional>
#include <vector>

namespace vantrel {

class FlightListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        Id, Downloaded, Takeoff, LoggerSerial, FlightNumber, Records, Duration, Interval, Channels,
        MaxAltitude, MinAltitude, MaxClimb, MaxSink, Distance, MaxGroundSpeed, Owner, Note, ColumnCount
    };
    static constexpr int IdRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    void setFlights(std::vector<KeptFlight> flights);
    void setCalibration(const Calibration& calibration);
    const KeptFlight* flightAt(int row) const;
    // The value of a summary column in its unit as shown; none while not
    // figured or without a value.
    std::optional<double> summaryValue(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void figureSummaries();

    std::vector<KeptFlight> flights_;
    Calibration calibration_;
    std::vector<FlightSummary> summaries_; // one per flight
};

// Sorts by each column's value (time, number, text) straight from the
// flights, summaries without a value last in either order, and filters by
// any cell's text.
class FlightSortProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// "16-Bit-ADC, GPS": the captions of the channels the records carry.
QString channelList(ChannelFlags channels);
// The editor's caption of the interval ("0,5 s"), or the seconds.
QString intervalText(const KeptFlight& flight);

} // namespace vantrel
