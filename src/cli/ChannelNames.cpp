/*
 * Converts channel names and sampling intervals between command-line text and values. Channels are
 * found without regard to case by key or caption in ChannelNames, then by calibrated names from
 * the loaded calibration, and a calibrated name used by two channels is refused. Lists are
 * comma-separated, and an empty list or "none" means no channel. Intervals are read in seconds or
 * milliseconds and matched to a sample-rate item within half a millisecond.
 */
#include "ChannelNames.h"

#include "data/Calibration.h"
#include "data/ChannelValues.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace vantrel::cli {

namespace {

bool namesChannel(const ChannelName& entry, const QString& text)
{
    return text.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String(ChannelCaptions[static_cast<int>(entry.channel)]), Qt::CaseInsensitive) == 0;
}

} // namespace

ChannelFlags parseChannelList(const QString& option, const QString& text)
{
    ChannelFlags flags;
    const QString list = text.trimmed();
    // An empty list and "none" in any case both give no flags.
    if (list.isEmpty() || list.compare("none", Qt::CaseInsensitive) == 0)
        return flags;
    for (const QString& entry : list.split(',')) {
        const QString wanted = entry.trimmed();
        bool known = false;
        // There is no break, so every entry that matches the name sets its flag.
        for (const ChannelName& channel : ChannelNames) {
            if (namesChannel(channel, wanted)) {
                flags.set(channel.channel, true);
                known = true;
            }
        }
        if (!known) {
            // Calibrated names are tried only when no key or caption matched.
            if (const auto calibrated = calibratedChannelNamed(option, wanted)) {
                flags.set(ChannelNames[flagPosition(*calibrated)].channel, true);
                known = true;
            }
        }
        if (!known)
            throw UsageError(QString("%1: unknown channel '%2' (channels: %3)")
                                 .arg(option, wanted, channelNamesText())
                                 .toStdString());
    }
    return flags;
}

std::optional<RecordChannel> calibratedChannelNamed(const QString& option, const QString& text)
{
    // The calibration is loaded again on each call.
    const Calibration calibration = loadCalibration();
    std::optional<RecordChannel> named;
    for (int index = 0; index < RecordChannelCount; ++index) {
        const RecordChannel channel = recordChannel(index);
        if (calibration[channel].name.isEmpty() || text.compare(calibration[channel].name, Qt::CaseInsensitive) != 0)
            continue;
        // A second channel with the same calibrated name is an error that names both keys.
        if (named)
            throw UsageError(QString("%1: '%2' is the calibrated name of %3 and of %4: name one by its key")
                                 .arg(option, text, ChannelNames[flagPosition(*named)].name,
                                      ChannelNames[flagPosition(channel)].name)
                                 .toStdString());
        named = channel;
    }
    return named;
}

QString channelListText(ChannelFlags flags)
{
    QStringList names;
    for (const ChannelName& channel : ChannelNames)
        if (flags.has(channel.channel))
            names << channel.name;
    // Shows "none" for no channels, which parseChannelList reads back as empty.
    return names.isEmpty() ? QStringLiteral("none") : names.join(',');
}

namespace {

qint64 intervalMs(int item)
{
    return sampleIntervalMs(static_cast<std::uint8_t>(SampleRate::rateCodeForItem(item)));
}

} // namespace

int parseInterval(const QString& text)
{
    // Blanks are removed and a comma becomes a point: "200 ms" is 200 ms, "0,2s" is 0.2 s = 200
    // ms, and a bare number counts as seconds.
    QString number = text.toLower();
    number.remove(' ');
    number.replace(',', '.');
    double unitMs = 1000;
    if (number.endsWith("ms")) {
        unitMs = 1;
        number.chop(2);
    } else if (number.endsWith('s')) {
        number.chop(1);
    }
    bool ok = false;
    const double ms = number.toDouble(&ok) * unitMs;
    // A failed conversion skips the search and ends in the error below.
    for (int item = 0; ok && item < SampleRate::ItemCount; ++item) {
        // Half a millisecond of tolerance absorbs float error, e.g. 0.2 × 1000.
        if (std::abs(ms - intervalMs(item)) < 0.5)
            return item;
    }
    throw UsageError(QString("--interval: unknown interval '%1' (intervals in seconds: %2)")
                         .arg(text, intervalNamesText())
                         .toStdString());
}

QString intervalText(int item)
{
    return secondsText(intervalMs(item)) + " s";
}

QString secondsText(qint64 ms)
{
    // The shortest text: 200 ms gives "0.2".
    return QString::number(ms / 1000.0, 'g', QLocale::FloatingPointShortest);
}

QString channelNamesText()
{
    QStringList names;
    for (const ChannelName& channel : ChannelNames)
        names << channel.name;
    return names.join(", ");
}

QString intervalNamesText()
{
    QStringList names;
    for (int item = 0; item < SampleRate::ItemCount; ++item)
        names << secondsText(intervalMs(item));
    return names.join(", ");
}

} // namespace vantrel::cli
