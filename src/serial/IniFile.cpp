/*
 * Holds an INI file as a list of lines. Lookups scan for a header line and then for the key's line
 * within that section, both matched regardless of case. setValue() replaces, inserts or appends
 * single lines, so text() gives back every other line unchanged, except that CRLF endings come
 * back as LF.
 */
#include "IniFile.h"

namespace vantrel {

namespace {

bool isSectionHeader(const QString& line, QString* name = nullptr)
{
    const QString trimmed = line.trimmed();
    // A trimmed line that starts with '[' and contains any ']' is a header; text after the ']' is
    // ignored.
    if (!trimmed.startsWith('[') || !trimmed.contains(']'))
        return false;
    if (name)
        *name = trimmed.mid(1, trimmed.indexOf(']') - 1).trimmed();
    return true;
}

bool keyOf(const QString& line, QString* key)
{
    // Only lines with an '=' are entries, and the key is whatever stands before the first '='.
    const int equals = line.indexOf('=');
    if (equals < 0)
        return false;
    *key = line.left(equals).trimmed();
    return true;
}

} // namespace

IniFile::IniFile(const QString& text)
{
    if (text.isEmpty())
        return;
    QString normalised = text;
    normalised.replace("\r\n", "\n");
    lines_ = normalised.split('\n');
    // A final newline leaves an empty last element, which is removed: "a\n" becomes ["a"], and
    // text() gives "a\n" back.
    if (lines_.last().isEmpty())
        lines_.removeLast();
}

int IniFile::sectionLine(const QString& section) const
{
    for (int i = 0; i < lines_.size(); ++i) {
        QString name;
        if (isSectionHeader(lines_[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::sectionEnd(int headerLine) const
{
    int i = headerLine + 1;
    while (i < lines_.size() && !isSectionHeader(lines_[i]))
        ++i;
    return i;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    const int header = sectionLine(section);
    if (header < 0)
        return std::nullopt;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        QString lineKey;
        if (keyOf(lines_[i], &lineKey) && lineKey.compare(key, Qt::CaseInsensitive) == 0)
            return lines_[i].mid(lines_[i].indexOf('=') + 1).trimmed();
    }
    return std::nullopt;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    // The key is written as given, with no spaces around '='.
    const QString line = key + '=' + value;
    int header = sectionLine(section);
    if (header < 0) {
        // A blank line is put before a new section, unless the file is empty or already ends with
        // a blank line.
        if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty())
            lines_.append(QString());
        lines_.append('[' + section + ']');
        lines_.append(line);
        return;
    }
    const int end = sectionEnd(header);
    int lastEntry = header;
    for (int i = header + 1; i < end; ++i) {
        QString lineKey;
        if (!keyOf(lines_[i], &lineKey))
            continue;
        if (lineKey.compare(key, Qt::CaseInsensitive) == 0) {
            lines_[i] = line;
            return;
        }
        // A new key goes after the section's last entry, so blank or comment lines after it stay
        // below.
        lastEntry = i;
    }
    // In a section with no entries, lastEntry is still the header, so the line goes just below it.
    lines_.insert(lastEntry + 1, line);
}

QString IniFile::text() const
{
    // An empty file gives an empty string; otherwise every line ends with '\n'.
    return lines_.isEmpty() ? QString() : lines_.join('\n') + '\n';
}

} // namespace vantrel
