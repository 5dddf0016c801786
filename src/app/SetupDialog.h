// The serial port's setup dialog: six drop-down lists for the line settings.
// It only shows and collects choices; the window applies them on OK.
#pragma once

#include "serial/PortSettings.h"
#include "serial/SerialDevices.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class QComboBox;
class QGroupBox;
class QPushButton;

namespace vantrel {

class SetupDialog : public QDialog {
    Q_OBJECT

public:
    using DeviceSource = std::function<QList<SerialDevice>()>;
    static constexpr int PortPollMs = 1000;

    // Opens showing `current`; the port list comes from `devices`, asked
    // again every PortPollMs while the dialog is open.
    SetupDialog(const PortSettings& current, QWidget* parent,
                DeviceSource devices = [] { return serialDevices(); });

    // `current` with the six lists' choices applied.
    PortSettings chosenSettings() const;

    // Lists the ports present now, keeping what the port field holds.
    void refreshPorts();

    QGroupBox* SettingsGroup;
    // Editable: a typed name or path is taken as it is. Its items read as a
    // person knows the port ("FT232R USB UART (ttyUSB0)"); picking one puts
    // its path in the field, the stable by-id name for a USB adapter.
    QComboBox* PortCombo;
    QComboBox* BaudRateCombo;
    QComboBox* DataBitsCombo;
    QComboBox* StopBitsCombo;
    QComboBox* ParityCombo;
    QComboBox* FlowControlCombo;
    QPushButton* OkButton;
    QPushButton* CancelButton;

private:
    PortSettings current_;
    DeviceSource devices_;
    QList<SerialDevice> listed_;
    QTimer portPoll_;
};

} // namespace vantrel
