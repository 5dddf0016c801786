/*
 * Maps the command line's words to TrackColour and builds the per-record values a KMZ track is
 * coloured by. The altitude is read record by record through the calibration. Vario and ground
 * speed come from the analysis core's derived channels over the given windows. Every colour except
 * ground speed needs the altitude calibrated to a length.
 */
#include "TrackColouring.h"

#include "analysis/DerivedChannels.h"
#include "data/FlightSeries.h"

namespace vantrel {

namespace {

// Indexed by the TrackColour value, so the order must follow the enum's.
constexpr const char* Names[] = {"altitude", "vario", "ground_speed"};

ColourValues altitudeValues(const FlightData& flight, const Calibration& calibration)
{
    // One slot per record, 0 to LastRecordIndex. The optional altitude is dereferenced without a
    // check, which relies on colourValuesOf's calibration check.
    ColourValues altitude{"altitude", "m", std::vector<double>(static_cast<std::size_t>(flight.LastRecordIndex + 1))};
    for (std::int32_t r = 0; r <= flight.LastRecordIndex; ++r)
        altitude.values[static_cast<std::size_t>(r)] = *calibration.altitudeMetres(flight.store.at(r));
    return altitude;
}

} // namespace

QString trackColourName(TrackColour colour) { return QLatin1String(Names[static_cast<int>(colour)]); }

std::optional<TrackColour> trackColourNamed(const QString& name)
{
    for (const TrackColour colour : {TrackColour::Altitude, TrackColour::Vario, TrackColour::GroundSpeed})
        if (name.compare(trackColourName(colour), Qt::CaseInsensitive) == 0)
            return colour;
    return std::nullopt;
}

ColourValues colourValuesOf(TrackColour colour, const FlightData& flight, const Calibration& calibration,
                            const DerivedWindows& windows)
{
    // Vario is derived from the altitude, so it needs the same calibration as the altitude itself.
    const bool altitudeInMetres = isRecorded(flight.header, AltitudeChannel) && calibration.altitudeMetresPerUnit();
    if (colour != TrackColour::GroundSpeed && !altitudeInMetres)
        throw TrackColourError(
            QString("Colouring the track by %1 needs the altitude in m or ft: calibrate the 16-Bit-ADC to the unit m "
                    "or ft (calibration… in the analysis window).")
                .arg(trackColourName(colour)));
    if (colour == TrackColour::Altitude)
        return altitudeValues(flight, calibration);
    const DerivedChannel channel = colour == TrackColour::Vario ? DerivedChannel::Vario : DerivedChannel::GroundSpeed;
    // Every derived channel is built, and the one asked for is moved out.
    DerivedSeries derived = deriveChannels(buildFlightSeries(flight, calibration), windows);
    return {derivedKey(channel), derivedUnit(channel),
            std::move(colour == TrackColour::Vario ? derived.vario : derived.groundSpeed)};
}

} // namespace vantrel
