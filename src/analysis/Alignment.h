// Flights side by side: where each took off, how far each is shifted to
// meet the first, and the common time grid that compares them.
#pragma once

#include "DerivedChannels.h"

#include <QDateTime>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

inline constexpr double TakeoffClimbMetres = 3;     // above record 0
inline constexpr double TakeoffClimbSeconds = 10;   // staying there
inline constexpr double TakeoffSpeedKmh = 15;       // without an altitude: ground speed above this
inline constexpr double TakeoffSpeedSeconds = 5;

// The first record at least 3 m above record 0 after which the altitude (m)
// stays so for 10 s; without an altitude (empty span), the first record from
// which the ground speed (km/h, NaN: none) stays above 15 km/h for 5 s; else
// record 0. The flight must last that long after the record.
std::int32_t detectTakeoff(std::span<const double> seconds, std::span<const double> altitude,
                           std::span<const double> groundSpeed);

// The take-off record: the pilot's where one is set (and lies in the
// flight), else the detected one.
std::int32_t takeoffRecord(const FlightSeries& series, const DerivedSeries& derived,
                           const std::optional<std::int32_t>& pilotsTakeoff);

enum class Alignment { Start, Takeoff, Clock };

// What aligning needs of one flight.
struct FlightTiming {
    double intervalSeconds = 1;
    std::int32_t takeoffRecord = 0;  // the pilot's, else the detected one
    std::optional<QDateTime> startUtc; // the clock time of record 0, when known
    double manualOffsetSeconds = 0;  // added after aligning
};

// What aligning needs of a flight: its take-off record (takeoffRecord())
// and, with a clock, the clock time of record 0.
FlightTiming flightTiming(const FlightSeries& series, const DerivedSeries& derived,
                          const std::optional<FlightClock>& clock, const std::optional<std::int32_t>& pilotsTakeoff,
                          double manualOffsetSeconds = 0);

// Seconds to add to each flight's record times: the first flight's
// alignment offset is 0, the others are shifted to meet it (same record 0,
// same take-off, same clock time), then each manual offset is added.
// Clock alignment needs every flight's startUtc (std::invalid_argument
// otherwise).
std::vector<double> alignmentOffsets(const std::vector<FlightTiming>& flights, Alignment alignment);

// One flight's channel on the aligned time axis.
struct AlignedSeries {
    std::span<const double> values; // one per record, NaN: none
    double intervalSeconds = 1;
    double offsetSeconds = 0;

    double startSeconds() const { return offsetSeconds; }
    double endSeconds() const;
    // The value of the record nearest in time, when it lies within half an
    // interval of t; NaN otherwise.
    double valueAt(double alignedSeconds) const;
};

// The rows of a comparison: one per step of the finest interval, from the
// earliest aligned start to the latest aligned last record.
struct CompareGrid {
    double startSeconds = 0;
    double stepSeconds = 1;
    std::int64_t rows = 0;

    double timeOf(std::int64_t row) const { return startSeconds + static_cast<double>(row) * stepSeconds; }
};

CompareGrid compareGrid(std::span<const AlignedSeries> flights);

} // namespace vantrel
