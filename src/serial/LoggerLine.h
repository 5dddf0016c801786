// The line as the protocol steps see it: the byte reader Empfang over the
// receive ring, one-byte writes, and the caller's operation context.
#pragma once

#include "ByteLink.h"
#include "ReceiveRing.h"
#include "common/OperationContext.h"

#include <cstdint>

namespace vantrel {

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

    ByteLink& port() { return port_; }
    ReceiveRing& ring() { return ring_; }
    OperationContext& context() { return context_; }

private:
    ByteLink& port_;
    ReceiveRing& ring_;
    OperationContext& context_;
};

} // namespace vantrel
