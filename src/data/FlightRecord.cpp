/*
 * Index-checked access to the record store and zeroing of its first records; both at() overloads
 * throw RangeCheckError before any out-of-range vector access.
 */
#include "FlightRecord.h"

#include "common/Errors.h"

namespace vantrel {

FlightRecord& RecordStore::at(std::int32_t index)
{
    if (index < 0 || index >= Capacity)
        throw RangeCheckError();
    return records[static_cast<std::size_t>(index)];
}

const FlightRecord& RecordStore::at(std::int32_t index) const
{
    if (index < 0 || index >= Capacity)
        throw RangeCheckError();
    return records[static_cast<std::size_t>(index)];
}

void RecordStore::clearFirst(int count)
{
    // The count is capped at Capacity, and a count of zero or less zeroes nothing.
    for (int i = 0; i < count && i < Capacity; ++i)
        records[static_cast<std::size_t>(i)] = FlightRecord{};
}

} // namespace vantrel
