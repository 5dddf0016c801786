/*
 * Moves one port read of up to ChunkSize bytes into the ring, advancing the write index modulo
 * Size.
 */
#include "ReceiveRing.h"

#include "ByteLink.h"

namespace vantrel {

ChunkOutcome ComPort1RxChar(ReceiveRing& ring, ByteLink& port)
{
    std::uint8_t chunk[ReceiveRing::ChunkSize];
    const int count = port.read(chunk, ReceiveRing::ChunkSize);
    if (count <= 0)
        return ChunkOutcome::Nothing;
    for (int i = 0; i < count; ++i) {
        ring.RxRing[static_cast<std::size_t>(ring.RxWriteIndex)] = chunk[i];
        ring.RxWriteIndex = (ring.RxWriteIndex + 1) % ReceiveRing::Size;
        // Write catching up with read means full, but equal indices also mean empty, so the rest
        // of the chunk is dropped.
        if (ring.RxWriteIndex == ring.RxReadIndex)
            return ChunkOutcome::Overflow;
    }
    return ChunkOutcome::Stored;
}

} // namespace vantrel
