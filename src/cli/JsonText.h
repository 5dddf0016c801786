// JSON as the command line prints it: the keys in the order given, one
// object per line, so that people can read it and line tools can cut it.
#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace vantrel::cli {

// A key and its value, already JSON text.
using JsonMembers = QList<std::pair<const char*, QString>>;

// A string as a JSON string, quoted and escaped.
QString jsonString(const QString& text);
// "[\n  {...},\n  {...}\n]\n", or "[]\n".
QString jsonArray(const QList<JsonMembers>& objects);

} // namespace vantrel::cli
