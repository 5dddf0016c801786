// The serial line's settings and their file "logger3.ini" (section
// "ComPort1"), in the texts and key order the file has always used.
#pragma once

#include <QString>
#include <QStringList>

namespace vantrel {

enum class RtsControl { Disable, Enable, Handshake, Toggle };

struct PortSettings {
    static constexpr int CustomBaud = 0;

    QString Port = "COM2";
    int BaudRate = 38400; // CustomBaud: CustomBaudRate applies
    int CustomBaudRate = 9600;
    QString StopBits = "1"; // "1", "1.5" or "2"
    int DataBits = 8;
    QString Parity = "None"; // "None", "Odd", "Even", "Mark", "Space"

    // The four flow settings that the file's "FlowControl" summarises.
    RtsControl ControlRTS = RtsControl::Disable;
    bool OutCTSFlow = false;
    bool XonXoffOut = false;
    bool XonXoffIn = false;

    bool operator==(const PortSettings&) const = default;

    // "Hardware", "Software", "None" or "Custom".
    QString flowControlText() const;
    // Applies a flow-control text; "Custom" changes nothing.
    void applyFlowControlText(const QString& text);
    QString baudRateText() const;
    // Bits per second on the line.
    int lineBaudRate() const { return BaudRate == CustomBaud ? CustomBaudRate : BaudRate; }
};

// The texts the settings file and the setup dialog offer, in their order.
namespace SettingTexts {
QStringList baudRates();
QStringList dataBits();
QStringList stopBits();
QStringList parities();
QStringList flowControls();
} // namespace SettingTexts

inline constexpr char SettingsFileName[] = "logger3.ini";
inline constexpr char SettingsSection[] = "ComPort1";

// "logger3.ini" in the user's config folder (XDG_CONFIG_HOME moves it).
QString settingsFilePath();

// Reads the keys in their order; a missing key leaves its setting as it was,
// a value outside its list fails with "Failed to load settings" and leaves the
// keys read before it applied.
void loadSettings(PortSettings& settings, const QString& path);
// Writes the keys in their order; other sections and keys stay as they were.
// Any failure: "Failed to store settings".
void storeSettings(const PortSettings& settings, const QString& path);

// The start-up check: 110 baud stands for "no rate stored". Loads the file;
// when no rate came, sets 38400 and returns true: the caller then shows the
// setup dialog and stores the settings.
bool loadSettingsNeedsSetup(PortSettings& settings, const QString& path);

} // namespace vantrel
