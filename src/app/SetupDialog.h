// The serial port's setup dialog: six drop-down lists for the line settings.
// It only shows and collects choices; the window applies them on OK.
#pragma once

#include "serial/PortSettings.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QPushButton;

namespace vantrel {

class SetupDialog : public QDialog {
    Q_OBJECT

public:
    // Opens showing `current`.
    SetupDialog(const PortSettings& current, QWidget* parent);

    // `current` with the six lists' choices applied.
    PortSettings chosenSettings() const;

    QGroupBox* SettingsGroup;
    QComboBox* PortCombo; // editable: a typed name or path is taken as it is
    QComboBox* BaudRateCombo;
    QComboBox* DataBitsCombo;
    QComboBox* StopBitsCombo;
    QComboBox* ParityCombo;
    QComboBox* FlowControlCombo;
    QPushButton* OkButton;
    QPushButton* CancelButton;

private:
    PortSettings current_;
};

} // namespace vantrel
