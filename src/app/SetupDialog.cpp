#include "SetupDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

QComboBox* listOf(const QStringList& texts, const QString& current, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->addItems(texts);
    combo->setCurrentText(current);
    return combo;
}

QStringList systemPortNames()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.append(info.portName());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

SetupDialog::SetupDialog(const PortSettings& current, QWidget* parent) : QDialog(parent), current_(current)
{
    setWindowTitle("Setup");
    SettingsGroup = new QGroupBox(" Settings ", this);

    PortCombo = new QComboBox(SettingsGroup);
    PortCombo->setEditable(true);
    PortCombo->setInsertPolicy(QComboBox::NoInsert);
    PortCombo->addItems(systemPortNames());
    PortCombo->setCurrentText(current.Port);
    BaudRateCombo = listOf(SettingTexts::baudRates(), current.baudRateText(), SettingsGroup);
    DataBitsCombo = listOf(SettingTexts::dataBits(), QString::number(current.DataBits), SettingsGroup);
    StopBitsCombo = listOf(SettingTexts::stopBits(), current.StopBits, SettingsGroup);
    ParityCombo = listOf(SettingTexts::parities(), current.Parity, SettingsGroup);
    FlowControlCombo = listOf(SettingTexts::flowControls(), current.flowControlText(), SettingsGroup);

    auto* form = new QFormLayout(SettingsGroup);
    form->addRow("Port", PortCombo);
    form->addRow("Baud rate", BaudRateCombo);
    form->addRow("Data bits", DataBitsCombo);
    form->addRow("Stop bits", StopBitsCombo);
    form->addRow("Parity", ParityCombo);
    form->addRow("Flow control", FlowControlCombo);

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

PortSettings SetupDialog::chosenSettings() const
{
    PortSettings chosen = current_;
    chosen.Port = PortCombo->currentText().trimmed();
    const QString baud = BaudRateCombo->currentText();
    chosen.BaudRate = baud == "Custom" ? PortSettings::CustomBaud : baud.toInt();
    chosen.DataBits = DataBitsCombo->currentText().toInt();
    chosen.StopBits = StopBitsCombo->currentText();
    chosen.Parity = ParityCombo->currentText();
    chosen.applyFlowControlText(FlowControlCombo->currentText());
    return chosen;
}

} // namespace vantrel
