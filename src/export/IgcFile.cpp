#include "IgcFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantrel {

namespace {

constexpr std::int64_t ThousandthsPerDegree = 60000;
constexpr std::int64_t MsPerSecond = 1000;
constexpr std::int64_t SecondsPerDay = 86400;

const char LineEnd[] = "\r\n";

void appendLine(std::string& text, const std::string& line)
{
    text += line.substr(0, IgcLineLimit);
    text += LineEnd;
}

// The user's text as an IGC field: printable ASCII without the characters
// the format reserves, accents dropped ("Jürgen" becomes "Jurgen").
std::string fieldText(const QString& text)
{
    static const QString Reserved = "$*!\\^~";
    std::string field;
    for (const QChar c : text.normalized(QString::NormalizationForm_KD))
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F && !Reserved.contains(c))
            field += static_cast<char>(c.unicode());
    return field;
}

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor)
{
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

// `value` (at least 0) in `width` digits, zero-padded; a B record has
// thousands of them, so no printf.
void appendDigits(std::string& line, std::int64_t value, int width)
{
    char digits[20];
    for (int i = width - 1; i >= 0; --i, value /= 10)
        digits[i] = static_cast<char>('0' + value % 10);
    line.append(digits, static_cast<std::size_t>(width));
}

// DDMMmmmN or DDDMMmmmE: whole degrees, minutes with three decimals, of a
// position in decimal degrees (negative: south or west).
void appendAngle(std::string& line, double degrees, char positive, char negative, int degreeDigits,
                 std::uint32_t largestDegrees, std::int32_t record, const char* what)
{
    // The logger's thousandths of a minute, exact again after the division into degrees.
    const std::int64_t total = std::llround(std::abs(degrees) * ThousandthsPerDegree);
    if (total > std::int64_t{largestDegrees} * ThousandthsPerDegree)
        throw VantrelError(QString("Record %1: a %2 of %3 degrees cannot go into an IGC file.")
                               .arg(record)
                               .arg(what)
                               .arg(static_cast<double>(total) / ThousandthsPerDegree, 0, 'f', 3)
                               .toStdString());
    appendDigits(line, total / ThousandthsPerDegree, degreeDigits);
    appendDigits(line, total % ThousandthsPerDegree, 5);
    line += std::signbit(degrees) ? negative : positive;
}

// Five characters: metres, negative as '-' and four digits.
void appendAltitude(std::string& line, std::optional<double> metres)
{
    const long rounded = metres ? std::clamp(std::lround(*metres), -9999L, 99999L) : 0L;
    if (rounded < 0) {
        line += '-';
        appendDigits(line, -rounded, 4);
    } else {
        appendDigits(line, rounded, 5);
    }
}

std::string headerRecords(const QDate& date, const FlightIdentity& identity)
{
    std::string text;
    char a[16];
    std::snprintf(a, sizeof a, "A%s%03d", IgcMakerCode, identity.loggerSerial % 1000);
    appendLine(text, a);
    // The field holds two digits: the last two of the logger's count.
    char dateRecord[32];
    std::snprintf(dateRecord, sizeof dateRecord, "HFDTEDATE:%02d%02d%02d,%02d", date.day(), date.month(),
                  date.year() % 100, identity.flightNumber % 100);
    appendLine(text, dateRecord);
    appendLine(text, "HFPLTPILOTINCHARGE:" + fieldText(identity.pilot.pilot));
    appendLine(text, "HFGTYGLIDERTYPE:" + fieldText(identity.pilot.gliderType));
    appendLine(text, "HFGIDGLIDERID:" + fieldText(identity.pilot.gliderId));
    appendLine(text, "HFDTM100GPSDATUM:WGS-1984");
    appendLine(text, "HFFTYFRTYPE:Vantrel,flight data logger");
    return text;
}

} // namespace

std::string igcText(const FlightTrack& track, const FlightIdentity& identity)
{
    if (!track.hasClock())
        throw MissingTakeoffError(
            QString("An IGC file needs the take-off time for its date and clock times, and %1 has none: set it with "
                    "take-off time… in the analysis window or with vantrel-cli takeoff ID TIME.")
                .arg(identity.title.isEmpty() ? QString("this flight") : identity.title));
    // Readers date every B record from HFDTE and add a day where the time of
    // day wraps: the date is that of the first B record.
    std::string text = headerRecords(track.points.front().utc.toUTC().date(), identity);
    std::optional<std::int64_t> lastSecond;
    text.reserve(text.size() + track.points.size() * 37);
    for (const TrackPoint& point : track.points) {
        const std::int64_t second = floorDivide(point.utc.toMSecsSinceEpoch(), MsPerSecond);
        if (second == lastSecond)
            continue;
        lastSecond = second;
        const std::int64_t ofDay = second - floorDivide(second, SecondsPerDay) * SecondsPerDay;
        text += 'B';
        appendDigits(text, ofDay / 3600, 2);
        appendDigits(text, ofDay / 60 % 60, 2);
        appendDigits(text, ofDay % 60, 2);
        appendAngle(text, point.position.latitude, 'N', 'S', 2, 90, point.record, "latitude");
        appendAngle(text, point.position.longitude, 'E', 'W', 3, 180, point.record, "longitude");
        text += 'A';
        appendAltitude(text, point.altitudeMetres);
        text += "00000"; // the logger records no GNSS altitude
        text += LineEnd;
    }
    return text;
}

} // namespace vantrel
