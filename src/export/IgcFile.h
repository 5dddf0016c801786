// The IGC file of a flight, the form glider pilots, contest servers and
// flight-analysis sites read: an A record, the H records of the date (with
// the last two digits of the flight number), pilot, glider and datum, and one
// B record per second with a fix. It is unsigned (no G record), as a logger
// that is not IGC-approved writes it.
#pragma once

#include "TrackFile.h"

#include <string>

namespace vantrel {

// An IGC file needs the take-off time for its date and clock times.
class MissingTakeoffError : public VantrelError {
public:
    explicit MissingTakeoffError(const QString& text) : VantrelError(text.toStdString()) {}
};

// "AX" and the two characters of ours that stand for the recorder's maker.
inline constexpr char IgcMakerCode[] = "XVT";
inline constexpr int IgcLineLimit = 76; // characters before CR LF

// The whole file, ASCII, every line ended by CR LF. The B records are those
// of the records of range with a fix, at most one per whole second of UTC
// (the first record of each); the pressure altitude is the 16-bit ADC when
// it is calibrated to m, else 00000. NoGpsError as recordsWithFix();
// MissingTakeoffError without options.takeoff; VantrelError for a position
// no IGC file can hold; IntegerOverflowError for a degree carry never filled.
std::string igcText(const FlightData& flight, const ExportRange& range, const TrackOptions& options);

} // namespace vantrel
