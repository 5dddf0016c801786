// The manual page of vantrel-cli, made from its --help text so that the two
// always say the same.
#pragma once

#include <QString>

namespace vantrel::cli {

// The help text as roff for man(1). The help's layout carries the
// structure: sections start in the first column; in COMMANDS, OPTIONS,
// FILES and EXIT STATUS a line indented by four starts an entry and deeper
// lines describe it; SYNOPSIS and EXAMPLES keep their lines as they are.
QString manPage(const QString& helpText, const QString& version);

} // namespace vantrel::cli
