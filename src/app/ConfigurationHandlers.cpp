// The window's configuration work: reading the block while the logger is
// switched on, the editor's handlers with the recording-time estimate, and
// writing a changed block with its read-back.
#include "flugdaten.h"

#include "config/ConfigCaptions.h"
#include "config/RecordingTime.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

namespace vantrel {

namespace {
constexpr int ClearedRecords = 16384; // a quarter of the store, cleared on opening
} // namespace

// The boxes follow Channel positions, with the telemetry switch last. flagsOf and loadControls
// index them by position as a Channel.
std::array<QCheckBox*, ChannelCount> TForm1::recordingBoxes() const
{
    return {AD16CheckBox, AD0CheckBox, AD1CheckBox, AD2CheckBox, AD3CheckBox, AD4CheckBox,
            SpeedCheckBox, FrqCheckBox, RC1CheckBox, RC2CheckBox, RC3CheckBox, FreiCheckBox,
            E1CheckBox, E2CheckBox, GpsCheckBox, TeleCheckBox};
}

// Same positions as recordingBoxes, except the last box is the 4800 bps flag rather than a
// channel.
std::array<QCheckBox*, ChannelCount> TForm1::telemetryBoxes() const
{
    return {tAD16CheckBox, tAD0CheckBox, tAD1CheckBox, tAD2CheckBox, tAD3CheckBox, tAD4CheckBox,
            tSpeedCheckBox, tFrqCheckBox, tRC1CheckBox, tRC2CheckBox, tRC3CheckBox, tFreiCheckBox,
            tE1CheckBox, tE2CheckBox, tGpsCheckBox, t4800bpsCheckBox};
}

ChannelFlags TForm1::flagsOf(const std::array<QCheckBox*, ChannelCount>& boxes)
{
    ChannelFlags flags;
    for (int position = 0; position < ChannelCount; ++position)
        flags.set(static_cast<Channel>(position), boxes[static_cast<std::size_t>(position)]->isChecked());
    return flags;
}

// --- Reading the configuration ----------------------------------------------------

void TForm1::StartbuttonClick()
{
    // The port opens only when closed, and the second check is needed because OpenPort can fail.
    if (!link_->isOpen()) {
        context_->showStatus(StatusPanel::Message, StartInitText);
        OpenPort();
    }
    if (link_->isOpen())
        ResetButton1->show();

    LoggerLine logger = line();
    // With no logger answering, the reset button is hidden again and nothing else is shown.
    if (readConfiguration(logger, Config, Progress) == HandshakeOutcome::NoLogger) {
        ResetButton1->hide();
        return;
    }
    EEPROMLabel->setText(eepromCaption(Config.EepromKBytes));

    LoggerButton->show();
    LoggerButton->setFocus();
    GroupBox1->show();
    RadioGroup1->show();
    NummernGroupBox->show();
    PaintBox1->hide();
    context_->showStatus(StatusPanel::Message, configurationReceivedText(Config));
    loadControls();
    SchreibButton1->hide();
    Startbutton->setEnabled(false);
    // ConfigRead is set only after the controls hold the block.
    Progress.ConfigRead = true;
}

void TForm1::OpenPort()
{
    link_->open();
    if (!link_->isOpen()) {
        context_->showStatus(StatusPanel::Message, CannotOpenPortText);
        return;
    }
    // The first ClearedRecords records of the flight store are cleared only when the port has
    // opened.
    Flight.store.clearFirst(ClearedRecords);
    context_->showStatus(StatusPanel::Connection, ConnectedText);
    context_->showStatus(StatusPanel::Message, ClickReadConfigurationText);
    Startbutton->show();
    Startbutton->setFocus();
}

// Puts the block into the controls; each control whose state changes runs
// its handler, as the user's change would.
void TForm1::loadControls()
{
    const LoggerConfig& block = Config.block;
    const auto recording = recordingBoxes();
    for (int position = 0; position < ChannelCount; ++position)
        recording[static_cast<std::size_t>(position)]->setChecked(block.recording().has(static_cast<Channel>(position)));
    // When telemetry is off, TeleOff unchecks some telemetry boxes and hides the group, and the
    // loop below still sets every telemetry box from the block.
    if (block.telemetryOn())
        TeleOn();
    else
        TeleOff();

    // Item 0 first, then each threshold the code passes.
    RadioGroup1->setItemIndex(0);
    // For example, item 2 sets indexes 0, 1 and 2 in turn.
    const int item = SampleRate::itemForRateCode(block.RateCode);
    for (int next = 1; next <= item; ++next)
        RadioGroup1->setItemIndex(next);

    Label1->setText(dataCountCaption(block.DataCount()));

    const auto telemetry = telemetryBoxes();
    // The last telemetry box is skipped here because it holds the 4800 bps flag, which is set on
    // its own below.
    for (int position = 0; position < ChannelCount - 1; ++position)
        telemetry[static_cast<std::size_t>(position)]->setChecked(block.telemetry().has(static_cast<Channel>(position)));
    t4800bpsCheckBox->setChecked(block.telemetry4800());

    OffsetMaskEdit->setMaskedText(threeDigits(Config.block.Adc3Offset));
    SnMaskEdit->setMaskedText(threeDigits(Config.block.SerialNumber));
    FNLabel->setText(flightNumberCaption(Config.block.FlightNumber()));
}

// --- The editor -------------------------------------------------------------------

void TForm1::CheckBoxClick()
{
    SchreibButton1->show();
    Loggerzeit();
}

void TForm1::RadioGroup1Click()
{
    SchreibButton1->show();
    Loggerzeit();
}

void TForm1::GpsCheckBoxClick()
{
    SchreibButton1->show();
    if (GpsCheckBox->isChecked())
        RadioGroup1->setItemIndex(SampleRate::GpsItem);
    Loggerzeit();
}

void TForm1::TeleCheckBoxClick()
{
    if (TeleCheckBox->isChecked())
        TeleOn();
    else
        TeleOff();
    // Shows the write button and recalculates the recording-time estimate, like any other box.
    CheckBoxClick();
}

void TForm1::TeleOn()
{
    GroupBox2->show();
    TeleCheckBox->setChecked(true);
}

void TForm1::TeleOff()
{
    tAD16CheckBox->setChecked(false);
    tGpsCheckBox->setChecked(false);
    tE1CheckBox->setChecked(false);
    TeleCheckBox->setChecked(false);
    GroupBox2->hide();
}

void TForm1::Loggerzeit()
{
    const QString caption = logTimeCaption(flagsOf(recordingBoxes()), RadioGroup1->itemIndex(), Config.EepromKBytes);
    // A caption of " " leaves the label's visibility as it was, but its text is still replaced.
    if (caption != " ")
        ZeitLabel->show();
    ZeitLabel->setText(caption);
}

void TForm1::SnMaskEditChange()
{
    takeFieldNumber(SnMaskEdit, Config.block.SerialNumber);
}

void TForm1::OffsetMaskEditChange()
{
    takeFieldNumber(OffsetMaskEdit, Config.block.Adc3Offset);
}

// Stores the field's number, at most 255, and shows it in three digits.
void TForm1::takeFieldNumber(MaskEdit* field, std::uint8_t& value)
{
    const int number = fieldNumber(field->maskedText());
    value = static_cast<std::uint8_t>(number);
    field->setMaskedText(threeDigits(number));
    SchreibButton1->show();
}

// --- Writing the configuration --------------------------------------------------

void TForm1::SchreibButton1Click()
{
    // Channels, rate and telemetry are read from the controls, while the offset and serial number
    // come from Config.block as the mask-edit handlers stored them.
    LoggerConfig block = configFromEditor(flagsOf(recordingBoxes()), RadioGroup1->itemIndex(),
                                          flagsOf(telemetryBoxes()), t4800bpsCheckBox->isChecked(),
                                          Config.block.Adc3Offset, Config.block.SerialNumber);
    // The flight number is neither built nor sent.
    block.FlightNumberHigh = Config.block.FlightNumberHigh;
    // The flight number is carried over from the read block, so Config.block still holds it after
    // the assignment.
    block.FlightNumberLow = Config.block.FlightNumberLow;
    Config.block = block;

    LoggerLine logger = line();
    sendConfiguration(logger, Config.block);
    SchreibButton1->hide();
    link_->clear(true, false);
    Progress.AfterWrite = true;
    // Reads the configuration back after writing. StartbuttonClick shows LoggerButton, so it and
    // Startbutton are hidden afterwards.
    StartbuttonClick();
    LoggerButton->hide();
    Startbutton->hide();
}

} // namespace vantrel
