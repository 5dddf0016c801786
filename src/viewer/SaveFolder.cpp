/*
 * Reads and stores the folder a save dialog starts in, in an INI settings file, and prepares a
 * QFileDialog with that folder and a proposed name. saveFolder reads, keepSaveFolder writes after
 * a file is chosen, and proposeSaveFile uses saveFolder and suffixOfFilter together.
 */
#include "SaveFolder.h"

#include "common/Errors.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace vantrel {

namespace {

constexpr char LastFolderKey[] = "files/last_folder";
constexpr char MainWindowFolderKey[] = "export/lastFolder"; // the main window's own

} // namespace

QString saveFolder(const QString& settingsPath)
{
    const QSettings settings(settingsPath, QSettings::IniFormat);
    // This file's own key is tried first, then the main window's; the first naming an existing
    // folder wins, and with neither the home folder is used.
    for (const char* key : {LastFolderKey, MainWindowFolderKey}) {
        const QString folder = settings.value(key).toString();
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

QString suffixOfFilter(const QString& filter)
{
    // "PNG image (*.png)" gives "png"; "Images (*.png *.jpg)" has no "(*.suffix)" group right
    // after the bracket, so it gives an empty suffix.
    static const QRegularExpression pattern(R"(\(\*\.(\w+)\))");
    return pattern.match(filter).captured(1);
}

void keepSaveFolder(const QString& settingsPath, const QString& savedFile)
{
    QSettings settings(settingsPath, QSettings::IniFormat);
    settings.setValue(LastFolderKey, QFileInfo(savedFile).absolutePath());
    // sync writes at once, so a failed write shows in status() here rather than later.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw SettingsError("Failed to store the last folder in " + settingsPath.toStdString());
}

void proposeSaveFile(QFileDialog& dialog, const QString& settingsPath, const QString& proposedName)
{
    dialog.setDirectory(saveFolder(settingsPath));
    dialog.selectFile(proposedName);
    const QString base = QFileInfo(proposedName).completeBaseName();
    // The connection's context is the dialog itself, so the lambda, which holds a reference to it,
    // is dropped with the dialog.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, base](const QString& filter) {
        const QString suffix = suffixOfFilter(filter);
        // With "flight-12.igc" proposed, choosing "(*.kml)" turns the name into "flight-12.kml"; a
        // name the user has changed to another base is left as typed.
        if (!suffix.isEmpty() && QFileInfo(dialog.selectedFiles().value(0)).completeBaseName() == base)
            dialog.selectFile(base + "." + suffix);
    });
}

} // namespace vantrel
