// What a KMZ track is coloured by: a value per record (the altitude, or a
// derived channel of the analysis core), split into equal bands from the
// range's minimum to its maximum.
#pragma once

#include "common/Errors.h"
#include "analysis/DerivedChannels.h"
#include "data/Calibration.h"
#include "data/FlightRecord.h"

#include <QString>

#include <optional>
#include <vector>

namespace vantrel {

enum class TrackColour { Altitude, Vario, GroundSpeed };

// "altitude", "vario", "ground_speed": the command line's words.
QString trackColourName(TrackColour colour);
std::optional<TrackColour> trackColourNamed(const QString& name);

inline constexpr int DefaultColourBands = 7;
inline constexpr int MostColourBands = 32;

// One value per record of the flight, NaN (or any value that is not finite)
// where a record has none; records past the end have none either.
struct ColourValues {
    QString name; // "altitude"
    QString unit; // "m"
    std::vector<double> values;
};

// How a globe reads a KMZ track's altitudes: above sea level, or above the
// ground below it (an altitude measured from the field).
enum class KmlAltitudeMode { Absolute, RelativeToGround };

struct TrackColouring {
    ColourValues values;
    int bands = DefaultColourBands;
    KmlAltitudeMode altitudeMode = KmlAltitudeMode::Absolute;
};

// A colouring that this flight cannot have; the text says why.
class TrackColourError : public VantrelError {
public:
    explicit TrackColourError(const QString& text) : VantrelError(text.toStdString()) {}
};

// The values of `colour` for every record of the flight, the derived ones
// over these windows. TrackColourError for the altitude and the vario
// without an altitude in m; IntegerOverflowError for a degree carry never
// filled.
ColourValues colourValuesOf(TrackColour colour, const FlightData& flight, const Calibration& calibration,
                            const DerivedWindows& windows);

} // namespace vantrel
