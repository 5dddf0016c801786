/*
 * Downloads a flight from the logger. Datenlesen sends the data command, waits for the start byte
 * and reads the header and the GPS reference. It then reads records into flight.store until the
 * store is full, the line goes quiet, the header's byte budget is spent or the observer asks to
 * stop. Which bytes a record carries comes from the header's flag bytes through Layout and
 * RecordLayout. An optional DownloadCapture receives every byte from the start byte on, and the
 * reason the transfer ended.
 */
#include "Download.h"

#include <array>
#include <iterator>

namespace vantrel {

namespace {

// One channel's bytes in a record: which flag enables it, where they go.
struct ChannelBytes {
    bool flagByteB;
    std::uint8_t mask;
    int firstByte;
    int count;
};

// In wire order; the high-bits byte comes with any of ADC 0 to ADC 3.
constexpr ChannelBytes Layout[] = {
    {false, 0x01, RecordByte::Adc16High, 2},
    {false, 0x1E, RecordByte::AdcHighBits, 1},
    {false, 0x02, RecordByte::Adc0Low, 1},
    {false, 0x04, RecordByte::Adc0Low + 1, 1},
    {false, 0x08, RecordByte::Adc0Low + 2, 1},
    {false, 0x10, RecordByte::Adc0Low + 3, 1},
    {false, 0x20, RecordByte::Adc4, 1},
    {false, 0x40, RecordByte::SpeedHigh, 2},
    {false, 0x80, RecordByte::FrequencyHigh, 2},
    {true, 0x01, RecordByte::Rc1, 1},
    {true, 0x02, RecordByte::Rc2, 1},
    {true, 0x04, RecordByte::Rc3, 1},
    {true, 0x10, RecordByte::Temperature, 1},
    {true, 0x20, RecordByte::Extra2, 1},
    {true, 0x40, RecordByte::GpsLatMinutesHigh, 6},
};

bool enabled(const ChannelBytes& channel, const DataHeader& header)
{
    return ((channel.flagByteB ? header.RecFlagsB : header.RecFlagsA) & channel.mask) != 0;
}

// The header's channels in wire order: what every record of the download reads.
struct RecordLayout {
    std::array<ChannelBytes, std::size(Layout)> channels;
    std::size_t count = 0;

    // Copies the enabled entries in Layout's order, so iteration visits them in wire order. With
    // flag A 0x03 that is Adc16 (2 bytes), the high-bits byte (0x1E includes 0x02) and Adc0.
    explicit RecordLayout(const DataHeader& header)
    {
        for (const ChannelBytes& channel : Layout)
            if (enabled(channel, header))
                channels[count++] = channel;
    }
    const ChannelBytes* begin() const { return channels.data(); }
    const ChannelBytes* end() const { return channels.data() + count; }
};

// Cycles of up to three reads; true at the start byte, false at an empty read
// or once the bound has passed. The bound is looked at before each read of a
// cycle too: a logger that sends "U" slowly would otherwise hold the wait for
// two more reads past it.
bool waitForStartByte(LoggerLine& line)
{
    OperationContext& context = line.context();
    const qint64 start = context.nowMs();
    const auto pastBound = [&] { return context.nowMs() - start > StartByteWaitBoundMs; };
    for (;;) {
        line.Empfang();
        // A "U" gets up to two more reads before the checks, each only while the bound has not
        // passed.
        for (int extra = 0; extra < 2 && line.rxByte() == 0x55 && !pastBound(); ++extra)
            line.Empfang();
        if (line.rxEmpty())
            return false;
        if (line.rxByte() == DataStartByte)
            return true;
        if (pastBound())
            return false;
    }
}

// Keeps the line's bytes in the capture for as long as it lives, whatever
// ends the download.
class CaptureAttached {
public:
    CaptureAttached(LoggerLine& line, DownloadCapture* capture) : line_(line)
    {
        if (!capture)
            return;
        // The start byte was consumed before the capture was attached, so it is put at the front
        // by hand and any earlier capture's bytes are dropped.
        capture->bytes = QByteArray(1, static_cast<char>(DataStartByte));
        capture->silences.clear();
        line_.attachCapture(capture);
    }
    // Detaches on every exit from Datenlesen, including exceptions thrown by the reads.
    ~CaptureAttached() { line_.attachCapture(nullptr); }
    CaptureAttached(const CaptureAttached&) = delete;
    CaptureAttached& operator=(const CaptureAttached&) = delete;

private:
    LoggerLine& line_;
};

std::uint8_t nextByte(LoggerLine& line)
{
    line.Empfang();
    return line.rxByte();
}

} // namespace

std::uint8_t AdcHighMask(std::uint8_t recFlagsA)
{
    std::uint8_t mask = 0;
    // ADC n (flag bit 0x02 << n) keeps its pair of high bits, 2n and 2n+1, so flags 0x06 (ADC0,
    // ADC1) give 0x0F.
    for (int n = 0; n < 4; ++n)
        if (recFlagsA & (0x02 << n))
            mask = static_cast<std::uint8_t>(mask | (0x03 << (2 * n)));
    return mask;
}

int recordWireSize(const DataHeader& header)
{
    int size = 0;
    for (const ChannelBytes& channel : RecordLayout(header))
        size += channel.count;
    return size;
}

bool Datenlesen(LoggerLine& line, FlightData& flight, ExportRange& range, std::int32_t eepromKBytes,
                DownloadObserver& observer, DownloadCapture* capture)
{
    OperationContext& context = line.context();
    line.sendByte(DataCommand);
    if (!waitForStartByte(line))
        return false;
    const CaptureAttached captured(line, capture);
    context.showStatus(StatusPanel::Message, SynchronizedText);

    std::uint8_t header[DataHeaderSize];
    for (std::uint8_t& byte : header)
        byte = nextByte(line);
    DataHeader& kept = flight.header;
    // Header byte 0 is read but not kept.
    kept.RecFlagsA = header[1];
    kept.RecFlagsB = header[2];
    kept.RateCode = header[3];
    kept.HeaderByte6 = header[6];
    kept.HeaderByte7 = header[7];
    kept.HeaderByte8 = header[8];
    kept.HeaderWord = header[9] * 256 + header[10];
    const std::uint8_t highMask = AdcHighMask(kept.RecFlagsA);
    // Bytes 4 and 5 form the byte budget, high byte first; 0 stands for the whole memory, so 64
    // kByte gives 65536.
    std::int32_t ByteBudget = header[4] * 256 + header[5];
    if (ByteBudget == 0)
        ByteBudget = eepromKBytes * 1024;
    context.showStatus(StatusPanel::Message, SwitchOffToFinishText);

    observer.headerRead(kept, ByteBudget);

    std::uint8_t gps[GpsReferenceSize];
    for (std::uint8_t& byte : gps)
        byte = nextByte(line);
    GpsReference& reference = flight.gps;
    reference.LatHemisphere = static_cast<char>(gps[0]);
    // Degrees arrive as decimal digits: latitude from two (4 and 8 give 48), longitude from three;
    // gps[3] is not used.
    reference.LatDegrees = std::uint32_t(gps[1]) * 10u + gps[2];
    reference.LonHemisphere = static_cast<char>(gps[4]);
    reference.LonDegrees = (std::uint32_t(gps[5]) * 10u + gps[6]) * 10u + gps[7];
    // Bytes 8..11 form one 32-bit value, high byte first.
    reference.GpsRefValue = std::uint32_t(gps[8]) << 24 | std::uint32_t(gps[9]) << 16
        | std::uint32_t(gps[10]) << 8 | gps[11];

    const RecordLayout layout(kept);
    std::int32_t r = 0;
    // A do-while, so at least one record is read after the headers even when the line is already
    // empty. The budget drops by each record's size, so 4-byte records against a budget of 10 stop
    // after three.
    do {
        FlightRecord& record = flight.store.at(r);
        // Cleared first so that channels the header disables read as 0.
        record = FlightRecord{};
        int n = 0;
        for (const ChannelBytes& channel : layout) {
            for (int i = 0; i < channel.count; ++i, ++n)
                record[channel.firstByte + i] = nextByte(line);
            // Only the high-bit pairs of the recorded ADCs stay.
            if (channel.firstByte == RecordByte::AdcHighBits)
                record[RecordByte::AdcHighBits] &= highMask;
        }
        observer.recordStored(flight, r);
        ByteBudget -= n;
        ++r;
        context.showRecordCount(r);
    } while (r != RecordStore::Capacity && !line.rxEmpty() && ByteBudget > 0 && !observer.stopRequested());

    if (capture) {
        // Tested in the same order as the loop, so a full store wins over silence, and silence
        // over the budget.
        capture->ending = r == RecordStore::Capacity ? TransferEnding::StoreFull
            : line.rxEmpty()                         ? TransferEnding::Silence
            : ByteBudget <= 0                        ? TransferEnding::Budget
                                                     : TransferEnding::Interrupted;
    }
    // r is at least 1 here, so the last index is never below 0.
    flight.LastRecordIndex = r - 1;
    context.showStatus(StatusPanel::Message, QString::number(flight.LastRecordIndex) + DataSetsReadSuffix);
    // The export range covers the whole download.
    range.SelStartRecord = 0;
    range.SelEndRecord = flight.LastRecordIndex;
    return true;
}

} // namespace vantrel
