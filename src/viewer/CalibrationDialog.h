// Editing the calibration: a name, a unit, a gain and an offset for each
// channel (value = raw x gain + offset).
#pragma once

#include "data/Calibration.h"

#include <QDialog>

class QTableWidget;

namespace vantrel {

class CalibrationDialog : public QDialog {
    Q_OBJECT

public:
    explicit CalibrationDialog(const Calibration& calibration, QWidget* parent = nullptr);

    Calibration calibration() const;
    QTableWidget* table() const { return table_; }

private:
    QTableWidget* table_;
};

} // namespace vantrel
