// Checked integer arithmetic and round-half-to-even conversions, so that
// protocol and pixel arithmetic fails with the same errors everywhere.
#pragma once

#include "Errors.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vantrel {

// Nearest integer, a half going to the even neighbour; RangeCheckError when
// the result does not fit a signed 32-bit integer.
inline std::int32_t roundToInt32(long double value)
{
    const long double rounded = std::nearbyintl(value); // default mode: to nearest, ties to even
    if (!(rounded >= std::numeric_limits<std::int32_t>::min()
          && rounded <= std::numeric_limits<std::int32_t>::max()))
        throw RangeCheckError();
    return static_cast<std::int32_t>(rounded);
}

inline std::int32_t checkedMultiply(std::int32_t a, std::int32_t b)
{
    std::int32_t result = 0;
    if (__builtin_mul_overflow(a, b, &result))
        throw IntegerOverflowError();
    return result;
}

inline std::int32_t checkedAdd(std::int32_t a, std::int32_t b)
{
    std::int32_t result = 0;
    if (__builtin_add_overflow(a, b, &result))
        throw IntegerOverflowError();
    return result;
}

inline std::int32_t checkedSubtract(std::int32_t a, std::int32_t b)
{
    std::int32_t result = 0;
    if (__builtin_sub_overflow(a, b, &result))
        throw IntegerOverflowError();
    return result;
}

} // namespace vantrel
