// A KMZ file for a globe: doc.kml (KML 2.2) in a ZIP archive, the track cut
// into stretches coloured by the band their value falls in, with a legend.
// Stretches share their end points, so the line has no gaps.
#pragma once

#include "TrackFile.h"

#include <string>

namespace vantrel {

// The KML of a track with a fix at least. options.colouring gives the
// values and the number of bands (1 to MostColourBands): equal bands from
// the smallest to the largest value of the track's points, a style for each
// band used, blue for the lowest and red for the highest. A point without a
// value keeps the band before it. Where the track has altitudes it hangs at
// them (absolute) with a wall down to the ground. TrackColourError when no
// point has a value or the bands are out of range.
std::string colouredKmlText(const FlightTrack& track, const TrackOptions& options);

// A ZIP archive holding `kml` as doc.kml. VantrelError with the ZIP
// library's reason when it cannot be built.
std::string kmzArchive(const std::string& kml);

} // namespace vantrel
