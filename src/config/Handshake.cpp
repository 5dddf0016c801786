/*
 * Runs the serial handshake with the logger. readConfiguration drains the line, detects the
 * logger, waits through the sync run, reads the reply into ConfigState and acknowledges it.
 * sendConfiguration writes a block back. Both poll LoggerLine and take time, status text and
 * sleeps from its OperationContext. ProgressFlags carry state between calls: AfterWrite skips the
 * drain and prompt on the read after a write, and NoLoggerFound reports a failed detection.
 */
#include "Handshake.h"

#include "common/Errors.h"

namespace vantrel {

namespace {

// Calls Empfang until `done` holds; false when the bound ran out first.
template <typename Done>
bool readUntil(LoggerLine& line, Done done)
{
    // done is tested after each read and before the clock, so a read that satisfies it wins even
    // when the bound has just passed; the bound counts from the first call.
    OperationContext& context = line.context();
    const qint64 start = context.nowMs();
    for (;;) {
        line.Empfang();
        if (done())
            return true;
        if (context.nowMs() - start > HandshakeWaitBoundMs)
            return false;
    }
}

HandshakeOutcome noLogger(LoggerLine& line, ProgressFlags& flags)
{
    // Each NoLogger return of readConfiguration comes through here, so the same text is shown and
    // the flag is set whichever wait gave up.
    line.context().showStatus(StatusPanel::Message, NoLoggerText);
    flags.NoLoggerFound = true;
    return HandshakeOutcome::NoLogger;
}

// 41 rounds; true when a byte came in one of the first 40.
bool detectLogger(LoggerLine& line)
{
    OperationContext& context = line.context();
    // counter starts at 40 and drops once per round, so the loop leaves when a byte is waiting or
    // after round 41, which leaves it at -1.
    int counter = DetectionRounds - 1;
    do {
        line.Empfang();
        --counter;
        context.sleepMs(DetectionSleepMs);
        context.showStatus(StatusPanel::Message, context.statusText(StatusPanel::Message) + "<");
    } while (line.rxEmpty() && counter >= 0);
    return counter >= 0;
}

} // namespace

HandshakeOutcome readConfiguration(LoggerLine& line, ConfigState& state, ProgressFlags& flags)
{
    if (!flags.AfterWrite) {
        // If rxEmpty never holds within the bound, the line is taken to have no logger on it.
        const bool drained = readUntil(line, [&] { return line.rxEmpty(); });
        if (!drained) {
            flags.AfterWrite = false;
            flags.NoLoggerFound = false;
            return noLogger(line, flags);
        }
        line.port().clear(true, true);
        line.context().showStatus(StatusPanel::Message, SwitchOnPrompt);
    }
    flags.AfterWrite = false;
    // The reply is zeroed so that bytes a shorter reply leaves unwritten, such as byte 12, read as
    // 0 and keep the memory size held before.
    state.reply.clear();

    const bool found = detectLogger(line);
    flags.NoLoggerFound = false;
    if (!found)
        return noLogger(line, flags);

    // The wait for the first "U"; an empty read does not end it.
    if (!readUntil(line, [&] { state.ConfigIdByte = line.rxByte(); return state.ConfigIdByte == SyncByte; }))
        return noLogger(line, flags);
    // The "U" run; an empty read ends it with id 0.
    if (!readUntil(line, [&] { state.ConfigIdByte = line.rxByte(); return state.ConfigIdByte != SyncByte; }))
        return noLogger(line, flags);

    line.Empfang();
    state.reply.count = line.rxByte();
    for (int i = 1; i <= state.reply.count; ++i) {
        line.Empfang();
        if (i > ConfigReply::Capacity)
            throw RangeCheckError();
        state.reply.bytes[static_cast<std::size_t>(i)] = line.rxByte();
    }

    std::array<std::uint8_t, LoggerConfig::Size> block{};
    // Reply bytes 1..11 become the block in wire order; for example, byte 3 is the rate code.
    for (int i = 0; i < LoggerConfig::Size; ++i)
        block[static_cast<std::size_t>(i)] = state.reply.bytes[static_cast<std::size_t>(i + 1)];
    state.block = LoggerConfig::fromBytes(block);
    // Byte 12 counts units of 32 kByte: 2 gives 64 kByte, and 0 keeps the size held before.
    if (const std::uint8_t memory = state.reply.bytes[12]; memory != 0)
        state.EepromKBytes = memory * 32;

    for (int i = 0; i < AcknowledgeCount; ++i)
        line.sendByte(AcknowledgeByte);
    return HandshakeOutcome::ConfigurationRead;
}

QString configurationReceivedText(const ConfigState& state)
{
    QString text = "configuration received : " + QString::number(state.ConfigIdByte) + " ";
    for (int i = 1; i <= state.reply.count; ++i)
        text += QString::number(state.reply.bytes[static_cast<std::size_t>(i)]) + " ";
    return text;
}

void sendConfiguration(LoggerLine& line, const LoggerConfig& block)
{
    line.port().clear(true, true);
    line.sendByte(WriteCommand);
    const auto bytes = block.bytes();
    for (int i = 0; i < LoggerConfig::WrittenBytes; ++i)
        line.sendByte(bytes[static_cast<std::size_t>(i)]);

    OperationContext& context = line.context();
    const qint64 start = context.nowMs();
    while (line.port().outputCount() > 0) {
        if (context.nowMs() - start > HandshakeWaitBoundMs)
            throw VantrelError("the serial port did not send the configuration within 10 seconds - "
                               "please check the connection and try again");
        context.keepResponsive();
    }
}

} // namespace vantrel
