/*
 * Runs a kept download's bytes through the download routine again over a playback link and checks
 * that the result matches what was kept. ReplayLink releases bytes only after the routine writes
 * the data command, with an empty read at each kept silence; ReplayContext gives the routine the
 * link's virtual clock, and StopAtKeptRecords ends it at the kept record count.
 */
#include "Replay.h"

#include "data/GradFilter.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace vantrel {

namespace {

// The replay's context: the link's virtual clock, no status shown.
class ReplayContext : public OperationContext {
public:
    explicit ReplayContext(const ReplayLink& link) : link_(link) {}
    void showStatus(StatusPanel, const QString&) override {}
    // Nobody sees the count, so it is not formed once per record.
    void showRecordCount(std::int32_t) override {}
    QString statusText(StatusPanel) const override { return {}; }
    // Sleeping leaves the clock alone; only the link's empty reads move it, 20 ms each, so a
    // timeout the routine measures with nowMs passes after a count of empty reads.
    void sleepMs(int) override {}
    qint64 nowMs() override { return link_.nowMs(); }

private:
    const ReplayLink& link_;
};

// Ends the loop where the kept download ended, also when it was stopped
// with more bytes still coming.
class StopAtKeptRecords : public DownloadObserver {
public:
    explicit StopAtKeptRecords(std::int32_t records) : records_(records) {}
    void headerRead(const DataHeader&, std::int32_t) override {}
    // r is the index of the record just stored, so stored_ counts records.
    void recordStored(const FlightData&, std::int32_t r) override { stored_ = r + 1; }
    bool stopRequested() const override { return stored_ >= records_; }

private:
    std::int32_t records_;
    std::int32_t stored_ = 0;
};

} // namespace

int ReplayLink::read(std::uint8_t* buffer, int maxBytes)
{
    const std::vector<std::int32_t>& silences = capture_.silences;
    // A silence at or before the position gives exactly one empty read before more bytes flow.
    if (playing_ && nextSilence_ < silences.size() && silences[nextSilence_] <= position_) {
        ++nextSilence_;
        nowMs_ += ReadWaitMs;
        return 0;
    }
    // Before the command, end is 0 and every read is empty; after it, bytes stop at the next
    // silence. With 100 bytes, a silence at 40 and maxBytes 64, reads give 40, then 0, then 60,
    // then only empty reads.
    qsizetype end = playing_ ? capture_.bytes.size() : 0;
    if (nextSilence_ < silences.size())
        end = std::min<qsizetype>(end, silences[nextSilence_]);
    const int count = static_cast<int>(std::clamp<qsizetype>(end - position_, 0, maxBytes));
    if (count == 0) {
        nowMs_ += ReadWaitMs;
        return 0;
    }
    std::memcpy(buffer, capture_.bytes.constData() + position_, static_cast<std::size_t>(count));
    position_ += count;
    return count;
}

int ReplayLink::write(const std::uint8_t* data, int count)
{
    // Any byte equal to DataCommand in the write starts playback, and every byte is reported as
    // written.
    if (std::find(data, data + count, DataCommand) != data + count)
        playing_ = true;
    return count;
}

void decodeKeptBytes(const KeptFlight& kept, FlightData& flight, ExportRange& range)
{
    if (kept.capture.bytes.isEmpty() || kept.capture.bytes.front() != char(DataStartByte))
        throw LibraryError("the kept bytes do not begin with the start byte");
    ReplayLink link(kept.capture);
    ReplayContext context(link);
    const auto ring = std::make_unique<ReceiveRing>();
    LoggerLine line(link, *ring, context);
    link.open();
    StopAtKeptRecords observer(kept.records);
    DownloadCapture replayed;
    // The replay records its own capture, which is compared byte for byte and silence for silence
    // below.
    Datenlesen(line, flight, range, kept.eepromKBytes, observer, &replayed);
    // Every kept byte and silence taken, none left over: the same download.
    if (flight.LastRecordIndex + 1 != kept.records || replayed.ending != kept.ending
        || replayed.bytes != kept.capture.bytes || replayed.silences != kept.capture.silences)
        throw LibraryError(QString("the kept bytes decode to %1 records ended by %2 (%3 of %4 bytes taken), "
                                   "not to the kept %5 records ended by %6")
                               .arg(flight.LastRecordIndex + 1)
                               .arg(endingName(replayed.ending))
                               .arg(replayed.bytes.size())
                               .arg(kept.capture.bytes.size())
                               .arg(kept.records)
                               .arg(endingName(kept.ending)));
}

void reopenFlight(const KeptFlight& kept, FlightData& flight, ExportRange& range)
{
    decodeKeptBytes(kept, flight, range);
    // Runs only when the decode has passed its checks, since decodeKeptBytes throws otherwise.
    GradFilter(flight);
}

} // namespace vantrel
