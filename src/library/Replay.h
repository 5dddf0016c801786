// Reopening a kept flight: its bytes go through the download routine again,
// over a link that plays them back, so a reopened flight is decoded exactly
// as the fresh download was.
#pragma once

#include "KeptFlight.h"
#include "serial/ByteLink.h"

namespace vantrel {

// After the download's command it delivers the captured bytes, with an empty
// read at each kept silence, then nothing. Reads never wait: an empty read
// moves the virtual clock by one read wait instead.
class ReplayLink : public ByteLink {
public:
    static constexpr int ReadWaitMs = 20;

    explicit ReplayLink(const LineCapture& capture) : capture_(capture) {}

    void open() override { open_ = true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    int read(std::uint8_t* buffer, int maxBytes) override;
    int write(const std::uint8_t* data, int count) override;
    void clear(bool, bool) override {}
    int outputCount() override { return 0; }

    qint64 nowMs() const { return nowMs_; }

private:
    const LineCapture& capture_;
    bool open_ = false;
    bool playing_ = false;
    qsizetype position_ = 0;
    std::size_t nextSilence_ = 0;
    qint64 nowMs_ = 0;
};

// Decodes the kept bytes with the kept memory size, as the download did
// before its degree carry. Throws LibraryError when the bytes are not exactly
// what such a download takes (no start byte first, bytes left over, another
// record count or ending); the flight is left in between then.
void decodeKeptBytes(const KeptFlight& kept, FlightData& flight, ExportRange& range);

// Decodes the kept bytes, then runs the degree carry: the records, header
// values, GPS reference and LastRecordIndex of the download, and its range
// (the whole flight). Throws as decodeKeptBytes does, and RangeCheckError
// from the degree carry as the download did.
void reopenFlight(const KeptFlight& kept, FlightData& flight, ExportRange& range);

} // namespace vantrel
