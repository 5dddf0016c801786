// Fixed-point decimal text with a point whatever the locale.
#pragma once

#include <QString>

namespace vantrel {

// A small negative value that rounds to zero reads "0", never "-0" or
// "-0.00".
QString decimalText(double value, int decimals);

} // namespace vantrel
