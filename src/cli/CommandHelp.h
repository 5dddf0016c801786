// One command's part of the manual page: what `help COMMAND` and
// `COMMAND --help` print, read from the same text as the manual, so the two
// cannot drift apart.
#pragma once

#include <QString>
#include <QStringList>

namespace vantrel::cli {

// The commands the manual's synopsis lists, in its order.
QStringList helpCommands(const QString& manual);
// The synopsis of every command and where to read more: `help` alone.
QString commandList(const QString& manual);
// The command's synopsis, its entries under COMMANDS and the options of its
// synopsis, each option cut to what concerns this command.
QString commandHelp(const QString& manual, const QString& command);

} // namespace vantrel::cli
