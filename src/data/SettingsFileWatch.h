// Tells a program's settings stores that their file may have changed, when
// another program (vantrel-cli calibrate, a second window) writes it. The
// folder is watched as well as the file: QSettings writes a new file and
// renames it over the old one, which ends a watch on the file alone.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

namespace vantrel {

class SettingsFileWatch : public QObject {
    Q_OBJECT

public:
    explicit SettingsFileWatch(QString path, QObject* parent = nullptr);

signals:
    // The file or its folder changed: the store reads the file again.
    void changed();

private:
    // The file when it exists, and its folder, or the nearest folder above
    // it that exists, so a folder made later is noticed too.
    void watch();

    QString path_;
    QFileSystemWatcher watcher_;
};

} // namespace vantrel
