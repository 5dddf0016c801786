/*
 * Plays the logger's side of the line. switchOn announces the configuration (a sync run of 'U',
 * the id byte, a length byte and the reply) and then waits for AckLength acknowledgement bytes.
 * After that, 'c' takes a 9-byte block that replaces the configuration except the data count and
 * leads to a new announcement after the store time. 'S' produces the data dump: a sync run, the
 * start byte, an 11-byte data header, the 12-byte GPS reference and the pre-encoded records. The
 * setup's Fault bends one of these answers. encodeFlight rebuilds the encoded records whenever the
 * configuration changes, and lastDump_ keeps what a dump carried.
 */
#include "sim/LoggerDevice.h"

#include <algorithm>
#include <stdexcept>

namespace vantrel::sim {

namespace {

struct FaultEntry {
    Fault fault;
    const char *name;
};

// faultName, faultFromName and faultNames all walk this table, so a Fault without an entry here
// has no name and cannot be chosen by name.
constexpr FaultEntry FaultTable[] = {
    {Fault::None, "none"},
    {Fault::Silent, "silent"},
    {Fault::LateAnswer, "late-answer"},
    {Fault::LongReply, "long-reply"},
    {Fault::EndlessSync, "endless-sync"},
    {Fault::Chatter, "chatter"},
    {Fault::CutRecord, "cut-record"},
    {Fault::GapInRecord, "gap-in-record"},
    {Fault::GarbageBeforeStart, "garbage-before-start"},
    {Fault::NoStartByte, "no-start-byte"},
    {Fault::OddBudget, "odd-budget"},
    {Fault::StoreOverflow, "store-overflow"},
};

constexpr char Sync = 'U';
constexpr char StartByte = 0x01;
// Number of 'U' bytes before an announcement; DumpSyncRun is the number before a dump's start
// byte.
constexpr int ConfigSyncRun = 8;
constexpr int DumpSyncRun = 5;
// The longest reply a normal announcement makes: the block, the memory byte and at most
// MaxExtraReply extra bytes. LongReply must announce more than this.
constexpr int MaxReply = 30;

// What the logger sends between switching on and its sync run: anything but "U".
const QByteArray Preamble("\xFF\x00\xA5", 3);
// Neither "U" nor the start byte, so a reader can only drop it.
const QByteArray ChatterPattern("\x10\x20\x30\x7E\x81\xC3\xFE\x00", 8);
// Mixes 'U' bytes with others and holds no start byte, so a reader hunting for the start byte has
// to pass over stray 'U's.
const QByteArray Garbage("\x00\xFF\x02U\x7E\x80UU\x03", 9);

// Degrees go out as one binary byte per decimal digit, not as ASCII: latitude 48 gives 4, 8 and
// longitude 11 gives 0, 1, 1. refValue follows in four bytes, high byte first, for 12 bytes in
// all. The constructor's range check keeps every digit to one byte.
QByteArray gpsReferenceBytes(const GpsReference &gps)
{
    QByteArray out;
    out.append(gps.latHemisphere);
    out.append(char(gps.latDegrees / 10));
    out.append(char(gps.latDegrees % 10));
    out.append('\0');  // not read by the tool
    out.append(gps.lonHemisphere);
    out.append(char(gps.lonDegrees / 100));
    out.append(char(gps.lonDegrees / 10 % 10));
    out.append(char(gps.lonDegrees % 10));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char(gps.refValue >> shift & 0xFF));
    return out;
}

// The 16-bit byte count in data header bytes 4-5. A normal flight gets its exact record byte
// total, and anything above 0xFFFF gets 0. Under OddBudget the total is capped at 0xFFFF and, only
// if it divides into whole records, shortened by half a record.
quint16 byteBudgetFor(const FaultSetup &fault, qint64 recordBytes, int recordSize)
{
    if (fault.kind == Fault::StoreOverflow)
        return 0;
    if (fault.kind == Fault::OddBudget) {
        qint64 budget = std::min<qint64>(recordBytes, 0xFFFF);
        // For example, 10 records of 8 bytes give 80, which is divisible, so the budget becomes
        // 76, not a multiple of 8. An indivisible total, 0, or records shorter than 2 bytes stay
        // as they are.
        if (recordSize >= 2 && budget > 0 && budget % recordSize == 0)
            budget -= recordSize / 2;
        return quint16(budget);
    }
    // 0 stands for the whole memory: what a flight too long for the 16-bit count fills.
    return recordBytes <= 0xFFFF ? quint16(recordBytes) : 0;
}

} // namespace

// A value missing from the table gives an empty string.
QString faultName(Fault fault)
{
    for (const FaultEntry &entry : FaultTable) {
        if (entry.fault == fault)
            return QString::fromLatin1(entry.name);
    }
    return {};
}

// Exact, case-sensitive match against the table; an unknown name gives nullopt.
std::optional<Fault> faultFromName(QStringView name)
{
    for (const FaultEntry &entry : FaultTable) {
        if (name == QLatin1String(entry.name))
            return entry.fault;
    }
    return std::nullopt;
}

QStringList faultNames()
{
    QStringList names;
    for (const FaultEntry &entry : FaultTable)
        names << QString::fromLatin1(entry.name);
    return names;
}

// bytesSent counts from the dump's first byte, lead included. With recordsOffset 30, recordSize 8
// and bytesSent 55, this gives (55 - 30) / 8 = 3 records. With no channels recorded, every record
// counts once the prefix is out.
QList<FlightSample> Dump::recordsWithin(qsizetype bytesSent) const
{
    if (bytesSent < recordsOffset)
        return {};
    if (recordSize == 0)
        return records;
    return records.first(std::min(records.size(), (bytesSent - recordsOffset) / recordSize));
}

// Validates the setup before anything is encoded, so a constructed device always has a reply that
// fits the length byte and digits that fit gpsReferenceBytes.
LoggerDevice::LoggerDevice(DeviceSetup setup)
    : setup_(std::move(setup))
{
    if (setup_.extraReply.size() > MaxExtraReply)
        throw std::invalid_argument("the reply holds at most 18 extra bytes");
    if (setup_.flight.gps.latDegrees > 99 || setup_.flight.gps.lonDegrees > 999)
        throw std::invalid_argument("GPS reference degrees out of range (latitude 0-99, longitude 0-999)");
    const FaultSetup &fault = setup_.fault;
    // replyCount goes out in one length byte, hence at most 255; 30 or fewer would not be
    // over-long.
    if (fault.kind == Fault::LongReply && (fault.replyCount <= MaxReply || fault.replyCount > 255))
        throw std::invalid_argument("an over-long reply announces 31 to 255 bytes");
    if (fault.answerDelayMs < 0 || fault.gapMs < 0)
        throw std::invalid_argument("fault times cannot be negative");
    encodeFlight();
}

// Both lists are built in step, so the bytes of record i in encodedRecords_ belong to
// recordedSamples_[i]. Clearing first keeps a re-encode after a written block from mixing layouts.
void LoggerDevice::encodeFlight()
{
    const ChannelSet channels = ChannelSet::recordedBy(setup_.config);
    encodedRecords_.clear();
    encodedRecords_.reserve(setup_.flight.samples.size() * FlightSample::encodedSize(channels));
    recordedSamples_.clear();
    for (const FlightSample &sample : setup_.flight.samples) {
        encodedRecords_.append(sample.encode(channels));
        recordedSamples_.append(sample.onlyChannels(channels));
    }
}

// Only a device that is off answers; a second call while on returns an empty schedule and changes
// nothing.
Schedule LoggerDevice::switchOn()
{
    if (state_ != State::Off)
        return {};
    return configAnswer();
}

void LoggerDevice::switchOff()
{
    state_ = State::Off;
}

// Works byte by byte, so one chunk may carry acknowledgements, a command and block bytes. Each
// byte sees the state the previous one left. In Off and Finished every byte is dropped, and in
// Ready bytes other than the two commands are ignored.
Schedule LoggerDevice::receive(QByteArrayView fromTool)
{
    Schedule out;
    for (const char byte : fromTool) {
        switch (state_) {
        case State::Off:
        case State::Finished:
            break;
        case State::AwaitingAck:
            // Thanks to the short-circuit, only AckByte bytes are counted; others neither count
            // nor reset the count, which only configAnswer resets.
            if (quint8(byte) == AckByte && ++acksReceived_ == AckLength)
                state_ = State::Ready;
            break;
        case State::Ready:
            if (byte == WriteCommand) {
                writtenBlock_.clear();
                state_ = State::ReceivingBlock;
            } else if (byte == DumpCommand) {
                // dataDump switches to Finished, so any bytes after 'S' in the same chunk are
                // dropped.
                out += dataDump();
            }
            break;
        case State::ReceivingBlock:
            writtenBlock_.append(byte);
            // The ninth byte completes the block. configAnswer sets AwaitingAck again, so the tool
            // must acknowledge the new announcement before sending another command.
            if (writtenBlock_.size() == WrittenBlockBytes) {
                storeWrittenBlock();
                out += configAnswer(BlockStoreMs);
            }
            break;
        }
    }
    return out;
}

// Byte i of the written block lands on config[i]. The flight is re-encoded because the block's
// channel flags may change the record layout and size.
void LoggerDevice::storeWrittenBlock()
{
    // The tool writes 0, 0 for the data count; the logger keeps its own count.
    for (int i = 0; i < WrittenBlockBytes; ++i) {
        if (i != block::DataCountHigh && i != block::DataCountLow)
            setup_.config[i] = quint8(writtenBlock_[i]);
    }
    encodeFlight();
}

// Silent, Chatter and EndlessSync end the session in Finished, so nothing the tool sends
// afterwards gets an answer. For every other fault the reply is the configuration block, the
// memory byte and the extra bytes.
Schedule LoggerDevice::configAnswer(int storeTimeMs)
{
    const FaultSetup &fault = setup_.fault;
    switch (fault.kind) {
    case Fault::Silent:
        state_ = State::Finished;
        return {};
    case Fault::Chatter:
        state_ = State::Finished;
        return {Burst{0, ChatterPattern, true}};
    case Fault::EndlessSync:
        state_ = State::Finished;
        return {Burst{0, Preamble}, Burst{0, QByteArray(1, Sync), true}};
    default:
        break;
    }

    QByteArray reply(reinterpret_cast<const char *>(setup_.config.data()), qsizetype(setup_.config.size()));
    reply.append(char(setup_.memoryUnits));
    reply.append(setup_.extraReply);
    if (fault.kind == Fault::LongReply) {
        // For example, a 14-byte reply with replyCount 31 gets bytes 15 to 31 holding the values
        // 15 to 31.
        while (reply.size() < fault.replyCount)
            reply.append(char(reply.size() + 1));  // each filler byte holds its reply byte number
    }

    QByteArray bytes = Preamble + QByteArray(ConfigSyncRun, Sync);
    bytes.append(char(setup_.idByte));
    bytes.append(char(reply.size()));
    bytes.append(reply);

    state_ = State::AwaitingAck;
    acksReceived_ = 0;
    // The pause is the larger of the two, not their sum: a written block under LateAnswer with
    // 3000 ms waits 3000 ms, not 3300.
    return {Burst{std::max(storeTimeMs, fault.kind == Fault::LateAnswer ? fault.answerDelayMs : 0), bytes}};
}

// The state becomes Finished on every path, so a session gives at most one dump. NoStartByte
// clears lastDump_, so no dump is reported for it.
Schedule LoggerDevice::dataDump()
{
    state_ = State::Finished;
    const FaultSetup &fault = setup_.fault;
    const Flight &flight = setup_.flight;

    QByteArray lead(DumpSyncRun, Sync);
    if (fault.kind == Fault::GarbageBeforeStart)
        lead += Garbage + QByteArray(2, Sync);
    if (fault.kind == Fault::NoStartByte) {
        lastDump_.reset();
        return {Burst{0, lead, false, true}};
    }

    // Recomputed from the current configuration, which matches the layout encodeFlight used
    // because encodeFlight reruns after every stored block.
    const ChannelSet channels = ChannelSet::recordedBy(setup_.config);
    Dump dump;
    dump.recordSize = FlightSample::encodedSize(channels);
    const QByteArray &records = encodedRecords_;
    dump.records = recordedSamples_;

    const quint16 budget = byteBudgetFor(fault, records.size(), dump.recordSize);
    // Layout: byte 0, both flag bytes, the rate code, the budget high and low, bytes 6 to 8, then
    // the word high and low.
    dump.dataHeader = {flight.headerByte0,
                       channels.flagsA,
                       channels.flagsB,
                       setup_.config[block::RateCode],
                       quint8(budget >> 8),
                       quint8(budget & 0xFF),
                       flight.headerBytes6to8[0],
                       flight.headerBytes6to8[1],
                       flight.headerBytes6to8[2],
                       quint8(flight.headerWord >> 8),
                       quint8(flight.headerWord & 0xFF)};
    dump.gps = flight.gps;

    QByteArray prefix = lead;
    prefix.append(StartByte);
    prefix.append(reinterpret_cast<const char *>(dump.dataHeader.data()), qsizetype(dump.dataHeader.size()));
    prefix.append(gpsReferenceBytes(flight.gps));
    // recordsWithin subtracts this to count records from the number of dump bytes sent.
    dump.recordsOffset = prefix.size();

    // The faulty record: halfway through its bytes (or before it, when it has only one).
    const qsizetype faultyRecord = fault.record < 0 ? flight.samples.size() / 2 : fault.record;
    const bool faultInFlight = faultyRecord < flight.samples.size();
    const qsizetype faultAt = faultyRecord * dump.recordSize + dump.recordSize / 2;

    Schedule schedule;
    if (fault.kind == Fault::CutRecord && faultInFlight) {
        // The cut record and all after it never complete, so the expected records stop before it.
        dump.records.resize(faultyRecord);
        schedule = {Burst{0, prefix + records.left(faultAt), false, true}};
    } else if (fault.kind == Fault::GapInRecord && faultInFlight) {
        // Every record still arrives, so dump.records stays whole; only the second burst waits
        // gapMs.
        schedule = {Burst{0, prefix + records.left(faultAt), false, true}, Burst{fault.gapMs, records.mid(faultAt)}};
    } else {
        schedule = {Burst{0, prefix + records, false, true}};
    }
    lastDump_ = std::move(dump);
    return schedule;
}

} // namespace vantrel::sim
