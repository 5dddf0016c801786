// The flight download: "S", the wait for the start byte, the header, the GPS
// reference and the records, each with only the channels the header enables.
#pragma once

#include "FlightRecord.h"
#include "serial/LoggerLine.h"

#include <cstdint>

namespace vantrel {

inline constexpr std::uint8_t DataCommand = 0x53; // "S"
inline constexpr std::uint8_t DataStartByte = 0x01;
inline constexpr int DataHeaderSize = 11;
inline constexpr int GpsReferenceSize = 12;
// A logger that keeps sending without a start byte would hold the wait for
// it forever; past this the wait ends as it does when the logger is silent.
inline constexpr int StartByteWaitBoundMs = 10000;

inline constexpr char SynchronizedText[] = "synchronized";
inline constexpr char SwitchOffToFinishText[] = "data transfer can be finished by switching off the logger";
inline constexpr char DataSetsReadSuffix[] = " data sets read - please save file now";
// Shown when a download brought fewer than six records, or none.
inline constexpr char NoDataText[] = "no data received !!!";

// Whoever shows the download: the live plot's points, a progress display.
class DownloadObserver {
public:
    virtual ~DownloadObserver() = default;
    // The header is in, before the GPS reference: the live plot gets ready.
    virtual void headerRead(const DataHeader& header, std::int32_t byteBudget) = 0;
    // Record r is stored.
    virtual void recordStored(const FlightData& flight, std::int32_t r) = 0;
    // Asked after every record: true ends the transfer as a silent logger does.
    virtual bool stopRequested() const { return false; }
};

// Why the record loop ended, the first that held in the loop's own order.
enum class TransferEnding { StoreFull, Silence, Budget, Interrupted };

// The bytes a download took from its start byte on (empty reads included)
// and how it ended: enough to decode the same flight again later.
struct DownloadCapture : LineCapture {
    TransferEnding ending = TransferEnding::Silence;
};

// The high bits of the 10-bit ADCs this header enables.
std::uint8_t AdcHighMask(std::uint8_t recFlagsA);
// Bytes each record of this header carries on the wire.
int recordWireSize(const DataHeader& header);

// Sends "S" and reads the dump until the logger falls silent, the header's
// byte budget is spent or the store is full. Leaves the records, the header
// values, LastRecordIndex and the range of the whole download; false when no
// start byte came (silence, or none within StartByteWaitBoundMs), in which
// case nothing of the flight changed. A capture, when given, receives what
// the download took from the start byte on and how it ended; it is left as
// it was when no start byte came.
bool Datenlesen(LoggerLine& line, FlightData& flight, ExportRange& range, std::int32_t eepromKBytes,
                DownloadObserver& observer, DownloadCapture* capture = nullptr);

} // namespace vantrel
