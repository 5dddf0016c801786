/*
 * Keeps a QFileSystemWatcher on the settings file and its nearest existing folder. Before each
 * changed() signal it aims the watch again, so a file that is replaced or created later stays
 * watched.
 */
#include "SettingsFileWatch.h"

#include <QFileInfo>

namespace vantrel {

SettingsFileWatch::SettingsFileWatch(QString path, QObject* parent)
    : QObject(parent), path_(QFileInfo(path).absoluteFilePath())
{
    const auto notice = [this] {
        // The watch is renewed before the signal because a rename over the file drops the watch on
        // it.
        watch();
        emit changed();
    };
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, notice);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, notice);
    watch();
}

void SettingsFileWatch::watch()
{
    QStringList wanted;
    if (QFileInfo::exists(path_))
        wanted << path_;
    QString folder = QFileInfo(path_).absolutePath();
    // Climbs until it reaches a folder that exists; the root check ends the loop.
    while (!QFileInfo(folder).isDir() && !QFileInfo(folder).isRoot())
        folder = QFileInfo(folder).absolutePath();
    wanted << folder;
    QStringList gone;
    for (const QString& watched : watcher_.files() + watcher_.directories())
        if (!wanted.contains(watched))
            gone << watched;
    if (!gone.isEmpty())
        watcher_.removePaths(gone);
    QStringList added;
    for (const QString& path : wanted)
        if (!watcher_.files().contains(path) && !watcher_.directories().contains(path))
            added << path;
    if (!added.isEmpty())
        watcher_.addPaths(added);
}

} // namespace vantrel
