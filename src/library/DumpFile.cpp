#include "DumpFile.h"

#include "Replay.h"
#include "export/AtomicFile.h"

#include <QFile>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace vantrel {

namespace {

// The header's keys, each on a line of its own, in this order.
constexpr const char* Keys[] = {"downloaded", "port", "config", "memory-kbytes", "records",
                                "ended-by", "silences", "fingerprint", "note", "bytes"};
constexpr char DateFormat[] = "yyyy-MM-ddTHH:mm:ss.zzzZ";

[[noreturn]] void refuse(const QString& reason)
{
    throw LibraryError(reason);
}

// A decimal number without sign or spaces, at most `max`.
qint64 number(QByteArrayView text, qint64 max, const char* key)
{
    qint64 value = 0;
    const bool digits = !text.isEmpty() && text.size() <= 12
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
        value = text.toLongLong();
    if (!digits || value > max)
        refuse(QString("%1 is not a number from 0 to %2").arg(key).arg(max));
    return value;
}

QByteArray hexBytes(const std::array<std::uint8_t, LoggerConfig::Size>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), LoggerConfig::Size).toHex(' ');
}

} // namespace

QByteArray dumpContents(const KeptFlight& flight)
{
    QByteArray silences;
    for (std::int32_t offset : flight.capture.silences)
        silences += (silences.isEmpty() ? "" : " ") + QByteArray::number(offset);
    const QByteArray values[] = {
        flight.downloaded.toUTC().toString(DateFormat).toLatin1(),
        QUrl::toPercentEncoding(flight.port),
        hexBytes(flight.config.bytes()),
        QByteArray::number(flight.eepromKBytes),
        QByteArray::number(flight.records),
        endingName(flight.ending).toLatin1(),
        silences,
        flight.fingerprint.toLatin1(),
        QUrl::toPercentEncoding(flight.note),
        QByteArray::number(flight.capture.bytes.size()),
    };
    QByteArray contents = QByteArray(DumpMagic) + ' ' + QByteArray::number(DumpFormatVersion) + '\n';
    for (std::size_t i = 0; i < std::size(Keys); ++i)
        contents += QByteArray(Keys[i]) + ": " + values[i] + '\n';
    return contents + '\n' + flight.capture.bytes;
}

KeptFlight parseDump(const QByteArray& contents)
{
    if (contents.size() > MaxDumpFileBytes)
        refuse(QString("larger than one can be (%1 bytes, at most %2)").arg(contents.size()).arg(MaxDumpFileBytes));
    const qsizetype firstLineEnd = contents.indexOf('\n');
    const QByteArray magic = QByteArray(DumpMagic) + ' ';
    if (firstLineEnd < 0 || !contents.startsWith(magic))
        refuse(QString("it does not begin with \"%1\"").arg(DumpMagic));
    const QByteArrayView version = QByteArrayView(contents).sliced(magic.size(), firstLineEnd - magic.size());
    if (version != QByteArray::number(DumpFormatVersion))
        refuse(QString("it is of version %1; this Vantrel reads version %2")
                   .arg(QString::fromLatin1(version.first(std::min<qsizetype>(version.size(), 20)).toByteArray()))
                   .arg(DumpFormatVersion));

    QByteArrayView values[std::size(Keys)];
    qsizetype position = firstLineEnd + 1;
    for (std::size_t i = 0; i < std::size(Keys); ++i) {
        const QByteArray prefix = QByteArray(Keys[i]) + ": ";
        const qsizetype lineEnd = contents.indexOf('\n', position);
        if (lineEnd < 0 || QByteArrayView(contents).sliced(position, lineEnd - position).startsWith(prefix) == false)
            refuse(QString("the header has no line \"%1\" where it belongs (truncated or damaged)").arg(Keys[i]));
        values[i] = QByteArrayView(contents).sliced(position + prefix.size(), lineEnd - position - prefix.size());
        position = lineEnd + 1;
    }
    if (position >= contents.size() || contents[position] != '\n')
        refuse("the header does not end with an empty line");
    const QByteArrayView bytes = QByteArrayView(contents).sliced(position + 1);

    KeptFlight flight;
    flight.downloaded = QDateTime::fromString(QString::fromLatin1(values[0].toByteArray()), DateFormat);
    flight.downloaded.setTimeSpec(Qt::UTC);
    if (!flight.downloaded.isValid() || !values[0].endsWith('Z'))
        refuse("downloaded is not a UTC time like 2024-05-01T09:30:00.000Z");
    flight.port = QUrl::fromPercentEncoding(values[1].toByteArray());
    const QByteArray block = QByteArray::fromHex(values[2].toByteArray());
    std::array<std::uint8_t, LoggerConfig::Size> blockBytes{};
    if (block.size() != LoggerConfig::Size)
        refuse("config is not 11 bytes in hexadecimal");
    std::copy(block.begin(), block.end(), blockBytes.begin());
    flight.config = LoggerConfig::fromBytes(blockBytes);
    if (hexBytes(blockBytes) != values[2])
        refuse("config is not 11 bytes in hexadecimal");
    flight.eepromKBytes = static_cast<std::int32_t>(number(values[3], 255 * 32, "memory-kbytes"));
    flight.records = static_cast<std::int32_t>(number(values[4], RecordStore::Capacity, "records"));
    const auto ending = endingFromName(QString::fromLatin1(values[5].toByteArray()));
    if (!ending)
        refuse("ended-by is none of silence, budget, store full, interrupted");
    flight.ending = *ending;
    if (number(values[9], MaxKeptBytes, "bytes") != bytes.size())
        refuse(QString("%1 bytes follow the header, not %2 (truncated or damaged)")
                   .arg(bytes.size())
                   .arg(QString::fromLatin1(values[9].toByteArray())));
    flight.capture.bytes = bytes.toByteArray();
    if (!values[6].isEmpty()) {
        std::int32_t previous = 0;
        for (const QByteArray& offset : values[6].toByteArray().split(' ')) {
            if (flight.capture.silences.size() >= std::size_t(MaxKeptBytes))
                refuse("more silences than a download can have");
            const auto value = static_cast<std::int32_t>(number(offset, bytes.size(), "a silence"));
            if (value < previous)
                refuse("the silences are not in order");
            flight.capture.silences.push_back(previous = value);
        }
    }
    flight.fingerprint = QString::fromLatin1(values[7].toByteArray());
    if (flight.fingerprint != fingerprintOf(flight.capture.bytes))
        refuse("the fingerprint does not match the bytes (damaged)");
    flight.note = QUrl::fromPercentEncoding(values[8].toByteArray());

    const auto decoded = std::make_unique<FlightData>();
    ExportRange range;
    decodeKeptBytes(flight, *decoded, range);
    flight.rateCode = decoded->header.RateCode;
    flight.channels = {decoded->header.RecFlagsA, decoded->header.RecFlagsB};
    return flight;
}

void writeDumpFile(const QString& path, const KeptFlight& flight)
{
    try {
        const QByteArray contents = dumpContents(flight);
        AtomicFile file(path);
        file.write(std::string_view(contents.constData(), static_cast<std::size_t>(contents.size())));
        file.commit();
    } catch (const FileIoError& error) {
        throw LibraryError(QString("cannot write %1: %2").arg(path, QString::fromLocal8Bit(error.what())));
    }
}

KeptFlight readDumpFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LibraryError(QString("cannot read %1: %2").arg(path, file.errorString()));
    if (file.size() > MaxDumpFileBytes)
        throw LibraryError(QString("%1 is not a flight dump: larger than one can be (%2 bytes, at most %3)")
                               .arg(path)
                               .arg(file.size())
                               .arg(MaxDumpFileBytes));
    const QByteArray contents = file.readAll();
    try {
        return parseDump(contents);
    } catch (const LibraryError& error) {
        throw LibraryError(QString("%1 is not a flight dump: %2").arg(path, QString::fromStdString(error.what())));
    }
}

StoreOutcome importDumpFile(FlightLibrary& library, const QString& path)
{
    return library.store(readDumpFile(path));
}

} // namespace vantrel
