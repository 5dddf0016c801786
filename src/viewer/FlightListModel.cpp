/*
 * Table model of kept flights, one row per flight, with columns in the order of Headers.
 * setFlights replaces the list and setCalibration replaces the calibration. Both refill
 * summaries_, which is kept parallel to flights_ by index, and setCalibration then signals a
 * change in the summary columns only. data answers display and tooltip text alike, right alignment
 * for summary columns, and the flight id under IdRole. FlightSortProxy sorts by the underlying
 * flight values rather than the shown text, putting missing summary values last and breaking ties
 * by download time.
 */
#include "FlightListModel.h"

#include "common/DecimalText.h"
#include "common/ElapsedText.h"

#include <optional>

namespace vantrel {

namespace {

// The order must match the model's column enum; the static_assert checks only the count.
constexpr const char* Headers[] = {"id", "downloaded", "take-off", "logger", "flight no.", "records", "duration", "interval",
                                   "channels", "max alt. m", "min alt. m", "climb m/s", "sink m/s", "distance km",
                                   "speed km/h", "owner", "note"};
static_assert(std::size(Headers) == FlightListModel::ColumnCount);

constexpr char TimeFormat[] = "yyyy-MM-dd HH:mm:ss"; // local time

// The clock time of the take-off record the pilot set, else of the clock's
// own record (the take-off time as given); none without a clock. Flights
// without one sort before all others.
std::optional<QDateTime> takeoffOf(const KeptFlight& flight)
{
    if (!flight.clock)
        return std::nullopt;
    return clockTimeOfRecord(*flight.clock, flight.takeoffRecord.value_or(flight.clock->record), flight.rateCode);
}

// Relies on the summary columns being consecutive in the enum from MaxAltitude to MaxGroundSpeed,
// so any column placed between them also counts as a summary.
bool isSummaryColumn(int column)
{
    return column >= FlightListModel::MaxAltitude && column <= FlightListModel::MaxGroundSpeed;
}

// Climb, sink and distance (in km) get one decimal; altitudes and ground speed get whole numbers.
int summaryDecimals(int column)
{
    return column == FlightListModel::MaxClimb || column == FlightListModel::MaxSink
            || column == FlightListModel::Distance
        ? 1
        : 0;
}

// "…" marks a flight whose facts are not yet figured; with facts present, a missing value gives an
// empty cell.
QString summaryText(const KeptFlight& flight, const std::optional<double>& value, int column)
{
    if (!flight.facts)
        return QStringLiteral("…");
    return value ? decimalText(*value, summaryDecimals(column)) : QString();
}

} // namespace

// Names follow the order of the Channel positions, and the result is empty when no channel that
// fills records is set; the proxy sorts this column by this text.
QString channelList(ChannelFlags channels)
{
    QStringList names;
    for (int position = 0; position < ChannelCount; ++position) {
        const auto channel = static_cast<Channel>(position);
        // "frei" and the telemetry bit put no bytes into a record.
        if (channel != Channel::Frei && channel != Channel::LinkBit && channels.has(channel))
            names << ChannelCaptions[position];
    }
    return names.join(", ");
}

// A known rate code shows its caption; otherwise the interval is shown to four significant digits,
// for example 2.5 gives "2.5 s".
QString intervalText(const KeptFlight& flight)
{
    const int item = SampleRate::itemForRateCode(flight.rateCode);
    if (item != SampleRate::NoItem)
        return SampleRate::Captions[item];
    return QString::number(flight.intervalSeconds(), 'g', 4) + " s";
}

// Summaries are refilled before endResetModel, so views reading after the reset find one summary
// per row.
void FlightListModel::setFlights(std::vector<KeptFlight> flights)
{
    beginResetModel();
    flights_ = std::move(flights);
    figureSummaries();
    endResetModel();
}

void FlightListModel::setCalibration(const Calibration& calibration)
{
    calibration_ = calibration;
    figureSummaries();
    // An empty model is skipped because index(rowCount() - 1, …) would be invalid.
    if (!flights_.empty())
        emit dataChanged(index(0, MaxAltitude), index(rowCount() - 1, MaxGroundSpeed));
}

void FlightListModel::figureSummaries()
{
    summaries_.clear();
    summaries_.reserve(flights_.size());
    for (const KeptFlight& flight : flights_)
        summaries_.push_back(flight.facts ? summaryOf(*flight.facts, calibration_) : FlightSummary{});
}

std::optional<double> FlightListModel::summaryValue(int row, int column) const
{
    if (!flightAt(row))
        return std::nullopt;
    const FlightSummary& summary = summaries_[static_cast<std::size_t>(row)];
    switch (column) {
    case MaxAltitude: return summary.maxAltitudeM;
    case MinAltitude: return summary.minAltitudeM;
    case MaxClimb: return summary.maxClimbMs;
    case MaxSink: return summary.maxSinkMs;
    // Metres become kilometres, for example 12345 m gives 12.345.
    case Distance: return summary.distanceM ? std::optional(*summary.distanceM / 1000) : std::nullopt;
    case MaxGroundSpeed: return summary.maxGroundSpeedKmh;
    default: return std::nullopt;
    }
}

const KeptFlight* FlightListModel::flightAt(int row) const
{
    return row >= 0 && row < rowCount() ? &flights_[static_cast<std::size_t>(row)] : nullptr;
}

int FlightListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(flights_.size());
}

int FlightListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FlightListModel::data(const QModelIndex& index, int role) const
{
    const KeptFlight* flight = flightAt(index.row());
    if (!flight)
        return {};
    // IdRole is answered for any column, ahead of the role filter below.
    if (role == IdRole)
        return QVariant::fromValue(static_cast<qlonglong>(flight->id));
    if (isSummaryColumn(index.column()) && role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    if (isSummaryColumn(index.column()))
        return summaryText(*flight, summaryValue(index.row(), index.column()), index.column());
    switch (index.column()) {
    case Id: return QVariant::fromValue(static_cast<qlonglong>(flight->id));
    case Downloaded: return flight->downloaded.toLocalTime().toString(TimeFormat);
    case Takeoff: {
        const std::optional<QDateTime> takeoff = takeoffOf(*flight);
        return takeoff ? takeoff->toLocalTime().toString(TimeFormat) : QString();
    }
    case LoggerSerial: return flight->loggerSerial();
    case FlightNumber: return flight->flightNumber();
    case Records: return flight->records;
    case Duration: return elapsedText(flight->durationSeconds(), ElapsedDigits::Seconds);
    case Interval: return intervalText(*flight);
    case Channels: return channelList(flight->channels);
    case Owner: return flight->owner;
    case Note: return flight->note;
    default: return {};
    }
}

QVariant FlightListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return Headers[section];
    return {};
}

// Compares flight values rather than the displayed text, so numbers and times sort by size.
bool FlightSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const auto* model = static_cast<const FlightListModel*>(sourceModel());
    const KeptFlight* a = model->flightAt(left.row());
    const KeptFlight* b = model->flightAt(right.row());
    if (!a || !b)
        return false;
    if (isSummaryColumn(left.column())) {
        const std::optional<double> x = model->summaryValue(left.row(), left.column());
        const std::optional<double> y = model->summaryValue(right.row(), right.column());
        // Descending order takes left after right where this says less.
        if (!x || !y)
            return sortOrder() == Qt::AscendingOrder ? x && !y : !x && y;
        // Equal summary values fall through to the switch, whose default breaks the tie by
        // download time and id.
        if (*x != *y)
            return *x < *y;
    }
    // Equal values keep the newest first.
    const auto byTime = [&] { return std::pair(a->downloaded, a->id) < std::pair(b->downloaded, b->id); };
    // For the take-off column, a missing time compares below any present one, and two missing
    // times go to the tie-break.
    const auto by = [&](auto x, auto y) { return x != y ? x < y : byTime(); };
    switch (left.column()) {
    case FlightListModel::Id: return a->id < b->id;
    case FlightListModel::Takeoff: return by(takeoffOf(*a), takeoffOf(*b));
    case FlightListModel::LoggerSerial: return by(a->loggerSerial(), b->loggerSerial());
    case FlightListModel::FlightNumber: return by(a->flightNumber(), b->flightNumber());
    case FlightListModel::Records: return by(a->records, b->records);
    case FlightListModel::Duration: return by(a->durationSeconds(), b->durationSeconds());
    case FlightListModel::Interval: return by(a->intervalSeconds(), b->intervalSeconds());
    case FlightListModel::Channels: return by(channelList(a->channels), channelList(b->channels));
    case FlightListModel::Owner: return by(a->owner, b->owner);
    // Notes are compared in lower case, so case does not change their order.
    case FlightListModel::Note: return by(a->note.toLower(), b->note.toLower());
    // The downloaded column and summary ties end here, ordered by download time and then by id.
    default: return byTime();
    }
}

} // namespace vantrel
