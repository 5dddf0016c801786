// The export target's input: the download's header values, the record count,
// the GPS reference, the range and the records at its start. The seed writer
// encodes downloads of simulated flights the same way.
#pragma once

#include "data/FlightRecord.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace vantrel::fuzz {

struct ExportInput {
    // Header bytes before the records; a shorter input reads as padded with 0.
    static constexpr int FixedSize = 33;

    DataHeader header;
    std::int32_t lastRecordIndex = 0;
    GpsReference gps;
    // The end is the start plus a signed byte: any range edge, few lines.
    ExportRange range;
    QList<FlightRecord> records; // records range.SelStartRecord onwards

    static ExportInput parse(const std::uint8_t* data, std::size_t size);
    QByteArray encode() const;
};

} // namespace vantrel::fuzz
