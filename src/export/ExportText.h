// The lines of the export file: decimal integers, each followed by ";", every
// line ended by CR LF. Each function appends one line to `out`.
#pragma once

#include "data/FlightRecord.h"

#include <cstdint>
#include <string>

namespace vantrel {

// Line 1: the download's header values and the number of records stored,
// lastRecordIndex + 1 (IntegerOverflowError past the 32-bit range).
void appendHeaderLine(std::string& out, const DataHeader& header, std::int32_t lastRecordIndex);

// Line 2: the reference degrees, signed by their hemisphere letters, and GpsRefValue.
void appendGpsReferenceLine(std::string& out, const GpsReference& gps);

// One record's 16 values. IntegerOverflowError when carry byte + reference
// degrees - 100 leaves the unsigned 32-bit range.
void appendRecordLine(std::string& out, const FlightRecord& record, const GpsReference& gps);

} // namespace vantrel
