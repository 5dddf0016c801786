// The receive ring between the port and the byte reader: bytes read from the
// port in chunks wait here until the protocol takes them one at a time.
#pragma once

#include <array>
#include <cstdint>

namespace vantrel {

class ByteLink;

struct ReceiveRing {
    static constexpr int Size = 65536;
    static constexpr int ChunkSize = 256;

    std::array<std::uint8_t, Size> RxRing{};
    int RxWriteIndex = 0;
    int RxReadIndex = 0;
    // Outcome of the last Empfang: the byte, or RxEmpty with RxByte 0.
    std::uint8_t RxByte = 0;
    bool RxEmpty = false;

    bool isEmpty() const { return RxReadIndex == RxWriteIndex; }
};

enum class ChunkOutcome { Nothing, Stored, Overflow };

// One port read of up to 256 bytes appended to the ring. On overflow the rest
// of the chunk is dropped and the ring reads as empty; the caller tells the user.
ChunkOutcome ComPort1RxChar(ReceiveRing& ring, ByteLink& port);

} // namespace vantrel
