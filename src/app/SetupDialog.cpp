/*
 * Builds the serial port setup dialog: an editable port field and five fixed lists, all filled
 * from the settings it opened with. A one-second timer calls refreshPorts for as long as the
 * dialog exists, rebuilding the port list only when the devices change and never losing what the
 * field holds. chosenSettings reads the lists back into a copy of those settings, turning a port's
 * label into its path.
 */
#include "SetupDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Selects the item whose text is `current`; an unknown text leaves the first item selected, since
// addItems makes the first item current.
QComboBox* listOf(const QStringList& texts, const QString& current, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->addItems(texts);
    combo->setCurrentText(current);
    return combo;
}

} // namespace

SetupDialog::SetupDialog(const PortSettings& current, QWidget* parent, DeviceSource devices)
    : QDialog(parent), current_(current), devices_(std::move(devices))
{
    setWindowTitle("Setup");
    SettingsGroup = new QGroupBox(" Settings ", this);

    PortCombo = new QComboBox(SettingsGroup);
    PortCombo->setEditable(true);
    PortCombo->setInsertPolicy(QComboBox::NoInsert);
    // Wide enough for a path such as the simulator's; longer ones have the tooltip.
    PortCombo->setMinimumContentsLength(36);
    PortCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The field's tooltip follows its text, so a path longer than the 36 characters shown can
    // still be read.
    connect(PortCombo, &QComboBox::editTextChanged, PortCombo->lineEdit(), &QLineEdit::setToolTip);
    // Picking an item would leave its label in the field; this replaces it with the path kept as
    // the item's data, so "FT232R USB UART (ttyUSB0)" becomes that adapter's path.
    connect(PortCombo, &QComboBox::activated, this,
            [this](int index) { PortCombo->setEditText(PortCombo->itemData(index).toString()); });
    // The list is filled first and the saved port set after it, so the field shows the saved port
    // and not the first item's label.
    refreshPorts();
    PortCombo->setEditText(current.Port);
    // Adapters come and go while the dialog is open.
    connect(&portPoll_, &QTimer::timeout, this, &SetupDialog::refreshPorts);
    portPoll_.start(PortPollMs);
    BaudRateCombo = listOf(SettingTexts::baudRates(), current.baudRateText(), SettingsGroup);
    DataBitsCombo = listOf(SettingTexts::dataBits(), QString::number(current.DataBits), SettingsGroup);
    StopBitsCombo = listOf(SettingTexts::stopBits(), current.StopBits, SettingsGroup);
    ParityCombo = listOf(SettingTexts::parities(), current.Parity, SettingsGroup);
    FlowControlCombo = listOf(SettingTexts::flowControls(), current.flowControlText(), SettingsGroup);

    auto* form = new QFormLayout(SettingsGroup);
    // Each list is named by its label, for screen readers and UI tests.
    auto addRow = [this, form](const QString& caption, QComboBox* list) {
        auto* label = new QLabel(caption, SettingsGroup);
        label->setBuddy(list);
        list->setAccessibleName(caption);
        form->addRow(label, list);
    };
    addRow("Port", PortCombo);
    addRow("Baud rate", BaudRateCombo);
    addRow("Data bits", DataBitsCombo);
    addRow("Stop bits", StopBitsCombo);
    addRow("Parity", ParityCombo);
    addRow("Flow control", FlowControlCombo);

    OkButton = new QPushButton("OK", this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SettingsGroup);
    layout->addLayout(buttons);
}

void SetupDialog::refreshPorts()
{
    const QList<SerialDevice> present = devices_();
    // An unchanged poll returns here, so the field, the cursor in it and any open popup stay as
    // they are; the count check rebuilds the list if its items no longer match what was last
    // listed.
    if (present == listed_ && PortCombo->count() == present.size())
        return;
    listed_ = present;
    const QString typed = PortCombo->currentText();
    // Clearing and refilling would emit edit-text signals with the first item's label; blocking
    // them keeps the tooltip connection quiet, which is why the tooltip is set by hand once the
    // typed text is back.
    const QSignalBlocker quiet(PortCombo);
    PortCombo->clear();
    for (const SerialDevice& device : present) {
        PortCombo->addItem(device.label(), device.path());
        PortCombo->setItemData(PortCombo->count() - 1, device.path(), Qt::ToolTipRole);
    }
    PortCombo->setEditText(typed);
    PortCombo->lineEdit()->setToolTip(typed);
}

PortSettings SetupDialog::chosenSettings() const
{
    PortSettings chosen = current_;
    const QString port = PortCombo->currentText().trimmed();
    // A port's label left in the field (picked with the keys) stands for its path.
    const int listed = PortCombo->findText(port);
    chosen.Port = listed >= 0 ? PortCombo->itemData(listed).toString() : port;
    const QString baud = BaudRateCombo->currentText();
    // "Custom" becomes CustomBaud; any other text is converted as a number, and a text that is not
    // a number gives 0.
    chosen.BaudRate = baud == "Custom" ? PortSettings::CustomBaud : baud.toInt();
    chosen.DataBits = DataBitsCombo->currentText().toInt();
    chosen.StopBits = StopBitsCombo->currentText();
    chosen.Parity = ParityCombo->currentText();
    chosen.applyFlowControlText(FlowControlCombo->currentText());
    return chosen;
}

} // namespace vantrel
