// The summary of a kept flight: its altitude range, best climb and sink,
// distance and top ground speed. What does not depend on the calibration is
// figured once and kept with the flight (FlightFacts); the summary in metres
// is figured from those facts and the calibration held, whenever it is read,
// so a calibration change shows at once.
#pragma once

#include "data/Calibration.h"

#include <optional>

namespace vantrel {

struct FlightData;
struct KeptFlight;

// Raw altitudes are the 16-bit ADC's counts; their vario is counts per
// second (least squares over DefaultVarioSeconds).
struct FlightFacts {
    std::optional<double> altitudeRawMin, altitudeRawMax; // none: no 16-bit ADC
    std::optional<double> varioRawMin, varioRawMax;       // none: no 16-bit ADC or too few records
    std::optional<double> distanceM;                      // along consecutive fixes; none: no fix
    std::optional<double> maxGroundSpeedKmh;              // none: fewer than two fixes in a window

    bool operator==(const FlightFacts&) const = default;
};

inline constexpr double DefaultVarioSeconds = 4;

// Decodes the kept bytes again (reopenFlight). A flight whose bytes do not
// decode has no facts at all (every one empty): it is figured, not retried.
FlightFacts figureFacts(const KeptFlight& flight);
// The same of a flight just decoded (decodeKeptBytes): runs its degree carry.
FlightFacts figureDecodedFacts(FlightData& decoded);

struct FlightSummary {
    std::optional<double> maxAltitudeM, minAltitudeM; // none unless the altitude is in m or ft
    std::optional<double> maxClimbMs, maxSinkMs;      // m/s; the sink is the most negative vario
    std::optional<double> distanceM;
    std::optional<double> maxGroundSpeedKmh;
};

// The vario of a calibrated altitude is gain x the raw slope (the offset
// drops out), so a negative gain swaps the extremes as it swaps min and max.
FlightSummary summaryOf(const FlightFacts& facts, const Calibration& calibration);

} // namespace vantrel
