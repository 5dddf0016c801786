// Calibration of the recorded channels: a name, a unit, and value = raw x
// gain + offset. Kept in Vantrel's own settings file in the user's config
// folder (QSettings), never in logger3.ini; the semicolon export stays raw.
#pragma once

#include "ChannelValues.h"

#include <QString>

#include <array>
#include <optional>

namespace vantrel {

struct ChannelCalibration {
    QString name; // empty: the channel's caption
    QString unit;
    double gain = 1;
    double offset = 0;

    double apply(double raw) const { return raw * gain + offset; }
    bool operator==(const ChannelCalibration&) const = default;
};

struct Calibration {
    std::array<ChannelCalibration, RecordChannelCount> channels;

    const ChannelCalibration& operator[](RecordChannel channel) const { return channels[indexOf(channel)]; }
    ChannelCalibration& operator[](RecordChannel channel) { return channels[indexOf(channel)]; }
    // The calibrated value of the channel in a record.
    double value(const FlightRecord& record, RecordChannel channel) const
    {
        return (*this)[channel].apply(channelValue(record, channel));
    }
    // The user's name, or the channel's caption in the main window.
    QString nameOf(RecordChannel channel) const;
    // The name with its unit, when it has one: "altitude [m]".
    QString titleOf(RecordChannel channel) const;
    // What the altitude is multiplied by for metres (m, or ft); nullopt when
    // its unit is no length. Climb rates, glide ratios, the summaries and the
    // tracks all take their metres from here.
    std::optional<double> altitudeMetresPerUnit() const;
    // The altitude of a record in metres; nullopt as above.
    std::optional<double> altitudeMetres(const FlightRecord& record) const;
    bool operator==(const Calibration&) const = default;
};

inline constexpr double MetresPerFoot = 0.3048;

// What a value in this unit is multiplied by for metres: 1 for "m", 0.3048
// for "ft" (blanks around ignored); nullopt for any other unit.
std::optional<double> metresPerLengthUnit(const QString& unit);

// The shortest text that reads back as the same double ("7.62939453125e-05"),
// with a decimal point whatever the locale: how gains and offsets are written
// and shown.
QString exactText(double number);

// The short name of a channel in the settings file ("adc16", "temperature").
QString channelKey(RecordChannel channel);

// "vantrel.conf" beside logger3.ini in the user's config folder.
QString ownSettingsFilePath();

// Missing or unreadable entries keep their defaults (gain 1, offset 0).
Calibration loadCalibration(const QString& path = ownSettingsFilePath());
// Writes every field; numbers in their shortest exact form. Throws
// SettingsError when the file cannot be written.
void saveCalibration(const Calibration& calibration, const QString& path = ownSettingsFilePath());
// Writes only the fields where `changed` differs from `held`, so what another
// program wrote to the other fields stays. Throws as saveCalibration.
void saveCalibrationChanges(const Calibration& held, const Calibration& changed,
                            const QString& path = ownSettingsFilePath());

} // namespace vantrel
