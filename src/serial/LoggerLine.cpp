/*
 * Empfang takes the next received byte from ring_, refilling the ring through ComPort1RxChar only
 * when it is empty. When nothing arrives, it sets RxByte to 0 and RxEmpty to true. An attached
 * capture records each byte, or the byte count at each silence.
 */
#include "LoggerLine.h"

namespace vantrel {

void LoggerLine::Empfang()
{
    if (ring_.isEmpty()) {
        ComPort1RxChar(ring_, port_);
        context_.keepResponsive();
    }
    if (ring_.isEmpty()) {
        ring_.RxByte = 0;
        ring_.RxEmpty = true;
        if (capture_)
            capture_->silences.push_back(static_cast<std::int32_t>(capture_->bytes.size()));
        return;
    }
    ring_.RxByte = ring_.RxRing[static_cast<std::size_t>(ring_.RxReadIndex)];
    // The read index wraps at ReceiveRing::Size.
    ring_.RxReadIndex = (ring_.RxReadIndex + 1) % ReceiveRing::Size;
    ring_.RxEmpty = false;
    if (capture_)
        capture_->bytes.append(static_cast<char>(ring_.RxByte));
}

void LoggerLine::sendByte(std::uint8_t byte)
{
    port_.write(&byte, 1);
}

} // namespace vantrel
