// JSON as the command line prints it: the keys in the order given, one
// object per line, so that people can read it and line tools can cut it.
#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace vantrel::cli {

// A key and its value, already JSON text.
using JsonMembers = QList<std::pair<const char*, QString>>;

// A string as a JSON string, quoted and escaped.
QString jsonString(const QString& text);
// Numbers in JSON and files: 15 significant digits, so a calibrated 30.85
// stays 30.85 and does not become 30.850000000000001; never "-0".
QString numberText(double value);
// The number, or null.
QString jsonNumber(const std::optional<double>& value);
// A calibrated or derived value to the decimals its channel's resolution
// gives ("7.8", "63.0"), in JSON and files as on the terminal; never "-0.0".
QString decimalText(double value, int decimals);
QString jsonNumber(const std::optional<double>& value, int decimals);
// "[\n  {...},\n  {...}\n]\n", or "[]\n".
QString jsonArray(const QList<JsonMembers>& objects);

} // namespace vantrel::cli
