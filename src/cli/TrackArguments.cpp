/*
 * Parses the track commands' option values into times, colours and map sizes, and formats times
 * back as UTC text. Each parser either returns a checked value or throws UsageError with the
 * option's name and the text as given, so the caller only needs to catch one error type.
 */
#include "TrackArguments.h"

#include <QRegularExpression>

namespace vantrel::cli {

QDateTime parseUtcTime(const QString& option, const QString& text)
{
    QString iso = text.trimmed();
    constexpr int DateLength = 10; // yyyy-MM-dd
    // A blank between date and time becomes a T: "2026-06-01 10:00" turns into "2026-06-01T10:00".
    if (iso.size() > DateLength && iso.at(DateLength) == ' ')
        iso[DateLength] = 'T';
    // Without a zone it is UTC, read as such: read as local time it would
    // miss the hour a local clock skips.
    static const QRegularExpression zone(R"((Z|[+-]\d{2}(:?\d{2})?)$)");
    // Only the part from the T on is searched for a zone, so the date's hyphens are not read as an
    // offset; "2026-06-01T10:00" gets a "Z" appended.
    if (iso.contains('T') && !zone.match(iso.mid(iso.indexOf('T'))).hasMatch())
        iso += 'Z';
    const QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
    // A date without a time is refused even where Qt would parse it.
    if (!time.isValid() || !iso.contains('T'))
        throw UsageError(QString("%1: '%2' is not a date and time in ISO 8601 (2026-06-01T10:00:00Z)")
                             .arg(option, text)
                             .toStdString());
    return time.toUTC();
}

QString utcIsoText(const QDateTime& time)
{
    const QDateTime utc = time.toUTC();
    // Milliseconds are shown only when nonzero: 10:00:00.000 gives "2026-06-01T10:00:00Z",
    // 10:00:00.250 gives "2026-06-01T10:00:00.250Z".
    return utc.toString(utc.time().msec() == 0 ? Qt::ISODate : Qt::ISODateWithMs);
}

TrackColour parseTrackColour(const QString& option, const QString& text)
{
    if (const std::optional<TrackColour> colour = trackColourNamed(text))
        return *colour;
    throw UsageError(
        QString("%1: '%2' is none of altitude, vario and ground_speed").arg(option, text).toStdString());
}

QSize parseMapSize(const QString& option, const QString& text)
{
    constexpr int Smallest = 64, Largest = 8000;
    static const QRegularExpression size(R"(^(\d{1,5})[xX](\d{1,5})$)");
    const QRegularExpressionMatch match = size.match(text);
    // At most five digits each, so toInt cannot overflow before the range check; "64x64" is the
    // smallest accepted.
    const QSize parsed = match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
    if (!match.hasMatch() || parsed.width() < Smallest || parsed.width() > Largest || parsed.height() < Smallest
        || parsed.height() > Largest)
        throw UsageError(QString("%1: '%2' is not WIDTHxHEIGHT in pixels, each from %3 to %4")
                             .arg(option, text)
                             .arg(Smallest)
                             .arg(Largest)
                             .toStdString());
    return parsed;
}

} // namespace vantrel::cli
