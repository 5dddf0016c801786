/*
 * Reads and writes the serial settings in the ini file. Each setting has a list of allowed texts
 * in SettingTexts; loading matches the stored value against its list regardless of case and keeps
 * the listed spelling, so the struct always holds canonical texts. Flow control is stored as one
 * summary text derived from four fields and expanded back when loaded. Storing rereads the
 * existing file first, so other sections and keys survive, then replaces the file in one step
 * through QSaveFile.
 */
#include "PortSettings.h"

#include "IniFile.h"
#include "common/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace vantrel {

namespace SettingTexts {
QStringList baudRates()
{
    // "Custom" is the text for BaudRate CustomBaud (0); all other entries parse as numbers.
    return {"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400",
            "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
}
QStringList dataBits() { return {"5", "6", "7", "8"}; }
QStringList stopBits() { return {"1", "1.5", "2"}; }
QStringList parities() { return {"None", "Odd", "Even", "Mark", "Space"}; }
QStringList flowControls() { return {"Hardware", "Software", "None", "Custom"}; }
} // namespace SettingTexts

namespace {

const char* const LoadFailed = "Failed to load settings";
const char* const StoreFailed = "Failed to store settings";

// The listed text equal to `text` regardless of case, or a load failure.
QString listed(const QStringList& list, const QString& text)
{
    for (const QString& candidate : list)
        if (candidate.compare(text, Qt::CaseInsensitive) == 0)
            return candidate;
    // An unlisted value throws, stopping the load with the keys already read still applied.
    throw SettingsError(LoadFailed);
}

// The file's text; empty when there is no file, `failure` when it cannot be read.
QString readSettingsText(const QString& path, const char* failure)
{
    QFile file(path);
    // A missing file reads as empty text, so every key is missing and each setting keeps its
    // current value.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw SettingsError(failure);
    return QString::fromLocal8Bit(file.readAll());
}

} // namespace

QString PortSettings::flowControlText() const
{
    // Only these three exact combinations get a name; any other mix reads as "Custom", which
    // applyFlowControlText leaves alone, so a custom mix survives a load and store.
    if (ControlRTS == RtsControl::Handshake && OutCTSFlow && !XonXoffOut && !XonXoffIn)
        return "Hardware";
    if (ControlRTS == RtsControl::Disable && !OutCTSFlow && XonXoffOut && XonXoffIn)
        return "Software";
    if (ControlRTS == RtsControl::Disable && !OutCTSFlow && !XonXoffOut && !XonXoffIn)
        return "None";
    return "Custom";
}

void PortSettings::applyFlowControlText(const QString& text)
{
    // The match here is exact and case-sensitive; loadSettings passes it the listed spelling.
    if (text == "Hardware") {
        ControlRTS = RtsControl::Handshake;
        OutCTSFlow = true;
        XonXoffOut = XonXoffIn = false;
    } else if (text == "Software") {
        ControlRTS = RtsControl::Disable;
        OutCTSFlow = false;
        XonXoffOut = XonXoffIn = true;
    } else if (text == "None") {
        ControlRTS = RtsControl::Disable;
        OutCTSFlow = false;
        XonXoffOut = XonXoffIn = false;
    }
}

QString PortSettings::baudRateText() const
{
    return BaudRate == CustomBaud ? QStringLiteral("Custom") : QString::number(BaudRate);
}

QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + "/vantrel/" + SettingsFileName;
}

void loadSettings(PortSettings& settings, const QString& path)
{
    const IniFile ini(readSettingsText(path, LoadFailed));
    auto read = [&](const char* key, const QString& current) {
        // A missing key gives back the current value, which then passes through the same list
        // check as a stored one.
        return ini.value(SettingsSection, key).value_or(current);
    };

    settings.Port = read("Port", settings.Port);
    const QString baud = listed(SettingTexts::baudRates(), read("BaudRate", settings.baudRateText()));
    // "Custom" maps to CustomBaud (0); any other listed text is a number, e.g. "115200" becomes
    // 115200.
    settings.BaudRate = baud == "Custom" ? PortSettings::CustomBaud : baud.toInt();
    if (settings.BaudRate == PortSettings::CustomBaud) {
        bool ok = false;
        // Read only for a custom rate; a missing key gives 9600 rather than the current
        // CustomBaudRate, and a non-number fails the load.
        const int custom = read("CustomBaudRate", "9600").toInt(&ok);
        if (!ok)
            throw SettingsError(LoadFailed);
        settings.CustomBaudRate = custom;
    }
    settings.StopBits = listed(SettingTexts::stopBits(), read("StopBits", settings.StopBits));
    settings.DataBits = listed(SettingTexts::dataBits(), read("DataBits", QString::number(settings.DataBits))).toInt();
    settings.Parity = listed(SettingTexts::parities(), read("Parity", settings.Parity));
    settings.applyFlowControlText(listed(SettingTexts::flowControls(), read("FlowControl", settings.flowControlText())));
}

void storeSettings(const PortSettings& settings, const QString& path)
{
    IniFile ini(readSettingsText(path, StoreFailed));
    ini.setValue(SettingsSection, "Port", settings.Port);
    ini.setValue(SettingsSection, "BaudRate", settings.baudRateText());
    // For a listed rate no CustomBaudRate is written, so any such key already in the file stays as
    // it was.
    if (settings.BaudRate == PortSettings::CustomBaud)
        ini.setValue(SettingsSection, "CustomBaudRate", QString::number(settings.CustomBaudRate));
    ini.setValue(SettingsSection, "StopBits", settings.StopBits);
    ini.setValue(SettingsSection, "DataBits", QString::number(settings.DataBits));
    ini.setValue(SettingsSection, "Parity", settings.Parity);
    ini.setValue(SettingsSection, "FlowControl", settings.flowControlText());

    // Creates the config folder when it does not yet exist.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw SettingsError(StoreFailed);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves the old file whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(ini.text().toLocal8Bit()) < 0 || !file.commit())
        throw SettingsError(StoreFailed);
}

bool loadSettingsNeedsSetup(PortSettings& settings, const QString& path)
{
    // Presetting 110 lets a file without a BaudRate key leave the rate at 110, which is then read
    // as nothing stored.
    settings.BaudRate = 110;
    loadSettings(settings, path);
    if (settings.BaudRate != 110)
        return false;
    settings.BaudRate = 38400;
    return true;
}

} // namespace vantrel
