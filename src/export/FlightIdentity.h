// Who flew what, and which download it is: the header of an IGC file and the
// top of the flight report. The pilot's details are the user's, kept in
// vantrel.conf beside the calibration, group [pilot].
#pragma once

#include "data/Calibration.h"

#include <QDateTime>
#include <QString>

namespace vantrel {

struct PilotDetails {
    QString pilot;
    QString gliderType;
    QString gliderId; // the registration
    bool operator==(const PilotDetails&) const = default;
};

// Empty texts for entries the file does not hold.
PilotDetails loadPilotDetails(const QString& path = ownSettingsFilePath());
// Throws SettingsError when the file cannot be written.
void savePilotDetails(const PilotDetails& details, const QString& path = ownSettingsFilePath());

struct FlightIdentity {
    QString title;          // "flight 12", the library's name for it
    int loggerSerial = 0;   // 0..255
    int flightNumber = 0;   // the logger's count
    QDateTime downloaded;   // invalid when not known
    QString note;
    PilotDetails pilot;
};

} // namespace vantrel
