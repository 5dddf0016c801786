// The window lengths of the derived channels as the analysis window keeps
// them: vantrel.conf, group [analysis], beside the calibration and the
// pilot's details that other programs write to the same file.
#pragma once

#include "DerivedChannels.h"
#include "data/Calibration.h"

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

} // namespace vantrel
