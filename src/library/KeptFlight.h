// A download as the flight library keeps it: the bytes the download took,
// what the handshake before it said about the logger, and a few facts for
// listing it without decoding it again.
#pragma once

#include "common/Errors.h"
#include "config/LoggerConfig.h"
#include "data/ChannelValues.h"
#include "data/Download.h"
#include "export/FlightIdentity.h"
#include "FlightSummary.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vantrel {

// A library or a dump file that cannot be read or written; the text names
// the file and the reason.
class LibraryError : public VantrelError {
public:
    explicit LibraryError(const QString& text) : VantrelError(text.toStdString()) {}
};

// "silence", "budget", "store full", "interrupted".
QString endingName(TransferEnding ending);
std::optional<TransferEnding> endingFromName(QStringView name);

struct KeptFlight {
    std::int64_t id = 0; // 0 until stored
    QDateTime downloaded; // UTC
    QString port;
    LoggerConfig config; // the block of the handshake before the download
    std::int32_t eepromKBytes = 32;
    std::int32_t records = 0;
    // From the download's header: what the records carry.
    std::uint8_t rateCode = 0;
    ChannelFlags channels;
    TransferEnding ending = TransferEnding::Silence;
    QString fingerprint; // fingerprintOf(capture)
    QString note;
    std::optional<FlightClock> clock; // the UTC time of one record
    std::optional<std::int32_t> takeoffRecord; // set by the pilot; none: detected
    std::optional<FlightFacts> facts; // none: not figured yet
    // The club role whose flight it is; empty: one's own, never pushed.
    QString owner;
    // False for another pilot's flight pulled from the club: its note,
    // clock and take-off stay his.
    bool own = true;
    // Empty in a listing.
    LineCapture capture;

    int loggerSerial() const { return config.SerialNumber; }
    int flightNumber() const { return config.FlightNumber(); }
    double intervalSeconds() const { return sampleIntervalSeconds(rateCode); }
    double durationSeconds() const { return records * intervalSeconds(); }
    FlightTimes times() const { return {clock, takeoffRecord}; }
};

// "flight 12": how people are told which kept flight is meant.
QString keptFlightName(std::int64_t id);

// The kept flight's identity, for an IGC header and the flight report, with
// the pilot's details.
FlightIdentity identityOf(const KeptFlight& flight, const PilotDetails& pilot);

// The silences as 4-byte big-endian offsets, as the library keeps them.
QByteArray silencesBlob(const std::vector<std::int32_t>& silences);

// What makes two downloads the same flight: their bytes and their silences
// (a silence inside a record changes the decoded flight). SHA-256, lower-case
// hex, of the byte count (8 bytes, big-endian), the bytes and silencesBlob().
QString fingerprintOf(const LineCapture& capture);

// What a download that found its start byte leaves to keep: its capture,
// the handshake's block and memory size, and the flight it decoded.
KeptFlight keepDownload(const DownloadCapture& capture, const LoggerConfig& config, std::int32_t eepromKBytes,
                        const FlightData& flight, const QString& port, const QDateTime& downloaded);

} // namespace vantrel
