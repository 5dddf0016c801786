#include "KeptFlight.h"

#include <QCryptographicHash>

namespace vantrel {

namespace {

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

QString fingerprintOf(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

KeptFlight keepDownload(const DownloadCapture& capture, const LoggerConfig& config, std::int32_t eepromKBytes,
                        const FlightData& flight, const QString& port, const QDateTime& downloaded)
{
    KeptFlight kept;
    kept.downloaded = downloaded.toUTC();
    kept.port = port;
    kept.config = config;
    kept.eepromKBytes = eepromKBytes;
    kept.records = flight.LastRecordIndex + 1;
    kept.rateCode = flight.header.RateCode;
    kept.channels = {flight.header.RecFlagsA, flight.header.RecFlagsB};
    kept.ending = capture.ending;
    kept.capture = capture;
    kept.fingerprint = fingerprintOf(capture.bytes);
    return kept;
}

} // namespace vantrel
