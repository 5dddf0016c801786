// The window lengths of the derived channels as the analysis window keeps
// them: vantrel.conf, group [analysis], beside the calibration and the
// pilot's details that other programs write to the same file.
#pragma once

#include "DerivedChannels.h"
#include "data/Calibration.h"
#include "data/SettingsFileWatch.h"

#include <QObject>

#include <vector>

namespace vantrel {

// The lengths a user may choose, both windows.
inline constexpr double ShortestDerivedWindowSeconds = 0.1;
inline constexpr double LongestDerivedWindowSeconds = 3600;

// An entry missing, not a number or out of range keeps its default.
DerivedWindows loadDerivedWindows(const QString& path = ownSettingsFilePath());
// Writes only the lengths that differ from `held`, so another program's
// change of the other stays. Throws SettingsError when the file cannot be
// written.
void saveDerivedWindowChanges(const DerivedWindows& held, const DerivedWindows& changed,
                              const QString& path = ownSettingsFilePath());

// The derived channels ticked in the analysis window, ticked again the next
// time it opens; none when the file names none.
std::vector<DerivedChannel> loadShownDerived(const QString& path = ownSettingsFilePath());
// Throws SettingsError when the file cannot be written.
void saveShownDerived(const std::vector<DerivedChannel>& channels, const QString& path = ownSettingsFilePath());

// The lengths a program holds, one for all its windows, as CalibrationStore
// holds the calibration: a change, its own or another program's, shows in
// every window at once.
class DerivedWindowsStore : public QObject {
    Q_OBJECT

public:
    explicit DerivedWindowsStore(QString path = ownSettingsFilePath(), QObject* parent = nullptr);

    const DerivedWindows& windows() const { return windows_; }

    // Writes the lengths that differ, then holds the file's. When the file
    // cannot be written, the change is held for this run and SettingsError
    // is thrown after changed().
    void change(const DerivedWindows& changed);

signals:
    void changed();

private:
    // Holds what the file says now, when it differs.
    void follow();

    QString path_;
    DerivedWindows windows_;
    SettingsFileWatch watch_;
};

} // namespace vantrel
