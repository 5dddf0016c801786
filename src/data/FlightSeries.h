// A downloaded flight as series over time: the calibrated values of every
// recorded channel, the GPS track in decimal degrees, and the measurements
// between two cursors.
#pragma once

#include "Calibration.h"
#include "ChannelValues.h"
#include "common/ElapsedText.h"

#include <QVector>

#include <optional>
#include <span>
#include <vector>

namespace vantrel {

struct ChannelSeries {
    RecordChannel channel;
    QVector<double> values; // calibrated, one per record
};

struct FlightSeries {
    std::uint8_t rateCode = 0;
    QVector<double> seconds; // of each record from record 0
    std::vector<ChannelSeries> channels; // the recorded ones, in record order
    // The altitude in metres, one per record, when it is recorded and
    // calibrated to a length (m or ft); empty otherwise.
    QVector<double> altitudeMetres;
    bool hasGps = false;
    // Decimal degrees; NaN for a record without a fix.
    QVector<double> latitude;
    QVector<double> longitude;

    std::int32_t recordCount() const { return static_cast<std::int32_t>(seconds.size()); }
    double intervalSeconds() const { return sampleIntervalSeconds(rateCode); }
    // The series of a channel, or null when it was not recorded.
    const ChannelSeries* find(RecordChannel channel) const;
};

// The calibrated values of one channel, records 0..LastRecordIndex.
QVector<double> recordedValues(const FlightData& flight, const Calibration& calibration, RecordChannel channel);

// Records 0..LastRecordIndex. IntegerOverflowError for a GPS record whose
// carry was never filled (wholeDegrees()).
FlightSeries buildFlightSeries(const FlightData& flight, const Calibration& calibration);

// What the cursor table shows for one channel between records a and b (in
// either order): the values at both, their difference, the rate per second,
// and minimum, maximum and mean over the records between them, both ends
// included, over the records that have a value (NaN: none, as a derived
// channel has at some). The rate is NaN when both cursors stand on one
// record; minimum, maximum and mean are NaN when no record between them has
// a value.
struct CursorStatistics {
    double atA = 0;
    double atB = 0;
    double difference = 0; // B - A
    double rate = 0;       // (B - A) / dt
    double minimum = 0;
    double maximum = 0;
    double mean = 0;
};

// What a track plot shows: longitudes and latitudes at equal metres per
// pixel in both directions, every fixed position inside with a margin.
struct TrackFrame {
    double lonLower = 0, lonUpper = 0;
    double latLower = 0, latUpper = 0;
};

// Degrees of latitude that span as many metres as one degree of longitude
// at this latitude.
double latitudePerLongitude(double latitude);

// The frame of the track in a plot area of width x height pixels; nullopt
// when no record has a fix.
std::optional<TrackFrame> fitTrack(const FlightSeries& series, int width, int height);

// Seconds from cursor A to cursor B; negative when B stands before A.
double cursorSeconds(std::int32_t a, std::int32_t b, std::uint8_t rateCode);

// a and b must index values.
CursorStatistics cursorStatistics(std::span<const double> values, std::int32_t a, std::int32_t b,
                                  std::uint8_t rateCode);

} // namespace vantrel
