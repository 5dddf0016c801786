/*
 * Holds one Calibration loaded from path_, reloads it when the watch signals, and writes edits
 * field by field; changed() fires whenever the held calibration is replaced.
 */
#include "CalibrationStore.h"

#include "common/Errors.h"

#include <optional>

namespace vantrel {

// Members initialise in declaration order, so path_ is set before the load and the watch read it.
CalibrationStore::CalibrationStore(QString path, QObject* parent)
    : QObject(parent), path_(std::move(path)), calibration_(loadCalibration(path_)), watch_(path_)
{
    connect(&watch_, &SettingsFileWatch::changed, this, &CalibrationStore::follow);
}

void CalibrationStore::follow()
{
    Calibration stored = loadCalibration(path_);
    if (stored == calibration_)
        return;
    calibration_ = std::move(stored);
    emit changed();
}

void CalibrationStore::change(const Calibration& changed)
{
    if (changed == calibration_)
        return;
    std::optional<SettingsError> failure;
    try {
        saveCalibrationChanges(calibration_, changed, path_);
        calibration_ = loadCalibration(path_);
    } catch (const SettingsError& error) {
        failure = error;
        calibration_ = changed;
    }
    // Emitted before the rethrow, so windows show the held change even when the write failed.
    emit this->changed();
    if (failure)
        throw *failure;
}

} // namespace vantrel
