// The one-page flight report: who flew, which download, the figures of the
// flight or a range of it, the altitude and climb-rate plots, the track at
// equal metres per pixel, and every recorded channel's minimum, maximum and
// mean. Drawn with QPainter as real text and lines onto any paged device: an
// A4 PDF here, a printer in the window.
#pragma once

#include "FlightIdentity.h"
#include "analysis/DerivedChannels.h"
#include "data/Calibration.h"
#include "data/ChannelValues.h"
#include "data/FlightRecord.h"

#include <QImage>
#include <QString>
#include <QVector>

#include <optional>
#include <vector>

class QPagedPaintDevice;

namespace vantrel {

class TileSource;

// Each figure is left out (nullopt) where the flight does not give it.
struct ReportSummary {
    std::optional<double> durationS = {};
    std::optional<double> records = {};
    std::optional<double> intervalS = {};
    std::optional<double> maxAltitudeM = {};
    std::optional<double> minAltitudeM = {};
    std::optional<double> maxClimbMs = {};
    std::optional<double> maxSinkMs = {}; // the most negative climb rate
    std::optional<double> distanceM = {};
    std::optional<double> maxGroundSpeedKmh = {};
    std::optional<double> glideRatio = {}; // distance over the height lost from the first record to the last
};

// A channel's figures over the range, calibrated.
struct ChannelSummary {
    QString name;
    QString unit;
    double minimum = 0;
    double maximum = 0;
    double mean = 0;
    int decimals = 0; // the channel's resolution: one raw step x gain
};

struct FlightReport {
    FlightIdentity identity;
    std::optional<FlightClock> clock;
    std::int32_t takeoffRecord = 0;      // the pilot's, else the detected one
    std::optional<QDateTime> takeoffUtc; // with a clock
    std::optional<QDateTime> firstRecordUtc; // record 0's, with a clock: the plots' time axis
    ExportRange range;
    std::int32_t flightRecords = 0; // of the whole flight
    ReportSummary summary;
    // Over the range, one value per record; empty where the flight has none.
    QVector<double> seconds; // from record 0
    QString altitudeTitle;   // "altitude [m]"
    QVector<double> altitude;
    QVector<double> vario;                // m/s
    QVector<double> latitude, longitude; // decimal degrees from the track, NaN without a fix
    std::vector<ChannelSummary> channels; // the recorded ones, in record order
    // The track over the map, drawn in the GPS panel in place of the track
    // on white, with the map's attribution below it; null: no map.
    QImage trackMap;
    QString mapAttribution;
};

// The report of records range (inclusive) with what the flight itself
// gives: records, interval, duration, the altitude (its extremes in metres
// when in m or ft), the track and the channels' figures, and what the
// analysis core derives from it over these windows: the climb rate (with the
// altitude in m or ft), the distance and the ground speed (with GPS), the
// glide ratio (with both), and the take-off record where the pilot set
// none. RangeCheckError for a range outside the flight; IntegerOverflowError
// for a degree carry never filled.
FlightReport flightReport(const FlightData& flight, const ExportRange& range, const Calibration& calibration,
                          const DerivedWindows& windows, const FlightIdentity& identity,
                          const std::optional<FlightClock>& clock,
                          const std::optional<std::int32_t>& pilotsTakeoff = std::nullopt);

// Puts the track over the map of these tiles into the report, waiting a
// few seconds at most for tiles a server has yet to send; the panel shows
// what came. Nothing without a fix or without a map.
void addTrackMap(FlightReport& report, TileSource& tiles);

// Draws the report on the device's current page, scaled to its paintable area.
void renderFlightReport(const FlightReport& report, QPagedPaintDevice& device);

// One A4 portrait page of PDF, written atomically. FileIoError for the file.
void writeFlightReportPdf(const QString& path, const FlightReport& report);

} // namespace vantrel
