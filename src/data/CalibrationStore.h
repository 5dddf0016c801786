// The calibration a program holds, one for all its windows: each reads it
// here and hears of a change at once, its own or another program's, and a
// change writes only what changed, so another program's change of another
// channel is not undone.
#pragma once

#include "Calibration.h"
#include "SettingsFileWatch.h"

#include <QObject>

namespace vantrel {

class CalibrationStore : public QObject {
    Q_OBJECT

public:
    explicit CalibrationStore(QString path = ownSettingsFilePath(), QObject* parent = nullptr);

    const Calibration& calibration() const { return calibration_; }
    const QString& path() const { return path_; }

    // Writes the fields that differ from the calibration held, then holds
    // the file's calibration (with what other programs wrote meanwhile).
    // When the file cannot be written, the change is held for this run and
    // SettingsError is thrown after changed().
    void change(const Calibration& changed);

signals:
    void changed();

private:
    // Holds what the file says now, when it differs.
    void follow();

    QString path_;
    Calibration calibration_;
    SettingsFileWatch watch_;
};

} // namespace vantrel
