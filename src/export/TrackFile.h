// The GPS track of a flight for maps and globes: GPX 1.1 and KML 2.2 of the
// one track of a range (analysis/FlightTrack.h), written atomically like the
// semicolon export. Altitudes go in only when the 16-bit ADC is calibrated
// to metres or feet (in metres), times only when the flight has a clock. IGC
// and KMZ files have writers of their own (IgcFile.h, KmzFile.h);
// writeFlightFile() picks one.
#pragma once

#include "FlightIdentity.h"
#include "TrackColouring.h"
#include "analysis/FlightTrack.h"
#include "common/Errors.h"
#include "data/Calibration.h"
#include "data/FlightRecord.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

enum class ExportFormat { Csv, Gpx, Kml, Igc, Kmz };

// The format of a file name's extension (".csv", ".gpx", ".kml", ".igc",
// ".kmz", in any case); nullopt for any other name.
std::optional<ExportFormat> exportFormatOfFileName(const QString& fileName);
// "csv", "gpx", "kml", "igc", "kmz"; nullopt for any other word.
std::optional<ExportFormat> exportFormatNamed(const QString& name);

// A flight without GPS, or a range without a fix: there is no track, and no
// file is written.
class NoGpsError : public VantrelError {
public:
    explicit NoGpsError(const QString& text) : VantrelError(text.toStdString()) {}
};

// What a track carries besides the positions.
struct TrackOptions {
    Calibration calibration;            // the altitude's, when in m or ft
    std::optional<FlightClock> clock;   // times, when set
    FlightIdentity identity = {};       // the IGC header's
    TrackColouring colouring = {};      // the KMZ track's colours
};

// The track of range under the options' calibration and clock. NoGpsError
// when the flight records no GPS or the range holds no fix; otherwise what
// buildTrack() throws.
FlightTrack trackToWrite(const FlightData& flight, const ExportRange& range, const TrackOptions& options);

// The texts of a track with a fix at least, UTF-8.
std::string gpxText(const FlightTrack& track);
std::string kmlText(const FlightTrack& track);

// Writes the records of range in the chosen format: the semicolon export
// (which ignores the options), GPX, KML, IGC or KMZ. Throws what
// writeExportFile() and the texts throw; the target is then unchanged.
// Returns what the user is to be told about the file written: why a GPX or
// KML track has no altitudes.
QString writeFlightFile(const QString& path, ExportFormat format, const FlightData& flight, const ExportRange& range,
                        const TrackOptions& options);

} // namespace vantrel
