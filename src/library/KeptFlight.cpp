/*
 * Holds the small helpers behind a kept flight. They map transfer endings to their stored names
 * and back, name a flight by its id, and pack silences as big-endian bytes. They also fingerprint
 * a capture with SHA-256, and keepDownload gathers a finished download into a KeptFlight whose
 * fingerprint comes from that same capture.
 */
#include "KeptFlight.h"

#include <QCryptographicHash>

namespace vantrel {

namespace {

// One table serves both directions; an ending missing here gets an empty name and never parses
// back.
constexpr std::pair<TransferEnding, const char*> EndingNames[] = {
    {TransferEnding::Silence, "silence"},
    {TransferEnding::Budget, "budget"},
    {TransferEnding::StoreFull, "store full"},
    {TransferEnding::Interrupted, "interrupted"},
};

} // namespace

QString endingName(TransferEnding ending)
{
    for (const auto& [value, name] : EndingNames)
        if (value == ending)
            return name;
    return {};
}

std::optional<TransferEnding> endingFromName(QStringView name)
{
    for (const auto& [value, text] : EndingNames)
        if (name == QLatin1String(text))
            return value;
    return std::nullopt;
}

QString keptFlightName(std::int64_t id) { return QString("flight %1").arg(id); }

FlightIdentity identityOf(const KeptFlight& flight, const PilotDetails& pilot)
{
    return {keptFlightName(flight.id), flight.loggerSerial(), flight.flightNumber(), flight.downloaded, flight.note, pilot};
}

QByteArray silencesBlob(const std::vector<std::int32_t>& silences)
{
    // Four bytes per offset, most significant first: offset 258 becomes 00 00 01 02.
    QByteArray blob(static_cast<qsizetype>(silences.size() * 4), Qt::Uninitialized);
    char* out = blob.data();
    for (std::int32_t offset : silences)
        for (int shift = 24; shift >= 0; shift -= 8)
            *out++ = static_cast<char>((offset >> shift) & 0xFF);
    return blob;
}

QString fingerprintOf(const LineCapture& capture)
{
    QByteArray count;
    // The 8-byte length prefix fixes where the bytes end and the silences begin: 300 bytes give 00
    // 00 00 00 00 00 01 2C.
    for (int shift = 56; shift >= 0; shift -= 8)
        count.append(static_cast<char>((quint64(capture.bytes.size()) >> shift) & 0xFF));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(count);
    hash.addData(capture.bytes);
    hash.addData(silencesBlob(capture.silences));
    return QString::fromLatin1(hash.result().toHex());
}

KeptFlight keepDownload(const DownloadCapture& capture, const LoggerConfig& config, std::int32_t eepromKBytes,
                        const FlightData& flight, const QString& port, const QDateTime& downloaded)
{
    KeptFlight kept;
    kept.downloaded = downloaded.toUTC();
    kept.port = port;
    kept.config = config;
    kept.eepromKBytes = eepromKBytes;
    // The count is one more than the last index: a last index of 99 gives 100 records.
    kept.records = flight.LastRecordIndex + 1;
    kept.rateCode = flight.header.RateCode;
    kept.channels = {flight.header.RecFlagsA, flight.header.RecFlagsB};
    kept.ending = capture.ending;
    kept.capture = capture;
    kept.fingerprint = fingerprintOf(capture);
    return kept;
}

} // namespace vantrel
