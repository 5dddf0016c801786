/*
 * The three pilot entries are loaded from and saved to the [pilot] group of an INI file through
 * QSettings. A missing key loads as an empty string, and a save is synced at once so that a failed
 * write can be reported.
 */
#include "FlightIdentity.h"

#include "common/Errors.h"

#include <QSettings>

namespace vantrel {

namespace {

constexpr char Group[] = "pilot";
constexpr char PilotKey[] = "name";
constexpr char GliderTypeKey[] = "glider_type";
constexpr char GliderIdKey[] = "glider_id";

} // namespace

PilotDetails loadPilotDetails(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(Group);
    return {settings.value(PilotKey).toString(), settings.value(GliderTypeKey).toString(),
            settings.value(GliderIdKey).toString()};
}

void savePilotDetails(const PilotDetails& details, const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(Group);
    settings.setValue(PilotKey, details.pilot);
    settings.setValue(GliderTypeKey, details.gliderType);
    settings.setValue(GliderIdKey, details.gliderId);
    settings.endGroup();
    // sync() writes the file now, so status() reflects this write; without it the failure would
    // happen later, unseen, when settings is destroyed.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw SettingsError("Failed to store the pilot's details in " + path.toStdString());
}

} // namespace vantrel
