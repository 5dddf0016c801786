// Editing the calibration: a name, a unit, a gain and an offset for each
// channel (value = raw x gain + offset). Gains and offsets are typed as
// text and kept to the last digit a double holds.
#pragma once

#include "data/Calibration.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vantrel {

class CalibrationDialog : public QDialog {
    Q_OBJECT

public:
    enum Column { CaptionColumn, NameColumn, UnitColumn, GainColumn, OffsetColumn, ColumnCount };

    explicit CalibrationDialog(const Calibration& calibration, QWidget* parent = nullptr);

    // What the fields say; a number field that holds no number keeps its
    // channel's gain or offset (OK is disabled meanwhile).
    Calibration calibration() const;
    QTableWidget* table() const { return table_; }
    // The edit of a channel's name, unit, gain or offset.
    QLineEdit* field(RecordChannel channel, Column column) const;
    QPushButton* okButton() const { return okButton_; }

private:
    void updateOkButton();

    Calibration shown_;
    QTableWidget* table_;
    QPushButton* okButton_;
};

// A typed gain or offset: a decimal point or comma, an exponent allowed;
// nullopt for anything else, or for a number a double cannot hold.
std::optional<double> typedNumber(const QString& text);

} // namespace vantrel
