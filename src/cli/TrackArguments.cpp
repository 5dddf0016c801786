#include "TrackArguments.h"

namespace vantrel::cli {

QDateTime parseUtcTime(const QString& option, const QString& text)
{
    QString iso = text.trimmed();
    constexpr int DateLength = 10; // yyyy-MM-dd
    if (iso.size() > DateLength && iso.at(DateLength) == ' ')
        iso[DateLength] = 'T';
    QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!time.isValid() || !iso.contains('T'))
        throw UsageError(QString("%1: '%2' is not a date and time in ISO 8601 (2026-06-01T10:00:00Z)")
                             .arg(option, text)
                             .toStdString());
    if (time.timeSpec() == Qt::LocalTime)
        time = QDateTime(time.date(), time.time(), Qt::UTC);
    return time.toUTC();
}

TrackColour parseTrackColour(const QString& option, const QString& text)
{
    if (const std::optional<TrackColour> colour = trackColourNamed(text))
        return *colour;
    throw UsageError(
        QString("%1: '%2' is none of altitude, vario and ground_speed").arg(option, text).toStdString());
}

} // namespace vantrel::cli
