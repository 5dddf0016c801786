/*
 * Turns raw fuzz bytes into an export test case, and writes such a case back in the same layout.
 * The layout is six header bytes and big-endian 32-bit words for the header word, the last record
 * index, the GPS degrees, the GPS reference and the range start. Between them sit the two
 * hemisphere characters, and after them one signed byte that gives the range end as an offset from
 * the start. Whole FlightRecord::Size chunks after those 33 bytes become records, and a trailing
 * partial chunk is dropped. encode writes the fields in the order parse reads them.
 */
#include "ExportInput.h"

#include <algorithm>
#include <limits>

namespace vantrel::fuzz {

ExportInput ExportInput::parse(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    // Past the end of the input this returns 0 without advancing, so a short input reads as padded
    // with zeros.
    auto byte = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    // Most significant byte first: bytes 01 02 03 04 give 0x01020304.
    auto word = [&]() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | byte();
        return value;
    };

    ExportInput input;
    input.header.RecFlagsA = byte();
    input.header.RecFlagsB = byte();
    input.header.RateCode = byte();
    input.header.HeaderByte6 = byte();
    input.header.HeaderByte7 = byte();
    input.header.HeaderByte8 = byte();
    input.header.HeaderWord = static_cast<std::int32_t>(word());
    input.lastRecordIndex = static_cast<std::int32_t>(word());
    input.gps.LatHemisphere = static_cast<char>(byte());
    input.gps.LatDegrees = word();
    input.gps.LonHemisphere = static_cast<char>(byte());
    input.gps.LonDegrees = word();
    input.gps.GpsRefValue = word();
    input.range.SelStartRecord = static_cast<std::int32_t>(word());
    // The offset is sign-extended and the sum is formed in 64 bits. Byte 0xFF with start 10 gives
    // end 9, an empty range. Start INT32_MAX with offset +5 is clamped back to INT32_MAX instead
    // of wrapping.
    const std::int64_t end = std::int64_t{input.range.SelStartRecord} + static_cast<std::int8_t>(byte());
    input.range.SelEndRecord = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        end, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));

    // The records begin right after the fixed fields. With an input shorter than 33 bytes, at
    // equals size and no record is read.
    for (; at + FlightRecord::Size <= size; at += FlightRecord::Size) {
        FlightRecord record;
        std::copy_n(data + at, FlightRecord::Size, record.bytes.begin());
        input.records.append(record);
    }
    return input;
}

QByteArray ExportInput::encode() const
{
    QByteArray out;
    auto word = [&](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char(value >> shift & 0xFF));
    };
    for (std::uint8_t value : {header.RecFlagsA, header.RecFlagsB, header.RateCode, header.HeaderByte6,
                               header.HeaderByte7, header.HeaderByte8})
        out.append(char(value));
    word(static_cast<std::uint32_t>(header.HeaderWord));
    word(static_cast<std::uint32_t>(lastRecordIndex));
    out.append(gps.LatHemisphere);
    word(gps.LatDegrees);
    out.append(gps.LonHemisphere);
    word(gps.LonDegrees);
    word(gps.GpsRefValue);
    word(static_cast<std::uint32_t>(range.SelStartRecord));
    // The span goes back into the one signed byte parse reads, clamped to -128..127. A range wider
    // than that parses back with a shorter end.
    out.append(char(std::clamp(std::int64_t{range.SelEndRecord} - range.SelStartRecord, std::int64_t{-128},
                               std::int64_t{127})));
    // Records follow raw, each FlightRecord::Size bytes, as parse cuts them.
    for (const FlightRecord& record : records)
        out.append(reinterpret_cast<const char*>(record.bytes.data()), FlightRecord::Size);
    return out;
}

} // namespace vantrel::fuzz
