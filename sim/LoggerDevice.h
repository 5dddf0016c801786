// The logger's side of the line as a pure state machine: bytes from the tool in, the bytes
// it sends back out, as a schedule of bursts with pauses between them. No I/O, no clock.
#pragma once

#include "sim/ConfigBlock.h"
#include "sim/Flight.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

#include <optional>

namespace vantrel::sim {

enum class Fault {
    None,
    // configuration side
    Silent,              // never sends anything
    LateAnswer,          // every configuration answer starts only after answerDelayMs
    LongReply,           // announces replyCount (31 or more) reply bytes and sends them
    EndlessSync,         // the run of "U" never ends
    Chatter,             // from switching on, sends bytes without a pause, forever
    // data side
    CutRecord,           // falls silent halfway through record `record`
    GapInRecord,         // pauses gapMs halfway through record `record`, then goes on
    GarbageBeforeStart,  // other bytes between the "U" run and the start byte
    NoStartByte,         // only "U" bytes, then silence
    OddBudget,           // a byte budget that does not divide into whole records
    StoreOverflow,       // budget 0 (the whole memory) whatever the flight's size
};

QString faultName(Fault fault);
std::optional<Fault> faultFromName(QStringView name);
QStringList faultNames();

struct FaultSetup {
    Fault kind = Fault::None;
    int answerDelayMs = 3000;
    int replyCount = 31;
    int record = -1;  // -1: the middle record of the flight
    int gapMs = 100;
};

struct DeviceSetup {
    ConfigBlock config{};
    quint8 memoryUnits = 1;  // reply byte 12, in units of 32 kByte
    QByteArray extraReply;   // reply bytes 13 onwards, at most 18
    quint8 idByte = 3;       // a value of 0x55 merges into the sync run
    Flight flight;
    FaultSetup fault;
};

// Bytes that go out back to back at the line's pace, after the line was silent pauseBeforeMs.
struct Burst {
    int pauseBeforeMs = 0;
    QByteArray bytes;
    bool endless = false;     // the bytes repeat until the logger is switched off
    bool startsDump = false;  // the first burst of a data dump

    bool operator==(const Burst &) const = default;
};
using Schedule = QList<Burst>;

// What a data dump carries, for comparing it with what a reader made of it.
struct Dump {
    std::array<quint8, 11> dataHeader{};
    GpsReference gps;
    QList<FlightSample> records;  // every record whose bytes all go out, only the recorded channels
    qsizetype recordsOffset = 0;  // where the first record starts among the dump's bytes
    int recordSize = 0;

    quint16 byteBudget() const { return quint16(dataHeader[4] << 8 | dataHeader[5]); }
    // The records complete within the first bytesSent bytes of the dump.
    QList<FlightSample> recordsWithin(qsizetype bytesSent) const;
};

class LoggerDevice {
public:
    static constexpr int AckLength = 31;
    static constexpr quint8 AckByte = 0x0F;
    static constexpr char WriteCommand = 'c';
    static constexpr char DumpCommand = 'S';
    static constexpr int WrittenBlockBytes = 9;
    static constexpr int MaxExtraReply = 18;
    // A written block goes into the EEPROM before the logger answers again.
    static constexpr int BlockStoreMs = 300;

    // Throws std::invalid_argument for a setup the line cannot carry.
    explicit LoggerDevice(DeviceSetup setup);

    Schedule switchOn();
    void switchOff();
    Schedule receive(QByteArrayView fromTool);

    bool isOn() const { return state_ != State::Off; }
    // Announced and not one acknowledgement byte back yet.
    bool awaitsAcknowledgement() const { return state_ == State::AwaitingAck && acksReceived_ == 0; }
    const ConfigBlock &config() const { return setup_.config; }
    const DeviceSetup &setup() const { return setup_; }
    const std::optional<Dump> &lastDump() const { return lastDump_; }

private:
    enum class State { Off, AwaitingAck, Ready, ReceivingBlock, Finished };

    // The answer to switching on, or to a write once the block is stored.
    Schedule configAnswer(int storeTimeMs = 0);
    Schedule dataDump();
    void storeWrittenBlock();
    // The flight's records with the channels the block records, made ahead
    // of "S" so that the dump starts as quickly as a real logger's.
    void encodeFlight();

    DeviceSetup setup_;
    State state_ = State::Off;
    int acksReceived_ = 0;
    QByteArray writtenBlock_;
    std::optional<Dump> lastDump_;
    QByteArray encodedRecords_;
    QList<FlightSample> recordedSamples_;
};

} // namespace vantrel::sim
