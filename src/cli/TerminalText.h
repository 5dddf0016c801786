// Text from a library, a dump file or the system, shown on a terminal: a
// note from someone else's dump could otherwise recolour the terminal, set
// its title or break the table it stands in.
#pragma once

#include <QString>

namespace vantrel::cli {

// The text with every control character (C0, DEL and C1) as \xHH, the
// Unicode line breaks and bidirectional controls (which reorder what
// follows) as \uHHHH, and a backslash as \\, so each form reads one way:
// "red\x1b[31m\x0aline". Everything else stays as it is.
QString terminalText(const QString& text);

} // namespace vantrel::cli
