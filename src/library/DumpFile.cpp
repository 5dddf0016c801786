#include "DumpFile.h"

#include "Replay.h"
#include "export/AtomicFile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace vantrel {

namespace {

// The header's keys, each on a line of its own, in this order.
constexpr const char* Keys[] = {"downloaded", "port", "config", "memory-kbytes", "records",
                                "ended-by", "silences", "fingerprint", "note", "bytes"};
constexpr char DateFormat[] = "yyyy-MM-ddTHH:mm:ss.zzzZ";
// The longest values read: a time, a number, the config block, an ending
// and the fingerprint are far shorter; a port is a path, percent-encoded.
constexpr qsizetype MaxShortValue = 64;
constexpr qsizetype MaxPortValue = 3 * 4096;
constexpr qsizetype MaxNoteValue = 4 * 1024 * 1024;
constexpr qsizetype MaxNumberDigits = 12;
constexpr qsizetype MaxVersionText = 20;

[[noreturn]] void refuse(const QString& reason)
{
    throw LibraryError(reason);
}

[[noreturn]] void notANumber(const char* key, qint64 max)
{
    refuse(QString("%1 is not a number from 0 to %2").arg(key).arg(max));
}

// A decimal number without sign or spaces, at most `max`.
qint64 number(QByteArrayView text, qint64 max, const char* key)
{
    qint64 value = 0;
    const bool digits = !text.isEmpty() && text.size() <= MaxNumberDigits
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
        value = text.toLongLong();
    if (!digits || value > max)
        notANumber(key, max);
    return value;
}

QByteArray hexBytes(const std::array<std::uint8_t, LoggerConfig::Size>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), LoggerConfig::Size).toHex(' ');
}

// The header's check of the bytes that follow it.
QByteArray bytesDigest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Reads a dump as it comes, in chunks: every limit is checked before more
// than it allows is kept for the part it bounds.
class DumpReader {
public:
    explicit DumpReader(QIODevice& in) : in_(in) {}

    void formatLine()
    {
        const QString notADump = QString("it does not begin with \"%1\"").arg(DumpMagic);
        for (const char expected : QByteArray(DumpMagic) + ' ') {
            char c = 0;
            if (!next(c) || c != expected)
                refuse(notADump);
        }
        QByteArray version;
        char c = 0;
        while (next(c) && c != '\n' && version.size() < MaxVersionText)
            version += c;
        if (c != '\n' && version.size() < MaxVersionText)
            refuse(notADump);
        if (version != QByteArray::number(DumpFormatVersion))
            refuse(QString("it is of version %1; this Vantrel reads version %2")
                       .arg(QString::fromLatin1(version))
                       .arg(DumpFormatVersion));
    }

    QByteArray value(const char* key, qsizetype maxLength)
    {
        expectKey(key);
        QByteArray value;
        for (;;) {
            if (position_ == buffer_.size() && !refill())
                noLine(key);
            const qsizetype end = buffer_.indexOf('\n', position_);
            const qsizetype taken = (end < 0 ? buffer_.size() : end) - position_;
            if (value.size() + taken > maxLength)
                refuse(QString("%1 is longer than it can be (more than %2 bytes)").arg(key).arg(maxLength));
            value.append(buffer_.constData() + position_, taken);
            position_ += taken;
            if (end >= 0) {
                ++position_;
                return value;
            }
        }
    }

    // Offsets separated by single spaces, in order; as many as a download
    // can have reads that came back empty. Parsed straight from the chunks.
    std::vector<std::int32_t> silences()
    {
        constexpr const char* Key = "silences";
        expectKey(Key);
        std::vector<std::int32_t> offsets;
        char first = 0;
        if (!next(first))
            noLine(Key);
        if (first == '\n')
            return offsets;
        --position_;
        qint64 offset = 0;
        int digits = 0;
        for (;;) {
            if (position_ == buffer_.size() && !refill())
                noLine(Key);
            const char* const begin = buffer_.constData();
            const char* const end = begin + buffer_.size();
            for (const char* c = begin + position_; c != end; ++c) {
                if (*c >= '0' && *c <= '9') {
                    offset = offset * 10 + (*c - '0');
                    if (++digits > MaxNumberDigits || offset > MaxKeptBytes)
                        notANumber("a silence", MaxKeptBytes);
                    continue;
                }
                if ((*c != ' ' && *c != '\n') || digits == 0)
                    notANumber("a silence", MaxKeptBytes);
                if (offsets.size() >= std::size_t(MaxKeptBytes))
                    refuse("more silences than a download can have");
                if (!offsets.empty() && offset < offsets.back())
                    refuse("the silences are not in order");
                offsets.push_back(static_cast<std::int32_t>(offset));
                if (*c == '\n') {
                    position_ = c + 1 - begin;
                    return offsets;
                }
                offset = 0;
                digits = 0;
            }
            position_ = buffer_.size();
        }
    }

    void headerEnd()
    {
        char c = 0;
        if (!next(c) || c != '\n')
            refuse("the header does not end with an empty line");
    }

    // Exactly `count` bytes, and nothing after them.
    QByteArray bytes(qsizetype count)
    {
        QByteArray bytes = buffer_.mid(position_, count);
        position_ += bytes.size();
        if (bytes.size() < count)
            bytes += in_.read(count - bytes.size());
        if (bytes.size() < count)
            refuse(QString("%1 bytes follow the header, not %2 (truncated or damaged)").arg(bytes.size()).arg(count));
        char c = 0;
        if (next(c))
            refuse(QString("more than %1 bytes follow the header (damaged)").arg(count));
        return bytes;
    }

private:
    static constexpr qint64 ChunkBytes = 64 * 1024;

    [[noreturn]] static void noLine(const char* key)
    {
        refuse(QString("the header has no line \"%1\" where it belongs (truncated or damaged)").arg(key));
    }

    bool refill()
    {
        buffer_ = in_.read(ChunkBytes);
        position_ = 0;
        return !buffer_.isEmpty();
    }

    bool next(char& c)
    {
        if (position_ == buffer_.size() && !refill())
            return false;
        c = buffer_.at(position_++);
        return true;
    }

    void expectKey(const char* key)
    {
        for (const char expected : QByteArray(key) + ": ") {
            char c = 0;
            if (!next(c) || c != expected)
                noLine(key);
        }
    }

    QIODevice& in_;
    QByteArray buffer_;
    qsizetype position_ = 0;
};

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
        bytesDigest(flight.capture.bytes),
        QUrl::toPercentEncoding(flight.note),
        QByteArray::number(flight.capture.bytes.size()),
    };
    QByteArray contents = QByteArray(DumpMagic) + ' ' + QByteArray::number(DumpFormatVersion) + '\n';
    for (std::size_t i = 0; i < std::size(Keys); ++i)
        contents += QByteArray(Keys[i]) + ": " + values[i] + '\n';
    return contents + '\n' + flight.capture.bytes;
}

KeptFlight parseDump(QIODevice& in)
{
    DumpReader reader(in);
    reader.formatLine();
    KeptFlight flight;
    const QByteArray downloaded = reader.value(Keys[0], MaxShortValue);
    flight.downloaded = QDateTime::fromString(QString::fromLatin1(downloaded), DateFormat);
    flight.downloaded.setTimeSpec(Qt::UTC);
    if (!flight.downloaded.isValid() || !downloaded.endsWith('Z'))
        refuse("downloaded is not a UTC time like 2024-05-01T09:30:00.000Z");
    flight.port = QUrl::fromPercentEncoding(reader.value(Keys[1], MaxPortValue));
    const QByteArray configText = reader.value(Keys[2], MaxShortValue);
    const QByteArray block = QByteArray::fromHex(configText);
    std::array<std::uint8_t, LoggerConfig::Size> blockBytes{};
    if (block.size() != LoggerConfig::Size)
        refuse("config is not 11 bytes in hexadecimal");
    std::copy(block.begin(), block.end(), blockBytes.begin());
    flight.config = LoggerConfig::fromBytes(blockBytes);
    if (hexBytes(blockBytes) != configText)
        refuse("config is not 11 bytes in hexadecimal");
    flight.eepromKBytes = static_cast<std::int32_t>(number(reader.value(Keys[3], MaxShortValue), 255 * 32, Keys[3]));
    flight.records = static_cast<std::int32_t>(
        number(reader.value(Keys[4], MaxShortValue), RecordStore::Capacity, Keys[4]));
    const auto ending = endingFromName(QString::fromLatin1(reader.value(Keys[5], MaxShortValue)));
    if (!ending)
        refuse("ended-by is none of silence, budget, store full, interrupted");
    flight.ending = *ending;
    flight.capture.silences = reader.silences();
    const QByteArray digest = reader.value(Keys[7], MaxShortValue);
    flight.note = QUrl::fromPercentEncoding(reader.value(Keys[8], MaxNoteValue));
    const qint64 byteCount = number(reader.value(Keys[9], MaxShortValue), MaxKeptBytes, Keys[9]);
    reader.headerEnd();
    flight.capture.bytes = reader.bytes(byteCount);
    if (digest != bytesDigest(flight.capture.bytes))
        refuse("the fingerprint does not match the bytes (damaged)");
    if (!flight.capture.silences.empty() && flight.capture.silences.back() > byteCount)
        notANumber("a silence", byteCount);
    flight.fingerprint = fingerprintOf(flight.capture);

    const auto decoded = std::make_unique<FlightData>();
    ExportRange range;
    decodeKeptBytes(flight, *decoded, range);
    flight.rateCode = decoded->header.RateCode;
    flight.channels = {decoded->header.RecFlagsA, decoded->header.RecFlagsB};
    return flight;
}

KeptFlight parseDump(const QByteArray& contents)
{
    if (contents.size() > MaxDumpFileBytes)
        refuse(QString("larger than one can be (%1 bytes, at most %2)").arg(contents.size()).arg(MaxDumpFileBytes));
    QBuffer buffer;
    buffer.setData(contents);
    buffer.open(QIODevice::ReadOnly);
    return parseDump(buffer);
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
    try {
        if (!file.isSequential() && file.size() > MaxDumpFileBytes)
            refuse(QString("larger than one can be (%1 bytes, at most %2)").arg(file.size()).arg(MaxDumpFileBytes));
        return parseDump(file);
    } catch (const LibraryError& error) {
        throw LibraryError(QString("%1 is not a flight dump: %2").arg(path, QString::fromStdString(error.what())));
    }
}

StoreOutcome importDumpFile(FlightLibrary& library, const QString& path)
{
    // Opening one of the library's own files here would drop SQLite's locks on it.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::error_code error;
        if (std::filesystem::equivalent(QFile::encodeName(path).toStdString(),
                                        QFile::encodeName(library.path() + suffix).toStdString(), error))
            throw LibraryError(QString("%1 is not a flight dump: it is a file of the flight library").arg(path));
    }
    return library.store(readDumpFile(path));
}

} // namespace vantrel
