// The byte link every protocol step talks through: the real serial port
// implements it, tests put a scripted link in its place.
#pragma once

#include <cstdint>

namespace vantrel {

class ByteLink {
public:
    virtual ~ByteLink() = default;

    // Opening an open link and closing a closed one do nothing.
    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Returns at once with up to maxBytes of what is waiting; when nothing
    // waits, returns what arrives within the read wait (about 20 ms), maybe 0.
    virtual int read(std::uint8_t* buffer, int maxBytes) = 0;
    virtual int write(const std::uint8_t* data, int count) = 0;
    // Discards unread received bytes and/or unsent bytes.
    virtual void clear(bool input, bool output) = 0;
    // Bytes still waiting to be sent.
    virtual int outputCount() = 0;
};

} // namespace vantrel
