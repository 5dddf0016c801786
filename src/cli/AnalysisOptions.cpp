/*
 * Turns analysis option text into values: channels, decimals, positive numbers, alignments, flight
 * ids and ID=SECONDS offsets. Each parser throws UsageError naming the option and what it accepts.
 * Channels are matched without regard to case by key or caption, and then by a calibrated name.
 * windows() lays the command line's window lengths over the loaded ones.
 */
#include "AnalysisOptions.h"

#include "ChannelNames.h"
#include "UsageError.h"
#include "analysis/DerivedWindowsSettings.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vantrel::cli {

namespace {

[[noreturn]] void usage(const QString& message)
{
    throw UsageError(message.toStdString());
}

QStringList recordChannelNames()
{
    QStringList names;
    for (int index = 0; index < RecordChannelCount; ++index)
        names << recordChannelName(recordChannel(index));
    return names;
}

std::optional<RecordChannel> recordChannelNamed(const QString& text)
{
    for (int index = 0; index < RecordChannelCount; ++index) {
        const RecordChannel channel = recordChannel(index);
        // A channel matches either its key or its caption.
        if (text.compare(recordChannelName(channel), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String(ChannelCaptions[flagPosition(channel)]), Qt::CaseInsensitive) == 0)
            return channel;
    }
    return std::nullopt;
}

} // namespace

QString recordChannelName(RecordChannel channel)
{
    return QLatin1String(ChannelNames[flagPosition(channel)].name);
}

QString channelName(const AnyChannel& channel)
{
    if (const auto* recorded = std::get_if<RecordChannel>(&channel))
        return recordChannelName(*recorded);
    return derivedKey(std::get<DerivedChannel>(channel));
}

RecordChannel parseRecordChannel(const QString& option, const QString& text)
{
    if (const auto channel = recordChannelNamed(text.trimmed()))
        return *channel;
    // Calibrated names are tried only after keys and captions, so a calibrated name equal to
    // another channel's key never wins.
    if (const auto channel = calibratedChannelNamed(option, text.trimmed()))
        return *channel;
    usage(QString("%1: unknown channel '%2' (channels: %3)").arg(option, text, recordChannelNames().join(", ")));
}

AnyChannel parseAnyChannel(const QString& option, const QString& text)
{
    const QString wanted = text.trimmed();
    // The lookup order is recorded keys and captions, then derived keys, then calibrated names.
    if (const auto channel = recordChannelNamed(wanted))
        return *channel;
    QStringList derivedNames;
    for (DerivedChannel channel : DerivedChannels) {
        if (wanted.compare(derivedKey(channel), Qt::CaseInsensitive) == 0)
            return channel;
        derivedNames << derivedKey(channel);
    }
    if (const auto channel = calibratedChannelNamed(option, wanted))
        return *channel;
    usage(QString("%1: unknown channel '%2' (channels: %3)")
              .arg(option, text, (recordChannelNames() + derivedNames).join(", ")));
}

double parseDecimal(const QString& option, const QString& text)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    // Text with a unit fails the conversion. Non-finite results are refused as well.
    if (!ok || !std::isfinite(number))
        usage(QString("%1: '%2' is not a number (a decimal point, no unit)").arg(option, text));
    return number;
}

double parsePositive(const QString& option, const QString& text)
{
    const double number = parseDecimal(option, text);
    // Zero and negative numbers are refused.
    if (number <= 0)
        usage(QString("%1: '%2' is not above 0").arg(option, text));
    return number;
}

Alignment parseAlignment(const QString& option, const QString& text)
{
    const QString wanted = text.trimmed().toLower();
    if (wanted == "start")
        return Alignment::Start;
    if (wanted == "takeoff")
        return Alignment::Takeoff;
    if (wanted == "clock")
        return Alignment::Clock;
    usage(QString("%1: '%2' is none of start, takeoff and clock").arg(option, text));
}

std::int64_t parseFlightId(const QString& text)
{
    bool ok = false;
    const std::int64_t id = text.toLongLong(&ok);
    // The digit check refuses anything but digits, such as a sign or blanks. An id of 0 and an
    // overflow, where ok is false, are refused too.
    const bool digits = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    if (!digits || !ok || id == 0)
        usage(QString("'%1' is not a flight's id (vantrel-cli flights lists them)").arg(text));
    return id;
}

std::pair<std::int64_t, double> parseFlightOffset(const QString& option, const QString& text)
{
    const qsizetype equals = text.indexOf('=');
    if (equals < 0)
        usage(QString("%1: '%2' is not ID=SECONDS").arg(option, text));
    // The text is split at the first '=': "5=-2" gives flight 5 and -2 s.
    return {parseFlightId(text.left(equals).trimmed()), parseDecimal(option, text.mid(equals + 1))};
}

DerivedWindows AnalysisOptions::windows() const
{
    DerivedWindows windows = loadDerivedWindows();
    // Only the lengths given on the command line override the loaded windows.
    windows.varioSeconds = varioWindowSeconds.value_or(windows.varioSeconds);
    windows.glideSeconds = glideWindowSeconds.value_or(windows.glideSeconds);
    return windows;
}

} // namespace vantrel::cli
