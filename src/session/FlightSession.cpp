/*
 * Runs a download from the logger through Datenlesen and keeps the flight, range and library
 * identity that follow from it. CompleteRecords watches the stored records and notes how far the
 * capture had grown at the last complete one, so a port failure mid-transfer leaves the flight and
 * capture cut back to that point. finishDownload then filters the flight and keeps it in the
 * library, while reopenKeptFlight and take bring in a flight from the library instead. identity_
 * is cleared whenever a transfer begins and is set again after a store or a take.
 */
#include "FlightSession.h"

#include "data/GradFilter.h"
#include "library/Replay.h"

#include <QDateTime>

#include <utility>

namespace vantrel {

namespace {

// Passes the download's events on and notes where its last complete record
// ended in the capture: all that a transfer cut off by the port leaves.
class CompleteRecords : public DownloadObserver {
public:
    CompleteRecords(DownloadObserver& observer, const DownloadCapture& capture)
        : observer_(observer), capture_(capture)
    {
    }

    void headerRead(const DataHeader& header, std::int32_t byteBudget) override
    {
        observer_.headerRead(header, byteBudget);
    }
    void recordStored(const FlightData& flight, std::int32_t r) override
    {
        // r is the index of the record just stored, so the count is r + 1; the capture's sizes at
        // this moment mark where that record ended.
        count = r + 1;
        bytes = capture_.bytes.size();
        silences = capture_.silences.size();
        observer_.recordStored(flight, r);
    }
    bool stopRequested() const override { return observer_.stopRequested(); }

    std::int32_t count = 0;
    qsizetype bytes = 0;
    std::size_t silences = 0;

private:
    DownloadObserver& observer_;
    const DownloadCapture& capture_;
};

} // namespace

ReopenedFlight reopenKeptFlight(const FlightLibrary& library, std::int64_t id)
{
    ReopenedFlight reopened;
    reopened.kept = library.get(id);
    reopenFlight(reopened.kept, *reopened.flight, reopened.range);
    return reopened;
}

ReceivedDownload FlightSession::download(LoggerLine& line, DownloadObserver& observer)
{
    ReceivedDownload received;
    // The observer sees the capture by reference and reads its sizes as Datenlesen fills it.
    CompleteRecords complete(observer, received.capture);
    try {
        received.started = Datenlesen(line, flight, range, config.EepromKBytes, complete, &received.capture);
    } catch (const PortError&) {
        if (received.capture.bytes.isEmpty())
            throw; // no start byte yet: the flight in hand is as it was
        received.started = true;
        // The failure is kept for the caller, while the records that arrived whole are kept as a
        // download.
        received.portFailure = std::current_exception();
        // A record cut short is no record; the replay of the kept bytes
        // must end where this flight ends.
        received.capture.bytes.truncate(complete.bytes);
        received.capture.silences.resize(complete.silences);
        received.capture.ending = TransferEnding::Interrupted;
        // Example: records 0 to 4 stored gives count 5, LastRecordIndex 4 and range {0, 4}; with
        // no record stored the index becomes -1.
        flight.LastRecordIndex = complete.count - 1;
        range = {0, flight.LastRecordIndex};
    }
    // Once a transfer has begun, the flight in hand no longer matches any library entry.
    if (received.started)
        identity_.reset();
    return received;
}

FinishedDownload FlightSession::finishDownload(const ReceivedDownload& received, const QString& port,
                                               const LibraryAccess& library)
{
    FinishedDownload finished;
    // With no records there is nothing to filter or keep, and the result stays empty.
    if (flight.LastRecordIndex < 0)
        return finished;
    try {
        GradFilter(flight);
    } catch (const RangeCheckError& error) {
        // A range failure in the filter is reported, but the flight is still kept.
        finished.carryFailure = error;
    }
    try {
        // The library accessor may be empty or return null, and the flight is then not kept.
        if (FlightLibrary* kept = library ? library() : nullptr) {
            const KeptFlight download = keepDownload(received.capture, config.block, config.EepromKBytes, flight, port,
                                                     QDateTime::currentDateTimeUtc());
            finished.stored = kept->store(download);
            identity_ = LibraryIdentity{finished.stored->id, download.fingerprint};
        }
    } catch (const LibraryError& error) {
        finished.libraryFailure = QString::fromStdString(error.what());
    }
    return finished;
}

void FlightSession::take(ReopenedFlight& reopened)
{
    // Swapping hands the previous flight back in `reopened`, so nothing is copied.
    std::swap(flight, *reopened.flight);
    range = reopened.range;
    identity_ = LibraryIdentity{reopened.kept.id, reopened.kept.fingerprint};
}

} // namespace vantrel
