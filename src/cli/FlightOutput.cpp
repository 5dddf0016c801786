#include "FlightOutput.h"

#include "OutputFile.h"
#include "export/ExportFile.h"

namespace vantrel::cli {

std::int32_t writeFlightFile(const OutputOptions& options, const FlightData& flight, const QString& flightName)
{
    for (const auto& [option, record] : {std::pair{"--from", options.from}, std::pair{"--to", options.to}}) {
        if (record && *record > flight.LastRecordIndex)
            throw VantrelError(QString("%1 %2 lies outside %3 (records 0 to %4)")
                                   .arg(option)
                                   .arg(*record)
                                   .arg(flightName)
                                   .arg(flight.LastRecordIndex)
                                   .toStdString());
    }
    ExportRange range;
    range.SelStartRecord = options.from.value_or(0);
    range.SelEndRecord = options.to.value_or(flight.LastRecordIndex);
    writeNamingPath(options.file, [&] { writeExportFile(options.file, flight, range); });
    return range.SelEndRecord - range.SelStartRecord + 1;
}

} // namespace vantrel::cli
