// The line as the protocol steps see it: the byte reader Empfang over the
// receive ring, one-byte writes, and the caller's operation context.
#pragma once

#include "ByteLink.h"
#include "ReceiveRing.h"
#include "common/OperationContext.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace vantrel {

// What Empfang delivered while a capture was attached: the bytes, and for
// every read that came back empty, how many bytes had come before it. Enough
// to play the same reads again.
struct LineCapture {
    QByteArray bytes;
    std::vector<std::int32_t> silences;
};

class LoggerLine {
public:
    LoggerLine(ByteLink& port, ReceiveRing& ring, OperationContext& context)
        : port_(port), ring_(ring), context_(context)
    {
    }

    // Leaves the next byte in rxByte() with rxEmpty() false, or rxEmpty() true
    // and rxByte() 0 when none came within the port's read wait. Reads the
    // port only when the ring is empty, so that read can never overflow it.
    void Empfang();
    std::uint8_t rxByte() const { return ring_.RxByte; }
    bool rxEmpty() const { return ring_.RxEmpty; }

    // Every byte to the logger goes in a write of its own.
    void sendByte(std::uint8_t byte);

    // While attached, every outcome of Empfang is added to the capture;
    // null detaches it.
    void attachCapture(LineCapture* capture) { capture_ = capture; }

    ByteLink& port() { return port_; }
    ReceiveRing& ring() { return ring_; }
    OperationContext& context() { return context_; }

private:
    ByteLink& port_;
    ReceiveRing& ring_;
    OperationContext& context_;
    LineCapture* capture_ = nullptr;
};

} // namespace vantrel
