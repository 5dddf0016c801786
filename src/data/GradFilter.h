// The GPS degree carry: records hold only the minutes within a degree, so a
// wrap of the minutes across a whole degree is counted into bytes 23 and 24.
#pragma once

#include "FlightRecord.h"

namespace vantrel {

// Writes LatDegreeCarry and LonDegreeCarry (whole degrees + 100) into records
// 0..LastRecordIndex. RangeCheckError when a counter leaves 0..255; the bytes
// written before that stay written.
void GradFilter(FlightData& flight);

} // namespace vantrel
