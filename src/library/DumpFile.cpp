/*
 * Writes a kept flight as a dump file and reads one back. A dump is a text header of "key: value"
 * lines followed by the raw downloaded bytes. dumpContents writes the header and parseDump reads
 * it through DumpReader, which takes the input in 64 KiB chunks and refuses each field or count
 * before it can grow past its bound. parseDump then checks the header's SHA-256 against the bytes,
 * works out the fingerprint itself and decodes the bytes. writeDumpFile writes through AtomicFile
 * and commits only after the whole text is written. readDumpFile and importDumpFile wrap every
 * failure in a LibraryError that names the path.
 */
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

// The header's keys, each on a line of its own, in this order; version 1
// has neither clock nor takeoff-record. Before version 3 bytes-sha256 was
// called "fingerprint", which is the name of the flight's own hash.
constexpr const char* Keys[] = {"downloaded", "port",         "config", "memory-kbytes", "records",        "ended-by",
                                "silences",   "bytes-sha256", "note",   "clock",         "takeoff-record", "bytes"};
// Indexes into Keys, so its order must match it. The static_assert in dumpContents checks only
// that the counts agree.
enum Key {
    Downloaded, Port, Config, MemoryKBytes, Records, EndedBy, Silences, BytesSha256, Note, Clock, TakeoffRecord, Bytes,
};
// Versions 1 and 2 read the bytes' digest under this key instead of bytes-sha256.
constexpr char OldBytesSha256Key[] = "fingerprint";
constexpr int FirstVersion = 1;
constexpr char DateFormat[] = "yyyy-MM-ddTHH:mm:ss.zzzZ";
// The longest values read: a time, a number, the config block, an ending
// and the fingerprint are far shorter; a port is a path, percent-encoded.
constexpr qsizetype MaxShortValue = 64;
// Twelve digits keep any value below 10^12, so reading one cannot overflow qint64 before it is
// compared with its maximum.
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
    // Only plain digits pass: "007" reads as 7, while "", "+5", " 5" and any 13-digit text are
    // refused, as is any value above max.
    qint64 value = 0;
    const bool digits = !text.isEmpty() && text.size() <= MaxNumberDigits
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
        value = text.toLongLong();
    if (!digits || value > max)
        notANumber(key, max);
    return value;
}

// toHex(' ') writes lower-case pairs separated by single spaces. parseDump compares the config
// line with this text, so only this exact spelling is read.
QByteArray hexBytes(const std::array<std::uint8_t, LoggerConfig::Size>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), LoggerConfig::Size).toHex(' ');
}

// The header's check of the bytes that follow it.
QByteArray bytesDigest(const QByteArray& bytes)
{
    // Lower-case hex of 64 characters, which just fits MaxShortValue.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray utcText(const QDateTime& time)
{
    return time.toUTC().toString(DateFormat).toLatin1();
}

// A time written by utcText(), read as UTC: read as local time, a UTC time
// in the hour a local clock skips would be refused or moved.
std::optional<QDateTime> utcTime(const QByteArray& text)
{
    // The round trip through utcText refuses any other spelling of the same moment, such as
    // "+00:00" in place of "Z" or a time without milliseconds.
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    if (!time.isValid() || time.timeSpec() != Qt::UTC || utcText(time) != text)
        return std::nullopt;
    return time;
}

// A record of the flight, or none when empty.
std::optional<std::int32_t> optionalRecord(QByteArrayView text, std::int32_t records, const char* key)
{
    // An empty value means the field is unset. Otherwise the number must name a record: with 100
    // records, 0 to 99 are accepted.
    if (text.isEmpty())
        return std::nullopt;
    return static_cast<std::int32_t>(number(text, std::max(records - 1, 0), key));
}

// Reads a dump as it comes, in chunks: every limit is checked before more
// than it allows is kept for the part it bounds.
class DumpReader {
public:
    // The reader keeps one chunk and a position in it. Each call consumes its part of the header
    // in file order, so the calls must be made in the order of Keys.
    explicit DumpReader(QIODevice& in) : in_(in) {}

    // The version.
    int formatLine()
    {
        // The magic and a single space must come first, byte for byte.
        const QString notADump = QString("it does not begin with \"%1\"").arg(DumpMagic);
        for (const char expected : QByteArray(DumpMagic) + ' ') {
            char c = 0;
            if (!next(c) || c != expected)
                refuse(notADump);
        }
        QByteArray version;
        char c = 0;
        // The version is read up to its newline, but never more than MaxVersionText characters.
        while (next(c) && c != '\n' && version.size() < MaxVersionText)
            version += c;
        // A version line of 20 or more characters is not refused here. It matches no known version
        // below and is reported as an unknown version.
        if (c != '\n' && version.size() < MaxVersionText)
            refuse(notADump);
        for (int known = FirstVersion; known <= DumpFormatVersion; ++known) {
            if (version == QByteArray::number(known))
                return known;
        }
        refuse(QString("it is of version %1; this Vantrel reads versions %2 to %3")
                   .arg(QString::fromLatin1(version))
                   .arg(FirstVersion)
                   .arg(DumpFormatVersion));
    }

    // The value is gathered across chunk boundaries. It is refused as soon as the part taken so
    // far would pass maxLength, so an overlong line is never kept whole.
    QByteArray value(const char* key, qsizetype maxLength)
    {
        expectKey(key);
        QByteArray value;
        for (;;) {
            // The input ended before this line's newline.
            if (position_ == buffer_.size() && !refill())
                noLine(key);
            const qsizetype end = buffer_.indexOf('\n', position_);
            // Takes either up to the newline or, when this chunk has none, the rest of the chunk.
            const qsizetype taken = (end < 0 ? buffer_.size() : end) - position_;
            if (value.size() + taken > maxLength)
                refuse(QString("%1 is longer than it can be (more than %2 bytes)").arg(key).arg(maxLength));
            value.append(buffer_.constData() + position_, taken);
            position_ += taken;
            if (end >= 0) {
                // Steps over the newline so the next key starts right at the position.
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
        // An empty line means there are no silences. Otherwise the byte is put back so the loop
        // below parses it as the first digit.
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
            // Digits build the current offset. A space or newline ends it, and digits == 0 refuses
            // a leading, doubled or trailing space. For example, "3 17 17\n" gives {3, 17, 17}:
            // equal neighbours are allowed, but a smaller one is refused.
            for (const char* c = begin + position_; c != end; ++c) {
                if (*c >= '0' && *c <= '9') {
                    offset = offset * 10 + (*c - '0');
                    // The check runs after each digit, so the offset never passes MaxKeptBytes by
                    // more than one digit and cannot overflow.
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
            // The whole chunk has been parsed, so the next pass refills the buffer.
            position_ = buffer_.size();
        }
    }

    void headerEnd()
    {
        char c = 0;
        // A second newline right after the bytes line is what separates the header from the bytes.
        if (!next(c) || c != '\n')
            refuse("the header does not end with an empty line");
    }

    // Exactly `count` bytes, and nothing after them.
    QByteArray bytes(qsizetype count)
    {
        // The bytes already buffered are used first; the rest comes straight from the device, not
        // chunk by chunk.
        QByteArray bytes = buffer_.mid(position_, count);
        position_ += bytes.size();
        if (bytes.size() < count)
            bytes += in_.read(count - bytes.size());
        if (bytes.size() < count)
            refuse(QString("%1 bytes follow the header, not %2 (truncated or damaged)").arg(bytes.size()).arg(count));
        char c = 0;
        // Any byte after the counted ones means the file is longer than its header says.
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
        // Replacing the buffer drops the old chunk. Callers have already copied out what they need
        // from it.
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
        // The key and ": " must follow exactly. A key that is missing or out of order is reported
        // as missing from where it belongs.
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
    const QByteArray clock =
        flight.clock ? QByteArray::number(flight.clock->record) + ' ' + utcText(flight.clock->utc) : QByteArray();
    // The port and the note are percent-encoded, so a newline in them cannot end their line early.
    // An unset clock or take-off record is written as an empty value.
    const QByteArray values[] = {
        utcText(flight.downloaded),
        QUrl::toPercentEncoding(flight.port),
        hexBytes(flight.config.bytes()),
        QByteArray::number(flight.eepromKBytes),
        QByteArray::number(flight.records),
        endingName(flight.ending).toLatin1(),
        silences,
        bytesDigest(flight.capture.bytes),
        QUrl::toPercentEncoding(flight.note),
        clock,
        flight.takeoffRecord ? QByteArray::number(*flight.takeoffRecord) : QByteArray(),
        QByteArray::number(flight.capture.bytes.size()),
    };
    static_assert(std::size(values) == std::size(Keys));
    // Always writes the current version, so every key of Keys is present.
    QByteArray contents = QByteArray(DumpMagic) + ' ' + QByteArray::number(DumpFormatVersion) + '\n';
    for (std::size_t i = 0; i < std::size(Keys); ++i)
        contents += QByteArray(Keys[i]) + ": " + values[i] + '\n';
    // The empty line ends the header; the raw bytes follow it unchanged.
    return contents + '\n' + flight.capture.bytes;
}

KeptFlight parseDump(QIODevice& in)
{
    DumpReader reader(in);
    // The version decides below which key names are expected and whether the clock and take-off
    // record lines are present.
    const int version = reader.formatLine();
    KeptFlight flight;
    const std::optional<QDateTime> downloaded = utcTime(reader.value(Keys[Downloaded], MaxShortValue));
    if (!downloaded)
        refuse("downloaded is not a UTC time like 2024-05-01T09:30:00.000Z");
    flight.downloaded = *downloaded;
    flight.port = QUrl::fromPercentEncoding(reader.value(Keys[Port], MaxPortValue));
    const QByteArray configText = reader.value(Keys[Config], MaxShortValue);
    const QByteArray block = QByteArray::fromHex(configText);
    std::array<std::uint8_t, LoggerConfig::Size> blockBytes{};
    // fromHex skips characters that are not hex, so the size check alone is not enough. The round
    // trip at the next check also refuses upper case or missing spaces.
    if (block.size() != LoggerConfig::Size)
        refuse("config is not 11 bytes in hexadecimal");
    std::copy(block.begin(), block.end(), blockBytes.begin());
    flight.config = LoggerConfig::fromBytes(blockBytes);
    if (hexBytes(blockBytes) != configText)
        refuse("config is not 11 bytes in hexadecimal");
    flight.eepromKBytes = static_cast<std::int32_t>(
        number(reader.value(Keys[MemoryKBytes], MaxShortValue), 255 * 32, Keys[MemoryKBytes]));
    flight.records = static_cast<std::int32_t>(
        number(reader.value(Keys[Records], MaxShortValue), RecordStore::Capacity, Keys[Records]));
    const auto ending = endingFromName(QString::fromLatin1(reader.value(Keys[EndedBy], MaxShortValue)));
    if (!ending)
        refuse("ended-by is none of silence, budget, store full, interrupted");
    flight.ending = *ending;
    flight.capture.silences = reader.silences();
    // Only the name of the digest line depends on the version; the value read is the same.
    const char* digestKey = version >= 3 ? Keys[BytesSha256] : OldBytesSha256Key;
    const QByteArray digest = reader.value(digestKey, MaxShortValue);
    flight.note = QUrl::fromPercentEncoding(reader.value(Keys[Note], MaxNoteValue));
    // Version 1 files have no clock or take-off record, so both stay unset.
    if (version >= 2) {
        const QByteArray clock = reader.value(Keys[Clock], MaxShortValue);
        if (!clock.isEmpty()) {
            const qsizetype blank = clock.indexOf(' ');
            const std::optional<QDateTime> utc = utcTime(clock.mid(blank + 1));
            // The blank is tested before it is used as a length, so first(blank) is never reached
            // with -1. For example, "12 2024-05-01T09:30:00.000Z" splits at index 2 into record 12
            // and its time.
            if (blank < 0 || !utc)
                refuse("clock is not a record and a UTC time like 12 2024-05-01T09:30:00.000Z");
            flight.clock = FlightClock{*optionalRecord(clock.first(blank), flight.records, "the clock's record"), *utc};
        }
        flight.takeoffRecord =
            optionalRecord(reader.value(Keys[TakeoffRecord], MaxShortValue), flight.records, Keys[TakeoffRecord]);
    }
    // The count is read before the empty line and bounds how many bytes are taken after it.
    const qint64 byteCount = number(reader.value(Keys[Bytes], MaxShortValue), MaxKeptBytes, Keys[Bytes]);
    reader.headerEnd();
    flight.capture.bytes = reader.bytes(byteCount);
    // The digest can be checked only once all the bytes have been read.
    if (digest != bytesDigest(flight.capture.bytes))
        refuse(QString("%1 does not match the bytes (damaged)").arg(digestKey));
    if (!flight.capture.silences.empty() && flight.capture.silences.back() > byteCount)
        notANumber("a silence", byteCount);
    // The fingerprint is worked out from the bytes, never read from the file.
    flight.fingerprint = fingerprintOf(flight.capture);

    const auto decoded = std::make_unique<FlightData>();
    ExportRange range;
    // The bytes must decode. The rate code and channels are then taken from the decoded header
    // rather than from the file.
    decodeKeptBytes(flight, *decoded, range);
    flight.rateCode = decoded->header.RateCode;
    flight.channels = {decoded->header.RecFlagsA, decoded->header.RecFlagsB};
    return flight;
}

KeptFlight parseDump(const QByteArray& contents)
{
    // The whole size is checked before any parsing starts.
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
        // Only a file with a known size can be checked up front. For a sequential one, the
        // reader's own limits bound what is kept.
        if (!file.isSequential() && file.size() > MaxDumpFileBytes)
            refuse(QString("larger than one can be (%1 bytes, at most %2)").arg(file.size()).arg(MaxDumpFileBytes));
        return parseDump(file);
    } catch (const LibraryError& error) {
        // The reason from parseDump is kept and prefixed with the path.
        throw LibraryError(QString("%1 is not a flight dump: %2").arg(path, QString::fromStdString(error.what())));
    }
}

StoreOutcome importDumpFile(FlightLibrary& library, const QString& path)
{
    // Opening one of the library's own files here would drop SQLite's locks on it.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::error_code error;
        // Comparing by file identity catches other paths to the same file, such as links or
        // relative names. With an error code, a file that does not exist, such as an absent
        // "-wal", gives false instead of throwing.
        if (std::filesystem::equivalent(QFile::encodeName(path).toStdString(),
                                        QFile::encodeName(library.path() + suffix).toStdString(), error))
            throw LibraryError(QString("%1 is not a flight dump: it is a file of the flight library").arg(path));
    }
    return library.store(readDumpFile(path));
}

} // namespace vantrel
