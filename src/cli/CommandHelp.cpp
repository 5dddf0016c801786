#include "CommandHelp.h"

#include <QRegularExpression>
#include <QMap>
#include <QSet>

namespace vantrel::cli {

namespace {

constexpr int EntryIndent = 4;
constexpr int BodyIndent = 8;

// The manual's sections by heading, each a list of its lines.
QMap<QString, QStringList> sections(const QString& manual)
{
    QMap<QString, QStringList> byHeading;
    QString heading;
    for (const QString& line : manual.split('\n')) {
        if (!line.isEmpty() && !line.at(0).isSpace())
            heading = line;
        else if (!heading.isEmpty())
            byHeading[heading] << line;
    }
    return byHeading;
}

// A section's entries: a heading line at EntryIndent and the lines below it.
QList<QStringList> entries(const QStringList& lines)
{
    QList<QStringList> all;
    for (const QString& line : lines) {
        const bool heading = line.startsWith(QString(EntryIndent, ' ')) && line.size() > EntryIndent
            && !line.at(EntryIndent).isSpace();
        if (heading)
            all.append({line});
        else if (!all.isEmpty())
            all.last() << line;
    }
    for (QStringList& entry : all)
        while (!entry.isEmpty() && entry.last().trimmed().isEmpty())
            entry.removeLast();
    return all;
}

// The options a line names: "--offset", "-o".
QSet<QString> optionsIn(const QString& text)
{
    static const QRegularExpression option("(?:^|[\\s\\[|,])(--?[a-z0-9][a-z0-9-]*)");
    QSet<QString> names;
    for (const QRegularExpressionMatch& match : option.globalMatch(text))
        names << match.captured(1);
    return names;
}

// The commands a paragraph of an option opens with: "compare: ..." or
// "stats, compare and report: ...". Empty when it opens otherwise.
QStringList commandsNamedBy(const QString& line, const QStringList& commands)
{
    const qsizetype colon = line.indexOf(": ");
    if (colon < 0)
        return {};
    QStringList words = line.left(colon).split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts);
    words.removeAll("and");
    for (const QString& word : words)
        if (!commands.contains(word))
            return {};
    return words;
}

// An option's entry as far as it concerns the command: its paragraphs that
// name no command or name this one; empty when it concerns other commands
// alone. A paragraph starts after a blank line or with command names.
QStringList optionEntryFor(const QStringList& entry, const QString& command, const QStringList& commands)
{
    QStringList kept{entry.first()};
    bool keeping = true;
    bool concerns = false;
    for (qsizetype i = 1; i < entry.size(); ++i) {
        const QStringList named = commandsNamedBy(entry[i].trimmed(), commands);
        if (!named.isEmpty())
            keeping = named.contains(command);
        else if (i == 1 || entry[i - 1].trimmed().isEmpty())
            keeping = true;
        if (keeping) {
            kept << entry[i];
            concerns = concerns || !entry[i].trimmed().isEmpty();
        }
    }
    if (!concerns)
        return {};
    while (kept.size() > 1 && kept.last().trimmed().isEmpty())
        kept.removeLast();
    return kept;
}

// The synopsis lines of each command: its first line and the indented ones
// that go on from it.
QStringList synopsisOf(const QStringList& synopsis, const QString& command)
{
    QStringList lines;
    bool inCommand = false;
    for (const QString& line : synopsis) {
        const QString text = line.trimmed();
        if (text.startsWith("vantrel-cli "))
            inCommand = text.section(' ', 1, 1) == command;
        if (inCommand && !text.isEmpty())
            lines << line;
    }
    return lines;
}

} // namespace

QStringList helpCommands(const QString& manual)
{
    QStringList commands;
    for (const QString& line : sections(manual).value("SYNOPSIS")) {
        const QString word = line.trimmed().section(' ', 1, 1);
        // "COMMAND" stands for any of them.
        if (line.trimmed().startsWith("vantrel-cli ") && !word.startsWith('-') && word == word.toLower()
            && !commands.contains(word))
            commands << word;
    }
    return commands;
}

QString commandList(const QString& manual)
{
    QString text = "commands:\n";
    for (const QString& line : sections(manual).value("SYNOPSIS"))
        if (!line.trimmed().isEmpty())
            text += line + '\n';
    return text
        + "\n'vantrel-cli help COMMAND' or 'vantrel-cli COMMAND --help' shows a command's options;\n"
          "'vantrel-cli --help' or 'man vantrel-cli' the whole manual.\n";
}

QString commandHelp(const QString& manual, const QString& command)
{
    const QMap<QString, QStringList> bySection = sections(manual);
    const QStringList commands = helpCommands(manual);
    const QStringList synopsis = synopsisOf(bySection.value("SYNOPSIS"), command);
    QString text = "usage:\n" + synopsis.join('\n') + "\n";

    for (const QStringList& entry : entries(bySection.value("COMMANDS")))
        if (entry.first().trimmed().section(' ', 0, 0) == command)
            text += '\n' + entry.join('\n') + '\n';

    const QSet<QString> given = optionsIn(synopsis.join(' '));
    QString options;
    for (const QStringList& entry : entries(bySection.value("OPTIONS"))) {
        if (!optionsIn(entry.first()).intersects(given))
            continue;
        const QStringList concerning = optionEntryFor(entry, command, commands);
        if (!concerning.isEmpty())
            options += concerning.join('\n') + '\n';
    }
    options += "    -h, --help\n        Prints this help.\n";
    return text + "\noptions:\n" + options;
}

} // namespace vantrel::cli
