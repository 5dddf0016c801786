// The IGC file of a flight, the form glider pilots, contest servers and
// flight-analysis sites read: an A record, the H records of the date (with
// the last two digits of the flight number), pilot, glider and datum, and one
// B record per second with a fix. It is unsigned (no G record), as a logger
// that is not IGC-approved writes it.
#pragma once

#include "TrackFile.h"

#include <string>

namespace vantrel {

// An IGC file needs the flight's clock for its date and times.
class MissingTakeoffError : public VantrelError {
public:
    explicit MissingTakeoffError(const QString& text) : VantrelError(text.toStdString()) {}
};

// "AX" and the two characters of ours that stand for the recorder's maker.
inline constexpr char IgcMakerCode[] = "XVT";
inline constexpr int IgcLineLimit = 76; // characters before CR LF

// The whole file of a track with a fix at least, ASCII, every line ended by
// CR LF. HFDTE is the UTC date of the first B record; the B records are the
// track's points, at most one per whole second of UTC (the first point of
// each); the pressure altitude is the track's altitude in metres, else
// 00000. MissingTakeoffError for a track without clock times; VantrelError
// for a position no IGC file can hold.
std::string igcText(const FlightTrack& track, const FlightIdentity& identity);

} // namespace vantrel
