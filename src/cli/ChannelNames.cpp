#include "ChannelNames.h"

#include <QStringList>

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
    if (list.isEmpty() || list.compare("none", Qt::CaseInsensitive) == 0)
        return flags;
    for (const QString& entry : list.split(',')) {
        const QString wanted = entry.trimmed();
        bool known = false;
        for (const ChannelName& channel : ChannelNames) {
            if (namesChannel(channel, wanted)) {
                flags.set(channel.channel, true);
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

QString channelListText(ChannelFlags flags)
{
    QStringList names;
    for (const ChannelName& channel : ChannelNames)
        if (flags.has(channel.channel))
            names << channel.name;
    return names.isEmpty() ? QStringLiteral("none") : names.join(',');
}

int parseInterval(const QString& text)
{
    QString wanted = text.toLower();
    wanted.remove(' ');
    for (int item = 0; item < SampleRate::ItemCount; ++item) {
        QString caption = QLatin1String(SampleRate::Captions[item]);
        caption.remove(' ');
        if (wanted == QLatin1String(IntervalNames[item]) || wanted == caption)
            return item;
    }
    throw UsageError(QString("--interval: unknown interval '%1' (intervals: %2)")
                         .arg(text, intervalNamesText())
                         .toStdString());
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
    for (const char* interval : IntervalNames)
        names << interval;
    return names.join(", ");
}

} // namespace vantrel::cli
