// The serial devices present, as `vantrel-cli ports` lists them.
#pragma once

#include "serial/SerialDevices.h"

#include <QString>

namespace vantrel::cli {

// One JSON array, an object per line with the keys path (the name to give
// --port), device, by_id, vendor_id, product_id, manufacturer, product and
// serial; null where unknown.
QString portsJson(const QList<SerialDevice>& devices);
// A line per device: the name to give --port, then what it is.
QString portsText(const QList<SerialDevice>& devices);

} // namespace vantrel::cli
