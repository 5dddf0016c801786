// The handshake and the download against whatever a logger may do on the
// line, in virtual time: every run ends within the tool's bounds, with one of
// the outcomes it knows, and nothing of the store past the download changes.
#include "FuzzSupport.h"
#include "LoggerScript.h"
#include "ScriptedLink.h"
#include "common/Errors.h"
#include "config/Handshake.h"
#include "data/Download.h"
#include "data/GradFilter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

using namespace vantrel;
using namespace vantrel::fuzz;
using vantrel::test::ScriptedLink;
using vantrel::test::VirtualClock;
using vantrel::test::VirtualContext;

namespace {

// The length of one read's wait, as the bounds below count it.
constexpr qint64 ReadWaitMs = 20;
// A bounded wait ends at the first read past its bound.
constexpr qint64 BoundedWaitMs = HandshakeWaitBoundMs + ReadWaitMs + 1;
// Each detection round is one sleep plus one read wait.
constexpr qint64 DetectionLimitMs = DetectionRounds * (DetectionSleepMs + ReadWaitMs);
// After the detection: the wait for "U", the "U" run, the count and at most
// 31 reply bytes.
constexpr qint64 ReplyLimitMs = 2 * BoundedWaitMs + (ConfigReply::Capacity + 2) * ReadWaitMs;
// The start byte's wait may run one read past its bound, as for BoundedWaitMs.
constexpr qint64 StartByteLimitMs = StartByteWaitBoundMs + ReadWaitMs + 1;

// The fill every store record holds between runs; a record with any other byte was written by the
// run.
constexpr std::uint8_t Untouched = 0xA5;
// Only this many records past the download are checked each run, plus the store's last record,
// rather than the whole store.
constexpr int CheckedRecordsPast = 64;
// The exact text a port error must carry when the scripted port fails.
const QString PortFailureText = "ReadFile function failed (win error code: 5)";

// Notes when each wait of the protocol ended, by the texts it shows.
class TimedContext : public VirtualContext {
public:
    using VirtualContext::VirtualContext;
    // Stamps the virtual time of the message texts that end each phase. A later text of the same
    // kind overwrites the stamp, so detectionRoundAtMs holds the last round shown, marked by a
    // trailing '<'.
    void showStatus(StatusPanel panel, const QString& text) override
    {
        VirtualContext::showStatus(panel, text);
        if (panel != StatusPanel::Message)
            return;
        if (text == SwitchOnPrompt)
            promptAtMs = nowMs();
        else if (text.endsWith('<'))
            detectionRoundAtMs = nowMs();
        else if (text == SynchronizedText)
            synchronizedAtMs = nowMs();
    }
    // Left empty when the text never appears; the checks then fall back to the time the phase
    // began.
    std::optional<qint64> promptAtMs;
    std::optional<qint64> detectionRoundAtMs;
    std::optional<qint64> synchronizedAtMs;
};

// Takes the byte budget from the header and counts stored records, checking that their indices
// arrive as 0, 1, 2 and so on.
class RecordCounter : public DownloadObserver {
public:
    void headerRead(const DataHeader&, std::int32_t byteBudget) override { budget = byteBudget; }
    void recordStored(const FlightData&, std::int32_t r) override
    {
        fuzzCheck(r == stored, "records are stored in order");
        ++stored;
    }
    std::int32_t budget = 0;
    std::int32_t stored = 0;
};

// The store lives across runs: every record holds Untouched between them.
FlightData& sharedFlight()
{
    // Filled with Untouched only once; restoreStore refills what each run touched.
    static const std::unique_ptr<FlightData> flight = [] {
        auto created = std::make_unique<FlightData>();
        for (FlightRecord& record : created->store.records)
            record.bytes.fill(Untouched);
        return created;
    }();
    return *flight;
}

// The receive ring too: a run starts it empty, and the reader never looks
// past its write index, so the bytes of earlier runs can stay.
ReceiveRing& emptiedRing()
{
    // Allocated once; each Run gets the ring from this call, which resets the indices and flags so
    // the reader sees no old bytes.
    static const std::unique_ptr<ReceiveRing> ring = std::make_unique<ReceiveRing>();
    ring->RxWriteIndex = ring->RxReadIndex = 0;
    ring->RxByte = 0;
    ring->RxEmpty = false;
    return *ring;
}

bool untouched(const FlightRecord& record)
{
    return std::all_of(record.bytes.begin(), record.bytes.end(), [](std::uint8_t byte) { return byte == Untouched; });
}

// Refills at most the whole store and resets header, gps and LastRecordIndex, so the next run
// starts as the first did.
void restoreStore(FlightData& flight, std::int32_t touchedRecords)
{
    for (std::int32_t r = 0; r < std::min(touchedRecords, RecordStore::Capacity); ++r)
        flight.store.records[std::size_t(r)].bytes.fill(Untouched);
    flight.LastRecordIndex = 0;
    flight.header = DataHeader{};
    flight.gps = GpsReference{};
}

// The bits a record of this header may hold: its channels' bytes, the ADC
// high bits of its ADCs; the carry bytes are the filter's, not the download's.
FlightRecord enabledBits(const DataHeader& header)
{
    FlightRecord bits;
    const std::uint8_t a = header.RecFlagsA;
    const std::uint8_t b = header.RecFlagsB;
    // Sets count bytes from first to the mask, only when the channel is enabled.
    auto allow = [&](bool enabled, int first, int count, std::uint8_t mask = 0xFF) {
        if (enabled)
            for (int i = 0; i < count; ++i)
                bits[first + i] = mask;
    };
    allow(a & 0x01, RecordByte::Adc16High, 2);
    // The ADC high-bits byte is allowed when any of ADC 0-3 (flag bits 1-4) is on, with the mask
    // AdcHighMask gives.
    allow(a & 0x1E, RecordByte::AdcHighBits, 1, AdcHighMask(a));
    // ADC n's low byte follows flag 0x02 << n: 0x02 for ADC 0 up to 0x10 for ADC 3.
    for (int n = 0; n < 4; ++n)
        allow(a & (0x02 << n), RecordByte::Adc0Low + n, 1);
    allow(a & 0x20, RecordByte::Adc4, 1);
    allow(a & 0x40, RecordByte::SpeedHigh, 2);
    allow(a & 0x80, RecordByte::FrequencyHigh, 2);
    allow(b & 0x01, RecordByte::Rc1, 1);
    allow(b & 0x02, RecordByte::Rc2, 1);
    allow(b & 0x04, RecordByte::Rc3, 1);
    allow(b & 0x10, RecordByte::Temperature, 1);
    allow(b & 0x20, RecordByte::Extra2, 1);
    // The GPS flag allows the six bytes starting at the latitude minutes; the carry bytes stay
    // outside.
    allow(b & 0x40, RecordByte::GpsLatMinutesHigh, 6);
    return bits;
}

// Whether records [0, count) hold only these bits. Many runs end with a full
// store, so the records are folded eight at a time (a whole number of 64-bit
// words), the mask repeating with them.
bool holdOnly(const RecordStore& store, std::int32_t count, const FlightRecord& bits)
{
    // The records must lie contiguous with no padding for the store to be scanned as raw bytes.
    static_assert(sizeof(FlightRecord) == FlightRecord::Size);
    constexpr int GroupRecords = 8;
    // Eight records make 8 x Size bytes, always a whole number of 64-bit words, and the group's
    // byte i falls at mask position i % Size.
    constexpr int GroupWords = GroupRecords * FlightRecord::Size / 8;
    std::uint8_t strayBytes[GroupWords * 8];
    // The inverted mask marks the bits that must be zero.
    for (int i = 0; i < GroupWords * 8; ++i)
        strayBytes[i] = std::uint8_t(~bits[i % FlightRecord::Size]);
    std::uint64_t strayWords[GroupWords];
    // memcpy builds and reads the words without alignment or aliasing assumptions on the byte
    // arrays.
    std::memcpy(strayWords, strayBytes, sizeof strayWords);

    const auto* bytes = reinterpret_cast<const std::uint8_t*>(store.records.data());
    std::uint64_t stray = 0;
    std::int32_t r = 0;
    // Whole groups first: with count 20 they cover records 0-15, and the loop below checks records
    // 16-19 byte by byte.
    for (; r + GroupRecords <= count; r += GroupRecords) {
        const std::uint8_t* group = bytes + std::size_t(r) * FlightRecord::Size;
        for (int w = 0; w < GroupWords; ++w) {
            std::uint64_t word;
            std::memcpy(&word, group + w * 8, 8);
            stray |= word & strayWords[w];
        }
    }
    for (; r < count; ++r)
        for (int i = 0; i < FlightRecord::Size; ++i)
            stray |= store.records[std::size_t(r)][i] & ~bits[i];
    // A single stray bit in any checked record fails the check.
    return stray == 0;
}

struct Run {
    // Queues every segment on the link, held ones to answer the DataCommand write, then sets the
    // failure point if the script has one.
    explicit Run(const LoggerScript& script) : script(script)
    {
        link.open();
        for (const Segment& segment : script.segments) {
            if (segment.afterCommand)
                link.onWrite(DataCommand, segment.lineBytes(), segment.pauseMs, segment.byteTimeUs());
            else
                link.send(segment.lineBytes(), segment.pauseMs, segment.byteTimeUs());
        }
        if (script.failAfterBytes)
            link.failAfterDelivered(*script.failAfterBytes);
    }

    // Lets a port error through only where the script pulled the adapter.
    void checkPortError(const PortError& error) const
    {
        fuzzCheck(script.failAfterBytes.has_value(), "a port error comes only from a failing port");
        fuzzCheck(QString::fromStdString(error.what()) == PortFailureText, "the port error keeps its text");
    }

    bool handshake(ConfigState& state)
    {
        ProgressFlags flags;
        flags.AfterWrite = script.afterWrite;
        const QByteArray writtenBefore = link.written();
        const qint64 startMs = clock.nowMs();
        std::optional<HandshakeOutcome> outcome;
        try {
            // An exception leaves outcome empty, which then counts as a failed handshake below.
            outcome = readConfiguration(line, state, flags);
        } catch (const RangeCheckError&) {
            // A range error is allowed only for a reply count past the capacity, and only after a
            // logger answered.
            fuzzCheck(state.reply.count > ConfigReply::Capacity, "a range error only for a reply over 30 bytes");
            fuzzCheck(!flags.NoLoggerFound, "an over-long reply came from a logger");
        } catch (const PortError& error) {
            checkPortError(error);
        }
        // The phases are chained: the drain runs from the start to the prompt, detection to the
        // last round, and the reply to now. A missing stamp makes its phase count as zero.
        const qint64 detectionStartMs = context.promptAtMs.value_or(startMs);
        fuzzCheck(detectionStartMs - startMs <= BoundedWaitMs, "the drain ends within its bound");
        const qint64 detectionEndMs = context.detectionRoundAtMs.value_or(detectionStartMs);
        fuzzCheck(detectionEndMs - detectionStartMs <= DetectionLimitMs, "the detection ends after 41 rounds");
        fuzzCheck(clock.nowMs() - detectionEndMs <= ReplyLimitMs, "the reply's waits end within their bounds");
        // Checked after every outcome, exceptions included.
        fuzzCheck(!flags.AfterWrite, "every handshake clears AfterWrite");

        // An empty outcome is unequal to ConfigurationRead, so an exception takes this path too.
        if (outcome != HandshakeOutcome::ConfigurationRead) {
            fuzzCheck(link.written() == writtenBefore, "a failed handshake sends nothing");
            if (outcome == HandshakeOutcome::NoLogger) {
                fuzzCheck(flags.NoLoggerFound, "no logger sets NoLoggerFound");
                fuzzCheck(context.statusText(StatusPanel::Message) == NoLoggerText, "no logger says so");
            }
            return false;
        }
        // A taken reply is answered with exactly AcknowledgeCount bytes of AcknowledgeByte and
        // nothing more.
        fuzzCheck(link.written() == writtenBefore + QByteArray(AcknowledgeCount, char(AcknowledgeByte)),
                  "a read block is acknowledged with 31 bytes 0x0F");
        fuzzCheck(state.ConfigIdByte != SyncByte, "the id byte ends the sync run");
        fuzzCheck(state.reply.count <= ConfigReply::Capacity, "a taken reply has at most 30 bytes");
        const auto block = state.block.bytes();
        // Reply byte 0 is skipped; the block is the next LoggerConfig::Size bytes.
        for (int i = 0; i < LoggerConfig::Size; ++i)
            fuzzCheck(block[std::size_t(i)] == state.reply.bytes[std::size_t(i + 1)], "the block is reply bytes 1 to 11");
        // Reply byte 12 gives the memory size in 32 kByte units, with 0 meaning 32.
        fuzzCheck(state.EepromKBytes == (state.reply.bytes[12] != 0 ? state.reply.bytes[12] * 32 : 32),
                  "the memory size follows reply byte 12");
        fuzzCheck(!flags.NoLoggerFound, "a read block clears NoLoggerFound");
        return true;
    }

    void download(std::int32_t eepromKBytes)
    {
        FlightData& flight = sharedFlight();
        ExportRange range;
        RecordCounter counter;
        const QByteArray writtenBefore = link.written();
        const qint64 startMs = clock.nowMs();
        std::optional<bool> started;
        try {
            // started stays empty after a port error, holds false when no start byte came and true
            // when the download finished.
            started = Datenlesen(line, flight, range, eepromKBytes, counter);
        } catch (const PortError& error) {
            checkPortError(error);
        }
        // Whatever the outcome, port errors included, the tool writes only "S".
        fuzzCheck(link.written() == writtenBefore + char(DataCommand), "the download sends \"S\" and nothing else");
        // Measured to the synchronized text or, when it never showed, to the end of the call.
        const qint64 waitedMs = (context.synchronizedAtMs ? *context.synchronizedAtMs : clock.nowMs()) - startMs;
        fuzzCheck(waitedMs <= StartByteLimitMs, "the wait for the start byte ends within its bound");
        fuzzCheck(counter.stored <= RecordStore::Capacity, "at most 65536 records");

        if (started != true) {
            fuzzCheck(flight.LastRecordIndex == 0 && range.SelStartRecord == 0 && range.SelEndRecord == 0,
                      "a download that did not finish leaves LastRecordIndex and the range");
            if (!started.has_value()) {
                // Refills one record past those counted, covering the one in progress when the
                // port failed.
                restoreStore(flight, counter.stored + 1);
                return;
            }
            // A false result means the synchronized text never showed and the header was never
            // read.
            fuzzCheck(counter.stored == 0 && !context.synchronizedAtMs, "no start byte, no records");
            fuzzCheck(flight.header.RecFlagsA == 0 && flight.gps.LatHemisphere == ' ', "no start byte, no header");
        } else {
            const std::int32_t last = flight.LastRecordIndex;
            fuzzCheck(last == counter.stored - 1 && last >= 0, "LastRecordIndex counts the stored records");
            fuzzCheck(range.SelStartRecord == 0 && range.SelEndRecord == last, "the range is the whole download");
            fuzzCheck(context.statusText(StatusPanel::Message) == QString::number(last) + DataSetsReadSuffix,
                      "the count is shown");
            // The transfer must have ended for one of three reasons: the store is full, the line
            // is silent, or the stored records' wire size reached the header's budget.
            const qint64 wireBytes = qint64(counter.stored) * recordWireSize(flight.header);
            fuzzCheck(counter.stored == RecordStore::Capacity || line.rxEmpty() || wireBytes >= counter.budget,
                      "the transfer ends at silence, the budget or a full store");
            const FlightRecord bits = enabledBits(flight.header);
            // Records 0 to last may hold only the bits of their header's enabled channels.
            fuzzCheck(holdOnly(flight.store, last + 1, bits), "a record holds only its header's channels");
            // What the window does next: the carry filter, which may find too many wraps.
            try {
                // Only the filter's range error is accepted; the records it changes lie within
                // those restoreStore refills.
                GradFilter(flight);
            } catch (const RangeCheckError&) {
            }
        }
        // Up to CheckedRecordsPast records after the last stored one must still hold Untouched,
        // stopping at the store's end.
        for (std::int32_t r = counter.stored; r < std::min(counter.stored + CheckedRecordsPast, RecordStore::Capacity); ++r)
            fuzzCheck(untouched(flight.store.at(r)), "nothing is written past the download");
        fuzzCheck(untouched(flight.store.at(RecordStore::Capacity - 1)) || counter.stored == RecordStore::Capacity,
                  "nothing is written at the store's end");
        // Refills the downloaded records so that every record holds Untouched again for the next
        // run.
        restoreStore(flight, counter.stored);
    }

    // The script is held by reference, so it must outlive the Run, as it does in the entry
    // function.
    const LoggerScript& script;
    // Members are built in declaration order: the clock before the link and context that take it,
    // and the line last, from the link, the ring and the context.
    VirtualClock clock;
    ScriptedLink link{clock};
    TimedContext context{clock};
    LoggerLine line{link, emptiedRing(), context};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const LoggerScript script = LoggerScript::parse(data, size);
    Run run(script);
    // In ReadData the same state carries the handshake's memory size into the download.
    ConfigState state;
    switch (script.session) {
    case Session::Handshake:
        run.handshake(state);
        break;
    case Session::Download:
        run.download(script.eepromKBytes);
        break;
    case Session::ReadData:
        // The download runs only after a read block and uses the memory size the logger reported,
        // not the script's.
        if (run.handshake(state))
            run.download(state.EepromKBytes);
        break;
    }
    return 0;
}
