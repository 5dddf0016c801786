// The flight as a pilot tells it: climbs (the vario above zero for at
// least MinClimbSeconds, circling or straight) and the glides between them,
// each with its height, climb or sink, distance, speed and glide ratio; for
// a circling phase its turns, and for a circling climb the wind from the
// drift of its circles.
#pragma once

#include "data/FlightSeries.h"

#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

inline constexpr double MinClimbSeconds = 20;
// Circles needed to see their drift.
inline constexpr int MinWindCircles = 2;

enum class PhaseKind { Climb, Glide };
enum class TurnDirection { Left, Right }; // left: counter-clockwise seen from above

struct Wind {
    double speedMetresPerSecond = 0;
    double fromDegrees = 0; // where it blows from, 0 (north) to below 360, clockwise
};

struct FlightPhase {
    PhaseKind kind = PhaseKind::Glide;
    std::int32_t from = 0; // records; a phase ends on the record where the next begins
    std::int32_t to = 0;
    double durationSeconds = 0;
    double heightChangeMetres = 0;
    double meanVario = 0; // m/s: the height change over the duration
    std::optional<double> distanceMetres;  // along the fixes; none without GPS
    std::optional<double> meanGroundSpeed; // km/h
    std::optional<double> glideRatio;      // glides that lost height, up to MaxGlideRatio
    bool circling = false;
    std::optional<int> turns; // circling only
    std::optional<TurnDirection> turnDirection;
    std::optional<Wind> wind; // circling climbs with MinWindCircles circles or more
};

// The phases of records first..last (they must index the series) in record
// order, from the altitude in metres and the vario (one per record, NaN:
// none) over them. The series must have its altitude in metres.
std::vector<FlightPhase> flightPhases(const FlightSeries& series, std::span<const double> vario, std::int32_t first,
                                      std::int32_t last);

// The columns of a table of phases, as the command line's JSON names them:
// kind, from, to, duration_s, ..., wind_from_deg.
const QStringList& phaseKeys();
// Their titles for people: "kind", ..., "wind from [°]".
const QStringList& phaseTitles();
// A phase's values as text, one per key, to the decimals they carry
// (duration_s to those of the sample interval); empty where it has none.
QStringList phaseCells(const FlightPhase& phase, double intervalSeconds);

} // namespace vantrel
