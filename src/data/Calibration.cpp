#include "Calibration.h"

#include "common/Errors.h"
#include "config/LoggerConfig.h"

#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace vantrel {

namespace {

constexpr const char* Keys[RecordChannelCount] = {
    "adc16", "adc0", "adc1", "adc2", "adc3", "adc4", "speed",
    "frequency", "rc1", "rc2", "rc3", "temperature", "extra2",
};

QString groupOf(RecordChannel channel) { return QStringLiteral("calibration/") + channelKey(channel); }

double numberOr(const QVariant& stored, double fallback)
{
    bool ok = false;
    const double number = stored.toDouble(&ok);
    return ok && std::isfinite(number) ? number : fallback;
}

} // namespace

QString Calibration::nameOf(RecordChannel channel) const
{
    const QString name = (*this)[channel].name.trimmed();
    return name.isEmpty() ? QString::fromLatin1(ChannelCaptions[flagPosition(channel)]) : name;
}

QString Calibration::titleOf(RecordChannel channel) const
{
    const QString& unit = (*this)[channel].unit;
    return unit.isEmpty() ? nameOf(channel) : QString("%1 [%2]").arg(nameOf(channel), unit);
}

QString channelKey(RecordChannel channel) { return QLatin1String(Keys[indexOf(channel)]); }

QString ownSettingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/vantrel/vantrel.conf";
}

Calibration loadCalibration(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    Calibration calibration;
    for (int index = 0; index < RecordChannelCount; ++index) {
        ChannelCalibration& channel = calibration.channels[index];
        settings.beginGroup(groupOf(recordChannel(index)));
        channel.name = settings.value("name").toString();
        channel.unit = settings.value("unit").toString();
        channel.gain = numberOr(settings.value("gain"), channel.gain);
        channel.offset = numberOr(settings.value("offset"), channel.offset);
        settings.endGroup();
    }
    return calibration;
}

void saveCalibration(const Calibration& calibration, const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    for (int index = 0; index < RecordChannelCount; ++index) {
        const ChannelCalibration& channel = calibration.channels[index];
        settings.beginGroup(groupOf(recordChannel(index)));
        settings.setValue("name", channel.name);
        settings.setValue("unit", channel.unit);
        settings.setValue("gain", channel.gain);
        settings.setValue("offset", channel.offset);
        settings.endGroup();
    }
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw SettingsError("Failed to store calibration in " + path.toStdString());
}

} // namespace vantrel
