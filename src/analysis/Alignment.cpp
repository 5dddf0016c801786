/*
 * Works out where flights took off and how far to shift each onto one time axis for comparing
 * them. flightTiming gathers each flight's interval, take-off record (the pilot's through
 * takeoffRecord, else detectTakeoff) and clock start. alignmentOffsets turns a list of these into
 * shifts measured against the first flight. AlignedSeries places one channel on the shifted axis
 * and samples it, and compareGrid spans every aligned series at the finest interval. Take-off
 * detection rests on firstLastingRun, which scans for the first sustained run of a condition.
 */
#include "Alignment.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace vantrel {

namespace {

// Times are products of the interval and may miss by a rounding step.
constexpr double TimeTolerance = 1e-6;

// The first record of the first run of records that hold `holds` for at
// least `seconds`, or nullopt.
std::optional<std::int32_t> firstLastingRun(std::span<const double> seconds, double lasting,
                                            const std::function<bool(std::size_t)>& holds)
{
    std::size_t runStart = 0;
    bool inRun = false;
    // A record that fails the condition ends the run, so the next passing record starts a new one.
    // For example, at 1 s with the condition holding from record 2 and lasting 10, this returns 2
    // when r reaches 12.
    for (std::size_t r = 0; r < seconds.size(); ++r) {
        if (!holds(r)) {
            inRun = false;
            continue;
        }
        if (!inRun)
            runStart = r;
        inRun = true;
        // The tolerance lets a span that is 10 s short by a rounding step still count as 10 s.
        if (seconds[r] - seconds[runStart] >= lasting - TimeTolerance)
            return static_cast<std::int32_t>(runStart);
    }
    return std::nullopt;
}

} // namespace

std::int32_t detectTakeoff(std::span<const double> seconds, std::span<const double> altitude,
                           std::span<const double> groundSpeed)
{
    if (!altitude.empty()) {
        // The threshold is relative to record 0, so a field at 412 m needs 415 m.
        const double above = altitude[0] + TakeoffClimbMetres;
        return firstLastingRun(seconds, TakeoffClimbSeconds, [&](std::size_t r) { return altitude[r] >= above; })
            .value_or(0);
    }
    // A NaN speed compares false, so a missing speed breaks the run.
    return firstLastingRun(seconds, TakeoffSpeedSeconds, [&](std::size_t r) { return groundSpeed[r] > TakeoffSpeedKmh; })
        .value_or(0);
}

std::vector<double> alignmentOffsets(const std::vector<FlightTiming>& flights, Alignment alignment)
{
    std::vector<double> offsets;
    if (flights.empty())
        return offsets;
    const FlightTiming& first = flights.front();
    // A take-off at record 30 with a 2 s interval lies at 60 s.
    const auto takeoffSeconds = [](const FlightTiming& flight) { return flight.takeoffRecord * flight.intervalSeconds; };
    for (const FlightTiming& flight : flights) {
        double offset = 0;
        switch (alignment) {
        case Alignment::Start:
            break;
        case Alignment::Takeoff:
            // If the first flight takes off at 60 s and this one at 100 s, the offset is -40,
            // which moves this take-off to 60 s.
            offset = takeoffSeconds(first) - takeoffSeconds(flight);
            break;
        case Alignment::Clock:
            // This is checked for every flight, so it throws even when only the first flight lacks
            // a clock time.
            if (!first.startUtc || !flight.startUtc)
                throw std::invalid_argument("aligning by clock time needs every flight's clock time");
            // msecsTo is positive when this flight started later, so a start 90 s after the first
            // gives +90 s and lands its record 0 that far along the axis.
            offset = static_cast<double>(first.startUtc->msecsTo(*flight.startUtc)) / 1000;
            break;
        }
        // The manual offset is added last, to the first flight too.
        offsets.push_back(offset + flight.manualOffsetSeconds);
    }
    return offsets;
}

double AlignedSeries::endSeconds() const
{
    // This is the time of the last record: 600 values at 1 s with offset 5 end at 604.
    return offsetSeconds + static_cast<double>(values.size() - 1) * intervalSeconds;
}

double AlignedSeries::valueAt(double alignedSeconds) const
{
    // Rounding to the nearest record gives the half-interval window. With offset 10 and interval
    // 2, t=13 gives 1.5, which rounds to record 2, while t=9.4 gives -0.3, which rounds to record
    // 0.
    const double position = (alignedSeconds - offsetSeconds) / intervalSeconds;
    const double record = std::round(position);
    if (record < 0 || record >= static_cast<double>(values.size()))
        return std::numeric_limits<double>::quiet_NaN();
    return values[static_cast<std::size_t>(record)];
}

CompareGrid compareGrid(std::span<const AlignedSeries> flights)
{
    CompareGrid grid;
    if (flights.empty())
        return grid;
    // The end is seeded from the first flight, and the loop then widens start, step and end over
    // all flights.
    double end = flights.front().endSeconds();
    grid.startSeconds = flights.front().startSeconds();
    grid.stepSeconds = flights.front().intervalSeconds;
    for (const AlignedSeries& flight : flights) {
        grid.startSeconds = std::min(grid.startSeconds, flight.startSeconds());
        grid.stepSeconds = std::min(grid.stepSeconds, flight.intervalSeconds);
        end = std::max(end, flight.endSeconds());
    }
    // Both ends are counted, so start 0, end 599 and step 1 give 600 rows. The tolerance keeps a
    // last row that falls a rounding step short.
    grid.rows = static_cast<std::int64_t>(std::floor((end - grid.startSeconds) / grid.stepSeconds + TimeTolerance)) + 1;
    return grid;
}

std::int32_t takeoffRecord(const FlightSeries& series, const DerivedSeries& derived,
                           const std::optional<std::int32_t>& pilotsTakeoff)
{
    // A record outside the flight (a damaged library) is no take-off.
    if (pilotsTakeoff && *pilotsTakeoff >= 0 && *pilotsTakeoff < series.recordCount())
        return *pilotsTakeoff;
    const std::span<const double> seconds(series.seconds.constData(), static_cast<std::size_t>(series.seconds.size()));
    return detectTakeoff(seconds, altitudeMetres(series), derived.groundSpeed);
}

FlightTiming flightTiming(const FlightSeries& series, const DerivedSeries& derived,
                          const std::optional<FlightClock>& clock, const std::optional<std::int32_t>& pilotsTakeoff,
                          double manualOffsetSeconds)
{
    FlightTiming timing;
    timing.intervalSeconds = series.intervalSeconds();
    timing.manualOffsetSeconds = manualOffsetSeconds;
    // The pilot's take-off wins when it lies in the flight.
    timing.takeoffRecord = takeoffRecord(series, derived, pilotsTakeoff);
    // Without a clock, startUtc stays empty, so Clock alignment of this flight throws.
    if (clock)
        timing.startUtc = clockTimeOfRecord(*clock, 0, series.rateCode);
    return timing;
}

} // namespace vantrel
