// Where the save dialogs of Vantrel's own windows start, and the name they
// propose: the folder of the last file saved from them, kept in vantrel.conf
// ([files] last_folder); before the first, the main window's export folder,
// else the home folder.
#pragma once

#include <QString>

class QFileDialog;

namespace vantrel {

QString saveFolder(const QString& settingsPath);
// "png" of "PNG image (*.png)"; empty for a filter without one suffix.
QString suffixOfFilter(const QString& filter);
// The folder of a file just chosen to save into. Throws SettingsError when
// the file cannot be written.
void keepSaveFolder(const QString& settingsPath, const QString& savedFile);
// Opens the dialog in that folder with the name proposed ("flight-12.igc");
// while the name is still the proposed one, its suffix follows the filter
// chosen ("(*.kml)").
void proposeSaveFile(QFileDialog& dialog, const QString& settingsPath, const QString& proposedName);

} // namespace vantrel
