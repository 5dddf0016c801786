/*
 * Turns the --help text into a roff manual page by reading its indentation. manPage walks the
 * lines in order and keeps two pieces of state: the current section heading, and whether a blank
 * line came just before. From these it chooses roff requests for sections, paragraphs and tagged
 * entries. escaped makes any text literal, and entryHeading picks fonts for the words of an
 * entry's heading.
 */
#include "ManPage.h"

#include <QStringList>

namespace vantrel::cli {

namespace {

// Text as roff takes it: a backslash and a hyphen-minus stand for
// themselves, and no line starts as a request.
QString escaped(const QString& text)
{
    QString roff = text;
    // Backslashes are replaced first, so the backslash added for each hyphen is not escaped again:
    // "a-b" becomes "a\-b".
    roff.replace('\\', "\\e").replace('-', "\\-");
    // A line starting with "." or "'" would be read as a request; the zero-width "\&" in front
    // prevents that.
    if (roff.startsWith('.') || roff.startsWith('\''))
        roff.prepend("\\&");
    return roff;
}

// An entry's heading: options and command words bold, placeholders (P,
// FILE, CH,...) and paths italic, the rest as it is.
QString entryHeading(const QString& heading)
{
    QStringList words;
    for (const QString& word : heading.split(' ', Qt::SkipEmptyParts)) {
        const QString bare = QString(word).remove(',').remove('.');
        // "FILE," counts as a placeholder once commas and periods are removed; a word of all
        // capitals must start with a letter, so "0" does not count.
        const bool placeholder = !bare.isEmpty() && bare == bare.toUpper() && bare.at(0).isLetter();
        const bool path = word.startsWith('/') || word.startsWith('$') || word.startsWith('~');
        // A command word is a lowercase word that opens the heading; options start with "-"; words
        // starting with a digit are bold too.
        const bool name = word.startsWith('-') || (words.isEmpty() && word.at(0).isLower()) || word.at(0).isDigit();
        // Words with "|" and words starting with "," are tested first and stay in the normal font,
        // whatever the other tests say.
        if (word.contains('|') || word.startsWith(','))
            words << escaped(word);
        else if (placeholder || path)
            words << "\\fI" + escaped(word) + "\\fR";
        else if (name)
            words << "\\fB" + escaped(word) + "\\fR";
        else
            words << escaped(word);
    }
    return words.join(' ');
}

int indentOf(const QString& line)
{
    int indent = 0;
    while (indent < line.size() && line.at(indent) == ' ')
        ++indent;
    return indent;
}

} // namespace

QString manPage(const QString& helpText, const QString& version)
{
    constexpr int EntryIndent = 4;
    QStringList roff{QString(".TH VANTREL\\-CLI 1 \"December 2026\" \"Vantrel %1\" \"User Commands\"").arg(version)};
    QString section;
    bool blankBefore = false;
    for (const QString& line : helpText.split('\n')) {
        if (line.trimmed().isEmpty()) {
            blankBefore = true;
            continue;
        }
        const int indent = indentOf(line);
        const QString text = line.mid(indent);
        // Taken before the section is updated, so on a heading line it tells whether the section
        // being left needs its no-fill mode closed.
        const bool preformatted = section == "SYNOPSIS" || section == "EXAMPLES";
        if (indent == 0) {
            if (preformatted)
                roff << ".fi";
            section = text;
            roff << ".SH " + text;
            if (section == "SYNOPSIS" || section == "EXAMPLES")
                roff << ".nf";
        } else if (preformatted) {
            // Only the entry indent is cut, so lines indented deeper keep their extra spaces in
            // no-fill mode.
            roff << escaped(line.mid(EntryIndent));
        } else if (section == "NAME" || section == "DESCRIPTION") {
            if (blankBefore)
                roff << ".PP";
            roff << escaped(text);
        } else if (indent == EntryIndent) {
            roff << ".TP";
            if (section == "EXIT STATUS") {
                // In EXIT STATUS the first word is the status: "0 success" gives a bold "0" tag
                // and "success" as its text.
                const QString status = text.section(' ', 0, 0);
                roff << "\\fB" + status + "\\fR" << escaped(text.mid(status.size()).trimmed());
            } else {
                roff << entryHeading(text);
            }
        } else {
            // A deeper line after a blank one starts a new indented paragraph under the same
            // entry.
            if (blankBefore)
                roff << ".IP";
            roff << escaped(text);
        }
        blankBefore = false;
    }
    // The last section gets no following heading, so its no-fill mode is closed here.
    if (section == "SYNOPSIS" || section == "EXAMPLES")
        roff << ".fi";
    roff << ".SH SEE ALSO" << "\\fBvantrel\\fR(1), \\fBvantrel\\-logger\\-sim\\fR(1)";
    return roff.join('\n') + '\n';
}

} // namespace vantrel::cli
