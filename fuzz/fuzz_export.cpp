// The export fed any header values, GPS reference, records and range: the
// file holds exactly the text the formulas give, or the export stops with
// "Range check error" or "Integer overflow" and the earlier file stays.
#include "ExportInput.h"
#include "FuzzSupport.h"
#include "common/Errors.h"
#include "export/ExportFile.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

using namespace vantrel;
using namespace vantrel::fuzz;

namespace {

// Written before every export; when the export fails, the file must still hold exactly these
// bytes.
const QByteArray EarlierFile = "an earlier export\r\n";

// The file the formulas give, written out from them again, or the error
// the first value that cannot be formed raises.
struct Expected {
    std::string text;
    std::optional<std::string> error;
};

// Forms the export text from the input and the store independently of the export code. It stops at
// the first value that cannot be formed and takes its error text from the same exception types the
// export throws.
class ExpectedExport {
public:
    explicit ExpectedExport(const ExportInput& input, const RecordStore& store) : input_(input)
    {
        // The header shows lastRecordIndex + 1, which has no int32 value at INT32_MAX, so the run
        // expects Integer overflow before any text.
        if (input.lastRecordIndex == std::numeric_limits<std::int32_t>::max()) {
            fail(IntegerOverflowError().what());
            return;
        }
        // Header line: flags A and B, the rate code, the record count, header bytes 6 to 8 and the
        // header word, each followed by ';'.
        for (std::int64_t value : {std::int64_t{input.header.RecFlagsA}, std::int64_t{input.header.RecFlagsB},
                                   std::int64_t{input.header.RateCode}, std::int64_t{input.lastRecordIndex} + 1,
                                   std::int64_t{input.header.HeaderByte6}, std::int64_t{input.header.HeaderByte7},
                                   std::int64_t{input.header.HeaderByte8}, std::int64_t{input.header.HeaderWord}})
            put(value);
        lineEnd();
        // A southern latitude or western longitude, in either case, puts '-' before the degrees.
        sign(input.gps.LatHemisphere, 's');
        put(input.gps.LatDegrees);
        sign(input.gps.LonHemisphere, 'w');
        put(input.gps.LonDegrees);
        put(input.gps.GpsRefValue);
        lineEnd();
        // r is 64-bit so that ++r cannot overflow when SelEndRecord is INT32_MAX. A start past the
        // end gives no record lines. Any index outside the store expects Range check error,
        // whatever was formed before it.
        for (std::int64_t r = input.range.SelStartRecord; r <= input.range.SelEndRecord; ++r) {
            if (r < 0 || r >= RecordStore::Capacity) {
                fail(RangeCheckError().what());
                return;
            }
            // Reads from the store, not from input.records, so any index the input supplied no
            // record for reads as the store holds it.
            if (!record(store.records[std::size_t(r)]))
                return;
        }
    }

    Expected result;

private:
    void fail(const char* error) { result.error = error; }
    void put(std::int64_t value) { result.text += std::to_string(value) + ';'; }
    void lineEnd() { result.text += "\r\n"; }
    void sign(char hemisphere, char negative)
    {
        // negative - 'a' + 'A' is the upper case letter, so 's' also matches 'S'.
        if (hemisphere == negative || hemisphere == negative - 'a' + 'A')
            result.text += '-';
    }
    bool gpsField(char hemisphere, char negative, std::uint8_t carry, std::uint32_t degrees, int minutes)
    {
        // The carry byte is added to the degrees in 64 bits. A sum below 100 or above the 32-bit
        // range expects Integer overflow. Otherwise sum - 100 is followed by the minutes padded to
        // five digits: carry 2, degrees 148 and minutes 1234 give "5001234;".
        const std::uint64_t sum = std::uint64_t{carry} + degrees;
        if (sum > std::numeric_limits<std::uint32_t>::max() || sum < 100) {
            fail(IntegerOverflowError().what());
            return false;
        }
        sign(hemisphere, negative);
        std::string digits = std::to_string(minutes);
        // Minutes come from two bytes, at most 65535, so five digits always hold them.
        digits.insert(0, digits.size() < 5 ? 5 - digits.size() : 0, '0');
        result.text += std::to_string(sum - 100) + digits + ';';
        return true;
    }
    bool record(const FlightRecord& bytes)
    {
        auto b = [&](int i) { return int(bytes[i]); };
        // Byte 2 holds two high bits for each of four values, scaled to 256 and 512. For example,
        // b2 = 0x04 and b4 = 5 give (0x04 * 64) + 5 = 261 for the third value.
        put(b(0) * 256 + b(1));
        put((b(2) & 0x03) * 256 + b(3));
        put((b(2) & 0x0C) * 64 + b(4));
        put((b(2) & 0x30) * 16 + b(5));
        put((b(2) & 0xC0) * 4 + b(6));
        put(b(7));
        put(b(8) * 256 + b(9));
        put(b(10) * 256 + b(11));
        for (int i = 12; i <= 16; ++i)
            put(b(i));
        // Latitude uses carry byte 23 and minutes from bytes 17-18; longitude uses byte 24 and
        // bytes 19-20. A failing latitude skips the longitude.
        if (!gpsField(input_.gps.LatHemisphere, 's', bytes[23], input_.gps.LatDegrees, b(17) * 256 + b(18))
            || !gpsField(input_.gps.LonHemisphere, 'w', bytes[24], input_.gps.LonDegrees, b(19) * 256 + b(20)))
            return false;
        put(b(21) * 256 + b(22));
        lineEnd();
        return true;
    }

    const ExportInput& input_;
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file gives a marker unequal to EarlierFile, so the failure-case check breaks
    // instead of passing by accident.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

FlightData& sharedFlight()
{
    // Allocated once and reused by every run; each run overwrites header and gps and clears the
    // records it placed.
    static const std::unique_ptr<FlightData> flight = std::make_unique<FlightData>();
    return *flight;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = scratchFolder() + "/flight.csv";
    const ExportInput input = ExportInput::parse(data, size);

    FlightData& flight = sharedFlight();
    flight.header = input.header;
    flight.gps = input.gps;
    flight.LastRecordIndex = input.lastRecordIndex;
    // Records go to consecutive indices from the range start, skipping those outside the store.
    // Start -2 with five records places records 2 to 4 at indices 0 to 2.
    std::int64_t r = input.range.SelStartRecord;
    for (const FlightRecord& record : input.records) {
        if (r >= 0 && r < RecordStore::Capacity)
            flight.store.records[std::size_t(r)] = record;
        ++r;
    }
    // Computed before the export runs, from the same store the export reads.
    const Expected expected = ExpectedExport(input, flight.store).result;

    {
        // The scope closes the file before the export writes to the same path.
        QFile earlier(path);
        if (!earlier.open(QIODevice::WriteOnly | QIODevice::Truncate) || earlier.write(EarlierFile) != EarlierFile.size())
            fuzzFailure("cannot write the earlier file");
    }
    std::optional<std::string> error;
    try {
        // Only these two errors are expected; any other exception leaves the target and ends the
        // process.
        writeExportFile(path, flight, input.range);
    } catch (const RangeCheckError& raised) {
        error = raised.what();
    } catch (const IntegerOverflowError& raised) {
        error = raised.what();
    }

    // Both whether an error came and its exact text must match.
    fuzzCheck(error == expected.error, "the export fails exactly where a value cannot be formed");
    if (error)
        fuzzCheck(readFile(path) == EarlierFile, "a failed export leaves the earlier file");
    else
        fuzzCheck(readFile(path) == QByteArray::fromStdString(expected.text), "the file holds the text the formulas give");
    // Hidden files are listed too, so anything the export leaves beside flight.csv breaks the
    // check.
    fuzzCheck(QDir(scratchFolder()).entryList(QDir::Files | QDir::Hidden) == QStringList{"flight.csv"},
              "no temporary file is left");

    // Undoes the placement above with the same index walk, so the next run starts from default
    // records.
    r = input.range.SelStartRecord;
    for (qsizetype i = 0; i < input.records.size(); ++i, ++r)
        if (r >= 0 && r < RecordStore::Capacity)
            flight.store.records[std::size_t(r)] = FlightRecord{};
    return 0;
}
