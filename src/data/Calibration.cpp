/*
 * Reads and writes per-channel calibration in an INI file through QSettings, one group per channel
 * named from Keys, and derives names, titles and the altitude's metre factor from it. Loading
 * keeps the defaults for numbers it cannot read. Writing goes through writeCalibration, which
 * writes either every field or only those that differ from a held copy, then syncs and throws
 * SettingsError on a failed status.
 */
#include "Calibration.h"

#include "common/Errors.h"
#include "config/LoggerConfig.h"

#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace vantrel {

namespace {

// Indexed by RecordChannel, so the 13 keys follow its order; "frei" has no key because it holds no
// value.
constexpr const char* Keys[RecordChannelCount] = {
    "adc16", "adc0", "adc1", "adc2", "adc3", "adc4", "speed",
    "frequency", "rc1", "rc2", "rc3", "temperature", "extra2",
};

QString groupOf(RecordChannel channel) { return QStringLiteral("calibration/") + channelKey(channel); }

double numberOr(const QVariant& stored, double fallback)
{
    bool ok = false;
    const double number = stored.toDouble(&ok);
    // A stored NaN or infinity also counts as unreadable, so gain and offset stay finite.
    return ok && std::isfinite(number) ? number : fallback;
}

} // namespace

std::optional<double> metresPerLengthUnit(const QString& unit)
{
    const QString trimmed = unit.trimmed();
    // The comparison is case-sensitive, so "M" or "feet" gives nullopt.
    if (trimmed == QLatin1String("m"))
        return 1.0;
    if (trimmed == QLatin1String("ft"))
        return MetresPerFoot;
    return std::nullopt;
}

std::optional<double> Calibration::altitudeMetresPerUnit() const
{
    return metresPerLengthUnit((*this)[AltitudeChannel].unit);
}

std::optional<double> Calibration::altitudeMetres(const FlightRecord& record) const
{
    const std::optional<double> factor = altitudeMetresPerUnit();
    return factor ? std::optional(value(record, AltitudeChannel) * *factor) : std::nullopt;
}

QString Calibration::nameOf(RecordChannel channel) const
{
    const QString name = (*this)[channel].name.trimmed();
    // Goes through the flag position because the captions include "frei": Temperature (index 11)
    // takes caption 12, "temperature".
    return name.isEmpty() ? QString::fromLatin1(ChannelCaptions[flagPosition(channel)]) : name;
}

QString Calibration::titleOf(RecordChannel channel) const
{
    const QString& unit = (*this)[channel].unit;
    // The unit is tested untrimmed, so a unit of a single blank still gives "name [ ]".
    return unit.isEmpty() ? nameOf(channel) : QString("%1 [%2]").arg(nameOf(channel), unit);
}

QString exactText(double number) { return QString::number(number, 'g', QLocale::FloatingPointShortest); }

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
        // A missing name or unit reads as an empty QString, which nameOf turns into the channel's
        // caption.
        channel.name = settings.value("name").toString();
        channel.unit = settings.value("unit").toString();
        channel.gain = numberOr(settings.value("gain"), channel.gain);
        channel.offset = numberOr(settings.value("offset"), channel.offset);
        settings.endGroup();
    }
    return calibration;
}

namespace {

// Every field of `changed` when there is nothing held, else those that differ.
void writeCalibration(const Calibration* held, const Calibration& changed, const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    for (int index = 0; index < RecordChannelCount; ++index) {
        const ChannelCalibration& to = changed.channels[index];
        const ChannelCalibration* from = held ? &held->channels[index] : nullptr;
        settings.beginGroup(groupOf(recordChannel(index)));
        if (!from || from->name != to.name)
            settings.setValue("name", to.name);
        if (!from || from->unit != to.unit)
            settings.setValue("unit", to.unit);
        // Doubles compare exactly, and exactText writes the shortest form that reads back the
        // same, so a value that was saved and reloaded compares equal and is not written again.
        if (!from || from->gain != to.gain)
            settings.setValue("gain", exactText(to.gain));
        if (!from || from->offset != to.offset)
            settings.setValue("offset", exactText(to.offset));
        settings.endGroup();
    }
    // sync pushes the writes to the file so that status reports a failed write here.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw SettingsError("Failed to store calibration in " + path.toStdString());
}

} // namespace

void saveCalibration(const Calibration& calibration, const QString& path)
{
    writeCalibration(nullptr, calibration, path);
}

void saveCalibrationChanges(const Calibration& held, const Calibration& changed, const QString& path)
{
    writeCalibration(&held, changed, path);
}

} // namespace vantrel
