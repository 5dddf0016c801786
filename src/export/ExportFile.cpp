/*
 * writeExportFile builds the export text in memory with ExportText's append functions, passing it
 * to an AtomicFile whenever 64 KiB have gathered. It commits only after the last line, so an
 * exception on the way leaves the target as it was.
 */
#include "ExportFile.h"

#include "AtomicFile.h"
#include "ExportText.h"

namespace vantrel {

namespace {

constexpr std::size_t FlushSize = 64 * 1024;

} // namespace

void writeExportFile(const QString& path, const FlightData& flight, const ExportRange& range)
{
    AtomicFile output(path);
    std::string text;
    // Reserving twice the flush size lets the text pass FlushSize by one line without
    // reallocating.
    text.reserve(2 * FlushSize);
    appendHeaderLine(text, flight.header, flight.LastRecordIndex);
    appendGpsReferenceLine(text, flight.gps);
    // store.at() refuses an index past 65535, so r cannot overflow.
    for (std::int32_t r = range.SelStartRecord; r <= range.SelEndRecord; ++r) {
        appendRecordLine(text, flight.store.at(r), flight.gps);
        if (text.size() >= FlushSize) {
            output.write(text);
            text.clear();
        }
    }
    output.write(text);
    output.commit();
}

} // namespace vantrel
