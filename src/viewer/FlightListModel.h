// The Flights window's table: one row per kept flight, from a listing that
// leaves the kept bytes in the library, so thousands of flights load fast.
#pragma once

#include "library/KeptFlight.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <vector>

namespace vantrel {

class FlightListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Id, Downloaded, Takeoff, LoggerSerial, FlightNumber, Records, Duration, Interval, Channels, Note, ColumnCount };
    static constexpr int IdRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    void setFlights(std::vector<KeptFlight> flights);
    const KeptFlight* flightAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<KeptFlight> flights_;
};

// Sorts by each column's value (time, number, text) straight from the
// flights, and filters by any cell's text.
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
