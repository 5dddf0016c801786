// The Flights window's table: one row per kept flight, from a listing that
// leaves the kept bytes in the library, so thousands of flights load fast.
#pragma once

#include "library/KeptFlight.h"

#include <QAbstractTableModel>

#include <vector>

namespace vantrel {

class FlightListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Downloaded, LoggerSerial, FlightNumber, Records, Duration, Interval, Channels, Note, ColumnCount };
    // The value a column sorts by (times, numbers); the flight's id.
    static constexpr int SortRole = Qt::UserRole;
    static constexpr int IdRole = Qt::UserRole + 1;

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

// "16-Bit-ADC, GPS": the captions of the channels the records carry.
QString channelList(ChannelFlags channels);
// "0:12:30".
QString durationText(double seconds);
// The editor's caption of the interval ("0,5 s"), or the seconds.
QString intervalText(const KeptFlight& flight);

} // namespace vantrel
