// What other people and damaged disks hand the flight library: a dump file,
// or kept bytes that no download took. Either a clean refusal (LibraryError)
// or a flight that reopens, and a dump that is taken writes back as itself.
// Input: byte 0 picks the case; even: the rest is a dump file; odd: byte 1
// is the memory size in units of 32 kByte and the rest are kept bytes.
#include "FuzzSupport.h"
#include "library/DumpFile.h"
#include "library/Replay.h"

#include <cstdint>
#include <memory>

using namespace vantrel;
using namespace vantrel::fuzz;

namespace {

FlightData& scratchFlight()
{
    static const auto flight = std::make_unique<FlightData>();
    return *flight;
}

// A flight that was accepted reopens, or fails the degree carry as its
// download did.
void checkReopens(const KeptFlight& kept)
{
    ExportRange range;
    try {
        reopenFlight(kept, scratchFlight(), range);
    } catch (const RangeCheckError&) {
        return;
    }
    fuzzCheck(scratchFlight().LastRecordIndex + 1 == kept.records, "a reopened flight has its kept records");
    fuzzCheck(range.SelStartRecord == 0 && range.SelEndRecord == kept.records - 1, "the range is the whole flight");
}

void dumpFile(const QByteArray& contents)
{
    KeptFlight kept;
    try {
        kept = parseDump(contents);
    } catch (const LibraryError&) {
        return;
    }
    fuzzCheck(kept.capture.bytes.size() <= MaxKeptBytes, "an accepted dump is no larger than a download");
    const QByteArray written = dumpContents(kept);
    const KeptFlight again = parseDump(written);
    fuzzCheck(dumpContents(again) == written, "an accepted dump writes back as itself");
    checkReopens(kept);
}

void keptBytes(std::uint8_t memoryUnits, const QByteArray& bytes)
{
    KeptFlight kept;
    kept.eepromKBytes = memoryUnits ? memoryUnits * 32 : 32;
    kept.capture.bytes = bytes;
    // A first decode tells the record count the bytes give; with it, one of
    // the endings may be the one they give too, so acceptance runs as well.
    kept.records = RecordStore::Capacity;
    ExportRange range;
    try {
        decodeKeptBytes(kept, scratchFlight(), range);
        checkReopens(kept);
        return;
    } catch (const LibraryError&) {
    }
    kept.records = scratchFlight().LastRecordIndex + 1;
    for (TransferEnding ending : {TransferEnding::Silence, TransferEnding::Budget, TransferEnding::Interrupted}) {
        kept.ending = ending;
        try {
            decodeKeptBytes(kept, scratchFlight(), range);
        } catch (const LibraryError&) {
            continue;
        }
        checkReopens(kept);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 0)
        dumpFile(rest);
    else
        keptBytes(data[1], rest.mid(1));
    return 0;
}
