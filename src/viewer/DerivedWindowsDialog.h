// The window lengths of the derived channels: how many seconds of records
// the vario and ground speed smooth over, and how far back a glide ratio
// looks.
#pragma once

#include "analysis/DerivedChannels.h"

#include <QDialog>

class QDoubleSpinBox;
class QPushButton;

namespace vantrel {

class DerivedWindowsDialog : public QDialog {
    Q_OBJECT

public:
    explicit DerivedWindowsDialog(const DerivedWindows& windows, QWidget* parent = nullptr);

    DerivedWindows windows() const;

    QDoubleSpinBox* varioBox() const { return varioBox_; }
    QDoubleSpinBox* glideBox() const { return glideBox_; }
    QPushButton* okButton() const { return okButton_; }

private:
    QDoubleSpinBox* varioBox_;
    QDoubleSpinBox* glideBox_;
    QPushButton* okButton_;
};

} // namespace vantrel
